// CSV and JSON through the real zelvo-export, read back by Python's csv and
// json modules, and the writers' quoting and escaping byte for byte.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/film_catalogue.h"
#include "export/output.h"
#include "export/safe_file.h"
#include "export/table_exporter.h"
#include "export/windows1252.h"
#include "shell/applikation.h"
#include "tests/support/export_process.h"
#include "tests/support/fixture_db.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/sampledb/sample_db.h"

namespace {

// Texts that CSV must quote, that JSON must escape, that need every byte of
// the code page, and that fill their field.
const std::vector<std::string> kEdgeTexts = {
    "Komma, Punkt",
    "\"Zitat\" und \"\"doppelt\"\"",
    "Zeile 1\r\nZeile 2",
    "nur\nLF",
    "Semikolon; hier",
    "\x81\x8d\x8f\x90\x9d",
    "\x80\x82\x8a\x9f \xa0\xc4\xe4\xf6\xfc\xdf\xff",
    "",
    "Tab\there \x01\x1f\x7f C:\\Pfad\\",
    std::string(127, 'x') + "\xe9",  // fills a 128-byte field: no NUL
    // Texts that a spreadsheet would take for a formula or a number, and the
    // workbook's own escapes written as text.
    "=HYPERLINK(\"http://example.invalid\")",
    "+49 30",
    "-5",
    "@SUM(A1)",
    "067735149725",
    "_x0041_ _X00e4_ _x004_ __x0009__",
};

// Appends live records at the end of a table file, numbered on from its last slot.
template <class Make>
void appendRecords(const std::string& path, std::size_t recordSize, Make make) {
    std::string bytes = readFile(path);
    auto id = static_cast<std::uint32_t>(bytes.size() / recordSize);
    for (const std::string& text : kEdgeTexts) {
        const std::string record = make(RecordBytes::live(++id), text);
        ASSERT_EQ(record.size(), recordSize);
        bytes += record;
    }
    writeFile(path, bytes);
}

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xf];
    }
    return out;
}

// The records' values as JSON: integers as numbers, texts as the hex digits
// of their stored bytes.
class ExpectedRows : public RowVisitor {
  public:
    explicit ExpectedRows(ListedTable table) : columns_(tableColumns(table)) {}
    void row(std::span<const FormatArg> values) override {
        json_ += rows_++ == 0 ? "[" : ",[";
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const FormatArg& v = values[columns_[i].value];
            json_ += i == 0 ? "" : ",";
            json_ += columns_[i].kind == ColumnKind::integer ? std::to_string(v.integer)
                                                             : "\"" + hex(v.text) + "\"";
        }
        json_ += "]";
    }
    std::string json() const { return "[" + json_ + "]"; }

  private:
    const std::vector<Column>& columns_;
    std::string json_;
    std::size_t rows_ = 0;
};

class FormatsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SampleOptions options;
        options.records = 4000;
        writeSampleInstallation(install(), options);
        const std::string data = install() + "Daten/";
        appendRecords(data + "Genre.dat", 132,
                      [](RecordBytes r, const std::string& t) { return r.text(t, 128).str(); });
        appendRecords(data + "Person.dat", 134, [](RecordBytes r, const std::string& t) {
            return r.u16(3).text(t, 64).text(t.substr(0, 3), 64).str();
        });
        appendRecords(data + "Box.dat", 92, [](RecordBytes r, const std::string& t) {
            return r.text("0123456789012345", 16).text(t, 64).i32(1).i32(0).str();
        });
        appendRecords(data + "DVD.dat", 90, [](RecordBytes r, const std::string& t) {
            return r.u16(2001)
                .u8(2)
                .u8(0)
                .text(t, 64)
                .i32(1)
                .u32(4000000000u)
                .u16(90)
                .u32(1)
                .u32(2)
                .str();
        });
        appendRecords(data + "Filter.dat", 141, [](RecordBytes r, const std::string& t) {
            return r.i32(1).u8(255).i32(-5).text(t, 128).str();
        });
        appendRecords(data + "Titel.dat", 75, [](RecordBytes r, const std::string& t) {
            return r.i32(1).u8(1).text(t, 64).u16(65535).str();
        });
        // An empty table file: a header row only, an empty array.
        writeFile(data + "Extras.dat", "");
    }

    std::string install() const { return dir_.path() + "ZELVO/"; }
    ExportRun run(std::vector<std::string> args) { return runExport(args, dir_.path()); }
    // Every table of the installation at dir into the SQLite file target: the exit code.
    int exportSqlite(const std::string& dir, const std::string& target) {
        return run({"--install", dir, "--all", "--quiet", "--format", "sqlite", "--output", target})
            .exitCode;
    }

    TempDir dir_;
};

}  // namespace

