#include "export/sqlite_export.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// The opcodes of the program SQLite makes for sql on db.
std::vector<std::string> opcodes(sqlite3* db, const std::string& sql) {
    std::vector<std::string> ops;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN " + sql).c_str(), -1, &statement, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ops.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    sqlite3_finalize(statement);
    return ops;
}

void exec(sqlite3* db, const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db);
}

}  // namespace

// A table written in a part of its own is put into the file by SQLite's
// transfer: the program copies the table's records and each index's entries
// as they are (one RowData for the table and one for each index), instead
// of reading the columns and building records and index entries anew. SQLite
// falls back to the slow copy without a word when the two schemas differ in
// any way that matters, so every table is checked.
TEST(SqliteMerge, EveryTableIsCopiedWholeFromItsPart) {
    TempDir dir;
    for (const ListedTable table : kListedTables) {
        SCOPED_TRACE(listEntry(table));
        const std::string part = dir.path() + listEntry(table) + ".part";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(part.c_str(), &db), SQLITE_OK);
        for (const std::string& sql : SqliteExport::schema(table)) {
            exec(db, sql);
        }
        sqlite3_close(db);

        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        exec(db, "ATTACH '" + part + "' AS part");
        const std::vector<std::string> schema = SqliteExport::schema(table);
        for (const std::string& sql : schema) {
            exec(db, sql);
        }
        const std::vector<std::string> ops = opcodes(db, SqliteExport::mergeSql(table));
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "RowData"),
                  static_cast<std::ptrdiff_t>(schema.size()))
            << "one copy of the table's records and one of each index's entries";

        // A schema that differs (here: one index more) is copied the slow way.
        exec(db, "CREATE INDEX extra ON " + std::string(listEntry(table)) + " (ID DESC)");
        const std::vector<std::string> slow = opcodes(db, SqliteExport::mergeSql(table));
        EXPECT_EQ(std::count(slow.begin(), slow.end(), "RowData"), 0);
        sqlite3_close(db);
    }
}
