/*
 * Builds table reports from one array of rows, each binding a table class to its headings, its
 * line format and functions to create and scan the table. A scan turns each record into values
 * through the lineOf overload for its type, passes them to the caller's visitor, and returns the
 * record count with the table's error codes. Column names and kinds are derived on first use by
 * pairing the words of a header with the conversions of its format. A change to a format, header
 * or lineOf therefore has to be matched in the other two. Table numbers start at 1, array indexes
 * at 0.
 */
#include "export/report_formats.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "export/line_format.h"
#include "export/report_test_seam.h"
#include "shell/log.h"
#include "store/named_tables.h"

namespace {

// Record-line formats. \" stands for a double quote in the line.
constexpr const char* kIdText = "%06ld %s";
// Id 12 with links 3 and 4 at position 1 prints as 000012 000003 000004 0001.
constexpr const char* kLink3 = "%06ld %06ld %06ld %04d";
constexpr const char* kLink4 = "%06ld %06ld %06ld %06ld %04d";
// Each * takes an int argument ahead of the text, first the width and then the precision, so this
// line needs seven values for its five columns.
constexpr const char* kBox = "%06ld \"%*.*s\" %06d %06d %s";
constexpr const char* kDvd = "%06ld %04d %02d %02d %06d %04d %06u %06u %032u \"%s\"";
constexpr const char* kFilm = "%06ld %02d %04d %04d";
constexpr const char* kFilter = "%06ld %06ld %02x %06ld %s";
constexpr const char* kPerson = "%06ld %d, %s, %s";
constexpr const char* kTagStempel = "%06ld %d %s";
constexpr const char* kTitel = "%06ld %06ld %04d %04d %s";

// Used as both width and precision: a 13-character EAN gets three leading blanks, a longer one is
// cut at 16, and no terminating NUL is needed within those 16.
constexpr int kEanWidth = 16;  // the box EAN: its first 16 characters, right-aligned

// Hands the values of one record to the visitor, each with exactly the type
// its conversion takes: long for %ld, int for %d (8- and 16-bit fields
// zero-extended), unsigned for %u and %x.
class RowValues {
  public:
    // Keeps a reference only, so the visitor must outlive this object; scanRows builds one per
    // scan.
    explicit RowValues(RowVisitor& visitor) : visitor_(visitor) {}

    template <class... Values>
    void operator()(Values... values) {
        // The array lives only until row returns, so a visitor that keeps values for later has to
        // copy them out of the span.
        const FormatArg args[] = {FormatArg(values)...};
        visitor_.row(args);
    }

