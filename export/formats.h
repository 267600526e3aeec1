// The export's formats, one entry each in one list (formats.cpp): a format
// that writes a file per table has a writer of one table's rows; one that
// writes all chosen tables into one file has a database writer. A new format
// is one writer file and one entry in the list.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/output.h"
#include "export/safe_file.h"
#include "export/table_rows.h"

class FilmCatalogue;

enum class ExportFormat { report, csv, json, sqlite, xlsx };
enum class TextEncoding { windows1252, utf8 };

// One table of a one-file export, as the file lists it (zelvo_tables).
struct ExportedTable {
    ListedTable table{};
    std::string file;         // its file in the data directory
    std::size_t records = 0;  // rows stored
    // "ok", "missing" (no file: no rows), "cut short" (the file ends inside a
    // record; the whole records are there), "read error" (rows up to the
    // error) or "failed" (not opened)
    const char* status = "";
    std::string cause;  // why, in words; empty when ok
};

// What a one-file export stores about itself.
struct DatabaseInfo {
    std::string dataVersion;      // the stored version's numbers, such as "4.0.0.1"
    std::string dataVersionDate;  // its date text as stored (Windows-1252), such as "20070406"
    std::string installation;     // the directory exported, an absolute path
    std::string programVersion;   // the exporter's version
    std::vector<ExportedTable> tables;
};

// The keys and values (UTF-8) that a one-file export stores about itself
// (its zelvo_export table), in order: data_version, data_version_date,
// installation, exported_at (now, in UTC), program_version.
std::vector<std::pair<std::string, std::string>> exportEntries(const DatabaseInfo& info);

// One row of a one-file export's zelvo_columns: a column of a table it
// wrote or of a view of the tables (the SQLite file's views, the workbook's
// catalogue sheet), with its type, what it holds and the table it links to.
struct ColumnEntry {
    std::string_view table;
    std::string_view column;
    const char* type;  // "INTEGER" or "TEXT"
    std::string_view meaning;
    std::string_view references;  // the table the column links to; empty for none
};
inline constexpr const char* kColumnEntryNames[] = {"table", "column", "type", "meaning",
                                                    "references"};
// A view as zelvo_columns lists it: its name in the file and its columns.
struct ListedView {
    std::string_view name;
    std::span<const ViewColumn> columns;
};
// The columns of the tables written (in list order, whatever the order of
// written), then those of views.
std::vector<ColumnEntry> columnEntries(std::span<const ListedTable> written,
                                       std::span<const ListedView> views);

// What a one-file export stores of a database: storedVersion is the stored
// version text ("4.0.0.1 - 20070406"), split into its numbers and its date;
// the installation's path is made absolute.
DatabaseInfo databaseInfo(const std::string& storedVersion, const std::string& installation,
                          const std::string& programVersion);

// Writes the chosen tables into one file, whole or not at all: begin, then
// one addTable per table (one after the other), then finish, which puts the
// file in place. Destroyed unfinished, it leaves the target as it was.
class DatabaseWriter {
  public:
    virtual ~DatabaseWriter() = default;
    virtual bool begin() = 0;
    // Right after begin, before the first table: the film catalogue, for a
    // writer that takesCatalogue() (the workbook's first sheet); false when
    // it could not be stored, which fails the file.
    virtual bool takesCatalogue() const { return false; }
    virtual bool addCatalogue(const FilmCatalogue&) { return true; }
    // Writes table's rows (read by its row's scan from object); false in
    // written when they could not be stored.
    virtual TableScan addTable(ListedTable table, Tabelle& object, bool& written) = 0;
    // A writer that writesParts() can also write tables on other threads,
    // each into a part of its own (addTablePart, safe to call on several
    // threads for different tables and beside addTable), and put a finished
    // part into the file between its own tables (mergePart, on the thread
    // that calls addTable).
    virtual bool writesParts() const { return false; }
    virtual TableScan addTablePart(ListedTable table, Tabelle& object, bool& written) {
        return addTable(table, object, written);
    }
    virtual bool mergePart(ListedTable) { return true; }
    // Before the first addTablePart: how many parts will be written at once,
    // for a writer that shares its memory among them.
    virtual void partsAtOnce(unsigned) {}
    // How many sheets a table it wrote took: more than one when its rows
    // did not fit one, each holding at most rowsPerSheet() rows.
    virtual std::size_t sheets(ListedTable) const { return 1; }
    virtual std::size_t rowsPerSheet() const { return 0; }
    virtual bool finish(const DatabaseInfo& info) = 0;
    // What went wrong: an errno when a file operation failed (0 otherwise),
    // and the library's own words, when it has some.
    virtual int errorCode() const { return 0; }
    virtual const std::string& error() const = 0;
};

