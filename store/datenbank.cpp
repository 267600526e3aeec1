#include "store/datenbank.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// The data-version file is held by another process only while it writes the
// record (another program setting the version of the same new database at
// the same moment) or while a writer has it: a matter of one open. Reading
// it is tried this often before it counts as unreadable.
constexpr int kVersionAttempts = 20;
constexpr auto kVersionRetryPause = std::chrono::milliseconds(50);

ObjektDatenVersion expectedVersion() {
    ObjektDatenVersion version;
    version.nMajor = kExpectedMajor;
    version.nMinor = kExpectedMinor;
    version.nRelease = kExpectedRelease;
    version.nBuild = kExpectedBuild;
    static_assert(sizeof kExpectedDatum == sizeof version.szDatum);
    std::memcpy(version.szDatum, kExpectedDatum, sizeof kExpectedDatum);
    return version;
}

std::string versionText(const ObjektDatenVersion& version) {
    char text[128];
    std::snprintf(text, sizeof text, "%ld.%ld.%ld.%ld - %s", static_cast<long>(version.nMajor),
                  static_cast<long>(version.nMinor), static_cast<long>(version.nRelease),
                  static_cast<long>(version.nBuild), version.szDatum);
    return text;
}

}  // namespace

bool Datenbank::getStoredVersion(std::int32_t* pMajor, std::int32_t* pMinor, std::int32_t* pRelease,
                                 std::int32_t* pBuild, char* pDatum) {
    using Read = TabelleDatenVersion::Read;
    const std::string heldElsewhere = std::to_string(kCauseSharingViolation);
    for (int attempt = 1;; ++attempt) {
        tbDatenVersion.strError.clear();
        ObjektDatenVersion stored;
        Read read = tbDatenVersion.readVersion(stored);
        // Only a file that was read and holds no version record gets one: a
        // record that could not be read may well be there. The record is
        // looked for again under the lock that writes it, so that one that
        // another process wrote meanwhile is kept.
        if (read == Read::noRecord) {
            switch (tbDatenVersion.insertUnlessPresent(kExpectedMajor, kExpectedMinor,
                                                       kExpectedRelease, kExpectedBuild,
                                                       kExpectedDatum, stored)) {
                case TabelleDatenVersion::Insert::written:
                    versionRecordWritten = true;
                    read = tbDatenVersion.readVersion(stored);
                    break;
                case TabelleDatenVersion::Insert::present:
                    read = Read::version;
                    break;
                case TabelleDatenVersion::Insert::failed:
                    break;
            }
        }
        if (read == Read::version) {
            storeVersionValues(stored, pMajor, pMinor, pRelease, pBuild, pDatum);
            return true;
        }
        if (tbDatenVersion.strError != heldElsewhere || attempt == kVersionAttempts) {
            return false;
        }
        std::this_thread::sleep_for(kVersionRetryPause);
    }
}

std::string Datenbank::getStoredVersionText() {
    ObjektDatenVersion stored;
    if (!getStoredVersion(&stored.nMajor, &stored.nMinor, &stored.nRelease, &stored.nBuild,
                          stored.szDatum)) {
        return {};
    }
    return versionText(stored);
}

bool Datenbank::getExpectedVersion(std::int32_t* pMajor, std::int32_t* pMinor,
                                   std::int32_t* pRelease, std::int32_t* pBuild, char* pDatum) {
    storeVersionValues(expectedVersion(), pMajor, pMinor, pRelease, pBuild, pDatum);
    return true;
}

std::string Datenbank::getExpectedVersionText() {
    return versionText(expectedVersion());
}
