// The export pipeline of both programs: the 31 tables' objects, and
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

#include "export/folder_lock.h"
#include "export/formats.h"
#include "export/outcome.h"
#include "export/output.h"
#include "export/safe_file.h"
#include "export/table_rows.h"
#include "store/tabelle.h"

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

// The rows of a link column that name no record of its target table.
struct DanglingLink {
    ListedTable table{};
    const char* column = "";
    ListedTable target{};
    std::size_t rows = 0;  // rows whose value is no ID of the target's records
    std::size_t zero = 0;  // of them, those whose value is 0
};

// What to export, how and where.
struct ExportChoice {
    // In the order to report them; one may come twice. Each one the format
    // writes (tablesWritten(): tbVormerk has no report).
    std::vector<ListedTable> tables;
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
    // CSV and JSON: the film catalogue (export/film_catalogue.h) too, after
    // the tables, as catalogue<extension> in the folder destination (or as
    // singleFile, or to standard output, when it is all that is chosen); the
    // workbook: as its first sheet. Its outcome follows the tables' in
    // RunStatus::tables, and the callbacks below name it by its place there,
    // tables.size().
    bool catalogue = false;
    // Tables written at once: a format with a file per table writes them on
    // jobs threads; a one-file format writes tables into the file on the
    // calling thread and others on jobs - 1 threads into parts of their own,
    // which it copies in.
    unsigned jobs = 1;
    // Once set, no further table is started; the tables being written are
    // finished (a one-file export stops at once and writes nothing).
    const std::atomic<int>* cancel = nullptr;
    // A cancel also ends the tables being written, at their next row (a stop
    // signal): a file not complete is not put in place, its earlier file stays.
    bool cancelEndsTables = false;
    // Waiting for another exporter writing reports into the same folder:
    // at most this long in all, then the reports not yet written fail with
    // ETIMEDOUT. waiting is told whom the export waits for when the wait
    // begins, then while it goes on (export/folder_lock.h).
    std::chrono::seconds waitLimit{60};
    std::function<void(const WaitNotice&)> waiting;
    // A one-file export is written also when tables failed; otherwise a
    // failed table leaves the earlier file as it was.
    bool partial = false;
    // A one-file export replaces whatever file stands at its target; otherwise
    // only an earlier export of its own (earlierFileAt()).
    bool force = false;
    // Sync::toDisk: every file is on the disk before it is put in place, and
    // the run's files are put in place together once all are written;
    // Sync::none: the same files and renames, without waiting for the disk.
    Sync sync = Sync::toDisk;
    DatabaseInfo database;  // what a one-file export stores about itself
    // Called on the calling thread, in the order of tables: starting(i)
    // before table i is written when the tables are written one after the
    // other (when several are written at once, just before written(i));
    // written(i) once it and all before it are written; done(i, status)
    // then, or for a format with a file per table once all files of the run
    // are put in place, after every written. None is called for a table
    // that a cancel kept from starting.
    std::function<void(std::size_t)> starting;
    std::function<void(std::size_t)> written;
    std::function<void(std::size_t, const TableStatus&)> done;
};

class TableExporter {
  public:
    // Makes one object of each table, in number order.
    TableExporter();
    TableExporter(const TableExporter&) = delete;
    TableExporter& operator=(const TableExporter&) = delete;

    // Runs an export.
    RunStatus run(const ExportChoice& choice);

    // Counts the records of every table, in number order.
    std::vector<TableSurvey> survey();

    // The links of tables (every table when empty) whose rows name no record
    // of their target, in number order and the order of each table's links.
    // Reads those tables and their targets whole; a table that cannot be
    // read has no rows, and a target that cannot be read no records.
    std::vector<DanglingLink> danglingLinks(const std::vector<ListedTable>& tables);

    // The report of table number into the message directory as
    // <entry>.log, replacing an earlier one; the log stays pointed at it.
    // A number outside 1 to 30 deletes the old report and writes nothing.
    // Holds an exclusive lock (flock) on the message directory meanwhile,
    // waiting for another exporter's report to be finished first, as
    // policy allows.
    TableStatus exportTable(int number, const std::string& entry,
                            TextEncoding encoding = TextEncoding::windows1252,
                            const WaitPolicy& policy = {});

