// The chosen tables as one SQLite database: a table per listed table, named
// by its list entry, with the columns of the CSV and JSON formats (INTEGER or
// TEXT, texts in UTF-8), rows in file order (rowid 1, 2, 3, ...), an index on
// ID and on every link column, a few views that join the tables, and a table
// zelvo_export of key/value texts about the export.
//
// The file is written whole or not at all: everything goes into a temporary
// file beside the target in one transaction, and only a committed, closed
// file is renamed over the target. Until then the target is untouched, and a
// failure, or a cancel, removes the temporary file.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "export/report_formats.h"

struct sqlite3;
struct sqlite3_stmt;

struct DatabaseInfo {
    std::string dataVersion;     // the stored version text, as the version check shows it
    std::string installation;    // the directory exported
    std::string programVersion;  // the exporter's version
};

// A view of the joined tables: made only when all its tables are exported.
struct DatabaseView {
    const char* name;
    std::vector<const char*> tables;
    const char* sql;  // the SELECT it shows
};

// The views of every export.
const std::vector<DatabaseView>& databaseViews();

class SqliteExport {
  public:
    // cancel, when given, is polled while rows are written: once it is set,
    // the export stops and leaves nothing behind.
    explicit SqliteExport(std::string target, const volatile std::sig_atomic_t* cancel = nullptr);
    ~SqliteExport();  // removes the temporary file unless the export was finished
    SqliteExport(const SqliteExport&) = delete;
    SqliteExport& operator=(const SqliteExport&) = delete;

    // Creates the temporary file and starts the transaction.
    bool begin();
    // Writes the table and every row that scan hands over (the scan is
    // table's row in the catalogue, run on table). Returns the scan's
    // outcome; false in written when rows could not be stored.
    TableScan addTable(int number, Tabelle& table, bool& written);
    // Indexes, views and the export's key/value table, then commit, close
    // and rename over the target.
    bool finish(const DatabaseInfo& info);

    bool cancelled() const { return cancel_ != nullptr && *cancel_ != 0; }
    // What went wrong, for a message; empty when nothing did.
    const std::string& error() const { return error_; }
    const std::string& target() const { return target_; }

  private:
    bool exec(const std::string& sql);
    bool fail(const std::string& what);
    void discard();

    std::string target_;
    std::string temporary_;
    const volatile std::sig_atomic_t* cancel_;
    sqlite3* db_ = nullptr;
    std::vector<int> tables_;
    std::string error_;
};
