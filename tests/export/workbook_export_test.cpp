// The workbook writer: its cell texts, and a table with more rows than a
// sheet holds, continued on further sheets (the limit lowered through the
// writer's test seam), read back by openpyxl.
#include "export/workbook_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "export/outcome_words.h"
#include "export/table_exporter.h"
#include "shell/applikation.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

std::string workbookText(std::string_view utf8) {
    std::string out;
    appendWorkbookText(out, utf8);
    return out;
}

}  // namespace

// What XML cannot carry, and underscores that a reader would take for an
// escape, are written as _xHHHH_; everything else as it is.
TEST(WorkbookText, EscapesWhatAReaderWouldNotGetBack) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Komödie €", "Komödie €"},
        {"Tab\there\nLF", "Tab\there\nLF"},                      // XML carries them
        {"CR\r\nLF", "CR_x000D_\nLF"},                           // a reader turns CR into LF
        {std::string("\x01\x1f\x7f", 3), "_x0001__x001F_\x7f"},  // DEL is a character of XML
        {"\xc2\x81\xc2\x9d", "\xc2\x81\xc2\x9d"},                // C1 controls too
        {"_x0041_", "_x005F_x0041_"},
        {"_X00e4_ und _xABCD_", "_x005F_X00e4_ und _x005F_xABCD_"},
        {"__x0009__", "__x005F_x0009__"},
        {"_x004_ _x9_ _X1f_", "_x005F_x004_ _x005F_x9_ _x005F_X1f_"},  // LibreOffice reads them
        {"_x00g1_ _x0041 x0041_ _x_ _x00041_ _", "_x00g1_ _x0041 x0041_ _x_ _x00041_ _"},
        {"=HYPERLINK(\"x\")", "=HYPERLINK(\"x\")"},
    };
    for (const auto& [text, written] : cases) {
        EXPECT_EQ(workbookText(text), written) << text;
    }
}

namespace {

class WorkbookSheetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::mkdir(data().c_str(), 0755);
        getApp()->setDataDir(data());
        workbooktest::limitRows(7);  // a header and six rows a sheet
        words::useEnglish();         // the messages as the command line says them
    }
    void TearDown() override { workbooktest::limitRows(0); }

    std::string data() const { return dir_.path() + "Daten/"; }

    // Genre.dat of records live records, their texts the awkward ones.
    void writeGenres(std::size_t records) const {
        const std::string texts[] = {"Drama", "=1+1", "", "067735149725", "_x0041_", "Zeile\r\n"};
        std::string bytes;
        for (std::uint32_t id = 1; id <= records; ++id) {
            bytes += RecordBytes::live(id).text(texts[id % std::size(texts)], 128).str();
        }
        writeFile(data() + "Genre.dat", bytes);
    }

    RunStatus run(ExportFormat format, const std::string& destination) {
        ExportChoice choice;
        choice.tables = {ListedTable::tbGenre, ListedTable::tbFilm};
        choice.format = format;
        choice.encoding = TextEncoding::utf8;
        choice.destination = destination;
        choice.database = databaseInfo("4.0.0.1 - 20070406", dir_.path(), "test");
        return exporter_.run(choice);
    }

    TempDir dir_;
    TableExporter exporter_;
};

}  // namespace

// A table of more rows than a sheet holds goes on, a sheet full at a time,
// on sheets "tbGenre (2)" and on, each with the header; the status says so.
// Read back by openpyxl, the sheets hold the rows of the CSV export in order.
TEST_F(WorkbookSheetsTest, RowsBeyondASheetContinueOnSheetsOfTheirOwn) {
    struct Case {
        std::size_t records;
        std::size_t sheets;
        std::string note;
    };
    const std::vector<Case> cases = {
        {0, 1, ""},
        {6, 1, ""},
        {7, 2, "tbGenre: more rows than a sheet holds (6); continued on sheet tbGenre (2)"},
        {12, 2, "tbGenre: more rows than a sheet holds (6); continued on sheet tbGenre (2)"},
        {13, 3,
         "tbGenre: more rows than a sheet holds (6); continued on sheets tbGenre (2) to tbGenre "
         "(3)"},
    };
    writeFile(data() + "Film.dat", RecordBytes::live(1).u8(12).u16(90).u16(1999).str());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records");
        writeGenres(c.records);
        ASSERT_TRUE(run(ExportFormat::csv, dir_.path() + "csv/").ok());
        ASSERT_TRUE(run(ExportFormat::json, dir_.path() + "json/").ok());
        const RunStatus workbook = run(ExportFormat::xlsx, dir_.path() + "zelvo.xlsx");
        ASSERT_TRUE(workbook.ok()) << words::runFailure(workbook);
        ASSERT_EQ(workbook.tables.size(), 2u);
        EXPECT_EQ(workbook.tables[0].records, c.records);
        EXPECT_EQ(words::continued(workbook.tables[0]), c.note);
        EXPECT_EQ(words::continued(workbook.tables[1]), "");

        const std::string log = dir_.path() + "python.log";
        const std::string command = ZELVO_TEST_PYTHON " " ZELVO_CHECK_WORKBOOK " " + dir_.path() +
                                    "zelvo.xlsx " + dir_.path() + "csv " + dir_.path() +
                                    "json 7 tbGenre tbFilm >" + log + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readFile(log);
        EXPECT_EQ(readFile(log), std::to_string(c.sheets + 4) + " sheets checked\n");
    }
}

namespace {

std::size_t openFiles() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

}  // namespace

// A workbook that is not finished (a table that could not be read, a
// cancel) is never written: the target stays as it was, no temporary file
// or folder is left, and no file stays open in the process (the dialog runs
// many exports).
TEST_F(WorkbookSheetsTest, UnfinishedWorkbookLeavesNothingOpenOrBehind) {
    writeGenres(20);
    writeFile(data() + "Film.dat", RecordBytes::live(1).u8(12).u16(90).u16(1999).str());
    const std::string target = dir_.path() + "out/zelvo.xlsx";
    std::filesystem::create_directories(dir_.path() + "out");
    writeFile(target, "earlier");
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "a table not read");
        if (!cancelled) {
            std::filesystem::rename(data() + "Film.dat", data() + "Film.saved");
            ::mkdir((data() + "Film.dat").c_str(), 0755);  // cannot be opened
        }
        std::atomic<int> cancel{0};
        ExportChoice choice;
        choice.tables = {ListedTable::tbGenre, ListedTable::tbFilm};
        choice.format = ExportFormat::xlsx;
        choice.destination = target;
        choice.cancel = &cancel;
        choice.force = true;  // "earlier" is no export
        choice.starting = [&](std::size_t i) { cancel = cancelled && i == 1 ? 1 : 0; };
        const std::size_t before = openFiles();
        const RunStatus run = exporter_.run(choice);
        EXPECT_FALSE(run.databaseWritten);
        EXPECT_EQ(run.cancelled, cancelled);
        EXPECT_EQ(openFiles(), before);
        EXPECT_EQ(readFile(target), "earlier");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path() + "out")) {
            names.push_back(e.path().filename());
        }
        EXPECT_EQ(names, std::vector<std::string>{"zelvo.xlsx"});
        if (!cancelled) {
            std::filesystem::remove(data() + "Film.dat");
            std::filesystem::rename(data() + "Film.saved", data() + "Film.dat");
        }
    }
}
