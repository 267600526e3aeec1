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

// Link of two IDs with a position (DVD_Id and Obj_Id serve several tables).
class Objekt2 : public Objekt {
  public:
    std::int32_t DVD_Id = 0;
    std::int32_t Obj_Id = 0;
    std::uint16_t Pos = 0;
};

// Film to person in a function, with a position.
class Objekt3 : public Objekt {
  public:
    std::int32_t FilmId = 0;
    std::int32_t Obj1ID = 0;
    std::int32_t Fkt_Id = 0;
    std::uint16_t Pos = 0;
};

// Title of an object.
class Objekt4 : public Objekt {
  public:
    std::int32_t Obj_Id = 0;
    std::uint8_t Typ = 0;
    char Titel[65] = {};
    std::uint16_t Pos = 0;
};

// Film.
class Objekt5 : public Objekt {
  public:
    std::uint8_t FSK = 0;
    std::uint16_t Len = 0;
    std::uint16_t Jahr = 0;
};

// Film to sound language and track, with a position.
class Objekt6 : public Objekt {
  public:
    std::int32_t FilmId = 0;
    std::int32_t Spr_Id = 0;
    std::int32_t Ton_Id = 0;
    std::uint16_t Pos = 0;
};

// Box to DVD, with a position.
class Objekt7 : public Objekt {
  public:
    std::int32_t Box_Id = 0;
    std::int32_t DVD_Id = 0;
    std::int32_t Sb_Id = 0;
    std::uint16_t Pos = 0;
};

// Person.
class Objekt8 : public Objekt {
  public:
    std::uint16_t I = 0;
    char Name[65] = {};
    char Vorname[65] = {};
};

// DVD, fields in file order.
class Objekt9 : public Objekt {
  public:
    std::uint16_t Jahr = 0;
    std::uint8_t RC = 0;
    std::uint8_t OPT = 0;
    char LABEL[65] = {};
    std::int32_t FORMAT = 0;
    std::uint32_t SN = 0;
    std::uint16_t Len = 0;
    std::uint32_t Low = 0;
    std::uint32_t High = 0;
};

// Film to an entry of a list (picture format, function, genre, subtitle).
class Objekt10 : public Objekt {
  public:
    std::int32_t FilmId = 0;
    std::int32_t ObjID = 0;
    std::uint16_t Pos = 0;
};

// Time stamp: a type byte and a text.
class Objekt11 : public Objekt {
  public:
    std::uint8_t T = 0;
    char Beschreibung[129] = {};
};

// Box; the IDs come first here, after the texts in the file.
class Objekt12 : public Objekt {
  public:
    std::int32_t VerpId = 0;
    std::int32_t Zus_Id = 0;
    char EAN[17] = {};
    char cpText[65] = {};
};

// Filter.
class Objekt13 : public Objekt {
  public:
    std::int32_t FiltNr = 0;
    std::uint8_t Tp = 0;
    std::int32_t Intern = 0;
    char Extern[129] = {};
};

// Three values of a reservation.
class Objekt14 : public Objekt {
  public:
    std::int32_t Wert1 = 0;
    std::int32_t Wert2 = 0;
    std::int32_t Wert3 = 0;
};

// Reservation to an object of a type, with a position.
class Objekt15 : public Objekt {
  public:
    std::int32_t VormId = 0;
    std::int32_t Obj_Typ = 0;
    std::int32_t Obj_Id = 0;
    std::uint16_t Pos = 0;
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
