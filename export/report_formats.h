// The 30 listed tables as one table of rows: each row gives a table's list
// entry, its named table class, its report (ruler length, banner, column
// header, record-line format) and, derived from the report, its columns.
// Every output format is driven by these rows.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/line_format.h"

class Tabelle;

inline constexpr int kTableCount = 30;

// Receives the rows of one table in file order: the values of a record, in
// the order of its report line (see rowValues).
class RowVisitor {
  public:
    virtual ~RowVisitor() = default;
    virtual void row(std::span<const FormatArg> values) = 0;
    // After the last row, and before the table store's result list (if
    // any) is freed: a traced run logs the release after the rows.
    virtual void endOfRows() {}
};

// How a scan of a table file ended.
struct TableScan {
    std::size_t records = 0;
    int causeCode = 0;  // the table file's open failure, 0 when it was read
    int readErrno = 0;  // a read error that ended the file early, 0 when read to its end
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
    const char* entry;  // list entry, also the base name of the output files
    int rulerLength;    // a ruler is this many hyphens
    const char* banner;
    const char* header;      // column labels
    const char* lineFormat;  // one record line, printf conventions
    // A new object of the row's named table class.
    std::unique_ptr<Tabelle> (*createTable)();
    // Reads every live record of table (an object made by createTable) in
    // file order and hands each to visitor. The table store's traced path
    // (select and delListe) is taken whenever the log would show its lines,
    // so that they stand where they always stood; otherwise the records are
    // visited straight from the file, without a result list.
    TableScan (*scan)(Tabelle& table, RowVisitor& visitor);
};

// The row of table number 1 to 30.
const TableRow& tableRow(int number);

// The list entries in list order; entry i has the table number i + 1.
extern const std::array<const char*, kTableCount> kTableEntries;

// The table number (1 to 30) of a list entry, or 0 when there is none.
int tableNumberOf(std::string_view entry);

// The columns of table number 1 to 30: the conversions of its record-line
// format (without the arguments of '*' widths), named by its column header
// split at blanks and commas, in the report's order.
const std::vector<Column>& tableColumns(int number);

// A column that holds the ID of a record of another table.
struct Link {
    const char* entry;   // the table of the column
    const char* column;  // its name, as in tableColumns
    const char* target;  // the list entry of the table whose ID it holds
};

// Every link column of table number 1 to 30 (none for most reference
// tables), in column order.
std::vector<Link> tableLinks(int number);

// The compiled record-line format of table number 1 to 30.
const LineFormat& compiledLineFormat(int number);
