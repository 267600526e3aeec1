// The 32 table files of a ZELVO database and the packed record layouts the
// sample writer encodes. Every record starts with a 4-byte little-endian
// header: bit 31 set for a live record, bits 0-30 the ID, equal to the 1-based
// slot number. Texts are NUL-padded to their width, without a NUL when full.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace sampledb {

inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kLongTextWidth = 128;  // Beschreibung, Extern
inline constexpr std::size_t kTextWidth = 64;       // Titel, Name, Vorname, LABEL, cpText
inline constexpr std::size_t kEanWidth = 16;        // EAN
inline constexpr std::size_t kDateWidth = 8;        // szDatum, "yyyymmdd"

// Record sizes by layout; the field lists are the order of the file.
// header, Beschreibung
inline constexpr std::size_t kTabelle1Size = kHeaderSize + kLongTextWidth;
// header, DVD_Id, Obj_Id, Pos(16)
inline constexpr std::size_t kTabelle2Size = kHeaderSize + 4 + 4 + 2;
// header, three 32-bit links, Pos(16): Tabelle3, Tabelle6, Tabelle7, Tabelle15
inline constexpr std::size_t kLink3Size = kHeaderSize + 4 + 4 + 4 + 2;
// header, Obj_Id, Typ(8), Titel, Pos(16)
inline constexpr std::size_t kTabelle4Size = kHeaderSize + 4 + 1 + kTextWidth + 2;
// header, FSK(8), Len(16), Jahr(16)
inline constexpr std::size_t kTabelle5Size = kHeaderSize + 1 + 2 + 2;
// header, I(16), Name, Vorname
inline constexpr std::size_t kTabelle8Size = kHeaderSize + 2 + kTextWidth + kTextWidth;
// header, Jahr(16), RC(8), OPT(8), LABEL, FORMAT, SN, Len(16), Low, High
inline constexpr std::size_t kTabelle9Size =
    kHeaderSize + 2 + 1 + 1 + kTextWidth + 4 + 4 + 2 + 4 + 4;
// header, FilmId, ObjID, Pos(16)
inline constexpr std::size_t kTabelle10Size = kHeaderSize + 4 + 4 + 2;
// header, T(8), Beschreibung
inline constexpr std::size_t kTabelle11Size = kHeaderSize + 1 + kLongTextWidth;
// header, EAN, cpText, VerpId, Zus_Id
inline constexpr std::size_t kTabelle12Size = kHeaderSize + kEanWidth + kTextWidth + 4 + 4;
// header, FiltNr, Tp(8), Intern, Extern
inline constexpr std::size_t kTabelle13Size = kHeaderSize + 4 + 1 + 4 + kLongTextWidth;
// header, Wert1, Wert2, Wert3
inline constexpr std::size_t kTabelle14Size = kHeaderSize + 4 + 4 + 4;
// header, nMajor, nMinor, nRelease, nBuild, szDatum
inline constexpr std::size_t kDatenVersionSize = kHeaderSize + 4 * 4 + kDateWidth;

static_assert(kTabelle1Size == 132 && kTabelle2Size == 14 && kLink3Size == 18);
static_assert(kTabelle4Size == 75 && kTabelle5Size == 9 && kTabelle8Size == 134);
static_assert(kTabelle9Size == 90 && kTabelle10Size == 14 && kTabelle11Size == 133);
static_assert(kTabelle12Size == 92 && kTabelle13Size == 141 && kTabelle14Size == 16);
static_assert(kDatenVersionSize == 28);

// The tables in alphabetical order of their names (the order of the summary).
enum class Table {
    Alias,
    Bildformate,
    Box,
    Box_Extras,
    DatenVersion,
    DVD,
    DVD_Box,
    DVD_Extras,
    DVD_Film,
    Extras,
    Film,
    Film_Alias,
    Film_Bildformat,
    Film_Fkt,
    Film_Genre,
    Film_Person,
    Film_Sprachen,
    Film_Untertitel,
    Filter,
    FilterName,
    Formate,
    Funktion,
    Genre,
    Person,
    Sprachen,
    TagStempel,
    Titel,
    Tonformate,
    Verpackung,
    Vormerk,
    Vormerk2,
    VormerkName,
};
inline constexpr std::size_t kTableCount = 32;

struct TableInfo {
    std::string_view name;   // table name, the file's base name
    std::size_t recordSize;  // bytes per record
};

inline constexpr std::array<TableInfo, kTableCount> kCatalogue = {{
    {"Alias", kTabelle1Size},
    {"Bildformate", kTabelle1Size},
    {"Box", kTabelle12Size},
    {"Box_Extras", kTabelle2Size},
    {"DatenVersion", kDatenVersionSize},
    {"DVD", kTabelle9Size},
    {"DVD_Box", kLink3Size},  // Tabelle7
    {"DVD_Extras", kTabelle2Size},
    {"DVD_Film", kTabelle2Size},
    {"Extras", kTabelle1Size},
    {"Film", kTabelle5Size},
    {"Film_Alias", kTabelle2Size},
    {"Film_Bildformat", kTabelle10Size},
    {"Film_Fkt", kTabelle10Size},
    {"Film_Genre", kTabelle10Size},
    {"Film_Person", kLink3Size},    // Tabelle3
    {"Film_Sprachen", kLink3Size},  // Tabelle6
    {"Film_Untertitel", kTabelle10Size},
    {"Filter", kTabelle13Size},
    {"FilterName", kTabelle1Size},
    {"Formate", kTabelle1Size},
    {"Funktion", kTabelle1Size},
    {"Genre", kTabelle1Size},
    {"Person", kTabelle8Size},
    {"Sprachen", kTabelle1Size},
    {"TagStempel", kTabelle11Size},
    {"Titel", kTabelle4Size},
    {"Tonformate", kTabelle1Size},
    {"Verpackung", kTabelle1Size},
    {"Vormerk", kTabelle14Size},
    {"Vormerk2", kLink3Size},  // Tabelle15
    {"VormerkName", kTabelle1Size},
}};

constexpr const TableInfo& info(Table t) {
    return kCatalogue[static_cast<std::size_t>(t)];
}

}  // namespace sampledb
