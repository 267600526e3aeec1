#include "export/sqlite_export.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

// The table's CREATE TABLE and the text of one row's VALUES.
struct TableSql {
    std::string create;
    std::string values;
};

// The REFERENCES clause of a link column (empty for another column): the
// link is declared for the reader, not enforced (an export never turns
// foreign keys on), since stored rows may name records that are gone.
std::string referencesOf(ListedTable table, const std::string& column) {
    for (const Link& link : tableRow(table).links) {
        if (column == link.column) {
            return " REFERENCES " + quoted(listEntry(link.target)) + " (\"ID\")";
        }
    }
    return {};
}

TableSql tableSql(ListedTable table) {
    const std::vector<Column>& columns = tableColumns(table);
    TableSql sql{"CREATE TABLE " + quoted(listEntry(table)) + " (", "("};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql.create += (i > 0 ? ", " : "") + quoted(columns[i].name) +
                      (columns[i].kind == ColumnKind::integer ? " INTEGER" : " TEXT") +
                      referencesOf(table, columns[i].name);
        sql.values += i > 0 ? ", ?" : "?";
    }
    sql.create += ")";
    sql.values += ")";
    return sql;
}

// The table's indexes: on ID and on every link column.
std::vector<std::string> indexSql(ListedTable table) {
    const std::string entry = listEntry(table);
    std::vector<std::string> columns = {"ID"};
    for (const Link& link : tableRow(table).links) {
        columns.emplace_back(link.column);
    }
    std::vector<std::string> sql;
    for (const std::string& column : columns) {
        sql.push_back("CREATE INDEX " + quoted(entry + "_" + column) + " ON " + quoted(entry) +
                      " (" + quoted(column) + ")");
    }
    return sql;
}

// Why SQLite could not open, read or write a file, as the system said it
// (such as EMFILE when too many files are open, EFBIG beyond the limit on
// file sizes); 0 when the last error was no such failure. Its own words
// ("unable to open database file", "disk I/O error") do not tell.
int systemErrno(sqlite3* db) {
    if (db == nullptr) {
        return 0;
    }
    switch (sqlite3_errcode(db) & 0xFF) {
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_FULL:
            return sqlite3_system_errno(db);
        default:
            return 0;
    }
}

// Runs sql on db; false with error set when it fails.
bool run(sqlite3* db, const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// A file that is renamed only when complete, or thrown away, needs no
// journal and no syncing while it is written. Pages of 16 KiB instead of
// SQLite's 4 KiB: a quarter of the page writes and reads between SQLite and
// the kernel and fewer splits while the b-trees grow, about a tenth less
// time for the whole export, for a file under 1 % larger. The declared links
// are not enforced, whatever the library's default: rows are stored as read.
constexpr const char* kScratchPragmas =
    "PRAGMA page_size=16384; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
    "PRAGMA locking_mode=EXCLUSIVE; PRAGMA foreign_keys=OFF;";

// Page caches: building an index inserts its entries into a b-tree that
// grows across many pages; a larger cache than SQLite's 2 MiB saves about a
// seventh of the work. SQLite's sorter, which sorts an index's keys, keeps
// as much in memory as the cache holds before it goes through temporary
// files. The file's connection gets 24 MiB; the parts written at once share
// 8 MiB, at least 2 MiB each: one part (two processors) sorts the largest
// index of a 2 M-record collection in memory, and with more parts the file's
// connection, which copies every part in, sets the pace, not their sorting.
// Up to four jobs, the export of such a collection stays within 64 MiB.
constexpr const char* kFilePragmas = "PRAGMA cache_size=-24576;";
constexpr unsigned kPartsCacheKiB = 8192;
constexpr unsigned kLeastPartCacheKiB = 2048;

// Creates table in db and stores every row its scan of object hands over.
// False in stored, with error set, when that failed or was cancelled.
TableScan storeRows(sqlite3* db, ListedTable table, Tabelle& object, const std::atomic<int>* cancel,
                    bool& stored, std::string& error) {
    stored = false;
    const TableSql sql = tableSql(table);
    if (!run(db, sql.create, error)) {
        return {};
    }
    const std::string insert = "INSERT INTO " + quoted(listEntry(table)) + " VALUES ";
    std::string batch = insert + sql.values;
    for (std::size_t r = 1; r < kBatchRows; ++r) {
        batch += ", " + sql.values;
    }
    sqlite3_stmt* one = nullptr;
    sqlite3_stmt* many = nullptr;
    if (sqlite3_prepare_v2(db, (insert + sql.values).c_str(), -1, &one, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, batch.c_str(), -1, &many, nullptr) != SQLITE_OK) {
        sqlite3_finalize(one);
        error = sqlite3_errmsg(db);
        return {};
    }
    RowInserter inserter(one, many, tableColumns(table), cancel);
    const TableScan scan = tableRow(table).scan(object, inserter);
    sqlite3_finalize(one);
    sqlite3_finalize(many);
    if (cancel != nullptr && cancel->load() != 0) {
        error = "interrupted";
    } else if (inserter.failed() != SQLITE_OK) {
        error = std::string(listEntry(table)) + ": " + sqlite3_errstr(inserter.failed());
    } else {
        stored = true;
    }
    return scan;
}

}  // namespace

