// The export reads each table in one pass over its file; a traced run goes
// through select by example and delListe instead. Both must give the same
// report bytes, text line feeds come out in text mode, and a read error in
// the middle of a file fails the table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "export/report_test_seam.h"
#include "export/safe_file.h"
#include "export/table_exporter.h"
#include "shell/applikation.h"
#include "shell/log.h"
#include "shell/log_test_seam.h"
#include "store/table_file.h"
#include "tests/support/fixture_db.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/sampledb/sample_db.h"

namespace {

class StreamingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::mkdir(dataDir().c_str(), 0755);
        getApp()->setDataDir(dataDir());
        getApp()->setMessageDir(messageDir());
    }
    void TearDown() override {
        reporttest::useResultLists(false);
        tablefiletest::failReadsAfter("", 0, 0);
        logtest::setLogMask(0);
    }

    std::string dataDir() const { return dir_.path() + "Daten/"; }
    std::string messageDir() const { return dir_.path() + "Meldungen/"; }
    std::string exportReport(int number) {
        outcome_ = exporter_.exportTable(number, kTableEntries[number - 1]);
        return readFile(messageDir() + kTableEntries[number - 1] + ".log");
    }

    TempDir dir_;
    TableExporter exporter_;
    TableStatus outcome_;
};

std::string headings(int ruler, const std::string& banner, const std::string& header) {
    const std::string line(static_cast<std::size_t>(ruler), '-');
    return line + "\r\n" + banner + "\r\n" + header + "\r\n" + line + "\r\n";
}

}  // namespace

// Every layout, through a generated collection (free slots, Windows-1252
// texts, texts that fill their fields) and the hand-built fixture.
TEST_F(StreamingTest, BothPathsWriteTheSameReportsForEveryTable) {
    for (const bool sample : {true, false}) {
        if (sample) {
            SampleOptions options;
            options.records = 6000;
            writeSampleInstallation(dir_.path(), options);
        } else {
            writeFixtureDatabase(dataDir());
        }
        for (int number = 1; number <= kListedTableCount; ++number) {
            reporttest::useResultLists(true);
            const std::string listed = exportReport(number);
            const TableStatus listedOutcome = outcome_;
            reporttest::useResultLists(false);
            const std::string streamed = exportReport(number);
            EXPECT_EQ(streamed, listed) << kTableEntries[number - 1];
            EXPECT_EQ(outcome_.records, listedOutcome.records) << kTableEntries[number - 1];
            EXPECT_EQ(outcome_.causeCode, listedOutcome.causeCode);
            EXPECT_TRUE(outcome_.written);
            if (sample) {
                EXPECT_GT(outcome_.records, 0u) << kTableEntries[number - 1];
            }
        }
    }
}

TEST_F(StreamingTest, TracedRunKeepsSelectLinesBeforeAndReleaseLinesAfterTheRecords) {
    writeFixtureDatabase(dataDir());
    logtest::setLogMask(kLevelTable | kLevelMemory);
    const std::string text = exportReport(22);  // tbGenre
    logtest::setLogMask(0);
    const auto entry = text.find("-> select <0, []> from Genre\r\n");
    const auto record = text.find("\r\n000007 Drama\r\n");
    const auto lastSelected = text.rfind("<- selected");
    const auto firstRelease = text.find("[free] p->pObjekt");
    ASSERT_NE(entry, std::string::npos);
    ASSERT_NE(record, std::string::npos) << text;
    ASSERT_NE(firstRelease, std::string::npos);
    EXPECT_LT(entry, lastSelected);
    EXPECT_LT(lastSelected, record);
    EXPECT_LT(record, firstRelease);
    // No time-stamped line between the first and the last record line.
    const auto lastRecordLine = text.rfind("\r\n0000");
    EXPECT_EQ(text.substr(record, lastRecordLine - record).find("<"), std::string::npos);
    EXPECT_TRUE(text.ends_with("{Tabelle::delListe}\r\n"));
}

