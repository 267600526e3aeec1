// The database object: one object of each named table but tbVormerk2, and
// the data-version check on its tbDatenVersion. Constructing it opens no
// file and needs no data directory. Each program defines its single global
// Datenbank after its application object.
#pragma once

#include <cstdint>
#include <string>

#include "store/catalogue.h"

// The data version this program is built for.
inline constexpr std::int32_t kExpectedMajor = 4;
inline constexpr std::int32_t kExpectedMinor = 0;
inline constexpr std::int32_t kExpectedRelease = 0;
inline constexpr std::int32_t kExpectedBuild = 1;
inline constexpr char kExpectedDatum[] = "20070406";

class Datenbank {
  public:
    Datenbank() = default;
    Datenbank(const Datenbank&) = delete;
    Datenbank& operator=(const Datenbank&) = delete;
    virtual ~Datenbank() = default;

    // The stored data version. A data-version file that could be read but
    // holds no live first record is first given the expected version, if it
    // still holds none under the lock that writes it and is a regular file of
    // one name that no symbolic link stands for (tbDatenVersion.openRefusal
    // says why not); one that cannot be opened or read is never written. While another process
    // holds the file (cause 11) the reading is tried again for about a
    // second. True when a version could be read; the values are stored only
    // then. pDatum: 9 bytes.
    bool getStoredVersion(std::int32_t* pMajor, std::int32_t* pMinor, std::int32_t* pRelease,
                          std::int32_t* pBuild, char* pDatum);
    // "%ld.%ld.%ld.%ld - %s" of the stored version, or "" when none could be read.
    std::string getStoredVersionText();
    // The expected version through the pointers that are not null. Always true.
    bool getExpectedVersion(std::int32_t* pMajor, std::int32_t* pMinor, std::int32_t* pRelease,
                            std::int32_t* pBuild, char* pDatum);
    // "4.0.0.1 - 20070406".
    std::string getExpectedVersionText();

    // Set once getStoredVersion has given the data-version file its record.
    bool versionRecordWritten = false;

    // One table of each named class but tbVormerk2, constructed in the
    // catalogue's order.
#define ZELVO_DATENBANK_MEMBER(table) ::table table;
    ZELVO_DATENBANK_TABLES(ZELVO_DATENBANK_MEMBER)
#undef ZELVO_DATENBANK_MEMBER
};
