// The catalogue: every table of the database, and everything known of each
// of the 31 tables that can be exported (the 30 of the export's list, each
// with a report, and tbVormerk, which the data formats alone write). Every
// other list of tables is
// derived from this one: the database object's members, the exporter's
// table objects, the export's list, the command line's names and
// completion, the SQLite indexes and views, and the sample generator.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include "store/table_entry.h"

// The named tables: one class per table file, its layout with the table name.
class tbAlias : public NamedTable<Tabelle1, "Alias"> {};
class tbBildformate : public NamedTable<Tabelle1, "Bildformate"> {};
class tbBox : public NamedTable<Tabelle12, "Box"> {};
class tbBox_Extras : public NamedTable<Tabelle2, "Box_Extras"> {};
class tbDatenVersion : public NamedTable<TabelleDatenVersion, "DatenVersion"> {};
class tbDVD : public NamedTable<Tabelle9, "DVD"> {};
class tbDVD_Box : public NamedTable<Tabelle7, "DVD_Box"> {};
class tbDVD_Extras : public NamedTable<Tabelle2, "DVD_Extras"> {};
class tbDVD_Film : public NamedTable<Tabelle2, "DVD_Film"> {};
class tbExtras : public NamedTable<Tabelle1, "Extras"> {};
class tbFilm : public NamedTable<Tabelle5, "Film"> {};
class tbFilm_Alias : public NamedTable<Tabelle2, "Film_Alias"> {};
class tbFilm_Bildformat : public NamedTable<Tabelle10, "Film_Bildformat"> {};
class tbFilm_Fkt : public NamedTable<Tabelle10, "Film_Fkt"> {};
class tbFilm_Genre : public NamedTable<Tabelle10, "Film_Genre"> {};
class tbFilm_Person : public NamedTable<Tabelle3, "Film_Person"> {};
class tbFilm_Sprachen : public NamedTable<Tabelle6, "Film_Sprachen"> {};
class tbFilm_Untertitel : public NamedTable<Tabelle10, "Film_Untertitel"> {};
class tbFilter : public NamedTable<Tabelle13, "Filter"> {};
class tbFilterName : public NamedTable<Tabelle1, "FilterName"> {};
class tbFormate : public NamedTable<Tabelle1, "Formate"> {};
class tbFunktion : public NamedTable<Tabelle1, "Funktion"> {};
class tbGenre : public NamedTable<Tabelle1, "Genre"> {};
class tbPerson : public NamedTable<Tabelle8, "Person"> {};
class tbSprachen : public NamedTable<Tabelle1, "Sprachen"> {};
class tbTagStempel : public NamedTable<Tabelle11, "TagStempel"> {};
class tbTitel : public NamedTable<Tabelle4, "Titel"> {};
class tbTonformate : public NamedTable<Tabelle1, "Tonformate"> {};
class tbVerpackung : public NamedTable<Tabelle1, "Verpackung"> {};
class tbVormerk : public NamedTable<Tabelle14, "Vormerk"> {};
class tbVormerk2 : public NamedTable<Tabelle15, "Vormerk2"> {};
class tbVormerkName : public NamedTable<Tabelle1, "VormerkName"> {};

// Every named table, in alphabetical order of its table name.
using NamedTables =
    std::tuple<tbAlias, tbBildformate, tbBox, tbBox_Extras, tbDatenVersion, tbDVD, tbDVD_Box,
               tbDVD_Extras, tbDVD_Film, tbExtras, tbFilm, tbFilm_Alias, tbFilm_Bildformat,
               tbFilm_Fkt, tbFilm_Genre, tbFilm_Person, tbFilm_Sprachen, tbFilm_Untertitel,
               tbFilter, tbFilterName, tbFormate, tbFunktion, tbGenre, tbPerson, tbSprachen,
               tbTagStempel, tbTitel, tbTonformate, tbVerpackung, tbVormerk, tbVormerk2,
               tbVormerkName>;

// The database object's tables (store/datenbank.h), in the order it declares
// and constructs them: every named table but tbVormerk2.
#define ZELVO_DATENBANK_TABLES(TABLE)                                                            \
    TABLE(tbVormerkName)                                                                         \
    TABLE(tbVormerk)                                                                             \
    TABLE(tbTagStempel)                                                                          \
    TABLE(tbFilterName)                                                                          \
    TABLE(tbFilter)                                                                              \
    TABLE(tbBox_Extras) TABLE(tbVerpackung) TABLE(tbTonformate) TABLE(tbTitel) TABLE(tbSprachen) \
        TABLE(tbPerson) TABLE(tbGenre) TABLE(tbFunktion) TABLE(tbFormate) TABLE(tbFilm_Fkt)      \
            TABLE(tbFilm_Untertitel) TABLE(tbFilm_Sprachen) TABLE(tbFilm_Person)                 \
                TABLE(tbFilm_Genre) TABLE(tbFilm_Bildformat) TABLE(tbFilm) TABLE(tbFilm_Alias)   \
                    TABLE(tbExtras) TABLE(tbDVD_Film) TABLE(tbDVD_Extras) TABLE(tbDVD)           \
                        TABLE(tbDVD_Box) TABLE(tbBox) TABLE(tbBildformate) TABLE(tbAlias)        \
                            TABLE(tbDatenVersion)