// A stored line feed is written as CR LF, as the line's own end is, in every
// kind of text field; nothing else in the text changes.
TEST_F(StreamingTest, StoredLineFeedsAreWrittenAsCrLf) {
    const std::string text = "Zeile 1\r\nZeile 2";
    const std::string shown = "Zeile 1\r\r\nZeile 2";
    struct Case {
        int number;
        const char* file;
        std::string record;
        std::string line;
    };
    const Case cases[] = {
        {22, "Genre.dat", RecordBytes::live(1).text(text, 128), "000001 " + shown},
        {3, "Box.dat", RecordBytes::live(1).text("12\n34", 16).text(text, 64).i32(2).i32(0),
         "000001 \"           12\r\n34\" 000002 000000 " + shown},
        {6, "DVD.dat",
         RecordBytes::live(1).u16(2001).u8(2).u8(0).text(text, 64).i32(1).u32(5).u16(90).u32(0).u32(
             0),
         "000001 2001 02 00 000001 0090 000000 000000 00000000000000000000000000000005 \"" + shown +
             "\""},
        {18, "Filter.dat", RecordBytes::live(1).i32(1).u8(10).i32(3).text(text, 128),
         "000001 000001 0a 000003 " + shown},
        {23, "Person.dat", RecordBytes::live(1).u16(1).text(text, 64).text("Ann\na", 64),
         "000001 1, " + shown + ", Ann\r\na"},
        {25, "TagStempel.dat", RecordBytes::live(1).u8(1).text(text, 128), "000001 1 " + shown},
        {26, "Titel.dat", RecordBytes::live(1).i32(4).u8(1).text(text, 64).u16(2),
         "000001 000004 0001 0002 " + shown},
    };
    for (const Case& c : cases) {
        writeFile(dataDir() + c.file, c.record);
        const TableRow& row = tableRow(*listedTable(c.number));
        EXPECT_EQ(exportReport(c.number),
                  headings(row.rulerLength, row.banner, row.header) + c.line + "\r\n")
            << c.file;
    }
}

TEST(TextMode, LogLinesWriteLineFeedsAsCrLf) {
    TempDir dir;
    setLogFile(dir.path() + "Text.log");
    writeLogLine("%s", "eins\nzwei");
    logtest::setLogMask(kLevelTable);
    writeLog(kLevelTable, "%s", "drei\r\nvier");
    logtest::setLogMask(0);
    const std::string text = readFile(dir.path() + "Text.log");
    EXPECT_TRUE(text.starts_with("eins\r\nzwei\r\n<")) << text;
    EXPECT_TRUE(text.ends_with(">: drei\r\r\nvier\r\n")) << text;
}

// A file appended to by each write, as the log appends its lines, holds
// the pieces in order; one that cannot be opened says why.
TEST(AppendingFileOutput, AppendsEachWriteAndSaysWhyItCannotOpen) {
    TempDir dir;
    setLogFile(dir.path() + "lines.log");
    writeLogLine("%s", "vom Log");
    AppendingFileOutput appended(dir.path() + "lines.log");
    EXPECT_TRUE(appended.write("000001 Drama\r\n"));
    EXPECT_TRUE(
        appended.write("000002 Kom\xF6"
                       "die\r\n"));
    EXPECT_TRUE(appended.close());
    EXPECT_EQ(readFile(dir.path() + "lines.log"),
              "vom Log\r\n000001 Drama\r\n000002 Kom\xF6"
              "die\r\n");
    ::mkdir((dir.path() + "in-the-way").c_str(), 0755);
    AppendingFileOutput blocked(dir.path() + "in-the-way");
    EXPECT_FALSE(blocked.write("lost\r\n"));
    EXPECT_FALSE(blocked.close());
    EXPECT_EQ(blocked.error(), EISDIR);
}

// A read that fails in the middle of a table file ends the table as a
// failure; the records read before the error stay in the report.
TEST_F(StreamingTest, ReadErrorMidFileFailsTheTableAndKeepsTheRecordsBeforeIt) {
    std::string film;
    for (std::uint32_t id = 1; id <= 5; ++id) {
        film += RecordBytes::live(id).u8(12).u16(static_cast<std::uint16_t>(90 + id)).u16(2000);
    }
    writeFile(dataDir() + "Film.dat", film);
    const std::string head = headings(19, "### tbFilm      ###", " ID    FSK Len Jahr");
    for (const bool lists : {false, true}) {
        reporttest::useResultLists(lists);
        // Two whole records and part of the third arrive before the error.
        tablefiletest::failReadsAfter("/Film.dat", 2 * 9 + 4, EIO);
        EXPECT_EQ(exportReport(10), head + "000001 12 0091 2000\r\n000002 12 0092 2000\r\n");
        EXPECT_EQ(outcome_.readErrno, EIO);
        EXPECT_EQ(outcome_.records, 2u);
        EXPECT_EQ(outcome_.causeCode, 0);
        EXPECT_TRUE(outcome_.tableFailed());
        EXPECT_FALSE(outcome_.ok());
        EXPECT_TRUE(outcome_.written);

        // The whole file again once the disk reads.
        tablefiletest::failReadsAfter("", 0, 0);
        exportReport(10);
        EXPECT_EQ(outcome_.records, 5u);
        EXPECT_EQ(outcome_.readErrno, 0);
        EXPECT_TRUE(outcome_.ok());
    }
}