SqliteExport::SqliteExport(std::string target, const std::atomic<int>* cancel, Sync sync)
    : target_(std::move(target)), cancel_(cancel), sync_(sync) {
    // Before SQLite's first use in the process: each connection is used by
    // one thread at a time, and no one asks for memory statistics. Otherwise
    // every allocation takes one lock for the whole process, which the
    // threads that write tables at once would wait on.
    static std::once_flag configured;
    std::call_once(configured, [] {
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    });
}

SqliteExport::~SqliteExport() {
    discard();
}

void SqliteExport::discard() {
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    file_.reset();  // removes the temporary file unless it was committed
    const std::lock_guard lock(partsMutex_);
    parts_.clear();  // and the parts' files
}

bool SqliteExport::fail(const std::string& what, int code) {
    if (code == 0) {
        code = systemErrno(db_);
    }
    {
        const std::lock_guard lock(partsMutex_);
        if (error_.empty() && errorCode_ == 0) {
            error_ = what;
            errorCode_ = code;
        }
    }
    discard();
    return false;
}

bool SqliteExport::exec(const std::string& sql) {
    std::string error;
    return (db_ != nullptr && run(db_, sql, error)) ||
           fail(db_ == nullptr ? "the database was not started" : error);
}

bool SqliteExport::begin() {
    file_ = std::make_unique<SafeFile>(target_, sync_);
    if (file_->temporary().empty()) {
        return fail({}, file_->error());
    }
    if (sqlite3_open_v2(file_->temporary().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        return fail(db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open SQLite", systemErrno(db_));
    }
    // The temporary file is renamed only when complete, so it needs no
    // journal and no syncing while it is written.
    return exec(std::string(kScratchPragmas) + kFilePragmas + "BEGIN");
}

TableScan SqliteExport::addTable(ListedTable table, Tabelle& object, bool& written) {
    written = false;
    if (db_ == nullptr) {
        return {};
    }
    std::string error;
    const TableScan scan = storeRows(db_, table, object, cancel_, written, error);
    // The indexes right after the rows, while the table's pages are still in
    // the page cache: each built once from sorted keys, not row by row.
    for (const std::string& sql : indexSql(table)) {
        written = written && !cancelled() && run(db_, sql, error);
    }
    if (!written) {
        fail(cancelled() ? "interrupted" : error);
        return scan;
    }
    tables_.push_back(table);
    return scan;
}

void SqliteExport::partsAtOnce(unsigned parts) {
    partCacheKiB_ = std::max(kLeastPartCacheKiB, kPartsCacheKiB / std::max(parts, 1u));
}

TableScan SqliteExport::addTablePart(ListedTable table, Tabelle& object, bool& written) {
    written = false;
    std::string error;
    int code = 0;
    // A temporary file of the program's own beside the target, locked while
    // this export runs: removed at its end, or by a later export if this one
    // dies. It grants no more than the target: it has the target's permission
    // bits from the start.
    auto part = std::make_unique<SafeFile>(target_ + "." + listEntry(table), Sync::none, target_);
    const std::string path = part->temporary();
    if (path.empty()) {
        code = part->error();
    }
    {
        const std::lock_guard lock(partsMutex_);
        parts_.emplace_back(table, std::move(part));
    }
    TableScan scan;
    sqlite3* db = nullptr;
    if (path.empty()) {
        // error says why
    } else if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = db != nullptr ? sqlite3_errmsg(db) : "cannot open SQLite";
        code = systemErrno(db);
    } else if (run(db,
                   std::string(kScratchPragmas) + "PRAGMA cache_size=-" +
                       std::to_string(partCacheKiB_) + "; BEGIN",
                   error)) {
        scan = storeRows(db, table, object, cancel_, written, error);
        // The indexes are built here, on this thread, and copied whole.
        for (const std::string& sql : indexSql(table)) {
            written = written && run(db, sql, error);
        }
        written = written && run(db, "COMMIT", error);
    }
    if (!written && code == 0) {
        code = systemErrno(db);
    }
    sqlite3_close(db);
    if (!written) {
        const std::lock_guard lock(partsMutex_);
        if (error_.empty() && errorCode_ == 0) {
            error_ = error;
            errorCode_ = code;
        }
    }
    return scan;
}

bool SqliteExport::mergePart(ListedTable table) {
    if (db_ == nullptr) {
        return false;
    }
    std::unique_ptr<SafeFile> part;
    {
        const std::lock_guard lock(partsMutex_);
        const auto found = std::find_if(parts_.begin(), parts_.end(),
                                        [&](const auto& p) { return p.first == table; });
        if (found == parts_.end()) {
            return fail("no part of " + std::string(listEntry(table)));
        }
        part = std::move(found->second);
        parts_.erase(found);
    }
    const std::string path = part->temporary();
    // The same table and indexes, still empty, take the part's rows and
    // index entries as they are (SQLite's transfer of INSERT ... SELECT *),
    // without taking them apart and sorting them again.
    bool ok = attach(path);
    for (const std::string& sql : schema(table)) {
        ok = ok && exec(sql);
    }
    ok = ok && exec(mergeSql(table));
    // The part can only be let go outside a transaction; the file is renamed
    // only when complete, so a commit on the way costs no safety.
    ok = ok && exec("COMMIT; DETACH part; BEGIN");
    part.reset();  // removes the part's file
    if (ok) {
        tables_.push_back(table);
    }
    return ok;
}

std::vector<std::string> SqliteExport::schema(ListedTable table) {
    std::vector<std::string> sql = indexSql(table);
    sql.insert(sql.begin(), tableSql(table).create);
    return sql;
}

std::string SqliteExport::mergeSql(ListedTable table) {
    const std::string entry = quoted(listEntry(table));
    return "INSERT INTO main." + entry + " SELECT * FROM part." + entry;
}

bool SqliteExport::attach(const std::string& path) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "ATTACH ? AS part", -1, &statement, nullptr) != SQLITE_OK) {
        return fail(sqlite3_errmsg(db_));
    }
    sqlite3_bind_text(statement, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE || fail(sqlite3_errmsg(db_), systemErrno(db_));
}