TEST_F(FormatsTest, PythonReadsEveryTableValueForValue) {
    for (const auto& [dir, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"csv-utf8", {"--format", "csv"}},
             {"csv-1252", {"--format", "csv", "--encoding", "windows-1252"}},
             {"json", {"--format", "json"}},
             {"zelvo.sqlite", {"--format", "sqlite"}}}) {
        std::vector<std::string> all = {"--install", install(),  "--all",
                                        "--quiet",   "--output", dir_.path() + dir};
        all.insert(all.end(), args.begin(), args.end());
        const ExportRun r = run(all);
        ASSERT_EQ(r.exitCode, 0) << dir << ": " << r.err;
    }

    getApp()->setDataDir(install() + "Daten/");
    TableExporter exporter;
    std::string expected = "{";
    for (const ListedTable table : kExportedTables) {
        const int number = tableNumber(table);
        ExpectedRows rows(table);
        tableRow(table).scan(exporter.table(table), rows);
        std::string columns;
        for (const Column& c : tableColumns(table)) {
            columns += (columns.empty() ? "\"" : ",\"") + c.name + "\"";
        }
        expected += std::string(number > 1 ? "," : "") + "\"" + listEntry(table) +
                    "\":{\"columns\":[" + columns + "],\"rows\":" + rows.json() + "}";
    }
    writeFile(dir_.path() + "expected.json", expected + "}");

    const std::string log = dir_.path() + "python.log";
    const std::string command = "python3 " ZELVO_CHECK_FORMATS " " + dir_.path() +
                                "expected.json " + dir_.path() + "csv-utf8 " + dir_.path() +
                                "csv-1252 " + dir_.path() + "json " + dir_.path() +
                                "zelvo.sqlite >" + log + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << readFile(log);

    // --all writes the film catalogue too, the same rows as the SQLite
    // file's view, in UTF-8 whatever the tables' encoding.
    const std::string catalogue = "python3 " ZELVO_CHECK_CATALOGUE " " + dir_.path() +
                                  "zelvo.sqlite " + dir_.path() + "csv-utf8/catalogue.csv " +
                                  dir_.path() + "json/catalogue.json >" + log + " 2>&1";
    EXPECT_EQ(std::system(catalogue.c_str()), 0) << readFile(log);
    EXPECT_NE(readFile(log).find(" films checked\n"), std::string::npos) << readFile(log);
    EXPECT_EQ(readFile(dir_.path() + "csv-1252/catalogue.csv"),
              readFile(dir_.path() + "csv-utf8/catalogue.csv"));
}

// The workbook read back by openpyxl holds the CSV export of the same
// tables cell for cell, every number a number and every text a text, also
// for a table file that is missing and one that ends inside a record.
TEST_F(FormatsTest, WorkbookHoldsTheCsvExportCellForCell) {
    const std::string data = install() + "Daten/";
    std::filesystem::remove(data + "Sprachen.dat");
    writeFile(data + "Film.dat", readFile(data + "Film.dat") + std::string(7, '\x7f'));
    for (const auto& [format, output] : std::vector<std::pair<std::string, std::string>>{
             {"csv", "csv"}, {"json", "json"}, {"xlsx", "zelvo.xlsx"}}) {
        const ExportRun r = run({"--install", install(), "--all", "--quiet", "--format", format,
                                 "--output", dir_.path() + output});
        ASSERT_EQ(r.exitCode, 0) << format << ": " << r.err;
        EXPECT_NE(
            r.err.find("zelvo-export: tbFilm: Film.dat is cut short: it ends 7 bytes into record "),
            std::string::npos)
            << format << ": " << r.err;
        EXPECT_NE(r.err.find("zelvo-export: tbSprachen: Sprachen.dat not found; exported with no "
                             "rows\n"),
                  std::string::npos)
            << format << ": " << r.err;
    }
    std::string command = ZELVO_TEST_PYTHON " " ZELVO_CHECK_WORKBOOK " " + dir_.path() +
                          "zelvo.xlsx " + dir_.path() + "csv " + dir_.path() + "json 1048576 " +
                          kCatalogueName;
    for (const ListedTable table : kExportedTables) {
        command += std::string(" ") + listEntry(table);
    }
    const std::string log = dir_.path() + "python.log";
    EXPECT_EQ(std::system((command + " >" + log + " 2>&1").c_str()), 0) << readFile(log);
    EXPECT_EQ(readFile(log), "35 sheets checked\n");
}