    // Writes table in format to out (a file of its own or standard output;
    // path names it in the status). A CSV or JSON table that fails, and any
    // table that runs out of memory, ends out with discard(); otherwise it is
    // closed.
    TableStatus writeTable(ListedTable table, ExportFormat format, TextEncoding encoding,
                           Output& out, std::string path);

    // Writes the film catalogue in format (CSV or JSON) to out, as
    // writeTable writes a table: when a table it is made of fails, out ends
    // with discard() and status.kept is set.
    TableStatus writeCatalogue(ExportFormat format, Output& out, std::string path);

    // The named table object of a table.
    Tabelle& table(ListedTable table);
    // Its file name in the data directory, such as "Alias.dat".
    std::string tableFile(ListedTable table);

  private:
    // A one-file export under way: what was chosen, what became of it so
    // far, what the file will list of itself, and whether it still goes on.
    struct DatabaseRun {
        const ExportChoice& choice;
        RunStatus& status;
        DatabaseWriter& writer;
        DatabaseInfo info;
        bool ok;
        bool cancelled() const;
    };

    // The outcome of table's export to path, before anything is written.
    TableStatus outcomeOf(ListedTable table, std::string path);
    // Takes what the scan of its table file found into status.
    void record(TableStatus& status, const TableScan& scan);
    // Where a table's file goes: into batch, which a run puts in place once
    // all its files are written (*made then names the file), or, without a
    // batch, in place as soon as it is written.
    struct FileTarget {
        SafeFileBatch* batch = nullptr;
        SafeFile** made = nullptr;
        Sync sync = Sync::toDisk;
    };

    TableStatus exportReport(const std::string& dir, ListedTable table, TextEncoding encoding,
                             bool inTurn, FileTarget target, const std::string& file = {});
    // Where table's file goes: file, else <entry><extension> in dir.
    static std::string fileIn(const std::string& dir, ListedTable table, ExportFormat format,
                              const std::string& file);
    TableStatus exportFile(const std::string& dir, ListedTable table, ExportFormat format,
                           TextEncoding encoding, FileTarget target, const std::string& file = {});
    // The film catalogue's file in dir (file, else catalogue<extension>).
    TableStatus exportCatalogue(const std::string& dir, ExportFormat format, FileTarget target,
                                const std::string& file);
    static TableStatus catalogueOutcome(std::string path);
    template <class Write>
    TableStatus intoFile(const std::string& dir, TableStatus status, FileTarget target,
                         Write write);
    template <class Write>
    TableStatus writeOutput(Output& out, TableStatus status, bool keepWhenFailed, Write write);
    // Says in status which of the catalogue's tables its notes are about,
    // and its rows.
    void noteCatalogueInputs(const FilmCatalogue& catalogue, TableStatus& status);
    TableStatus writeCatalogueRows(ExportFormat format, Output& out, TableStatus status);
    std::vector<std::size_t> largestFirst(const std::vector<ListedTable>& tables);
    void exportFiles(const ExportChoice& choice, RunStatus& status);
    void exportDatabase(const ExportChoice& choice, RunStatus& status);
    TableStatus addCatalogue(DatabaseWriter& database, DatabaseRun& run);
    void addTablesInTurn(DatabaseWriter& database, DatabaseRun& run);
    void addTablesAtOnce(DatabaseWriter& database, DatabaseRun& run);
    void deliverTable(DatabaseRun& run, std::size_t i, const TableScan& scan, bool written);
    void finishDatabase(DatabaseWriter& database, DatabaseRun& run);
    TableStatus writeRows(ListedTable table, ExportFormat format, TextEncoding encoding,
                          Output& out, TableStatus status);
    TableStatus writeReport(ListedTable table, TextEncoding encoding, TableStatus status,
                            FileTarget target);
    // A new file at path for target; lone holds it when no batch does.
    static SafeFile& openFile(const std::string& path, FileTarget target,
                              std::optional<SafeFile>& lone);

    std::array<std::unique_ptr<Tabelle>, kExportedTableCount> tables_;
    const std::atomic<int>* cancel_ = nullptr;  // the running export's
    unsigned jobs_ = 1;                         // the running export's
    WaitBudget* wait_ = nullptr;                // the running export's
};
