// The record classes: one per record layout, each the fields of its file
// record (store/FORMAT.md) after the ID. Integers have the file's widths;
// each text is a character array one byte longer than its file field, so
// that it is always terminated. A constructed record is all zero.
#pragma once

#include <cstdint>

#include "store/tabelle.h"

// Layout of an ID and a 128-character text.
class Objekt1 : public Objekt {
  public:
    Objekt1() = default;
    Objekt1(const Objekt1&) = default;
    // Copies nId and the text up to and including its terminating NUL.
    Objekt1& operator=(const Objekt1& other);
    ~Objekt1() override = default;

    char Beschreibung[129] = {};
};

// The data version of the database: a four-part number and a date "yyyymmdd".
class ObjektDatenVersion : public Objekt {
  public:
    std::int32_t nMajor = 0;
    std::int32_t nMinor = 0;
    std::int32_t nRelease = 0;
    std::int32_t nBuild = 0;
    char szDatum[9] = {};
};