TEST_F(FormatsTest, ColumnsAreTheReportsLabels) {
    const std::vector<std::pair<int, std::string>> cases = {
        {10, "ID,FSK,Len,Jahr"},
        {23, "ID,I,Name,Vorname"},
        {3, "ID,EAN,VerpId,Zus_Id,cpText"},
        {11, "ID,F_Pers,Alias,Pos"},
        {6, "ID,Jahr,RC,OPT,FORMAT,Len,Low,High,SN,LABEL"},
        {18, "ID,FiltNr,Tp,Intern,Extern"},
        {21, "ID,Text"},
    };
    for (const auto& [number, names] : cases) {
        std::string joined;
        for (const Column& c : tableColumns(*listedTable(number))) {
            joined += (joined.empty() ? "" : ",") + c.name;
        }
        EXPECT_EQ(joined, names) << kTableEntries[number - 1];
    }
    // Every report's labels name exactly its line's values.
    for (const ListedTable table : kListedTables) {
        const TableRow& row = tableRow(table);
        std::size_t conversions = 0;
        for (const char* c = row.lineFormat; *c != '\0'; ++c) {
            if (*c == '%') {
                conversions += c[1] != '%' ? 1 : 0;
                ++c;
            }
        }
        EXPECT_EQ(tableColumns(table).size(), conversions) << row.entry;
    }
}

TEST_F(FormatsTest, OneTableToStandardOutput) {
    const ExportRun csv =
        run({"--install", install(), "--format", "csv", "--output", "-", "tbFilm"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_TRUE(csv.out.starts_with("ID,FSK,Len,Jahr\r\n1,")) << csv.out.substr(0, 80);
    EXPECT_EQ(csv.err, "");

    const ExportRun report = run({"--install", install(), "--output", "-", "10"});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_TRUE(report.out.starts_with(std::string(19, '-') + "\r\n### tbFilm      ###\r\n"));
    ASSERT_EQ(run({"--install", install(), "tbFilm"}).exitCode, 0);
    EXPECT_EQ(report.out, readFile(install() + "Meldungen/tbFilm.log"));

    // The report with UTF-8 texts differs from the stored bytes only in them.
    const ExportRun utf8 =
        run({"--install", install(), "--output", "-", "--encoding", "utf-8", "tbGenre"});
    const ExportRun stored = run({"--install", install(), "--output", "-", "tbGenre"});
    std::string converted;
    appendUtf8(converted, stored.out);
    EXPECT_EQ(utf8.out, converted);
    EXPECT_NE(utf8.out, stored.out);
}

TEST_F(FormatsTest, UsageErrors) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--output", "-", "tbFilm", "tbBox"},
             {"--output", "-", "--all"},
             {"--format", "json", "--encoding", "windows-1252", "tbFilm"},
             {"--format", "xml", "tbFilm"},
             {"--format", "xlsx", "--encoding", "windows-1252", "tbFilm"},
             {"--format", "xlsx", "--output", "-", "tbFilm"},
             {"--encoding", "latin-1", "tbFilm"},
             {"--jobs", "0", "tbFilm"},
             {"--jobs", "many", "tbFilm"}}) {
        std::vector<std::string> all = {"--install", install()};
        all.insert(all.end(), args.begin(), args.end());
        const ExportRun r = run(all);
        EXPECT_EQ(r.exitCode, 1) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
    }
}

// The writers' bytes for the cases that matter, against what RFC 4180 and
// JSON require, independently of any parser.
TEST(Writers, QuotingAndEscapingByteForByte) {
    TempDir dir;
    ::mkdir((dir.path() + "Daten").c_str(), 0755);
    writeFile(dir.path() + "Daten/Genre.dat",
              RecordBytes::live(1).text("a,b", 128).str() +
                  RecordBytes::live(2).text("say \"hi\"", 128).str() +
                  RecordBytes::live(3).text("x\r\ny", 128).str() +
                  RecordBytes::live(4).text("semi;colon \\ \x01\t\x9f\x81", 128).str() +
                  RecordBytes::live(5).text("", 128).str());
    getApp()->setDataDir(dir.path() + "Daten/");
    TableExporter exporter;
    const auto bytes = [&](ExportFormat format, TextEncoding encoding) {
        const std::string path = dir.path() + "out";
        SafeFile out(path);
        const TableStatus outcome =
            exporter.writeTable(ListedTable::tbGenre, format, encoding, out, path);
        EXPECT_TRUE(outcome.ok());
        return readFile(path);
    };
    EXPECT_EQ(bytes(ExportFormat::csv, TextEncoding::utf8),
              "ID,Beschreibung\r\n1,\"a,b\"\r\n2,\"say \"\"hi\"\"\"\r\n3,\"x\r\ny\"\r\n"
              "4,semi;colon \\ \x01\t\xc5\xb8\xc2\x81\r\n5,\r\n");
    EXPECT_EQ(bytes(ExportFormat::csv, TextEncoding::windows1252),
              "ID,Beschreibung\r\n1,\"a,b\"\r\n2,\"say \"\"hi\"\"\"\r\n3,\"x\r\ny\"\r\n"
              "4,semi;colon \\ \x01\t\x9f\x81\r\n5,\r\n");
    EXPECT_EQ(bytes(ExportFormat::json, TextEncoding::utf8),
              "[\n{\"ID\":1,\"Beschreibung\":\"a,b\"},\n"
              "{\"ID\":2,\"Beschreibung\":\"say \\\"hi\\\"\"},\n"
              "{\"ID\":3,\"Beschreibung\":\"x\\r\\ny\"},\n"
              "{\"ID\":4,\"Beschreibung\":\"semi;colon \\\\ \\u0001\\t\xc5\xb8\xc2\x81\"},\n"
              "{\"ID\":5,\"Beschreibung\":\"\"}\n]\n");

    writeFile(dir.path() + "Daten/Genre.dat", "");
    EXPECT_EQ(bytes(ExportFormat::json, TextEncoding::utf8), "[]\n");
    EXPECT_EQ(bytes(ExportFormat::csv, TextEncoding::utf8), "ID,Beschreibung\r\n");
}