// The listed tables by name; the value is the table number.
enum class ListedTable : std::uint8_t {
    tbAlias = 1,
    tbBildformate,
    tbBox,
    tbBox_Extras,
    tbDVD_Box,
    tbDVD,
    tbDVD_Extras,
    tbDVD_Film,
    tbExtras,
    tbFilm,
    tbFilm_Alias,
    tbFilm_Bildformat,
    tbFilm_Fkt,
    tbFilm_Genre,
    tbFilm_Person,
    tbFilm_Sprachen,
    tbFilm_Untertitel,
    tbFilter,
    tbFilterName,
    tbFormate,
    tbFunktion,
    tbGenre,
    tbPerson,
    tbSprachen,
    tbTagStempel,
    tbTitel,
    tbTonformate,
    tbVerpackung,
    tbVormerk2,
    tbVormerkName,
    // Written by the data formats only: it has no report.
    tbVormerk,
};
static_assert(tableNumber(ListedTable::tbVormerkName) == kListedTableCount);
static_assert(tableNumber(ListedTable::tbVormerk) == kExportedTableCount);

// The listed table of number 1 to 30; none for any other number.
constexpr std::optional<ListedTable> listedTable(int number) {
    if (number < 1 || number > kListedTableCount) {
        return std::nullopt;
    }
    return static_cast<ListedTable>(number);
}

// The table of number 1 to 31; none for any other number.
constexpr std::optional<ListedTable> exportedTable(int number) {
    if (number < 1 || number > kExportedTableCount) {
        return std::nullopt;
    }
    return static_cast<ListedTable>(number);
}

// The first count tables, in number order.
template <int Count>
constexpr std::array<ListedTable, Count> firstTables() {
    std::array<ListedTable, Count> all{};
    for (int i = 0; i < Count; ++i) {
        all[static_cast<std::size_t>(i)] = static_cast<ListedTable>(i + 1);
    }
    return all;
}

// Every listed table, in list order: those with a report.
inline constexpr std::array<ListedTable, kListedTableCount> kListedTables =
    firstTables<kListedTableCount>();
// Every table the data formats write, in number order: the listed ones,
// then tbVormerk.
inline constexpr std::array<ListedTable, kExportedTableCount> kExportedTables =
    firstTables<kExportedTableCount>();

