// The data-version table: its first record holds the data version of the
// whole database. Its other operations are those of the base table.
#pragma once

#include <cstdint>

#include "store/objekte.h"
#include "store/record_layout.h"
#include "store/tabelle.h"

// TabelleDatenVersion: the version record (28 bytes).
struct TabelleDatenVersionLayout {
    using Record = ObjektDatenVersion;
    static constexpr std::size_t kRecordSize = 28;
    using Fields = FieldList<Field<4, &ObjektDatenVersion::nMajor, FieldTest::none>,
                             Field<8, &ObjektDatenVersion::nMinor, FieldTest::none>,
                             Field<12, &ObjektDatenVersion::nRelease, FieldTest::none>,
                             Field<16, &ObjektDatenVersion::nBuild, FieldTest::none>,
                             Field<20, &ObjektDatenVersion::szDatum, FieldTest::none>>;
    static_assert(Fields::coverRecord(kRecordSize));
};

// The header written with the version record: in use, ID 1.
inline constexpr std::uint32_t kVersionRecordHeader = kInUseBit | 1u;

class TabelleDatenVersion : public Tabelle, public ObjektDatenVersion {
  public:
    ~TabelleDatenVersion() override = default;

    std::int32_t recordSize() override {
        return static_cast<std::int32_t>(TabelleDatenVersionLayout::kRecordSize);
    }

    // Reads the first record. True when it is live (its ID bits are not
    // looked at); only then are the values stored, through the pointers that
    // are not null. pDatum receives up to 8 characters and a NUL (9 bytes).
    bool getVersion(std::int32_t* pMajor, std::int32_t* pMinor, std::int32_t* pRelease,
                    std::int32_t* pBuild, char* pDatum);

    enum class Read {
        version,     // a live first record, now in the caller's record
        noRecord,    // the file was read: it is shorter than a record or its first is free
        unreadable,  // the file could not be opened (strError holds the cause) or read
    };
    // Reads the first record as getVersion does, telling a file without a
    // version record from one that could not be read.
    Read readVersion(ObjektDatenVersion& version);

    // Writes the version record at the start of the existing file (an empty
    // file gets its first record): header in use with ID 1, the numbers and
    // the first 8 characters of szDatum, NUL-padded. True when written. Only
    // a regular file of one name, named by the path itself, is written: a
    // symbolic link or a hard link at the name is refused (openRefusal).
    bool insert(std::int32_t nMajor, std::int32_t nMinor, std::int32_t nRelease,
                std::int32_t nBuild, const char* szDatum);

    enum class Insert {
        written,  // the file held no version record and now holds this one
        present,  // a live first record was found under the lock: in version, unwritten
        failed,   // not opened for writing (openRefusal, strError) or not written
    };
    // Reads the first record again under the exclusive lock that writes it,
    // and writes the version record as insert does only when there is still
    // none: one written by another process since the file was last read is
    // kept.
    Insert insertUnlessPresent(std::int32_t nMajor, std::int32_t nMinor, std::int32_t nRelease,
                               std::int32_t nBuild, const char* szDatum,
                               ObjektDatenVersion& version);

  protected:
    // The record's bytes into aBuffer, and written at the start of file.
    bool writeRecord(TableFile& file, std::int32_t nMajor, std::int32_t nMinor,
                     std::int32_t nRelease, std::int32_t nBuild, const char* szDatum);
    // The first record of file into aBuffer and, when live, into version.
    Read readFirst(TableFile& file, ObjektDatenVersion& version);

    std::uint8_t aBuffer[TabelleDatenVersionLayout::kRecordSize] = {};
};

// Stores the values of a version record through those pointers that are not
// null; pDatum receives the date and its NUL (9 bytes).
void storeVersionValues(const ObjektDatenVersion& version, std::int32_t* pMajor,
                        std::int32_t* pMinor, std::int32_t* pRelease, std::int32_t* pBuild,
                        char* pDatum);
