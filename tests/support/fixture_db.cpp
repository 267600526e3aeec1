/*
 * Builds a small database of binary table files and holds the report lines expected from it, so a
 * change to one half needs the matching change in the other. fixtureFiles composes each table from
 * records made with RecordBytes, and writeFixtureDatabase stores the tables as .dat files.
 * fixtureReports gives the heading and rows expected for each report, and reportText joins such
 * lines into one text. The strings kLong128 and kName64 are used on both sides, so that a stored
 * text and its expected row cannot drift apart.
 */
#include "tests/support/fixture_db.h"

#include <map>

#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using R = RecordBytes;

// The record of the tables that hold just an id and a description. It takes 132 bytes, four for
// the id and 128 for the text, which is the size a free slot among such records must be given.
std::string idText(std::uint32_t id, const std::string& text) {
    return R::live(id).text(text, 128);
}
// Three 32-bit numbers and a 16-bit one make 14 bytes, the size passed for the free slot in
// DVD_Film.
std::string link3(std::uint32_t id, std::int32_t a, std::int32_t b, std::uint16_t pos) {
    return R::live(id).i32(a).i32(b).u16(pos);
}
// As link3 with one more 32-bit number, so 18 bytes.
std::string link4(std::uint32_t id, std::int32_t a, std::int32_t b, std::int32_t c,
                  std::uint16_t pos) {
    return R::live(id).i32(a).i32(b).i32(c).u16(pos);
}
// Both ends are included: freeSlots(2, 11, 92) gives ten slots, 920 bytes in all, and the record
// with id 12 that follows them in Box is the twelfth of its file. The size is that of a whole
// record, id included; for Box that is 4 + 16 + 64 + 4 + 4 = 92. A from above to gives an empty
// string.
std::string freeSlots(std::uint32_t from, std::uint32_t to, std::size_t size) {
    std::string bytes;
    for (std::uint32_t id = from; id <= to; ++id) {
        bytes += R::freeSlot(id, size);
    }
    return bytes;
}

// Fills a 128-byte text field to its last byte, which leaves no room for a terminating null; the
// expected row in tbBildformate shows all 128 characters.
const std::string kLong128(128, 'x');
// Sixty letters and four single bytes above 0x7F fill the 64-byte field exactly. The expected row
// holds the same bytes, so the report must pass them on without converting them to UTF-8.
const std::string kName64 = std::string(60, 'N') + "\xE4\xF6\xFC\xDF";

// Table file contents by table name; VormerkName is missing on purpose.
std::map<std::string, std::string> fixtureFiles() {
    // Free slots give no row: Alias holds id 1, a free slot and id 3, and its report shows 000001
    // and 000003. The five bytes after the record in Verpackung are too few for another one and
    // add no row either. Fields are stored in another order than they are printed: in DVD,
    // 0x80000001 comes before the length 175 but is expected in the SN column after it, as the
    // unsigned 2147483649. Records joined with + need str(), since the operator for strings
    // accepts no implicit conversion.
    return {
        {"Alias", idText(1, "Der Pate") + R::freeSlot(2, 132) +
                      idText(3,
                             "M\xFC"
                             "nchen")},
        {"Bildformate", idText(1, "16:9") + idText(2, kLong128)},
        {"Box", R::live(1).text("1234567890123456", 16).text("Digipak", 64).i32(2).i32(1).str() +
                    freeSlots(2, 11, 92) +
                    R::live(12).text("4011", 16).text("Schuber", 64).i32(3).i32(0).str() +
                    R::live(13).text("", 16).text("", 64).i32(-5).i32(7).str()},
        {"Box_Extras", link3(1, 4, 7, 1) + link3(2, 5, 8, 65535)},
        {"DVD_Box", link4(1, 1, 2, 3, 2)},
        {"DVD", R::live(1)
                        .u16(2004)
                        .u8(2)
                        .u8(1)
                        .text("DER_PATE_D1", 64)
                        .i32(3)
                        .u32(0x80000001u)
                        .u16(175)
                        .u32(5)
                        .u32(0)
                        .str() +
                    R::live(2)
                        .u16(1999)
                        .u8(255)
                        .u8(0)
                        .text("", 64)
                        .i32(-1)
                        .u32(0)
                        .u16(0)
                        .u32(4294967295u)
                        .u32(1)
                        .str()},
        {"DVD_Extras", link3(1, 1, 2, 3)},
        {"DVD_Film", link3(1, 1, 1, 1) + R::freeSlot(2, 14) + link3(3, 1, 2, 2)},
        {"Extras", idText(1, "Making-of")},
        {"Film", R::live(1).u8(16).u16(95).u16(998).str() + R::freeSlot(2, 9) +
                     R::live(3).u8(0).u16(120).u16(999).str()},
        {"Film_Alias", link3(1, 3, 1, 1)},
        {"Film_Bildformat", link3(1, 1, 1, 1)},
        {"Film_Fkt", link3(1, 2, 3, 4)},
        {"Film_Genre", link3(1, 1, 7, 1) + link3(2, 1, 8, 2)},
        {"Film_Person", link4(1, 1, 2, 3, 1)},
        {"Film_Sprachen", link4(1, 1, 1, 2, 1)},
        {"Film_Untertitel", link3(1, 1, 1, 1)},
        {"Filter", R::live(1).i32(1).u8(255).i32(-1).text("Genre = Drama", 128).str() +
                       R::live(2).i32(2).u8(10).i32(42).text("", 128).str()},
        {"FilterName", idText(1, "Meine Filme")},
        {"Formate", idText(1, "DVD-9")},
        {"Funktion", idText(1, "Regie")},
        {"Genre", freeSlots(1, 6, 132) + idText(7, "Drama")},
        {"Person", R::live(1).u16(0).text("Brando", 64).text("Marlon", 64).str() +
                       R::live(2).u16(65535).text(kName64, 64).text("", 64).str()},
        {"Sprachen", idText(1, "Deutsch")},
        {"TagStempel", R::live(1).u8(200).text("Gesehen", 128)},
        {"Titel", R::live(1).i32(1).u8(2).text("Der Pate", 64).u16(3)},
        {"Tonformate", idText(1, "DTS")},
        {"Verpackung", idText(1, "Amaray") + std::string(5, '\x7f')},  // a partial record
        // A reservation list, a free slot, and one with the extreme values.
        {"Vormerk", R::live(1).i32(1).i32(20070406).i32(1).str() + R::freeSlot(2, 16) +
                        R::live(3).i32(-2147483647 - 1).i32(0).i32(2147483647).str()},
        {"Vormerk2", link4(1, 1, 2, 3, 4)},
        {"DatenVersion", versionRecord()},
    };
}