namespace catalogue_lines {

// The record lines, by layout. \" stands for a double quote in the line.
// The fields are printed in the line's order, which is not always that of
// the file record: a DVD prints Len after FORMAT, a title Pos before Titel.
inline constexpr ReportLine<&Objekt::nId, &Objekt1::Beschreibung> kText{"%06ld %s"};
inline constexpr ReportLine<&Objekt::nId, &Objekt2::DVD_Id, &Objekt2::Obj_Id, &Objekt2::Pos> kLink2{
    "%06ld %06ld %06ld %04d"};
inline constexpr ReportLine<&Objekt::nId, &Objekt10::FilmId, &Objekt10::ObjID, &Objekt10::Pos>
    kFilmLink{"%06ld %06ld %06ld %04d"};
inline constexpr ReportLine<&Objekt::nId, &Objekt3::FilmId, &Objekt3::Obj1ID, &Objekt3::Fkt_Id,
                            &Objekt3::Pos>
    kFilmPerson{"%06ld %06ld %06ld %06ld %04d"};
inline constexpr ReportLine<&Objekt::nId, &Objekt6::FilmId, &Objekt6::Spr_Id, &Objekt6::Ton_Id,
                            &Objekt6::Pos>
    kFilmLanguage{"%06ld %06ld %06ld %06ld %04d"};
inline constexpr ReportLine<&Objekt::nId, &Objekt7::Box_Id, &Objekt7::DVD_Id, &Objekt7::Sb_Id,
                            &Objekt7::Pos>
    kDvdBox{"%06ld %06ld %06ld %06ld %04d"};
inline constexpr ReportLine<&Objekt::nId, &Objekt15::VormId, &Objekt15::Obj_Typ, &Objekt15::Obj_Id,
                            &Objekt15::Pos>
    kReservation{"%06ld %06ld %06ld %06ld %04d"};
// The EAN: its first 16 characters, right-aligned in 16 columns.
inline constexpr int kEanWidth = 16;
inline constexpr ReportLine<&Objekt::nId, kEanWidth, kEanWidth, &Objekt12::EAN, &Objekt12::VerpId,
                            &Objekt12::Zus_Id, &Objekt12::cpText>
    kBox{"%06ld \"%*.*s\" %06d %06d %s"};
// SN as 32 zero-padded digits.
inline constexpr ReportLine<&Objekt::nId, &Objekt9::Jahr, &Objekt9::RC, &Objekt9::OPT,
                            &Objekt9::FORMAT, &Objekt9::Len, &Objekt9::Low, &Objekt9::High,
                            &Objekt9::SN, &Objekt9::LABEL>
    kDvd{"%06ld %04d %02d %02d %06d %04d %06u %06u %032u \"%s\""};
inline constexpr ReportLine<&Objekt::nId, &Objekt5::FSK, &Objekt5::Len, &Objekt5::Jahr> kFilm{
    "%06ld %02d %04d %04d"};
inline constexpr ReportLine<&Objekt::nId, &Objekt13::FiltNr, &Objekt13::Tp, &Objekt13::Intern,
                            &Objekt13::Extern>
    kFilter{"%06ld %06ld %02x %06ld %s"};
inline constexpr ReportLine<&Objekt::nId, &Objekt8::I, &Objekt8::Name, &Objekt8::Vorname> kPerson{
    "%06ld %d, %s, %s"};
inline constexpr ReportLine<&Objekt::nId, &Objekt11::T, &Objekt11::Beschreibung> kTimestamp{
    "%06ld %d %s"};
inline constexpr ReportLine<&Objekt::nId, &Objekt14::Wert1, &Objekt14::Wert2, &Objekt14::Wert3>
    kThreeValues{"%06ld %06ld %06ld %06ld"};
inline constexpr ReportLine<&Objekt::nId, &Objekt4::Obj_Id, &Objekt4::Typ, &Objekt4::Pos,
                            &Objekt4::Titel>
    kTitle{"%06ld %06ld %04d %04d %s"};

}  // namespace catalogue_lines

