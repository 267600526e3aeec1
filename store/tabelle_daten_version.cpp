/*
 * Reads and writes the single version record at byte 0 of its table file, without the slot scans
 * of the base class. Reading runs through readFirst and writing through writeRecord, both on a
 * file the caller has already opened and both using the member aBuffer, so calls on one object
 * must not overlap. insertUnlessPresent joins the two on one open file; insert writes without
 * looking at what is there.
 */
#include "store/tabelle_daten_version.h"

#include <cstring>
#include <utility>

#include "shell/log.h"
#include "store/byte_order.h"
#include "store/table_file.h"

using Layout = TabelleDatenVersionLayout;

void storeVersionValues(const ObjektDatenVersion& version, std::int32_t* pMajor,
                        std::int32_t* pMinor, std::int32_t* pRelease, std::int32_t* pBuild,
                        char* pDatum) {
    // Each pair couples an output pointer with a copy of its value, so a caller may pass null for
    // the numbers it does not want.
    for (auto [out, value] :
         {std::pair{pMajor, version.nMajor}, std::pair{pMinor, version.nMinor},
          std::pair{pRelease, version.nRelease}, std::pair{pBuild, version.nBuild}}) {
        if (out != nullptr) {
            *out = value;
        }
    }
    if (pDatum != nullptr) {
        std::memcpy(pDatum, version.szDatum, sizeof version.szDatum);
    }
}

TabelleDatenVersion::Read TabelleDatenVersion::readFirst(TableFile& file,
                                                         ObjektDatenVersion& version) {
    const std::int64_t length = file.length();
    if (length < 0) {
        return Read::unreadable;
    }
    // A short file, say 10 of the 28 bytes, counts as noRecord, while a failed read of a long
    // enough one is unreadable. insertUnlessPresent writes after the first and gives up after the
    // second.
    if (length < static_cast<std::int64_t>(Layout::kRecordSize)) {
        return Read::noRecord;
    }
    if (!file.readAt(0, aBuffer, Layout::kRecordSize)) {
        return Read::unreadable;
    }
    // version is filled only past this test, so for every other result the caller's record stays
    // as it was.
    if ((loadLittleEndian<std::uint32_t>(aBuffer) & kInUseBit) == 0) {
        return Read::noRecord;
    }
    Layout::Fields::decode(version, aBuffer);
    return Read::version;
}

TabelleDatenVersion::Read TabelleDatenVersion::readVersion(ObjektDatenVersion& version) {
    TableFile file;
    if (!open(file, FileAccess::readOnly)) {
        return Read::unreadable;
    }
    return readFirst(file, version);
}

bool TabelleDatenVersion::getVersion(std::int32_t* pMajor, std::int32_t* pMinor,
                                     std::int32_t* pRelease, std::int32_t* pBuild, char* pDatum) {
    ObjektDatenVersion stored;
    if (readVersion(stored) != Read::version) {
        return false;
    }
    storeVersionValues(stored, pMajor, pMinor, pRelease, pBuild, pDatum);
    return true;
}

bool TabelleDatenVersion::writeRecord(TableFile& file, std::int32_t nMajor, std::int32_t nMinor,
                                      std::int32_t nRelease, std::int32_t nBuild,
                                      const char* szDatum) {
    // strncpy and the %s of the log line both need a real string.
    if (szDatum == nullptr) {
        szDatum = "";
    }
    ObjektDatenVersion version;
    version.nMajor = nMajor;
    version.nMinor = nMinor;
    version.nRelease = nRelease;
    version.nBuild = nBuild;
    std::strncpy(version.szDatum, szDatum, sizeof version.szDatum - 1);
    std::memset(aBuffer, 0, sizeof aBuffer);
    Layout::Fields::encode(version, aBuffer);
    // The fields cover bytes 4 to 27; the header 0x80000001 goes into bytes 0 to 3 separately.
    storeLittleEndian<std::uint32_t>(aBuffer, kVersionRecordHeader);
    if (!file.writeAt(0, aBuffer, sizeof aBuffer)) {
        return false;
    }
    file.close();
    writeLog(kLevelTable, "inserted [%ld.%ld.%ld.%ld:%s] into %s", static_cast<long>(nMajor),
             static_cast<long>(nMinor), static_cast<long>(nRelease), static_cast<long>(nBuild),
             szDatum, strName.c_str());
    return true;
}

bool TabelleDatenVersion::insert(std::int32_t nMajor, std::int32_t nMinor, std::int32_t nRelease,
                                 std::int32_t nBuild, const char* szDatum) {
    TableFile file;
    return open(file, FileAccess::readWrite) &&
           writeRecord(file, nMajor, nMinor, nRelease, nBuild, szDatum);
}

TabelleDatenVersion::Insert TabelleDatenVersion::insertUnlessPresent(
    std::int32_t nMajor, std::int32_t nMinor, std::int32_t nRelease, std::int32_t nBuild,
    const char* szDatum, ObjektDatenVersion& version) {
    TableFile file;
    if (!open(file, FileAccess::readWrite)) {
        return Insert::failed;
    }
    // The file stays open from this read to the write below, so no other open comes between the
    // check and the record it guards.
    switch (readFirst(file, version)) {
        case Read::version:
            return Insert::present;
        // A record may be there that could not be read, so nothing is written over it.
        case Read::unreadable:
            return Insert::failed;
        case Read::noRecord:
            break;
    }
    return writeRecord(file, nMajor, nMinor, nRelease, nBuild, szDatum) ? Insert::written
                                                                        : Insert::failed;
}