// The writer of one table in a format to out. It writes what comes before
// the rows at once (the report's headings, the CSV header row, the opening
// bracket of the JSON array) and the rest in chunks.
class TableWriter {
  public:
    virtual ~TableWriter() = default;
    // Reads the records of table (an object made by row.createTable) and
    // writes them; everything is written when it returns.
    virtual TableScan write(const TableRow& row, Tabelle& table) = 0;
};

// A writer whose scan writes each record's line of kind, by code compiled
// for the table, into a chunk of memory that goes to out whenever it is full
// (the report, CSV, JSON).
class LineWriter : public TableWriter, private LineChunk {
  public:
    LineWriter(LineKind kind, Output& out);
    TableScan write(const TableRow& row, Tabelle& table) override {
        return row.writeLines(table, kind_, *this);
    }

  protected:
    // Writes lines, the chunk's, to out; a writer may change them on the way.
    virtual void writeLines(std::string_view lines) { out_.write(lines); }

    Output& out_;

  private:
    void flush() override;

    LineKind kind_;
    std::unique_ptr<char[]> chunk_;
};

using TableWriterMaker = std::unique_ptr<TableWriter> (*)(ListedTable table, TextEncoding encoding,
                                                          Output& out);
// The writer of a one-file format into target; cancel, when given, is polled
// while it works: once set, the writer stops and leaves nothing behind. sync:
// whether the file is on the disk before it is put in place.
using DatabaseWriterMaker = std::unique_ptr<DatabaseWriter> (*)(std::string target,
                                                                const std::atomic<int>* cancel,
                                                                Sync sync);

// What stands at the target of a one-file format, before an export would
// replace it.
struct EarlierFile {
    // Nothing, or an earlier export of this program holding nothing but
    // what an export writes: it may be replaced.
    bool replaceable = true;
    bool export_ = false;              // a file this program wrote, by its own marks
    std::vector<std::string> foreign;  // what it holds that an export does not write
};
// Looks at the regular file at path (a one-file format's target).
using EarlierFileCheck = EarlierFile (*)(const std::string& path);

struct FormatInfo {
    ExportFormat format;
    const char* name;       // as the command line and the settings file name it
    const char* extension;  // of its files, dot included
    const char* files;      // what its files are called, for messages: "reports"
    bool utf8Only;          // its texts are always UTF-8
    TextEncoding defaultEncoding;
    TableWriterMaker tableWriter;            // a file per table; null for a one-file format
    DatabaseWriterMaker databaseWriter;      // one file of all tables; null otherwise
    EarlierFileCheck earlierFile = nullptr;  // a one-file format: whether its target is its own
    // It writes the listed tables only (those with a report), not tbVormerk.
    bool listedOnly = false;
};

// The tables a format writes, in number order: those that --all exports.
std::span<const ListedTable> tablesWritten(const FormatInfo& format);

// The formats, in the order the user is offered them.
std::span<const FormatInfo> exportFormats();
const FormatInfo& formatInfo(ExportFormat format);
std::optional<ExportFormat> formatNamed(std::string_view name);

// The writers, one file each: reports (text mode, texts as stored or in
// UTF-8), CSV (RFC 4180), JSON (always UTF-8), SQLite, a workbook.
std::unique_ptr<TableWriter> makeReportWriter(ListedTable table, TextEncoding encoding,
                                              Output& out);
std::unique_ptr<TableWriter> makeCsvWriter(ListedTable table, TextEncoding encoding, Output& out);
std::unique_ptr<TableWriter> makeJsonWriter(ListedTable table, TextEncoding encoding, Output& out);
std::unique_ptr<DatabaseWriter> makeSqliteWriter(std::string target, const std::atomic<int>* cancel,
                                                 Sync sync);
EarlierFile earlierSqliteFile(const std::string& path);
std::unique_ptr<DatabaseWriter> makeWorkbookWriter(std::string target,
                                                   const std::atomic<int>* cancel, Sync sync);
EarlierFile earlierWorkbook(const std::string& path);