// The tables in number order: the table, its list entry, and its report
// (ruler length, banner, column header, record line), then the columns that
// hold other tables' IDs as far as the names say so. Links whose target the
// names leave open are not given: tbBox.Zus_Id, tbDVD_Box.Sb_Id,
// tbBox_Extras.DVD_Id (a box's), tbFilm_Alias.F_Pers,
// tbFilm_Untertitel.Obj1ID, tbFilter.FiltNr and those of tbVormerk2 (to an
// unlisted table, or to the one its Obj_Typ names).
// clang-format off
inline constexpr auto kCatalogue = [] {
    using namespace catalogue_lines;
    using T = ListedTable;
    return std::tuple{
    // Alternative titles a film is known by.
    entry<tbAlias>(T::tbAlias, "tbAlias", 19,
        "### tbAlias     ###",
        "  ID   Beschreibung", kText),
    // Picture formats (4:3, 16:9 ...).
    entry<tbBildformate>(T::tbBildformate, "tbBildformate", 21,
        "### tbBildformate ###",
        "  ID   Beschreibung ", kText),
    // Boxes: EAN, packaging, an extra's ID and a text.
    entry<tbBox>(T::tbBox, "tbBox", 46,
        "### tbBox                                  ###",
        " ID            EAN        VerpId Zus_Id cpText", kBox,
        {{"VerpId", T::tbVerpackung}}),
    // A box's extras.
    entry<tbBox_Extras>(T::tbBox_Extras, "tbBox_Extras", 24,
        "### tbBox_Extras     ###",
        " ID    DVD_Id Obj_Id Pos", kLink2,
        {{"Obj_Id", T::tbExtras}}),
    // Which DVDs a box holds.
    entry<tbDVD_Box>(T::tbDVD_Box, "tbDVD_Box", 31,
        "### tbDVD_Box               ###",
        " ID    Box_Id DVD_Id Sb_Id  Pos", kDvdBox,
        {{"Box_Id", T::tbBox}, {"DVD_Id", T::tbDVD}}),
    // DVDs: year, region code, format, length, label, serial number.
    entry<tbDVD>(T::tbDVD, "tbDVD", 87,
        "### tbDVD                                                                           ###",
        " ID    Jahr RC OPT FORMAT Len     Low     High                 SN                 LABEL", kDvd,
        {{"FORMAT", T::tbFormate}}),
    // A DVD's extras.
    entry<tbDVD_Extras>(T::tbDVD_Extras, "tbDVD_Extras", 24,
        "### tbDVD_Extras     ###",
        " ID    DVD_Id Obj_Id Pos", kLink2,
        {{"DVD_Id", T::tbDVD}, {"Obj_Id", T::tbExtras}}),
    // A DVD's films.
    entry<tbDVD_Film>(T::tbDVD_Film, "tbDVD_Film", 24,
        "### tbDVD_Film       ###",
        " ID    DVD_Id Obj_Id Pos", kLink2,
        {{"DVD_Id", T::tbDVD}, {"Obj_Id", T::tbFilm}}),
    // Kinds of extras (trailer, making-of ...).
    entry<tbExtras>(T::tbExtras, "tbExtras", 19,
        "### tbExtras    ###",
        "  ID   Beschreibung", kText),
    // Films: age rating, length, year.
    entry<tbFilm>(T::tbFilm, "tbFilm", 19,
        "### tbFilm      ###",
        " ID    FSK Len Jahr", kFilm),
    // A film's alternative titles (F_Pers and Alias hold DVD_Id and Obj_Id).
    entry<tbFilm_Alias>(T::tbFilm_Alias, "tbFilm_Alias", 24,
        "### tbFilm_Alias     ###",
        " ID    F_Pers Alias  Pos", kLink2,
        {{"Alias", T::tbAlias}}),
    // A film's picture formats; its banner says Bildformate.
    entry<tbFilm_Bildformat>(T::tbFilm_Bildformat, "tbFilm_Bildformat", 26,
        "### tbFilm_Bildformate ###",
        "  ID   FilmId ObjID  Pos", kFilmLink,
        {{"FilmId", T::tbFilm}, {"ObjID", T::tbBildformate}}),
    // A film's functions (director, camera ...).
    entry<tbFilm_Fkt>(T::tbFilm_Fkt, "tbFilm_Fkt", 26,
        "### tbFilm_Fkt         ###",
        "  ID   FilmId ObjID  Pos", kFilmLink,
        {{"FilmId", T::tbFilm}, {"ObjID", T::tbFunktion}}),
    // A film's genres.
    entry<tbFilm_Genre>(T::tbFilm_Genre, "tbFilm_Genre", 24,
        "### tbFilm_Genre     ###",
        "  ID   FilmId ObjID  Pos", kFilmLink,
        {{"FilmId", T::tbFilm}, {"ObjID", T::tbGenre}}),
    // A film's people, each in a function.
    entry<tbFilm_Person>(T::tbFilm_Person, "tbFilm_Person", 31,
        "### tbFilm_Person           ###",
        "  ID   FilmId Obj1ID Fkt_Id Pos", kFilmPerson,
        {{"FilmId", T::tbFilm}, {"Obj1ID", T::tbPerson}, {"Fkt_Id", T::tbFunktion}}),
    // A film's languages, each with its sound format.
    entry<tbFilm_Sprachen>(T::tbFilm_Sprachen, "tbFilm_Sprachen", 31,
        "### tbFilm_Sprachen         ###",
        " ID    FilmId Spr_Id Ton_Id Pos", kFilmLanguage,
        {{"FilmId", T::tbFilm}, {"Spr_Id", T::tbSprachen}, {"Ton_Id", T::tbTonformate}}),
    // A film's subtitles (ObjID headed Obj1ID).
    entry<tbFilm_Untertitel>(T::tbFilm_Untertitel, "tbFilm_Untertitel", 25,
        "### tbFilm_Untertitel ###",
        "  ID   FilmId Obj1ID Pos", kFilmLink,
        {{"FilmId", T::tbFilm}}),
    // Filter settings: filter number, type (printed in hex), values.
    entry<tbFilter>(T::tbFilter, "tbFilter", 20,
        "### tbFilter ###",
        "  ID   FiltNr Tp Intern Extern", kFilter),
    // Names of the filters.
    entry<tbFilterName>(T::tbFilterName, "tbFilterName", 20,
        "### tbFilterName ###",
        "  ID   Beschreibung", kText),
    // Disc formats (DVD-5, DVD-9 ...).
    entry<tbFormate>(T::tbFormate, "tbFormate", 19,
        "### tbFormate   ###",
        "  ID   Beschreibung", kText),
    // Functions of people in a film; the report heads Beschreibung as Text.
    entry<tbFunktion>(T::tbFunktion, "tbFunktion", 18,
        "### tbFunktion ###",
        " ID     Text      ", kText),
    // Genres.
    entry<tbGenre>(T::tbGenre, "tbGenre", 19,
        "### tbGenre     ###",
        "  ID   Beschreibung", kText),
    // People: a number, name and first name.
    entry<tbPerson>(T::tbPerson, "tbPerson", 27,
        "### tbPerson            ###",
        " ID    I  Name, Vorname    ", kPerson),
    // Languages.
    entry<tbSprachen>(T::tbSprachen, "tbSprachen", 19,
        "### tbSprachen  ###",
        "  ID   Beschreibung", kText),
    // Time stamps: a kind and a text.
    entry<tbTagStempel>(T::tbTagStempel, "tbTagStempel", 22,
        "###  tbTagStempel  ###",
        "  ID   T Beschreibung ", kTimestamp),
    // A film's titles, by kind and position.
    entry<tbTitel>(T::tbTitel, "tbTitel", 29,
        "### tbTitel               ###",
        " ID    Obj_Id Typ   Pos Titel", kTitle,
        {{"Obj_Id", T::tbFilm}}),
    // Sound formats.
    entry<tbTonformate>(T::tbTonformate, "tbTonformate", 20,
        "### tbTonformate ###",
        "  ID   Beschreibung ", kText),
    // Kinds of packaging.
    entry<tbVerpackung>(T::tbVerpackung, "tbVerpackung", 20,
        "### tbVerpackung ###",
        "  ID   Beschreibung ", kText),
    // Entries of the reservation lists.
    entry<tbVormerk2>(T::tbVormerk2, "tbVormerk2", 34,
        "###        tbVormerk2          ###",
        "  ID   VormId Obj_Typ Obj_Id Pos  ", kReservation),
    // Names of the reservation lists.
    entry<tbVormerkName>(T::tbVormerkName, "tbVormerkName", 21,
        "### tbVormerkName ###",
        "  ID   Beschreibung  ", kText),
    // Reservation lists, each with three values; no report. The column
    // header names the fields as the record layout does, and the line
    // serves the data formats (a report would print it so).
    entry<tbVormerk>(T::tbVormerk, "tbVormerk", 0,
        "",
        " ID    Wert1  Wert2  Wert3", kThreeValues),
    };
}();
// clang-format on