// A one-file export (the SQLite file, the workbook) is written whole or not
// at all: whatever goes wrong, an earlier file stays as it was and no
// temporary file is left beside it.
class OneFileTest : public FormatsTest, public ::testing::WithParamInterface<const char*> {
  protected:
    std::string format() const { return GetParam(); }
    std::string name() const { return "zelvo." + format(); }
    std::string target() const { return dir_.path() + "out/" + name(); }
    std::vector<std::string> exportTo(const std::string& path) const {
        return {"--install", install(), "--format", format(), "--output", path, "--all"};
    }
    // The names in out/ other than the target.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path() + "out")) {
            if (e.path().filename() != name()) {
                names.push_back(e.path().filename());
            }
        }
        return names;
    }
    // The tables in the file and their rows: an SQLite file's tables, a
    // workbook's sheets (read by openpyxl) without their header rows.
    std::map<std::string, long> tablesIn(const std::string& path) const;

    void SetUp() override {
        FormatsTest::SetUp();
        ::mkdir((dir_.path() + "out").c_str(), 0777);
        ASSERT_EQ(run({"--install", install(), "--format", format(), "--output", target(), "10"})
                      .exitCode,
                  0);
        earlier_ = readFile(target());
        ASSERT_FALSE(earlier_.empty());
    }
    std::string earlier_;
};

// The tests of the SQLite file alone.
class SqliteFileTest : public OneFileTest {};

INSTANTIATE_TEST_SUITE_P(Formats, OneFileTest, ::testing::Values("sqlite", "xlsx"));
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteFileTest, ::testing::Values("sqlite"));

// The tests of the workbook alone.
class WorkbookFileTest : public OneFileTest {};
INSTANTIATE_TEST_SUITE_P(Workbook, WorkbookFileTest, ::testing::Values("xlsx"));

std::map<std::string, long> OneFileTest::tablesIn(const std::string& path) const {
    std::map<std::string, long> tables;
    if (format() == "sqlite") {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::vector<std::string> names;
        sqlite3_exec(
            db, "SELECT name FROM sqlite_master WHERE type = 'table'",
            [](void* to, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(to)->emplace_back(values[0]);
                return 0;
            },
            &names, nullptr);
        for (const std::string& name : names) {
            sqlite3_exec(
                db, ("SELECT count(*) FROM \"" + name + "\"").c_str(),
                [](void* to, int, char** values, char**) {
                    *static_cast<long*>(to) = std::stol(values[0]);
                    return 0;
                },
                &tables[name], nullptr);
        }
        sqlite3_close(db);
        return tables;
    }
    const std::string listing = dir_.path() + "sheets.txt";
    const std::string command = ZELVO_TEST_PYTHON
                                " -c 'import openpyxl, sys\n"
                                "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                                "for n in wb.sheetnames: print(n, wb[n].max_row - 1)' " +
                                path + " >" + listing;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::istringstream in(readFile(listing));
    for (std::string sheet; std::getline(in, sheet);) {
        const std::size_t blank = sheet.rfind(' ');
        tables[sheet.substr(0, blank)] = std::stol(sheet.substr(blank + 1));
    }
    return tables;
}

