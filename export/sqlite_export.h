// The chosen tables as one SQLite database: a table per listed table, named
// by its list entry, with the columns of the CSV and JSON formats (INTEGER or
// TEXT, texts in UTF-8), rows in file order (rowid 1, 2, 3, ...), an index on
// ID and on every link column, a few views that join the tables, a table
// zelvo_export of key/value texts about the export, and a table zelvo_tables
// of what became of each exported table (name, file, records, status ok,
// missing, cut or failed, cause in words).
//
// The file is written whole or not at all: everything goes into a temporary
// file beside the target (a SafeFile) in one transaction, and only a
// committed, closed file is renamed over the target. Until then the target
// is untouched, and a failure, or a cancel, removes the temporary file.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "export/formats.h"
#include "export/safe_file.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteExport : public DatabaseWriter {
  public:
    // cancel, when given, is polled while rows are written: once it is set,
    // the export stops and leaves nothing behind. sync: whether the file is
    // on the disk before it is put in place (SafeFile).
    explicit SqliteExport(std::string target, const std::atomic<int>* cancel = nullptr,
                          Sync sync = Sync::toDisk);
    ~SqliteExport() override;  // removes the temporary file unless the export was finished
    SqliteExport(const SqliteExport&) = delete;
    SqliteExport& operator=(const SqliteExport&) = delete;

    // Creates the temporary file and starts the transaction.
    bool begin() override;
    // Writes the table, every row that its scan hands over and its indexes.
    // Returns the scan's outcome; false in written when rows could not be
    // stored.
    TableScan addTable(ListedTable table, Tabelle& object, bool& written) override;
    // The same into a database of the table's own beside the target: on
    // other threads while this one writes tables of its own into the file.
    TableScan addTablePart(ListedTable table, Tabelle& object, bool& written) override;
    // Puts a table written by addTablePart into the file.
    bool mergePart(ListedTable table) override;
    // Shares the parts' page cache among that many parts written at once.
    void partsAtOnce(unsigned parts) override;
    bool writesParts() const override { return true; }
    // The table and its indexes, as created in the file and in a part.
    static std::vector<std::string> schema(ListedTable table);
    // The statement that copies table's part (attached as "part") into the
    // file: taken by SQLite's transfer, which copies the rows and the index
    // entries as they are, when both have the same schema and the file's
    // table is empty.
    static std::string mergeSql(ListedTable table);

    // Views and the export's key/value tables, then commit, close and
    // rename over the target.
    bool finish(const DatabaseInfo& info) override;

    bool cancelled() const { return cancel_ != nullptr && cancel_->load() != 0; }
    int errorCode() const override { return errorCode_; }
    const std::string& error() const override { return error_; }
    const std::string& target() const { return target_; }

  private:
    bool exec(const std::string& sql);
    bool attach(const std::string& path);  // as "part"
    // Stops the export: what (the library's words) or code (an errno) says why.
    bool fail(const std::string& what, int code = 0);
    void discard();

    // Runs an insert of one row and resets it; a failure finalizes it.
    bool insertRow(sqlite3_stmt* statement);
    // Creates a table of the export's own (create) and prepares the insert
    // of its rows: null, with the error set, when either failed.
    sqlite3_stmt* createTable(const char* create, const char* insert);
    bool writeTableList(const std::vector<ExportedTable>& tables);
    // zelvo_columns: every column of the tables written and of the views
    // made, with its type, meaning and the table it links to.
    bool writeColumnList(const std::vector<const DatabaseView*>& views);

    std::string target_;
    std::unique_ptr<SafeFile> file_;
    const std::atomic<int>* cancel_;
    Sync sync_;
    sqlite3* db_ = nullptr;
    std::vector<ListedTable> tables_;  // in the file
    unsigned partCacheKiB_ = 8192;     // each part's page cache
    std::mutex partsMutex_;            // guards parts_ and error_ while parts are written
    std::vector<std::pair<ListedTable, std::unique_ptr<SafeFile>>> parts_;  // not yet merged
    std::string error_;
    int errorCode_ = 0;
};