static_assert(std::tuple_size_v<decltype(kCatalogue)> == kExportedTableCount);
static_assert(
    []<std::size_t... I>(std::index_sequence<I...>) {
        return ((tableNumber(std::get<I>(kCatalogue).table) == static_cast<int>(I) + 1) && ...);
    }(std::make_index_sequence<kExportedTableCount>()),
    "the entries stand in list order");

// What the columns hold, as far as the names, the record layouts and the
// reports tell it. Every table's ID and Pos mean the same (kIdMeaning,
// kPosMeaning); a link column's meaning names what it links to.
inline constexpr const char* kIdMeaning =
    "the record's ID: its slot number in the table file, as its header says";
inline constexpr const char* kPosMeaning =
    "its position among the entries of the same owner (shown in that order)";
inline constexpr const char* kUnknownCode = "a code of the original program";
inline constexpr ColumnMeaning kColumnMeanings[] = {
    {ListedTable::tbAlias, "Beschreibung", "an alternative title or name"},
    {ListedTable::tbBildformate, "Beschreibung", "the picture format's name (4:3, 16:9 ...)"},
    {ListedTable::tbBox, "EAN", "the box's EAN (bar code), a text of up to 16 characters"},
    {ListedTable::tbBox, "VerpId", "the box's kind of packaging (tbVerpackung)"},
    {ListedTable::tbBox, "Zus_Id", "the ID of an extra of the box; what it names is not known"},
    {ListedTable::tbBox, "cpText", "a text of the box"},
    {ListedTable::tbBox_Extras, "DVD_Id", "the box the extra belongs to"},
    {ListedTable::tbBox_Extras, "Obj_Id", "the extra (tbExtras)"},
    {ListedTable::tbDVD_Box, "Box_Id", "the box (tbBox)"},
    {ListedTable::tbDVD_Box, "DVD_Id", "the DVD the box holds (tbDVD)"},
    {ListedTable::tbDVD_Box, "Sb_Id", kUnknownCode},
    {ListedTable::tbDVD, "Jahr", "the DVD's year"},
    {ListedTable::tbDVD, "RC", "the DVD's region code"},
    {ListedTable::tbDVD, "OPT", kUnknownCode},
    {ListedTable::tbDVD, "FORMAT", "the disc format (tbFormate)"},
    {ListedTable::tbDVD, "Len", "the DVD's length in minutes"},
    {ListedTable::tbDVD, "Low", "the low half of the DVD's disc ID"},
    {ListedTable::tbDVD, "High", "the high half of the DVD's disc ID"},
    {ListedTable::tbDVD, "SN", "the DVD's serial number"},
    {ListedTable::tbDVD, "LABEL", "the DVD's volume label"},
    {ListedTable::tbDVD_Extras, "DVD_Id", "the DVD (tbDVD)"},
    {ListedTable::tbDVD_Extras, "Obj_Id", "the extra on it (tbExtras)"},
    {ListedTable::tbDVD_Film, "DVD_Id", "the DVD (tbDVD)"},
    {ListedTable::tbDVD_Film, "Obj_Id", "the film on it (tbFilm)"},
    {ListedTable::tbExtras, "Beschreibung", "the kind of extra (trailer, making-of ...)"},
    {ListedTable::tbFilm, "FSK", "the film's age rating (FSK)"},
    {ListedTable::tbFilm, "Len", "the film's length in minutes"},
    {ListedTable::tbFilm, "Jahr", "the film's year"},
    {ListedTable::tbFilm_Alias, "F_Pers", "a film or person the alias is of; which is not known"},
    {ListedTable::tbFilm_Alias, "Alias", "the alias (tbAlias)"},
    {ListedTable::tbFilm_Bildformat, "FilmId", "the film (tbFilm)"},
    {ListedTable::tbFilm_Bildformat, "ObjID", "its picture format (tbBildformate)"},
    {ListedTable::tbFilm_Fkt, "FilmId", "the film (tbFilm)"},
    {ListedTable::tbFilm_Fkt, "ObjID", "a function in it (tbFunktion)"},
    {ListedTable::tbFilm_Genre, "FilmId", "the film (tbFilm)"},
    {ListedTable::tbFilm_Genre, "ObjID", "its genre (tbGenre)"},
    {ListedTable::tbFilm_Person, "FilmId", "the film (tbFilm)"},
    {ListedTable::tbFilm_Person, "Obj1ID", "a person in it (tbPerson)"},
    {ListedTable::tbFilm_Person, "Fkt_Id", "the person's function in it (tbFunktion)"},
    {ListedTable::tbFilm_Sprachen, "FilmId", "the film (tbFilm)"},
    {ListedTable::tbFilm_Sprachen, "Spr_Id", "a language of it (tbSprachen)"},
    {ListedTable::tbFilm_Sprachen, "Ton_Id", "that language's sound format (tbTonformate)"},
    {ListedTable::tbFilm_Untertitel, "FilmId", "the film (tbFilm)"},
    {ListedTable::tbFilm_Untertitel, "Obj1ID", "a subtitle of it; what it names is not known"},
    {ListedTable::tbFilter, "FiltNr", "the filter it belongs to"},
    {ListedTable::tbFilter, "Tp", kUnknownCode},
    {ListedTable::tbFilter, "Intern", "a value of the filter; a code of the original program"},
    {ListedTable::tbFilter, "Extern", "the filter's condition as text"},
    {ListedTable::tbFilterName, "Beschreibung", "the filter's name"},
    {ListedTable::tbFormate, "Beschreibung", "the disc format's name (DVD-5, DVD-9 ...)"},
    {ListedTable::tbFunktion, "Text", "the function's name (as the database calls it)"},
    {ListedTable::tbGenre, "Beschreibung", "the genre's name"},
    {ListedTable::tbPerson, "I", kUnknownCode},
    {ListedTable::tbPerson, "Name", "the person's surname"},
    {ListedTable::tbPerson, "Vorname", "the person's first name"},
    {ListedTable::tbSprachen, "Beschreibung", "the language's name"},
    {ListedTable::tbTagStempel, "T", "the kind of time stamp; a code of the original program"},
    {ListedTable::tbTagStempel, "Beschreibung", "the time stamp's text"},
    {ListedTable::tbTitel, "Obj_Id", "the film (tbFilm)"},
    {ListedTable::tbTitel, "Typ", "the kind of title; a code of the original program"},
    {ListedTable::tbTitel, "Titel", "the title"},
    {ListedTable::tbTonformate, "Beschreibung", "the sound format's name"},
    {ListedTable::tbVerpackung, "Beschreibung", "the kind of packaging's name"},
    {ListedTable::tbVormerk2, "VormId", "the reservation list it belongs to"},
    {ListedTable::tbVormerk2, "Obj_Typ",
     "the kind of thing reserved; a code of the original program"},
    {ListedTable::tbVormerk2, "Obj_Id", "the thing reserved, in the table its Obj_Typ names"},
    {ListedTable::tbVormerkName, "Beschreibung", "the reservation list's name"},
    {ListedTable::tbVormerk, "Wert1",
     "the first value of the reservation list; a code of the original program"},
    {ListedTable::tbVormerk, "Wert2", "the second value; a code of the original program"},
    {ListedTable::tbVormerk, "Wert3", "the third value; a code of the original program"},
};