namespace {

// What an SQLite file holds: its schema, sorted, then every table's and
// view's rows in rowid order (the export's time and version left out).
std::vector<std::string> contentOf(const std::string& path) {
    std::vector<std::string> lines;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto query = [&](const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(db);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                row += std::to_string(sqlite3_column_type(statement, c)) + ":" +
                       (text != nullptr ? reinterpret_cast<const char*>(text) : "") + "|";
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return rows;
    };
    std::vector<std::string> schema =
        query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    lines.insert(lines.end(), schema.begin(), schema.end());
    for (const std::string& object :
         query("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name")) {
        const std::string name = object.substr(2, object.size() - 3);  // "3:name|"
        const std::string rows =
            name == "zelvo_export"
                ? "SELECT * FROM zelvo_export WHERE key NOT IN ('exported_at') ORDER BY key"
            : std::find(kTableEntries.begin(), kTableEntries.end(), name) != kTableEntries.end()
                ? "SELECT rowid, * FROM \"" + name + "\" ORDER BY rowid"
                : "SELECT * FROM \"" + name + "\"";
        lines.push_back("-- " + name);
        for (std::string& row : query(rows)) {
            lines.push_back(std::move(row));
        }
    }
    sqlite3_close(db);
    return lines;
}

}  // namespace

// Tables written at once (the default, and with --jobs 4: tables written
// into the file and others into parts of their own, put into the file as
// they are done) give the file of tables written one after the other: the
// same tables, rows, indexes and views.
TEST_P(SqliteFileTest, TablesAtOnceGiveTheFileOfOneAfterTheOther) {
    SampleOptions options;
    options.records = 20000;
    writeSampleInstallation(install(), options);
    std::vector<std::vector<std::string>> files;
    for (const std::string jobs : {"1", "", "4"}) {
        const std::string path = dir_.path() + "out/jobs" + jobs + ".sqlite";
        std::vector<std::string> args = exportTo(path);
        if (!jobs.empty()) {
            args.insert(args.end(), {"--jobs", jobs});
        }
        const ExportRun r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        files.push_back(contentOf(path));
        std::filesystem::remove(path);
    }
    EXPECT_GT(files[0].size(), 20000u);
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(files[2], files[0]);
    EXPECT_TRUE(leftovers().empty());
}