  private:
    RowVisitor& visitor_;
};

// Takes the base type, so one function serves every record type below. The braces refuse a
// narrowing conversion: a field type that might not fit a long stops the build.
long id(const Objekt& r) {
    return long{r.nId};
}
// The unsigned parameter keeps an unsigned 8-bit 200 at 200, and the int result is what %d
// expects. An unbraced cast is needed because unsigned to int counts as narrowing.
int small(unsigned value) {
    return static_cast<int>(value);
}

// The values of one record line, in the order of its format.
void lineOf(RowValues& line, const Objekt1& r) {
    // Overload resolution on the record type picks the function, so tables with the same Record
    // share one. The values must agree with the row's format in number, order and type; the check
    // in compiled compares only header and format.
    line(id(r), r.Beschreibung);
}
void lineOf(RowValues& line, const Objekt2& r) {
    line(id(r), long{r.DVD_Id}, long{r.Obj_Id}, small(r.Pos));
}
void lineOf(RowValues& line, const Objekt10& r) {
    // Same shape as the Objekt2 line, so both suit kLink3; they are separate because the field
    // names differ.
    line(id(r), long{r.FilmId}, long{r.ObjID}, small(r.Pos));
}
void lineOf(RowValues& line, const Objekt3& r) {
    line(id(r), long{r.FilmId}, long{r.Obj1ID}, long{r.Fkt_Id}, small(r.Pos));
}
void lineOf(RowValues& line, const Objekt6& r) {
    line(id(r), long{r.FilmId}, long{r.Spr_Id}, long{r.Ton_Id}, small(r.Pos));
}
void lineOf(RowValues& line, const Objekt7& r) {
    line(id(r), long{r.Box_Id}, long{r.DVD_Id}, long{r.Sb_Id}, small(r.Pos));
}
void lineOf(RowValues& line, const Objekt15& r) {
    line(id(r), long{r.VormId}, long{r.Obj_Typ}, long{r.Obj_Id}, small(r.Pos));
}
void lineOf(RowValues& line, const Objekt12& r) {
    // The constant is passed twice, for width and precision, which puts EAN at index 3 of the
    // values and VerpId at index 4.
    line(id(r), kEanWidth, kEanWidth, r.EAN, int{r.VerpId}, int{r.Zus_Id}, r.cpText);
}
void lineOf(RowValues& line, const Objekt9& r) {
    // Low, High and SN stay unsigned for %u, so values above the int range print as they are and
    // not as negative numbers.
    line(id(r), small(r.Jahr), small(r.RC), small(r.OPT), int{r.FORMAT}, small(r.Len),
         unsigned{r.Low}, unsigned{r.High}, unsigned{r.SN}, r.LABEL);
}
void lineOf(RowValues& line, const Objekt5& r) {
    line(id(r), small(r.FSK), small(r.Len), small(r.Jahr));
}
void lineOf(RowValues& line, const Objekt13& r) {
    // Tp goes out as unsigned because its conversion is %02x: a value of 10 prints as 0a.
    line(id(r), long{r.FiltNr}, unsigned{r.Tp}, long{r.Intern}, r.Extern);
}
void lineOf(RowValues& line, const Objekt8& r) {
    line(id(r), small(r.I), r.Name, r.Vorname);
}
void lineOf(RowValues& line, const Objekt11& r) {
    line(id(r), small(r.T), r.Beschreibung);
}
void lineOf(RowValues& line, const Objekt4& r) {
    line(id(r), long{r.Obj_Id}, small(r.Typ), small(r.Pos), r.Titel);
}

bool gUseResultLists = false;

// Whether the log would show the table store's lines of a select (level 2)
// or of its allocations (level 8).
bool traced() {
    // Either level is enough, since select and delListe may log at one without the other.
    return gUseResultLists || logEnabled(kLevelTable) || logEnabled(kLevelMemory);
}

template <class Table>
std::unique_ptr<Tabelle> createTable() {
    return std::make_unique<Table>();
}

// Reads one table through either of two paths that share lineOf, so the visitor gets its values in
// the same form from both. Errors are returned in the TableScan and not thrown from here.
template <class Table>
TableScan scanRows(Tabelle& base, RowVisitor& visitor) {
    using Record = typename Table::Record;
    // Valid only for an object of exactly this row's class, which is why base has to come from the
    // createTable of the same row.
    auto& table = static_cast<Table&>(base);
    // Without this, a message left by an earlier use of the object would be reported as this
    // scan's cause.
    table.strError.clear();
    RowValues values(visitor);
    TableScan scan;
    // Asked once per scan, so a change of log level midway cannot switch paths between rows.
    if (traced()) {
        // Select by example with a freshly constructed example record reads
        // every live record into a result list; its lines, and those of
        // delListe, go to the log around the rows.
        ListenElement* list = table.select(Record{});
        // A null list gives no rows and a count of 0, yet endOfRows is still called.
        for (const ListenElement* node = list; node != nullptr; node = node->pNext) {
            lineOf(values, *static_cast<const Record*>(node->pObjekt));
            ++scan.records;
        }
        visitor.endOfRows();
        if (list != nullptr) {
            table.delListe(list);
        }
    } else {
        // Each record is converted and handed on inside the callback, so no list of the whole
        // table is built up here.
        table.forEachLive([&](const Record& record) {
            lineOf(values, record);
            ++scan.records;
        });
        visitor.endOfRows();
    }
    if (!table.strError.empty()) {
        // atoi takes the number at the start of the text and ignores what follows it.
        scan.causeCode = std::atoi(table.strError.c_str());
    }
    // Copied after the rows, because a read error can come up at any point of the scan; records
    // then counts the rows delivered before it.
    scan.readErrno = table.readErrno;
    return scan;
}

// Naming the class once as the template argument ties createTable and scanRows to the same type,
// which the cast in scanRows relies on.
template <class Table>
constexpr TableRow row(const char* entry, int rulerLength, const char* banner, const char* header,
                       const char* lineFormat) {
    return {entry, rulerLength, banner, header, lineFormat, &createTable<Table>, &scanRows<Table>};
}

// One row per listed table, in list order (the table number is the row's
// place, from 1): the named table class, the list entry, and the report's
// ruler length, banner, column header and record-line format.
// clang-format off
constexpr TableRow kRows[kTableCount] = {
    row<tbAlias>("tbAlias", 19,
        "### tbAlias     ###",
        "  ID   Beschreibung", kIdText),
    row<tbBildformate>("tbBildformate", 21,
        "### tbBildformate ###",
        "  ID   Beschreibung ", kIdText),
    row<tbBox>("tbBox", 46,
        "### tbBox                                  ###",
        " ID            EAN        VerpId Zus_Id cpText", kBox),
    row<tbBox_Extras>("tbBox_Extras", 24,
        "### tbBox_Extras     ###",
        " ID    DVD_Id Obj_Id Pos", kLink3),
    row<tbDVD_Box>("tbDVD_Box", 31,
        "### tbDVD_Box               ###",
        " ID    Box_Id DVD_Id Sb_Id  Pos", kLink4),
    row<tbDVD>("tbDVD", 87,
        "### tbDVD                                                                           ###",
        " ID    Jahr RC OPT FORMAT Len     Low     High                 SN                 LABEL", kDvd),
    row<tbDVD_Extras>("tbDVD_Extras", 24,
        "### tbDVD_Extras     ###",
        " ID    DVD_Id Obj_Id Pos", kLink3),
    row<tbDVD_Film>("tbDVD_Film", 24,
        "### tbDVD_Film       ###",
        " ID    DVD_Id Obj_Id Pos", kLink3),
    row<tbExtras>("tbExtras", 19,
        "### tbExtras    ###",
        "  ID   Beschreibung", kIdText),
    row<tbFilm>("tbFilm", 19,
        "### tbFilm      ###",
        " ID    FSK Len Jahr", kFilm),
    row<tbFilm_Alias>("tbFilm_Alias", 24,
        "### tbFilm_Alias     ###",
        " ID    F_Pers Alias  Pos", kLink3),
    row<tbFilm_Bildformat>("tbFilm_Bildformat", 26,
        "### tbFilm_Bildformate ###",
        "  ID   FilmId ObjID  Pos", kLink3),
    row<tbFilm_Fkt>("tbFilm_Fkt", 26,
        "### tbFilm_Fkt         ###",
        "  ID   FilmId ObjID  Pos", kLink3),
    row<tbFilm_Genre>("tbFilm_Genre", 24,
        "### tbFilm_Genre     ###",
        "  ID   FilmId ObjID  Pos", kLink3),
    row<tbFilm_Person>("tbFilm_Person", 31,
        "### tbFilm_Person           ###",
        "  ID   FilmId Obj1ID Fkt_Id Pos", kLink4),
    row<tbFilm_Sprachen>("tbFilm_Sprachen", 31,
        "### tbFilm_Sprachen         ###",
        " ID    FilmId Spr_Id Ton_Id Pos", kLink4),
    row<tbFilm_Untertitel>("tbFilm_Untertitel", 25,
        "### tbFilm_Untertitel ###",
        "  ID   FilmId Obj1ID Pos", kLink3),
    row<tbFilter>("tbFilter", 20,
        "### tbFilter ###",
        "  ID   FiltNr Tp Intern Extern", kFilter),
    row<tbFilterName>("tbFilterName", 20,
        "### tbFilterName ###",
        "  ID   Beschreibung", kIdText),
    row<tbFormate>("tbFormate", 19,
        "### tbFormate   ###",
        "  ID   Beschreibung", kIdText),
    row<tbFunktion>("tbFunktion", 18,
        "### tbFunktion ###",
        " ID     Text      ", kIdText),
    row<tbGenre>("tbGenre", 19,
        "### tbGenre     ###",
        "  ID   Beschreibung", kIdText),
    row<tbPerson>("tbPerson", 27,
        "### tbPerson            ###",
        " ID    I  Name, Vorname    ", kPerson),
    row<tbSprachen>("tbSprachen", 19,
        "### tbSprachen  ###",
        "  ID   Beschreibung", kIdText),
    row<tbTagStempel>("tbTagStempel", 22,
        "###  tbTagStempel  ###",
        "  ID   T Beschreibung ", kTagStempel),
    row<tbTitel>("tbTitel", 29,
        "### tbTitel               ###",
        " ID    Obj_Id Typ   Pos Titel", kTitel),
    row<tbTonformate>("tbTonformate", 20,
        "### tbTonformate ###",
        "  ID   Beschreibung ", kIdText),
    row<tbVerpackung>("tbVerpackung", 20,
        "### tbVerpackung ###",
        "  ID   Beschreibung ", kIdText),
    row<tbVormerk2>("tbVormerk2", 34,
        "###        tbVormerk2          ###",
        "  ID   VormId Obj_Typ Obj_Id Pos  ", kLink4),
    row<tbVormerkName>("tbVormerkName", 21,
        "### tbVormerkName ###",
        "  ID   Beschreibung  ", kIdText),
};
// clang-format on

}  // namespace