// The columns of the film catalogue (kFilmCatalogueSql) and what they hold.
inline constexpr ViewColumn kFilmCatalogueColumns[] = {
    {"film_id", false, "the film's ID (tbFilm)"},
    {"title", true, "its first title by kind and position"},
    {"other_titles", true, "its other titles, in that order"},
    {"jahr", false, "the film's year"},
    {"fsk", false, "its age rating (FSK)"},
    {"len", false, "its length in minutes"},
    {"genres", true, "its genres"},
    {"people", true, "its people, by function: function → Name, Vorname ⁝ ..."},
    {"languages", true, "its languages: language → sound format"},
    {"picture_formats", true, "its picture formats"},
    {"dvds", true, "the DVDs holding it: LABEL → Jahr → RC → the EANs of their boxes"},
};

// The film catalogue: one row per record of tbFilm, in file order, with
// what the other tables say of the film. A link names the first record of
// that ID in file order; a link to no record leaves its item out of a list
// (a genre, a person, a language, a picture format, a DVD, a box's EAN) and
// a part of an item empty (a person's function, a language's sound format).
// An empty list is NULL. Lists keep the stored positions (Pos, then file
// order) and use three separators, none of which a stored text can hold:
// every text is Windows-1252, which has none of them, so that a value's own
// commas, slashes or bars are never taken for one:
//   " ‖ " (U+2016) between the items of a list,
//   " → " (U+2192) between the parts of an item,
//   " ⁝ " (U+205D) between several values of one part.
// title: the first title by kind (Typ), position and file order;
// other_titles: the others, in that order. genres and picture_formats:
// their texts. people: one item per function (by its ID) with its people
// ("Regie → Coppola, Francis Ford ‖ Darsteller → Brando, Marlon ⁝ Pacino,
// Al"; a person as Name, Vorname, or Name alone). languages: language →
// sound format. dvds: LABEL → Jahr → RC → the EANs of the boxes holding it.
// The unary + keeps SQLite from choosing the index on Fkt_Id, which holds few
// distinct values, over that on FilmId (minutes instead of seconds for 2 M
// records).
inline constexpr const char* kFilmCatalogueSql =
    "SELECT f.ID AS film_id,"
    " (SELECT Titel FROM tbTitel t WHERE t.Obj_Id = f.ID ORDER BY t.Typ, t.Pos, t.rowid LIMIT 1)"
    " AS title,"
    " (SELECT group_concat(Titel, ' ‖ ') FROM (SELECT Titel FROM tbTitel t WHERE t.Obj_Id = f.ID"
    " ORDER BY t.Typ, t.Pos, t.rowid LIMIT -1 OFFSET 1)) AS other_titles,"
    " f.Jahr AS jahr, f.FSK AS fsk, f.Len AS len,"
    " (SELECT group_concat(item, ' ‖ ') FROM (SELECT (SELECT g.Beschreibung FROM tbGenre g"
    " WHERE g.ID = fg.ObjID ORDER BY g.rowid LIMIT 1) AS item FROM tbFilm_Genre fg"
    " WHERE fg.FilmId = f.ID ORDER BY fg.Pos, fg.rowid)) AS genres,"
    " (SELECT group_concat(item, ' ‖ ') FROM (SELECT coalesce((SELECT k.Text FROM tbFunktion k"
    " WHERE k.ID = fp.Fkt_Id ORDER BY k.rowid LIMIT 1), '') || ' → ' ||"
    " (SELECT group_concat(who, ' ⁝ ') FROM (SELECT (SELECT CASE WHEN p.Vorname = ''"
    " THEN p.Name ELSE p.Name || ', ' || p.Vorname END FROM tbPerson p WHERE p.ID = q.Obj1ID"
    " ORDER BY p.rowid LIMIT 1) AS who FROM tbFilm_Person q"
    " WHERE q.FilmId = f.ID AND +q.Fkt_Id = fp.Fkt_Id ORDER BY q.Pos, q.rowid)) AS item"
    " FROM tbFilm_Person fp WHERE fp.FilmId = f.ID"
    " AND EXISTS (SELECT 1 FROM tbPerson p WHERE p.ID = fp.Obj1ID)"
    " GROUP BY fp.Fkt_Id ORDER BY fp.Fkt_Id)) AS people,"
    " (SELECT group_concat(item, ' ‖ ') FROM (SELECT (SELECT s.Beschreibung FROM tbSprachen s"
    " WHERE s.ID = fs.Spr_Id ORDER BY s.rowid LIMIT 1) || ' → ' ||"
    " coalesce((SELECT o.Beschreibung FROM tbTonformate o WHERE o.ID = fs.Ton_Id"
    " ORDER BY o.rowid LIMIT 1), '') AS item FROM tbFilm_Sprachen fs WHERE fs.FilmId = f.ID"
    " ORDER BY fs.Pos, fs.rowid)) AS languages,"
    " (SELECT group_concat(item, ' ‖ ') FROM (SELECT (SELECT b.Beschreibung FROM tbBildformate b"
    " WHERE b.ID = fb.ObjID ORDER BY b.rowid LIMIT 1) AS item FROM tbFilm_Bildformat fb"
    " WHERE fb.FilmId = f.ID ORDER BY fb.Pos, fb.rowid)) AS picture_formats,"
    " (SELECT group_concat(item, ' ‖ ') FROM (SELECT (SELECT d.LABEL || ' → ' || d.Jahr || ' → '"
    " || d.RC || ' → ' || coalesce((SELECT group_concat(ean, ' ⁝ ') FROM (SELECT (SELECT x.EAN"
    " FROM tbBox x WHERE x.ID = db.Box_Id ORDER BY x.rowid LIMIT 1) AS ean FROM tbDVD_Box db"
    " WHERE db.DVD_Id = d.ID ORDER BY db.Pos, db.rowid)), '') FROM tbDVD d WHERE d.ID = df.DVD_Id"
    " ORDER BY d.rowid LIMIT 1) AS item FROM tbDVD_Film df WHERE df.Obj_Id = f.ID"
    " ORDER BY df.Pos, df.rowid)) AS dvds"
    " FROM tbFilm f ORDER BY f.rowid";