bool SqliteExport::finish(const DatabaseInfo& info) {
    if (db_ == nullptr) {
        return fail("the database was not started");
    }
    std::vector<const DatabaseView*> views;
    for (const DatabaseView& view : kDatabaseViews) {
        const bool complete = std::all_of(
            view.tables.begin(), view.tables.begin() + view.tableCount,
            [&](auto t) { return std::find(tables_.begin(), tables_.end(), t) != tables_.end(); });
        if (!complete) {
            continue;
        }
        if (!exec("CREATE VIEW " + quoted(view.name) + " AS " + view.sql)) {
            return false;
        }
        views.push_back(&view);
    }
    if (!writeColumnList(views)) {
        return false;
    }
    sqlite3_stmt* statement = createTable("CREATE TABLE zelvo_export (key TEXT, value TEXT)",
                                          "INSERT INTO zelvo_export VALUES (?, ?)");
    if (statement == nullptr) {
        return false;
    }
    const std::vector<std::pair<std::string, std::string>> entries = exportEntries(info);
    for (const auto& [key, utf8] : entries) {
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_STATIC);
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
        return fail({}, file_->error());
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

sqlite3_stmt* SqliteExport::createTable(const char* create, const char* insert) {
    if (!exec(create)) {
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, insert, -1, &statement, nullptr) != SQLITE_OK) {
        fail(sqlite3_errmsg(db_));
        return nullptr;
    }
    return statement;
}

