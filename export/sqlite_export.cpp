#include "export/sqlite_export.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "export/windows1252.h"

namespace {

// An SQL identifier in double quotes. Every identifier here is one of the
// program's own table and column names, never data; the quotes keep them
// whole all the same.
std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string nowUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Rows are inserted this many at a time through one statement: each
// statement run has a cost of its own, apart from the rows it stores.
constexpr std::size_t kBatchRows = 64;

// Inserts the rows through prepared statements: a batch of rows at a time,
// the last ones one by one.
class RowInserter : public RowVisitor {
  public:
    RowInserter(sqlite3_stmt* one, sqlite3_stmt* batch, const std::vector<Column>& columns,
                const std::atomic<int>* cancel)
        : one_(one),
          batch_(batch),
          columns_(columns),
          cancel_(cancel),
          integers_(kBatchRows * columns.size()),
          texts_(kBatchRows * columns.size()) {}

    void row(std::span<const FormatArg> values) override {
        if (failed_ != SQLITE_OK ||
            (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed) != 0)) {
            return;  // the scan reads on; nothing more is stored
        }
        const std::size_t first = pending_ * columns_.size();
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const FormatArg& value = values[columns_[i].value];
            if (columns_[i].kind == ColumnKind::integer) {
                integers_[first + i] = value.integer;
            } else {
                std::string& text = texts_[first + i];
                text.clear();
                appendUtf8(text, value.text);
            }
        }
        if (++pending_ == kBatchRows) {
            insert(batch_, kBatchRows);
        }
    }
    void endOfRows() override {
        for (std::size_t r = 0; r < pending_ && failed_ == SQLITE_OK; ++r) {
            bind(one_, r, 0);
            step(one_);
        }
        pending_ = 0;
    }

    int failed() const { return failed_; }

  private:
    // Binds pending row r to the parameters of statement from parameter
    // first + 1 on.
    void bind(sqlite3_stmt* statement, std::size_t r, std::size_t first) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const std::size_t at = r * columns_.size() + i;
            const int parameter = static_cast<int>(first + i) + 1;
            if (columns_[i].kind == ColumnKind::integer) {
                sqlite3_bind_int64(statement, parameter, integers_[at]);
            } else {
                sqlite3_bind_text(statement, parameter, texts_[at].data(),
                                  static_cast<int>(texts_[at].size()), SQLITE_STATIC);
            }
        }
    }
    void insert(sqlite3_stmt* statement, std::size_t rows) {
        for (std::size_t r = 0; r < rows; ++r) {
            bind(statement, r, r * columns_.size());
        }
        step(statement);
        pending_ = 0;
    }
    void step(sqlite3_stmt* statement) {
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE) {
            failed_ = rc;
        }
        sqlite3_reset(statement);
    }

    sqlite3_stmt* one_;
    sqlite3_stmt* batch_;
    const std::vector<Column>& columns_;
    const std::atomic<int>* cancel_;
    // The pending rows' values, row after row; bound texts stay alive until
    // their statement has run.
    std::vector<std::int64_t> integers_;
    std::vector<std::string> texts_;
    std::size_t pending_ = 0;
    int failed_ = SQLITE_OK;
};

}  // namespace

SqliteExport::SqliteExport(std::string target, const std::atomic<int>* cancel)
    : target_(std::move(target)), cancel_(cancel) {}

SqliteExport::~SqliteExport() {
    discard();
}

void SqliteExport::discard() {
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    file_.reset();  // removes the temporary file unless it was committed
}

bool SqliteExport::fail(const std::string& what) {
    if (error_.empty()) {
        error_ = what;
    }
    discard();
    return false;
}

bool SqliteExport::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return fail(text);
    }
    return true;
}