// The views of the SQLite export.
inline constexpr DatabaseView kDatabaseViews[] = {
    {"film_catalogue",
     {ListedTable::tbFilm, ListedTable::tbTitel, ListedTable::tbFilm_Genre, ListedTable::tbGenre,
      ListedTable::tbFilm_Person, ListedTable::tbPerson, ListedTable::tbFunktion,
      ListedTable::tbFilm_Sprachen, ListedTable::tbSprachen, ListedTable::tbTonformate,
      ListedTable::tbFilm_Bildformat, ListedTable::tbBildformate, ListedTable::tbDVD_Film,
      ListedTable::tbDVD, ListedTable::tbDVD_Box, ListedTable::tbBox},
     16,
     kFilmCatalogueSql,
     kFilmCatalogueColumns},
    {"film_overview",
     {ListedTable::tbFilm, ListedTable::tbTitel},
     2,
     "SELECT f.ID AS film_id, f.Jahr AS jahr, f.FSK AS fsk, f.Len AS len,"
     " (SELECT group_concat(Titel, ' / ') FROM"
     " (SELECT Titel FROM tbTitel t WHERE t.Obj_Id = f.ID ORDER BY t.Typ, t.Pos, t.rowid))"
     " AS titel"
     " FROM tbFilm f ORDER BY f.rowid",
     {}},
    {"film_genres",
     {ListedTable::tbFilm_Genre, ListedTable::tbGenre},
     2,
     "SELECT fg.FilmId AS film_id, g.ID AS genre_id, g.Beschreibung AS genre, fg.Pos AS pos"
     " FROM tbFilm_Genre fg JOIN tbGenre g ON g.ID = fg.ObjID ORDER BY fg.rowid",
     {}},
    {"film_persons",
     {ListedTable::tbFilm_Person, ListedTable::tbPerson, ListedTable::tbFunktion},
     3,
     "SELECT fp.FilmId AS film_id, p.ID AS person_id, p.Name AS name, p.Vorname AS vorname,"
     " fk.Text AS funktion, fp.Pos AS pos"
     " FROM tbFilm_Person fp JOIN tbPerson p ON p.ID = fp.Obj1ID"
     " LEFT JOIN tbFunktion fk ON fk.ID = fp.Fkt_Id ORDER BY fp.rowid",
     {}},
    {"dvd_films",
     {ListedTable::tbDVD_Film, ListedTable::tbDVD},
     2,
     "SELECT df.DVD_Id AS dvd_id, d.LABEL AS label, df.Obj_Id AS film_id, df.Pos AS pos"
     " FROM tbDVD_Film df JOIN tbDVD d ON d.ID = df.DVD_Id ORDER BY df.rowid",
     {}},
};