bool SqliteExport::writeColumnList(const std::vector<const DatabaseView*>& views) {
    sqlite3_stmt* statement = createTable(
        "CREATE TABLE zelvo_columns (\"table\" TEXT, \"column\" TEXT, type TEXT, "
        "meaning TEXT, \"references\" TEXT)",
        "INSERT INTO zelvo_columns VALUES (?, ?, ?, ?, ?)");
    if (statement == nullptr) {
        return false;
    }
    std::vector<ListedView> listed;
    for (const DatabaseView* view : views) {
        listed.push_back({view->name, view->columns});
    }
    // The catalogue's texts are constants, UTF-8.
    const auto bind = [&](int column, std::string_view text) {
        if (text.empty()) {
            sqlite3_bind_null(statement, column);
        } else {
            sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()),
                              SQLITE_STATIC);
        }
    };
    for (const ColumnEntry& entry : columnEntries(tables_, listed)) {
        bind(1, entry.table);
        bind(2, entry.column);
        bind(3, entry.type);
        bind(4, entry.meaning);
        bind(5, entry.references);
        if (!insertRow(statement)) {
            return false;
        }
    }
    sqlite3_finalize(statement);
    return true;
}

bool SqliteExport::writeTableList(const std::vector<ExportedTable>& tables) {
    sqlite3_stmt* statement = createTable(
        "CREATE TABLE zelvo_tables (name TEXT, file TEXT, records INTEGER, status TEXT, "
        "cause TEXT)",
        "INSERT INTO zelvo_tables VALUES (?, ?, ?, ?, ?)");
    if (statement == nullptr) {
        return false;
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

std::unique_ptr<DatabaseWriter> makeSqliteWriter(std::string target, const std::atomic<int>* cancel,
                                                 Sync sync) {
    return std::make_unique<SqliteExport>(std::move(target), cancel, sync);
}

namespace {

// Whether an export writes a table or view of that name into the file.
bool writtenByAnExport(const std::string& name) {
    if (name.rfind("zelvo_", 0) == 0) {
        return true;
    }
    for (const ListedTable table : kExportedTables) {
        if (name == listEntry(table)) {
            return true;
        }
    }
    for (const DatabaseView& view : kDatabaseViews) {
        if (name == view.name) {
            return true;
        }
    }
    return false;
}

}  // namespace

EarlierFile earlierSqliteFile(const std::string& path) {
    EarlierFile earlier;
    earlier.replaceable = false;
    sqlite3* db = nullptr;
    // Read only, and without creating anything: a file that is not SQLite
    // fails at the first statement.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return earlier;
    }
    sqlite3_stmt* statement = nullptr;
    bool marked = false;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM zelvo_export WHERE key = 'program_version'",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        marked = sqlite3_column_int(statement, 0) == 1;
    }
    sqlite3_finalize(statement);
    statement = nullptr;
    bool listed = false;
    if (sqlite3_prepare_v2(db,
                           "SELECT type, name, tbl_name FROM sqlite_schema "
                           "WHERE name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY rowid",
                           -1, &statement, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto text = [&](int column) {
                const unsigned char* value = sqlite3_column_text(statement, column);
                return value != nullptr ? std::string(reinterpret_cast<const char*>(value))
                                        : std::string();
            };
            const std::string type = text(0);
            const std::string name = text(1);
            // An index belongs to its table; a trigger is never an export's.
            const bool ours = type == "index"                     ? writtenByAnExport(text(2))
                              : type == "table" || type == "view" ? writtenByAnExport(name)
                                                                  : false;
            if (!ours) {
                earlier.foreign.push_back(name);
            }
        }
        listed = rc == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    earlier.export_ = marked && listed;
    earlier.replaceable = earlier.export_ && earlier.foreign.empty();
    return earlier;
}
