#include "store/datenbank.h"

#include <cstdio>
#include <cstring>

namespace {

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
    if (tbDatenVersion.getVersion(pMajor, pMinor, pRelease, pBuild, pDatum)) {
        return true;
    }
    return tbDatenVersion.insert(kExpectedMajor, kExpectedMinor, kExpectedRelease, kExpectedBuild,
                                 kExpectedDatum) &&
           tbDatenVersion.getVersion(pMajor, pMinor, pRelease, pBuild, pDatum);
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
