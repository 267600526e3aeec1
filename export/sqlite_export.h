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
#include <string>
#include <vector>

#include "export/formats.h"
#include "export/safe_file.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteExport : public DatabaseWriter {
  public:
    // cancel, when given, is polled while rows are written: once it is set,
    // the export stops and leaves nothing behind.
    explicit SqliteExport(std::string target, const std::atomic<int>* cancel = nullptr);
    ~SqliteExport() override;  // removes the temporary file unless the export was finished
    SqliteExport(const SqliteExport&) = delete;
    SqliteExport& operator=(const SqliteExport&) = delete;

    // Creates the temporary file and starts the transaction.
    bool begin() override;
    // Writes the table and every row that its scan hands over. Returns the
    // scan's outcome; false in written when rows could not be stored.
    TableScan addTable(ListedTable table, Tabelle& object, bool& written) override;
    // Indexes, views and the export's key/value table, then commit, close
    // and rename over the target.
    bool finish(const DatabaseInfo& info) override;

    bool cancelled() const { return cancel_ != nullptr && cancel_->load() != 0; }
    const std::string& error() const override { return error_; }
    const std::string& target() const { return target_; }

  private:
    bool exec(const std::string& sql);
    bool fail(const std::string& what);
    void discard();

    // Runs an insert of one row and resets it; a failure finalizes it.
    bool insertRow(sqlite3_stmt* statement);
    bool writeTableList(const std::vector<ExportedTable>& tables);

    std::string target_;
    std::unique_ptr<SafeFile> file_;
    const std::atomic<int>* cancel_;
    sqlite3* db_ = nullptr;
    std::vector<ListedTable> tables_;
    std::string error_;
};
