// The export pipeline of both programs: the 30 listed tables' objects, and
// the run that writes the chosen tables in a format into a destination and
// says, table by table, what became of each.
#pragma once

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/formats.h"
#include "export/output.h"
#include "export/safe_file.h"
#include "export/table_rows.h"
#include "store/tabelle.h"

// What became of one table's export.
struct TableStatus {
    std::optional<ListedTable> table;  // none for a number outside the list
    std::string path;                  // where the output was meant to go
    int causeCode = 0;                 // the table file's open failure; 0 when it was read
    bool written = false;              // the whole output reached path
    int writeErrno = 0;                // why it did not, when known
    int readErrno = 0;                 // a read error that cut the table short; 0 when read whole
    std::size_t records = 0;           // rows written
    // A table file that ends inside a record: its whole records, and the
    // bytes of the cut one, which are not exported (0 when none are cut).
    std::uint64_t fileRecords = 0;
    std::size_t trailingBytes = 0;
    // A CSV or JSON file of a table that failed is not written: the file at
    // path stays as it was.
    bool kept = false;

    // A missing table file gives an output without rows and is no error.
    bool tableMissing() const { return causeCode == kCauseFileNotFound; }
    // The table file ends inside a record; the rest is exported, no error.
    bool cutShort() const { return trailingBytes != 0; }
    // The table file could not be opened, or not be read to its end (a
    // report or a SQLite file written with --partial then holds the records
    // read before the error).
    bool tableFailed() const { return (causeCode != 0 && !tableMissing()) || readErrno != 0; }
    bool outOfMemory() const { return writeErrno == ENOMEM; }
    bool ok() const { return written && !tableFailed(); }
};

// The words for a table file's open failure (a cause code), in English.
const char* causeWords(int causeCode);

// How many tables are written at once by default: one for each processor
// this process may run on, at most four (each holds its own buffers).
unsigned defaultJobs();

// What a look at one table file found.
struct TableSurvey {
    ListedTable table{};
    std::string file;                   // its file name in the data directory
    int causeCode = 0;                  // why it could not be opened; 0 when it was
    std::int32_t live = 0;              // records in use
    std::size_t free = 0;               // free slots
    std::vector<std::string> variants;  // several files matching its name in another case
};

// What to export, how and where.
struct ExportChoice {
    std::vector<ListedTable> tables;  // in the order to report them; one may come twice
    ExportFormat format = ExportFormat::report;
    TextEncoding encoding = TextEncoding::windows1252;
    // A format with a file per table: the folder (ending in a separator),
    // created when missing. A one-file format: the file; its folder is
    // created when missing.
    std::string destination;
    // A format with a file per table, one table chosen: its file, in the
    // folder destination, instead of <entry><extension> there.
    std::string singleFile;
    // Instead: the one chosen table to standard output.
    bool standardOutput = false;
    // Tables written at once: a format with a file per table writes them on
    // jobs threads; a one-file format writes tables into the file on the
    // calling thread and others on jobs - 1 threads into parts of their own,
    // which it copies in.
    unsigned jobs = 1;
    // Polled while a one-file export works: once set, it stops and writes
    // nothing.
    const std::atomic<int>* cancel = nullptr;
    // A one-file export is written also when tables failed; otherwise a
    // failed table leaves the earlier file as it was.
    bool partial = false;
    // Sync::toDisk: every file is on the disk before it is put in place, and
    // the run's files are put in place together once all are written;
    // Sync::none: the same files and renames, without waiting for the disk.
    Sync sync = Sync::toDisk;
    DatabaseInfo database;  // what a one-file export stores about itself
    // Called on the calling thread, in the order of tables: starting(i)
    // before table i is written when the tables are written one after the
    // other (when several are written at once, just before done(i)), and
    // done(i, status) once it and all before it are written (a format with
    // a file per table: once all files of the run are put in place).
    std::function<void(std::size_t)> starting;
    std::function<void(std::size_t, const TableStatus&)> done;
};

// What became of a run.
struct RunStatus {
    std::vector<TableStatus> tables;  // one per chosen table, in order
    // A one-file format: whether the file was put in place; error says why
    // not (a cancelled run: "interrupted"; failed tables without partial:
    // tablesFailed).
    bool databaseWritten = false;
    bool cancelled = false;
    bool tablesFailed = false;
    std::string error;

    bool ok() const;
};

class TableExporter {
  public:
    // Makes one object of each listed table, in list order.
    TableExporter();
    TableExporter(const TableExporter&) = delete;
    TableExporter& operator=(const TableExporter&) = delete;

    // Runs an export.
    RunStatus run(const ExportChoice& choice);

    // Counts the records of every listed table, in list order.
    std::vector<TableSurvey> survey();

    // The report of table number into the message directory as
    // <entry>.log, replacing an earlier one; the log stays pointed at it.
    // A number outside 1 to 30 deletes the old report and writes nothing.
    // Holds an exclusive lock (flock) on the message directory meanwhile,
    // waiting for another exporter's report to be finished first.
    TableStatus exportTable(int number, const std::string& entry,
                            TextEncoding encoding = TextEncoding::windows1252);

    // Writes table in format to out (a file of its own or standard output;
    // path names it in the status). A CSV or JSON table that fails, and any
    // table that runs out of memory, ends out with discard(); otherwise it is
    // closed.
    TableStatus writeTable(ListedTable table, ExportFormat format, TextEncoding encoding,
                           Output& out, std::string path);

    // The named table object of a listed table.
    Tabelle& table(ListedTable table);
    // Its file name in the data directory, such as "Alias.dat".
    std::string tableFile(ListedTable table);

  private:
    // Where a table's file goes: into batch, which a run puts in place once
    // all its files are written (*made then names the file), or, without a
    // batch, in place as soon as it is written.
    struct FileTarget {
        SafeFileBatch* batch = nullptr;
        SafeFile** made = nullptr;
        Sync sync = Sync::toDisk;
    };

    TableStatus exportReport(const std::string& dir, std::optional<ListedTable> table,
                             const std::string& entry, TextEncoding encoding, FileTarget target);
    TableStatus exportFile(const std::string& dir, ListedTable table, ExportFormat format,
                           TextEncoding encoding, FileTarget target, const std::string& file = {});
    std::vector<std::size_t> largestFirst(const std::vector<ListedTable>& tables);
    void exportFiles(const ExportChoice& choice, RunStatus& status);
    void exportDatabase(const ExportChoice& choice, RunStatus& status);
    TableStatus writeRows(ListedTable table, ExportFormat format, TextEncoding encoding,
                          Output& out, TableStatus status);
    TableStatus writeReport(ListedTable table, TextEncoding encoding, TableStatus status,
                            FileTarget target);
    // A new file at path for target; lone holds it when no batch does.
    static SafeFile& openFile(const std::string& path, FileTarget target,
                              std::optional<SafeFile>& lone);

    std::array<std::unique_ptr<Tabelle>, kListedTableCount> tables_;
};