// Which columns hold the ID of which table's records, as far as the table
// and column names say so. Links whose target the names leave open are not
// listed: tbBox.Zus_Id, tbDVD_Box.Sb_Id, tbBox_Extras.DVD_Id (a box's),
// tbFilm_Alias.F_Pers, tbFilm_Untertitel.Obj1ID, tbFilter.FiltNr and the
// links of tbVormerk2 (to an unlisted table, or to one named by Obj_Typ).
constexpr Link kLinks[] = {
    {"tbBox", "VerpId", "tbVerpackung"},
    {"tbBox_Extras", "Obj_Id", "tbExtras"},
    {"tbDVD", "FORMAT", "tbFormate"},
    {"tbDVD_Box", "Box_Id", "tbBox"},
    {"tbDVD_Box", "DVD_Id", "tbDVD"},
    {"tbDVD_Extras", "DVD_Id", "tbDVD"},
    {"tbDVD_Extras", "Obj_Id", "tbExtras"},
    {"tbDVD_Film", "DVD_Id", "tbDVD"},
    {"tbDVD_Film", "Obj_Id", "tbFilm"},
    {"tbFilm_Alias", "Alias", "tbAlias"},
    {"tbFilm_Bildformat", "FilmId", "tbFilm"},
    {"tbFilm_Bildformat", "ObjID", "tbBildformate"},
    {"tbFilm_Fkt", "FilmId", "tbFilm"},
    {"tbFilm_Fkt", "ObjID", "tbFunktion"},
    {"tbFilm_Genre", "FilmId", "tbFilm"},
    {"tbFilm_Genre", "ObjID", "tbGenre"},
    {"tbFilm_Person", "FilmId", "tbFilm"},
    {"tbFilm_Person", "Obj1ID", "tbPerson"},
    {"tbFilm_Person", "Fkt_Id", "tbFunktion"},
    {"tbFilm_Sprachen", "FilmId", "tbFilm"},
    {"tbFilm_Sprachen", "Spr_Id", "tbSprachen"},
    {"tbFilm_Sprachen", "Ton_Id", "tbTonformate"},
    {"tbFilm_Untertitel", "FilmId", "tbFilm"},
    {"tbTitel", "Obj_Id", "tbFilm"},
};