// Makes the rule above and below a heading; n is the width of that heading, as 19 for "### tbAlias
// ###". It must not be negative: the cast would turn it into a huge length, and the string would
// throw.
std::string hyphens(int n) {
    return std::string(static_cast<std::size_t>(n), '-');
}

}  // namespace

std::string versionRecord(int major, int minor, int release, int build, const std::string& date) {
    return R::live(1).i32(major).i32(minor).i32(release).i32(build).text(date, 8);
}

void writeFixtureDatabase(const std::string& dataDir) {
    for (const auto& [name, bytes] : fixtureFiles()) {
        // The name is appended directly, so dataDir must end in a separator: "/tmp/db/" gives
        // /tmp/db/Alias.dat. Nothing is deleted, so a VormerkName.dat already in the folder would
        // stay there and end the case of the missing table.
        writeFile(dataDir + name + ".dat", bytes);
    }
}

std::string reportText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        // The last line gets its line end too: {"a", "b"} gives "a\r\nb\r\n", and an empty list an
        // empty text.
        text += line + "\r\n";
    }
    return text;
}

// Vormerk and DatenVersion have a file but no entry here. VormerkName has an entry but no file, so
// its report is the four heading lines without a row.
const std::vector<ExpectedReport>& fixtureReports() {
    // Numbers are padded to a least width and not cut: -5 becomes -00005, the sign counting
    // towards the six places, and 65535 takes five places in the four-digit Pos column. The type
    // in tbFilter is hexadecimal, 255 as ff and 10 as 0a, while the 200 in tbTagStempel is
    // decimal. An empty text at the end of a row leaves the blank before it, so trailing blanks in
    // these strings are part of what is expected.
    static const std::vector<ExpectedReport> reports = {
        {1,
         "tbAlias",
         {hyphens(19), "### tbAlias     ###", "  ID   Beschreibung", hyphens(19), "000001 Der Pate",
          "000003 M\xFC"
          "nchen"}},
        {2,
         "tbBildformate",
         {hyphens(21), "### tbBildformate ###", "  ID   Beschreibung ", hyphens(21), "000001 16:9",
          "000002 " + kLong128}},
        {3,
         "tbBox",
         {hyphens(46), "### tbBox                                  ###",
          " ID            EAN        VerpId Zus_Id cpText", hyphens(46),
          "000001 \"1234567890123456\" 000002 000001 Digipak",
          "000012 \"            4011\" 000003 000000 Schuber",
          "000013 \"                \" -00005 000007 "}},
        {4,
         "tbBox_Extras",
         {hyphens(24), "### tbBox_Extras     ###", " ID    DVD_Id Obj_Id Pos", hyphens(24),
          "000001 000004 000007 0001", "000002 000005 000008 65535"}},
        {5,
         "tbDVD_Box",
         {hyphens(31), "### tbDVD_Box               ###", " ID    Box_Id DVD_Id Sb_Id  Pos",
          hyphens(31), "000001 000001 000002 000003 0002"}},
        {6,
         "tbDVD",
         {hyphens(87),
          "### tbDVD                                                                           ###",
          " ID    Jahr RC OPT FORMAT Len     Low     High                 SN                 "
          "LABEL",
          hyphens(87),
          "000001 2004 02 01 000003 0175 000005 000000 00000000000000000000002147483649 "
          "\"DER_PATE_D1\"",
          "000002 1999 255 00 -00001 0000 4294967295 000001 00000000000000000000000000000000 "
          "\"\""}},
        {7,
         "tbDVD_Extras",
         {hyphens(24), "### tbDVD_Extras     ###", " ID    DVD_Id Obj_Id Pos", hyphens(24),
          "000001 000001 000002 0003"}},
        {8,
         "tbDVD_Film",
         {hyphens(24), "### tbDVD_Film       ###", " ID    DVD_Id Obj_Id Pos", hyphens(24),
          "000001 000001 000001 0001", "000003 000001 000002 0002"}},
        {9,
         "tbExtras",
         {hyphens(19), "### tbExtras    ###", "  ID   Beschreibung", hyphens(19),
          "000001 Making-of"}},
        {10,
         "tbFilm",
         {hyphens(19), "### tbFilm      ###", " ID    FSK Len Jahr", hyphens(19),
          "000001 16 0095 0998", "000003 00 0120 0999"}},
        {11,
         "tbFilm_Alias",
         {hyphens(24), "### tbFilm_Alias     ###", " ID    F_Pers Alias  Pos", hyphens(24),
          "000001 000003 000001 0001"}},
        {12,
         "tbFilm_Bildformat",
         {hyphens(26), "### tbFilm_Bildformate ###", "  ID   FilmId ObjID  Pos", hyphens(26),
          "000001 000001 000001 0001"}},
        {13,
         "tbFilm_Fkt",
         {hyphens(26), "### tbFilm_Fkt         ###", "  ID   FilmId ObjID  Pos", hyphens(26),
          "000001 000002 000003 0004"}},
        {14,
         "tbFilm_Genre",
         {hyphens(24), "### tbFilm_Genre     ###", "  ID   FilmId ObjID  Pos", hyphens(24),
          "000001 000001 000007 0001", "000002 000001 000008 0002"}},
        {15,
         "tbFilm_Person",
         {hyphens(31), "### tbFilm_Person           ###", "  ID   FilmId Obj1ID Fkt_Id Pos",
          hyphens(31), "000001 000001 000002 000003 0001"}},
        {16,
         "tbFilm_Sprachen",
         {hyphens(31), "### tbFilm_Sprachen         ###", " ID    FilmId Spr_Id Ton_Id Pos",
          hyphens(31), "000001 000001 000001 000002 0001"}},
        {17,
         "tbFilm_Untertitel",
         {hyphens(25), "### tbFilm_Untertitel ###", "  ID   FilmId Obj1ID Pos", hyphens(25),
          "000001 000001 000001 0001"}},
        {18,
         "tbFilter",
         {hyphens(20), "### tbFilter ###", "  ID   FiltNr Tp Intern Extern", hyphens(20),
          "000001 000001 ff -00001 Genre = Drama", "000002 000002 0a 000042 "}},
        {19,
         "tbFilterName",
         {hyphens(20), "### tbFilterName ###", "  ID   Beschreibung", hyphens(20),
          "000001 Meine Filme"}},
        {20,
         "tbFormate",
         {hyphens(19), "### tbFormate   ###", "  ID   Beschreibung", hyphens(19), "000001 DVD-9"}},
        {21,
         "tbFunktion",
         {hyphens(18), "### tbFunktion ###", " ID     Text      ", hyphens(18), "000001 Regie"}},
        {22,
         "tbGenre",
         {hyphens(19), "### tbGenre     ###", "  ID   Beschreibung", hyphens(19), "000007 Drama"}},
        {23,
         "tbPerson",
         {hyphens(27), "### tbPerson            ###", " ID    I  Name, Vorname    ", hyphens(27),
          "000001 0, Brando, Marlon", "000002 65535, " + kName64 + ", "}},
        {24,
         "tbSprachen",
         {hyphens(19), "### tbSprachen  ###", "  ID   Beschreibung", hyphens(19),
          "000001 Deutsch"}},
        {25,
         "tbTagStempel",
         {hyphens(22), "###  tbTagStempel  ###", "  ID   T Beschreibung ", hyphens(22),
          "000001 200 Gesehen"}},
        {26,
         "tbTitel",
         {hyphens(29), "### tbTitel               ###", " ID    Obj_Id Typ   Pos Titel",
          hyphens(29), "000001 000001 0002 0003 Der Pate"}},
        {27,
         "tbTonformate",
         {hyphens(20), "### tbTonformate ###", "  ID   Beschreibung ", hyphens(20), "000001 DTS"}},
        {28,
         "tbVerpackung",
         {hyphens(20), "### tbVerpackung ###", "  ID   Beschreibung ", hyphens(20),
          "000001 Amaray"}},
        {29,
         "tbVormerk2",
         {hyphens(34), "###        tbVormerk2          ###", "  ID   VormId Obj_Typ Obj_Id Pos  ",
          hyphens(34), "000001 000001 000002 000003 0004"}},
        {30,
         "tbVormerkName",
         {hyphens(21), "### tbVormerkName ###", "  ID   Beschreibung  ", hyphens(21)}},
    };
    // The list is built once, at the first call, and the reference stays valid until the program
    // ends.
    return reports;
}