TEST_P(OneFileTest, SecondExportReplacesTheFirst) {
    const ExportRun r =
        run({"--install", install(), "--format", format(), "--output", target(), "tbGenre"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<std::string, long> tables = tablesIn(target());
    EXPECT_TRUE(tables.contains("tbGenre"));
    EXPECT_FALSE(tables.contains("tbFilm"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_P(OneFileTest, TargetThatIsADirectoryIsRefusedBeforeAnyWork) {
    const std::string folder = "dir." + format();
    ::mkdir((dir_.path() + "out/" + folder).c_str(), 0755);
    const ExportRun r = run(exportTo(dir_.path() + "out/" + folder));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "zelvo-export: --output " + dir_.path() + "out/" + folder +
                         " is a folder; --format " + format() + " writes one file, such as " +
                         dir_.path() + "out/" + folder + "/" + name() + "\n");
    EXPECT_EQ(leftovers(), std::vector<std::string>{folder});
    EXPECT_EQ(readFile(target()), earlier_);
}

TEST_P(OneFileTest, ReadOnlyDirectoryKeepsTheEarlierFile) {
    ::chmod(dir_.path().c_str(), 0755);  // the installation, readable to anyone
    ::chmod((dir_.path() + "out").c_str(), 0555);
    ::chmod(target().c_str(), 0666);
    const ExportRun r = runExport(exportTo(target()), dir_.path(), ChildSetup::withoutRoot());
    ::chmod((dir_.path() + "out").c_str(), 0777);
    ASSERT_TRUE(r.refused.empty()) << r.refused;
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_EQ(readFile(target()), earlier_);
    EXPECT_TRUE(leftovers().empty());
}

TEST_P(OneFileTest, InterruptMidwayLeavesTheEarlierFile) {
    // A collection large enough to be caught while it is written.
    SampleOptions options;
    options.records = 600000;
    writeSampleInstallation(install(), options);
    for (const int signal : {SIGINT, SIGTERM}) {
        ExportProcess process(exportTo(target()), dir_.path());
        // Wait for the temporary file, then interrupt.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (leftovers().empty() && process.running() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(process.running()) << "the export ended before it could be interrupted";
        ::kill(process.pid(), signal);
        const ExportRun r = process.wait();
        EXPECT_EQ(r.exitCode, -1) << "ended by the signal, not by exit";
        EXPECT_EQ(readFile(target()), earlier_);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_P(OneFileTest, UnreadableTableFailsTheExportAndKeepsTheEarlierFile) {
    const std::string genre = install() + "Daten/Genre.dat";
    std::filesystem::remove(genre);
    ::mkdir(genre.c_str(), 0755);  // a table file that cannot be opened (cause 5)
    const ExportRun r = run(exportTo(target()));
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("tbGenre: Genre.dat could not be opened (cause 5"), std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(target()), earlier_);
    EXPECT_TRUE(leftovers().empty());

    // --partial writes what could be read: tbGenre empty, the rest whole.
    std::vector<std::string> partial = exportTo(target());
    partial.push_back("--partial");
    EXPECT_EQ(run(partial).exitCode, 4);
    const std::map<std::string, long> tables = tablesIn(target());
    EXPECT_EQ(tables.at("tbGenre"), 0);
    EXPECT_GT(tables.at("tbFilm"), 0);
    EXPECT_TRUE(leftovers().empty());
}

// The workbook of the film catalogue: its first sheet, as many rows as
// tbFilm has, its columns in zelvo_columns; like a table, a catalogue one of
// whose tables cannot be read keeps the earlier workbook, unless --partial.
TEST_P(WorkbookFileTest, CatalogueIsASheetThatKeepsTheEarlierFileWhenATableFails) {
    std::vector<std::string> args = {"--install", install(), "--format",     "xlsx",
                                     "--output",  target(),  kCatalogueName, "tbFilm"};
    ASSERT_EQ(run(args).exitCode, 0);
    std::map<std::string, long> sheets = tablesIn(target());
    EXPECT_EQ(sheets.size(), 5u);
    EXPECT_GT(sheets["tbFilm"], 0);
    EXPECT_EQ(sheets["catalogue"], sheets["tbFilm"]);
    EXPECT_EQ(sheets["zelvo_columns"],
              static_cast<long>(tableColumns(ListedTable::tbFilm).size() + kCatalogueColumnCount));
    const std::string written = readFile(target());

    const std::string genre = install() + "Daten/Genre.dat";
    std::filesystem::remove(genre);
    ::mkdir(genre.c_str(), 0755);  // a table file that cannot be opened
    const ExportRun r = run(args);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("catalogue"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(target()), written);
    EXPECT_TRUE(leftovers().empty());

    args.push_back("--partial");
    EXPECT_EQ(run(args).exitCode, 4);
    sheets = tablesIn(target());
    EXPECT_EQ(sheets["catalogue"], sheets["tbFilm"]);
    EXPECT_TRUE(leftovers().empty());
}

namespace {

// The rows of a query, each as its values joined by '|', NULL as "NULL".
std::vector<std::string> queryRows(const std::string& path, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const auto* text = sqlite3_column_text(statement, c);
            row += (c > 0 ? "|" : "") +
                   (text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : "NULL");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

}  // namespace

// The film catalogue of the SQLite file against the same rows built in
// Python from the file's tables: on the sample (texts with commas, quotes,
// slashes and bars in titles and labels), and on a small database whose
// every case is also written out here: a film without titles, a film in no
// DVD, a DVD in two boxes, links to missing genres, people, functions,
// sound formats, DVDs and boxes, and a film that is gone.
TEST_F(FormatsTest, FilmCatalogueAgreesWithItsTables) {
    const std::string sample = dir_.path() + "sample.sqlite";
    ASSERT_EQ(exportSqlite(install(), sample), 0);

    const std::string small = dir_.path() + "small/";
    std::filesystem::create_directories(small + "Daten");
    writeFixtureDatabase(small + "Daten/");
    using R = RecordBytes;
    const auto link3 = [](std::uint32_t id, std::int32_t a, std::int32_t b, std::uint16_t pos) {
        return R::live(id).i32(a).i32(b).u16(pos).str();
    };
    const auto link4 = [](std::uint32_t id, std::int32_t a, std::int32_t b, std::int32_t c,
                          std::uint16_t pos) {
        return R::live(id).i32(a).i32(b).i32(c).u16(pos).str();
    };
    // Film 1: two titles, the kind first; film 3 has none.
    writeFile(small + "Daten/Titel.dat",
              R::live(1).i32(1).u8(2).text("Der Pate", 64).u16(3).str() +
                  R::live(2)
                      .i32(1)
                      .u8(1)
                      .text("The Godfather | Teil 1, \"Sizilien\"; a/b", 64)
                      .u16(9)
                      .str());
    // DVD 1 in box 12 (position 1) and box 1 (position 2), and in box 99, which is gone.
    writeFile(small + "Daten/DVD_Box.dat",
              link4(1, 1, 1, 3, 2) + link4(2, 12, 1, 0, 1) + link4(3, 99, 1, 0, 3));
    // Film 1 on DVD 1 and on DVD 9, which is gone; DVD 1 also holds film 2, which is gone.
    writeFile(small + "Daten/DVD_Film.dat",
              link3(1, 1, 1, 1) + link3(3, 1, 2, 2) + link3(4, 9, 1, 0));
    // Person 2 in function 3, which is gone; Brando as Regie; person 9 is gone.
    writeFile(small + "Daten/Film_Person.dat",
              link4(1, 1, 2, 3, 1) + link4(2, 1, 1, 1, 2) + link4(3, 1, 9, 1, 3));
    // A second record that says ID 7: a link to 7 names the first, Drama.
    writeFile(small + "Daten/Genre.dat",
              readFile(small + "Daten/Genre.dat") + R::live(7).text("Krimi", 128).str());
    const std::string db = dir_.path() + "small.sqlite";
    ASSERT_EQ(exportSqlite(small, db), 0);

    // The catalogue's CSV and JSON files, chosen by its name, hold the same
    // rows as the view and the Python computation.
    for (const auto& [install, path] : {std::pair{this->install(), sample}, std::pair{small, db}}) {
        std::string files;
        for (const char* format : {"csv", "json"}) {
            const std::string out = path + "-" + format + "/";
            const ExportRun r = run({"--install", install, "--quiet", "--format", format,
                                     "--output", out, "catalogue"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
            files += " " + out + "catalogue." + format;
        }
        const std::string log = dir_.path() + "catalogue.log";
        const std::string command =
            "python3 " ZELVO_CHECK_CATALOGUE " " + path + files + " >" + log + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << path << ": " << readFile(log);
        EXPECT_NE(readFile(log).find(" films checked\n"), std::string::npos) << readFile(log);
    }
    // Genre 8 and sound format 2 are gone: the one leaves its item out, the
    // other its part empty.
    EXPECT_EQ(queryRows(db, "SELECT * FROM film_catalogue"),
              (std::vector<std::string>{
                  "1|The Godfather | Teil 1, \"Sizilien\"; a/b|Der Pate|998|16|95|Drama|"
                  "Regie \u2192 Brando, Marlon \u2016  \u2192 " +
                      std::string(60, 'N') +
                      "\u00e4\u00f6\u00fc\u00df|Deutsch \u2192 |16:9|"
                      "DER_PATE_D1 \u2192 2004 \u2192 2 \u2192 4011 \u205d 1234567890123456",
                  "3|NULL|NULL|999|0|120|NULL|NULL|NULL|NULL|NULL"}));
}

// A table of the catalogue's that is missing leaves its items out of every
// row, and the export says so; the other columns are there.
TEST_F(FormatsTest, FilmCatalogueWithoutItsGenresSaysSo) {
    std::filesystem::remove(install() + "Daten/Genre.dat");
    const std::string out = dir_.path() + "catalogue/";
    const ExportRun r =
        run({"--install", install(), "--quiet", "--format", "csv", "--output", out, "catalogue"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err,
              "zelvo-export: catalogue: tbGenre: Genre.dat not found; written without its data\n");
    const std::string log = dir_.path() + "genres.log";
    const std::string command =
        "python3 -c \"import csv, sys; rows = list(csv.reader(open(sys.argv[1], newline='', "
        "encoding='utf-8'))); sys.exit(0 if len(rows) > 100 and all(r[6] == '' for r in rows[1:]) "
        "and any(r[1] for r in rows[1:]) else 1)\" " +
        out + "catalogue.csv >" + log + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << readFile(log);
}

// --list's counts of the rows that name no record of a link's target, against
// the same counts made with SQL over the exported file, on the small database
// (genre 8, function 3, sound format 2, packagings 2, 3 and -5 are gone, film
// 2 too) with one more genre link of value 0.
TEST_F(FormatsTest, ListCountsLinksToNoRecordAsSqlDoes) {
    const std::string small = dir_.path() + "small/";
    std::filesystem::create_directories(small + "Daten");
    writeFixtureDatabase(small + "Daten/");
    writeFile(small + "Daten/Film_Genre.dat", readFile(small + "Daten/Film_Genre.dat") +
                                                  RecordBytes::live(3).i32(1).i32(0).u16(3).str());
    const ExportRun list = run({"--install", small, "--list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const std::string db = dir_.path() + "small.sqlite";
    ASSERT_EQ(exportSqlite(small, db), 0);

    std::string expected;
    for (const ListedTable table : kExportedTables) {
        for (const Link& link : tableRow(table).links) {
            const std::string column = std::string("\"") + link.column + "\"";
            const std::vector<std::string> counts = queryRows(
                db, "SELECT count(*), coalesce(sum(" + column + " = 0), 0) FROM \"" +
                        listEntry(table) + "\" WHERE " + column + " NOT IN (SELECT \"ID\" FROM \"" +
                        listEntry(link.target) + "\")");
            ASSERT_EQ(counts.size(), 1u);
            const std::string rows = counts[0].substr(0, counts[0].find('|'));
            const std::string zero = counts[0].substr(counts[0].find('|') + 1);
            if (rows != "0") {
                expected += std::string(listEntry(table)) + "." + link.column + ": " + rows +
                            (rows == "1" ? " row names no " : " rows name no ") +
                            listEntry(link.target) +
                            (zero != "0" ? " (" + zero + " of them 0)" : "") + "\n";
            }
        }
    }
    EXPECT_NE(expected.find("tbFilm_Genre.ObjID: 2 rows name no tbGenre (1 of them 0)\n"),
              std::string::npos)
        << expected;
    const std::size_t section = list.out.find("\nLinks to no record:\n");
    ASSERT_NE(section, std::string::npos) << list.out;
    EXPECT_EQ(list.out.substr(section + std::string("\nLinks to no record:\n").size()), expected);

    const ExportRun json = run({"--install", small, "--list", "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("{\"table\": \"tbFilm_Genre\", \"column\": \"ObjID\", \"target\": "
                            "\"tbGenre\", \"rows\": 2, \"zero\": 1}"),
              std::string::npos)
        << json.out;
}

// zelvo_columns names every column of every table written and of the film
// catalogue once, with the type the table declares, a meaning, and for a
// link column the table the column declares it links to.
TEST_F(FormatsTest, ColumnListCoversEveryColumnOnce) {
    const std::string db = dir_.path() + "columns.sqlite";
    ASSERT_EQ(exportSqlite(install(), db), 0);
    std::vector<std::string> expected;
    std::vector<std::string> names;
    for (const ListedTable table : kExportedTables) {
        names.emplace_back(listEntry(table));
    }
    names.emplace_back("film_catalogue");
    for (const std::string& name : names) {
        // cid|name|type|notnull|default|pk
        for (const std::string& info : queryRows(db, "PRAGMA table_info(\"" + name + "\")")) {
            const std::size_t a = info.find('|') + 1;
            const std::size_t b = info.find('|', a);
            const std::string column = info.substr(a, b - a);
            std::string type = info.substr(b + 1, info.find('|', b + 1) - b - 1);
            if (name == "film_catalogue") {
                type = "*";  // a view's columns have no declared type
            }
            const std::vector<std::string> target =
                queryRows(db, "SELECT \"table\" FROM pragma_foreign_key_list('" + name +
                                  "') WHERE \"from\" = '" + column + "'");
            expected.push_back(name + "|" + column + "|" + type + "|" +
                               (target.empty() ? "NULL" : target[0]));
        }
    }
    ASSERT_GT(expected.size(), 100u);
    std::vector<std::string> listed =
        queryRows(db,
                  "SELECT \"table\", \"column\", CASE WHEN \"table\" = 'film_catalogue' THEN '*'"
                  " ELSE type END, \"references\" FROM zelvo_columns ORDER BY rowid");
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(queryRows(db,
                        "SELECT count(*) FROM zelvo_columns WHERE meaning IS NULL OR "
                        "length(meaning) < 8"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(queryRows(db,
                        "SELECT type, meaning FROM zelvo_columns"
                        " WHERE \"table\" = 'tbFilm_Genre' AND \"column\" = 'ObjID'"),
              std::vector<std::string>{"INTEGER|its genre (tbGenre)"});
}

// Each meaning of the catalogue names a column of its table, once.
TEST(ColumnMeanings, NameColumnsThatExistOnce) {
    std::set<std::pair<ListedTable, std::string>> seen;
    for (const ColumnMeaning& meaning : kColumnMeanings) {
        const std::vector<Column>& columns = tableColumns(meaning.table);
        EXPECT_EQ(std::count_if(columns.begin(), columns.end(),
                                [&](const Column& c) { return c.name == meaning.column; }),
                  1)
            << listEntry(meaning.table) << "." << meaning.column;
        EXPECT_TRUE(seen.emplace(meaning.table, meaning.column).second)
            << listEntry(meaning.table) << "." << meaning.column << " twice";
    }
}

// The section "The tables and their columns" of the README and of the man
// page is the one made from the catalogue (zelvo-make-columns writes both at
// build time); it ends where the next section begins.
TEST(ColumnMeanings, ReadmeAndManPageSectionsAreTheCatalogues) {
    const struct {
        const char* file;
        ColumnMarkup markup;
        const char* next;
    } cases[] = {{"/README.md", ColumnMarkup::markdown, "\n## "},
                 {"/dist/zelvo-export.1", ColumnMarkup::mdoc, ".Sh "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = readFile(std::string(ZELVO_SOURCE_DIR) + c.file);
        const std::string section = columnSection(c.markup);
        const std::size_t begin = text.find(section.substr(0, section.find('\n') + 1));
        ASSERT_NE(begin, std::string::npos);
        EXPECT_EQ(text.substr(begin, section.size()), section);
        EXPECT_EQ(text.substr(begin + section.size(), std::strlen(c.next)), c.next);
    }
}