// Gives the links in kLinks order, so entries there must follow the column order of their table.
// Number 5, tbDVD_Box, yields Box_Id to tbBox and then DVD_Id to tbDVD; a table without entries
// yields an empty vector.
std::vector<Link> tableLinks(int number) {
    std::vector<Link> links;
    for (const Link& link : kLinks) {
        // Compared as string_view to match the characters; comparing the two pointers would depend
        // on whether equal literals share storage.
        if (std::string_view(link.entry) == kRows[number - 1].entry) {
            links.push_back(link);
        }
    }
    return links;
}

void reporttest::useResultLists(bool on) {
    gUseResultLists = on;
}

// The number is not checked: 0, which tableNumberOf returns for an unknown entry, must be ruled
// out by the caller first.
const TableRow& tableRow(int number) {
    return kRows[number - 1];
}

// Filled from kRows, so a reordered row moves its name and its number together.
const std::array<const char*, kTableCount> kTableEntries = [] {
    std::array<const char*, kTableCount> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = kRows[i].entry;
    }
    return entries;
}();

// The match is exact, including case: "tbBox" gives 3, "tbbox" gives 0.
int tableNumberOf(std::string_view entry) {
    for (int i = 0; i < kTableCount; ++i) {
        if (entry == kRows[i].entry) {
            return i + 1;
        }
    }
    return 0;
}

