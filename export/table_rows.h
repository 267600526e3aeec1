// The tables as the exporter reads them, derived from the catalogue
// (store/catalogue.h): for each, its row (list entry, report headings and
// record-line format, a new table object, the scan of its records) and the
// columns of its record line. Every output format is driven by these rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/catalogue.h"

// One value of a record line: integers travel as 64-bit (32-bit signed
// fields sign-extended, unsigned ones zero-extended), texts up to their NUL.
struct FormatArg {
    enum class Kind { integer, text };
    Kind kind;
    std::int64_t integer;
    const char* text;

    FormatArg(long v) : kind(Kind::integer), integer(v), text(nullptr) {}
    FormatArg(int v) : kind(Kind::integer), integer(v), text(nullptr) {}
    FormatArg(unsigned v) : kind(Kind::integer), integer(v), text(nullptr) {}
    FormatArg(const char* v) : kind(Kind::text), integer(0), text(v) {}
};

// Receives the rows of one table in file order: the values of a record, in
// the order of its report line.
class RowVisitor {
  public:
    virtual ~RowVisitor() = default;
    virtual void row(std::span<const FormatArg> values) = 0;
    // After the last row, and before the table store's result list (if
    // any) is freed: a traced run logs the release after the rows.
    virtual void endOfRows() {}
};

// What a scan writes for each record (TableRow::writeLines): its report line
// (Windows-1252, CR LF), its CSV row (texts as stored or in UTF-8), or its
// JSON object with the separator before it (",\n{...}").
enum class LineKind { report, csv, csvUtf8, json };

// Memory that a scan writes record lines into (TableRow::writeLines): there
// is room for kRecordLineRoom bytes at next; once next reaches full, and
// after the last line, the scan calls flush(), which hands the lines before
// next on and sets next back.
class LineChunk {
  public:
    virtual ~LineChunk() = default;
    virtual void flush() = 0;

    char* next = nullptr;
    char* full = nullptr;
};

// The most that one line of any kind of any listed table takes in a chunk.
extern const std::size_t kRecordLineRoom;

// How a scan of a table file ended.
struct TableScan {
    std::size_t records = 0;
    int causeCode = 0;  // the table file's open failure, 0 when it was read
    int readErrno = 0;  // a read error that ended the file early, 0 when read to its end
    // Where a file that ends inside a record ends: after fileRecords whole
    // records, trailingBytes into the next one (0: it ends at a record's end).
    std::uint64_t fileRecords = 0;
    std::size_t trailingBytes = 0;
};

// A column's values are integers (the report's %d, %ld, %u and %x: the
// value as its conversion reads it, which is the value passed for it) or
// texts (%s: up to the first NUL).
enum class ColumnKind { integer, text };

struct Column {
    std::string name;  // the report's column label
    ColumnKind kind;
    std::size_t value;  // index into the row's values
};

struct TableRow {
    ListedTable table;
    const char* entry;  // list entry, also the base name of the output files
    int rulerLength;    // a ruler is this many hyphens
    const char* banner;
    const char* header;      // column labels
    const char* lineFormat;  // one record line, printf conventions
    std::span<const Link> links;
    // A new object of the table's named table class.
    std::unique_ptr<Tabelle> (*createTable)();
    // Reads every live record of table (an object made by createTable) in
    // file order and hands each to visitor. The table store's traced path
    // (select and delListe) is taken whenever the log would show its lines,
    // so that they stand where they always stood; otherwise the records are
    // visited straight from the file, without a result list.
    TableScan (*scan)(Tabelle& table, RowVisitor& visitor);
    // The same scan, writing each record's line of kind into chunk instead,
    // by code compiled for the table from its line (export/record_line.h).
    TableScan (*writeLines)(Tabelle& table, LineKind kind, LineChunk& chunk);
};

const TableRow& tableRow(ListedTable table);

// The list entry of table, such as "tbAlias".
const char* listEntry(ListedTable table);

// The list entries in list order (the tables with a report); entry i is
// that of table number i + 1.
extern const std::array<const char*, kListedTableCount> kTableEntries;

// The table of a list entry (exactly as listed; tbVormerk too), if any.
std::optional<ListedTable> tableOfEntry(std::string_view entry);

// The listed table a user names: by its list entry (tbAlias) or its number
// (1 to 31). The entry matches without regard to case, with or without its
// "tb" (film, Film and TBFILM name tbFilm).
std::optional<ListedTable> tableNamed(std::string_view name);

// The one or two list entries closest to a name that names no table (by edit
// distance, ignoring case and "tb"; else those it begins), for a "did you
// mean"; none when no entry is close.
std::vector<const char*> tablesNear(std::string_view name);

// The columns of table: the fields its record line prints (not the fixed
// values of '*' widths), named by its column header split at blanks and
// commas, in the report's order.
const std::vector<Column>& tableColumns(ListedTable table);

// What a column of table holds, in the catalogue's words; empty for a name
// that is no column of it.
std::string_view columnMeaning(ListedTable table, std::string_view column);

// The section "The tables and their columns" of the README (Markdown) and of
// the man page zelvo-export(1) (mdoc): for every table and the film
// catalogue, each column with its type, its meaning and the table it links
// to.
enum class ColumnMarkup { markdown, mdoc };
std::string columnSection(ColumnMarkup markup = ColumnMarkup::markdown);

// Whether the log would show the table store's lines of a select (level 2)
// or of its allocations (level 8): a scan then takes the traced path.
bool scansTraced();