bool SqliteExport::begin() {
    file_ = std::make_unique<SafeFile>(target_);
    if (file_->temporary().empty()) {
        return fail("cannot create a file beside " + target_ + ": " +
                    std::strerror(file_->error()));
    }
    if (sqlite3_open_v2(file_->temporary().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        return fail(db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open SQLite");
    }
    // The temporary file is renamed only when complete, so it needs no
    // journal and no syncing while it is written.
    return exec(
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
        "BEGIN");
}

TableScan SqliteExport::addTable(ListedTable table, Tabelle& object, bool& written) {
    written = false;
    const TableRow& row = tableRow(table);
    const std::vector<Column>& columns = tableColumns(table);
    if (db_ == nullptr) {
        return {};
    }
    std::string create = "CREATE TABLE " + quoted(row.entry) + " (";
    std::string values = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        create += (i > 0 ? ", " : "") + quoted(columns[i].name) +
                  (columns[i].kind == ColumnKind::integer ? " INTEGER" : " TEXT");
        values += i > 0 ? ", ?" : "?";
    }
    values += ")";
    if (!exec(create + ")")) {
        return {};
    }
    const std::string insert = "INSERT INTO " + quoted(row.entry) + " VALUES ";
    std::string batch = insert + values;
    for (std::size_t r = 1; r < kBatchRows; ++r) {
        batch += ", " + values;
    }
    sqlite3_stmt* one = nullptr;
    sqlite3_stmt* many = nullptr;
    if (sqlite3_prepare_v2(db_, (insert + values).c_str(), -1, &one, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, batch.c_str(), -1, &many, nullptr) != SQLITE_OK) {
        sqlite3_finalize(one);
        fail(sqlite3_errmsg(db_));
        return {};
    }
    RowInserter inserter(one, many, columns, cancel_);
    const TableScan scan = row.scan(object, inserter);
    sqlite3_finalize(one);
    sqlite3_finalize(many);
    if (cancelled()) {
        fail("interrupted");
        return scan;
    }
    if (inserter.failed() != SQLITE_OK) {
        fail(std::string(row.entry) + ": " + sqlite3_errstr(inserter.failed()));
        return scan;
    }
    tables_.push_back(table);
    written = true;
    return scan;
}

bool SqliteExport::finish(const DatabaseInfo& info) {
    if (db_ == nullptr) {
        return fail("the database was not started");
    }
    // Indexes after the rows: built once from sorted keys, not row by row.
    for (const ListedTable table : tables_) {
        const std::string entry = listEntry(table);
        std::vector<std::string> indexed = {"ID"};
        for (const Link& link : tableRow(table).links) {
            indexed.push_back(link.column);
        }
        for (const std::string& column : indexed) {
            if (cancelled()) {
                return fail("interrupted");
            }
            if (!exec("CREATE INDEX " + quoted(entry + "_" + column) + " ON " + quoted(entry) +
                      " (" + quoted(column) + ")")) {
                return false;
            }
        }
    }
    for (const DatabaseView& view : kDatabaseViews) {
        const bool complete = std::all_of(
            view.tables.begin(), view.tables.begin() + view.tableCount,
            [&](auto t) { return std::find(tables_.begin(), tables_.end(), t) != tables_.end(); });
        if (complete && !exec("CREATE VIEW " + quoted(view.name) + " AS " + view.sql)) {
            return false;
        }
    }
    if (!exec("CREATE TABLE zelvo_export (key TEXT, value TEXT)")) {
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO zelvo_export VALUES (?, ?)", -1, &statement,
                           nullptr) != SQLITE_OK) {
        return fail(sqlite3_errmsg(db_));
    }
    // The version text comes from the database (Windows-1252); the path and
    // the rest are the system's own texts.
    std::string dataVersion;
    appendUtf8(dataVersion, info.dataVersion);
    const std::pair<const char*, std::string> entries[] = {
        {"data_version", dataVersion},
        {"installation", info.installation},
        {"exported_at", nowUtc()},
        {"program_version", info.programVersion},
    };
    for (const auto& [key, utf8] : entries) {
        sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, utf8.data(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
        if (!insertRow(statement)) {
            return false;
        }
    }
    sqlite3_finalize(statement);
    if (!writeTableList(info.tables)) {
        return false;
    }
    if (cancelled()) {
        return fail("interrupted");
    }
    if (!exec("COMMIT")) {
        return false;
    }
    if (sqlite3_close(db_) != SQLITE_OK) {
        return fail(sqlite3_errmsg(db_));
    }
    db_ = nullptr;
    // The rename is the moment the target changes: before it the earlier
    // file stands, after it the new one, whole.
    if (cancelled()) {
        return fail("interrupted");
    }
    if (!file_->commit()) {
        return fail("cannot replace " + target_ + ": " + std::strerror(file_->error()));
    }
    return true;
}

bool SqliteExport::insertRow(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) {
        sqlite3_finalize(statement);
        return fail(sqlite3_errstr(rc));
    }
    return true;
}

bool SqliteExport::writeTableList(const std::vector<ExportedTable>& tables) {
    if (!exec("CREATE TABLE zelvo_tables (name TEXT, file TEXT, records INTEGER, status TEXT, "
              "cause TEXT)")) {
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO zelvo_tables VALUES (?, ?, ?, ?, ?)", -1, &statement,
                           nullptr) != SQLITE_OK) {
        return fail(sqlite3_errmsg(db_));
    }
    for (const ExportedTable& table : tables) {
        // The table file's name is one of the program's own, ASCII.
        sqlite3_bind_text(statement, 1, listEntry(table.table), -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, table.file.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(table.records));
        sqlite3_bind_text(statement, 4, table.status, -1, SQLITE_STATIC);
        if (table.cause.empty()) {
            sqlite3_bind_null(statement, 5);
        } else {
            sqlite3_bind_text(statement, 5, table.cause.c_str(), -1, SQLITE_STATIC);
        }
        if (!insertRow(statement)) {
            return false;
        }
    }
    sqlite3_finalize(statement);
    return true;
}

std::unique_ptr<DatabaseWriter> makeSqliteWriter(std::string target,
                                                 const std::atomic<int>* cancel) {
    return std::make_unique<SqliteExport>(std::move(target), cancel);
}