namespace {

struct Compiled {
    LineFormat format;
    std::vector<Column> columns;
};

// The column labels of a header: its words, split at blanks and commas.
std::vector<std::string> labelsOf(std::string_view header) {
    std::vector<std::string> labels;
    std::string word;
    for (const char c : header) {
        if (c == ' ' || c == ',') {
            if (!word.empty()) {
                labels.push_back(std::move(word));
                // A moved-from string has unspecified contents, so it is emptied before the next
                // word is collected.
                word.clear();
            }
        } else {
            word += c;
        }
    }
    // A header that does not end in a separator still has its last word pending here.
    if (!word.empty()) {
        labels.push_back(std::move(word));
    }
    return labels;
}

// Compiles all rows together on the first call, which C++ guarantees happens once even with
// several threads. The vector is never changed afterwards, so returned references stay valid until
// the program's static objects are destroyed.
const Compiled& compiled(int number) {
    static const std::vector<Compiled> all = [] {
        std::vector<Compiled> tables;
        for (const TableRow& row : kRows) {
            Compiled table{LineFormat(row.lineFormat), {}};
            const std::vector<std::string> labels = labelsOf(row.header);
            const std::vector<LineFormat::Conversion> conversions = table.format.conversions();
            // Thrown on the first call for whichever table, since all rows are compiled together.
            // The static then stays uninitialized and the next call tries again.
            if (labels.size() != conversions.size()) {
                throw std::logic_error(std::string(row.entry) +
                                       ": the column labels do not name the line's values");
            }
            // Label and conversion are paired by position, but the value index comes from the
            // conversion: in tbBox, label 1 (EAN) refers to value 3, past the two * arguments.
            for (std::size_t i = 0; i < conversions.size(); ++i) {
                table.columns.push_back(
                    {labels[i],
                     conversions[i].conversion == 's' ? ColumnKind::text : ColumnKind::integer,
                     conversions[i].argument});
            }
            // Moved only once the columns are complete, as table is empty of use afterwards.
            tables.push_back(std::move(table));
        }
        return tables;
    }();
    return all[static_cast<std::size_t>(number - 1)];
}

}  // namespace

const std::vector<Column>& tableColumns(int number) {
    return compiled(number).columns;
}

const LineFormat& compiledLineFormat(int number) {
    return compiled(number).format;
}
