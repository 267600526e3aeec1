#include "export/table_exporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "shell/applikation.h"
#include "shell/log.h"
#include "shell/log_test_seam.h"
#include "store/table_file.h"
#include "tests/support/fixture_db.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// A fixture installation: Daten/ with the fixture database, Meldungen/ for
// the reports (created by the export).
class TableExporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::mkdir((dir_.path() + "Daten").c_str(), 0755);
        writeFixtureDatabase(dataDir());
        getApp()->setDataDir(dataDir());
        getApp()->setMessageDir(messageDir());
    }

    std::string dataDir() const { return dir_.path() + "Daten/"; }
    std::string messageDir() const { return dir_.path() + "Meldungen/"; }
    std::string report(const std::string& entry) const {
        return readFile(messageDir() + entry + ".log");
    }

    TempDir dir_;
    TableExporter exporter_;
};

}  // namespace

TEST(TableList, EntriesAndNumbers) {
    EXPECT_EQ(tableNumberOf("tbAlias"), 1);
    EXPECT_EQ(tableNumberOf("tbDVD_Box"), 5);
    EXPECT_EQ(tableNumberOf("tbDVD"), 6);
    EXPECT_EQ(tableNumberOf("tbVormerkName"), 30);
    EXPECT_EQ(tableNumberOf("tbVormerk"), 0);
    EXPECT_EQ(tableNumberOf("tbalias"), 0);
    TableExporter exporter;
    EXPECT_EQ(exporter.tableFile(12), "Film_Bildformat.dat");
    EXPECT_EQ(exporter.tableFile(29), "Vormerk2.dat");
    EXPECT_EQ(exporter.table(0), nullptr);
    EXPECT_EQ(exporter.table(31), nullptr);
}

TEST_F(TableExporterTest, EveryReportMatchesByteForByte) {
    for (const ExpectedReport& expected : fixtureReports()) {
        const ExportOutcome outcome = exporter_.exportTable(expected.number, expected.entry);
        EXPECT_EQ(report(expected.entry), reportText(expected.lines)) << expected.entry;
        EXPECT_EQ(outcome.reportPath, messageDir() + expected.entry + ".log");
        EXPECT_TRUE(outcome.reportWritten) << expected.entry;
        EXPECT_EQ(outcome.records, expected.lines.size() - 4) << expected.entry;
        // Only tbVormerkName's file is missing, which is no failure.
        EXPECT_EQ(outcome.tableMissing(), expected.number == 30) << expected.entry;
        EXPECT_TRUE(outcome.ok()) << expected.entry;
    }
    // The log stays pointed at the last report.
    EXPECT_EQ(logSettings().strLogFile, messageDir() + "tbVormerkName.log");
}

TEST_F(TableExporterTest, ExportingTwiceReplacesTheReport) {
    exporter_.exportTable(10, "tbFilm");
    writeFile(dataDir() + "Film.dat", RecordBytes::live(1).u8(12).u16(90).u16(2001).str());
    exporter_.exportTable(10, "tbFilm");
    EXPECT_EQ(report("tbFilm"),
              reportText({std::string(19, '-'), "### tbFilm      ###", " ID    FSK Len Jahr",
                          std::string(19, '-'), "000001 12 0090 2001"}));
}

TEST_F(TableExporterTest, SevenDigitIdsKeepAllDigits) {
    // Slot 1,000,000 of a film file whose earlier slots are all free (zeros).
    const std::string path = dataDir() + "Film.dat";
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 999999 * 9), 0);
    ::close(fd);
    std::string bytes = readFile(path) + RecordBytes::live(1000000).u8(6).u16(100).u16(2010).str();
    writeFile(path, bytes);
    exporter_.exportTable(10, "tbFilm");
    EXPECT_TRUE(report("tbFilm").ends_with(" ID    FSK Len Jahr\r\n" + std::string(19, '-') +
                                           "\r\n1000000 06 0100 2010\r\n"));
}

TEST_F(TableExporterTest, UnknownNumberDeletesTheOldReportAndWritesNothing) {
    exporter_.exportTable(1, "tbAlias");
    ASSERT_TRUE(fileExists(messageDir() + "tbAlias.log"));
    const ExportOutcome outcome = exporter_.exportTable(31, "tbAlias");
    EXPECT_FALSE(fileExists(messageDir() + "tbAlias.log"));
    EXPECT_FALSE(outcome.reportWritten);
}

TEST_F(TableExporterTest, LockedTableGivesHeadingsAndItsCauseCode) {
    const int fd = ::open((dataDir() + "Genre.dat").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const ExportOutcome outcome = exporter_.exportTable(22, "tbGenre");
    ::close(fd);
    EXPECT_EQ(outcome.causeCode, 11);
    EXPECT_TRUE(outcome.tableFailed());
    EXPECT_TRUE(outcome.reportWritten);
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(report("tbGenre"), reportText({std::string(19, '-'), "### tbGenre     ###",
                                             "  ID   Beschreibung", std::string(19, '-')}));
}

TEST_F(TableExporterTest, UncreatableMessageDirectoryWritesNoReportAnywhere) {
    writeFile(dir_.path() + "blocker", "a file where a directory should be");
    getApp()->setMessageDir(dir_.path() + "blocker/Meldungen/");
    const ExportOutcome outcome = exporter_.exportTable(1, "tbAlias");
    EXPECT_FALSE(outcome.reportWritten);
    EXPECT_EQ(outcome.writeErrno, ENOTDIR);
    EXPECT_FALSE(fileExists(logSettings().strLogFile));
}

TEST_F(TableExporterTest, DiagnosticLinesLandWhereLineByLineWritingPutsThem) {
    // With table tracing on, the select's lines come before the record lines
    // and nothing comes between them.
    logtest::setLogMask(kLevelTable);
    exporter_.exportTable(22, "tbGenre");
    logtest::setLogMask(0);
    const std::string text = report("tbGenre");
    const auto header = text.find("  ID   Beschreibung\r\n");
    const auto entry = text.find("-> select <0, []> from Genre\r\n");
    const auto selected = text.find("<- selected <7, [Drama]> from Genre\r\n");
    const auto line = text.find("\r\n000007 Drama\r\n");
    ASSERT_NE(header, std::string::npos);
    ASSERT_NE(entry, std::string::npos);
    ASSERT_NE(selected, std::string::npos);
    ASSERT_NE(line, std::string::npos);
    EXPECT_LT(header, entry);
    EXPECT_LT(selected, line);
    EXPECT_TRUE(text.ends_with("000007 Drama\r\n"));
}

namespace {

// What exportTables delivered for each table, in the order it came.
struct Delivered {
    std::size_t index;
    ExportOutcome outcome;
};

std::vector<Delivered> exportAll(TableExporter& exporter, ExportFormat format, unsigned jobs) {
    std::vector<int> numbers;
    for (int n = 1; n <= kTableCount; ++n) {
        numbers.push_back(n);
    }
    std::vector<Delivered> delivered;
    exporter.exportTables(numbers, format, TextEncoding::utf8, jobs,
                          [&](std::size_t i, const ExportOutcome& outcome) {
                              delivered.push_back({i, outcome});
                          });
    return delivered;
}

}  // namespace

// Tables written at once give the files and outcomes of tables written one
// after the other, delivered in list order: here with a table that another
// process holds and one whose file fails to be read partway.
TEST_F(TableExporterTest, TablesWrittenAtOnceGiveTheFilesOfOneAfterTheOther) {
    const int held = ::open((dataDir() + "Genre.dat").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    tablefiletest::failReadsAfter("/Film.dat", 9 + 4, EIO);
    for (const ExportFormat format :
         {ExportFormat::report, ExportFormat::csv, ExportFormat::json}) {
        const std::string extension = fileExtension(format);
        SCOPED_TRACE(extension);
        std::map<unsigned, std::vector<Delivered>> runs;
        std::map<unsigned, std::map<std::string, std::string>> files;
        for (const unsigned jobs : {1u, 4u}) {
            runs[jobs] = exportAll(exporter_, format, jobs);
            for (const char* entry : kTableEntries) {
                files[jobs][entry] = readFile(messageDir() + entry + extension);
                std::remove((messageDir() + entry + extension).c_str());
            }
        }
        ASSERT_EQ(runs[4].size(), std::size_t{kTableCount});
        for (std::size_t i = 0; i < runs[4].size(); ++i) {
            const ExportOutcome& one = runs[1][i].outcome;
            const ExportOutcome& four = runs[4][i].outcome;
            const char* entry = kTableEntries[i];
            EXPECT_EQ(runs[4][i].index, i);
            EXPECT_EQ(four.reportPath, messageDir() + entry + extension);
            EXPECT_EQ(four.reportPath, one.reportPath);
            EXPECT_EQ(four.causeCode, one.causeCode) << entry;
            EXPECT_EQ(four.readErrno, one.readErrno) << entry;
            EXPECT_EQ(four.records, one.records) << entry;
            EXPECT_TRUE(four.reportWritten) << entry;
            EXPECT_EQ(files[4][entry], files[1][entry]) << entry;
            EXPECT_FALSE(files[4][entry].empty()) << entry;
        }
        EXPECT_EQ(runs[4][21].outcome.causeCode, kCauseSharingViolation);  // tbGenre
        EXPECT_EQ(runs[4][9].outcome.readErrno, EIO);                      // tbFilm
        EXPECT_EQ(runs[4][9].outcome.records, 1u);
    }
    tablefiletest::failReadsAfter("", 0, 0);
    ::close(held);
    EXPECT_EQ(logSettings().strLogFile, messageDir() + "tbVormerkName.log");
}

TEST_F(TableExporterTest, TablesAtOnceIntoAnUncreatableDirectoryWriteNothing) {
    writeFile(dir_.path() + "blocker", "a file where a directory should be");
    getApp()->setMessageDir(dir_.path() + "blocker/Meldungen/");
    for (const unsigned jobs : {1u, 4u}) {
        for (const Delivered& d : exportAll(exporter_, ExportFormat::report, jobs)) {
            EXPECT_FALSE(d.outcome.reportWritten) << jobs;
            EXPECT_EQ(d.outcome.writeErrno, ENOTDIR) << jobs;
        }
    }
}

// A traced run writes its tables one after the other, whatever the jobs: the
// trace lines go into the report being written.
TEST_F(TableExporterTest, TracedTablesAreWrittenOneAfterTheOther) {
    logtest::setLogMask(kLevelTable);
    exporter_.exportTables({1, 22}, ExportFormat::report, TextEncoding::windows1252, 4,
                           [](std::size_t, const ExportOutcome&) {});
    logtest::setLogMask(0);
    const std::string alias = report("tbAlias");
    const std::string genre = report("tbGenre");
    EXPECT_NE(alias.find("from Alias\r\n"), std::string::npos) << alias;
    EXPECT_EQ(alias.find("from Genre"), std::string::npos) << alias;
    EXPECT_NE(genre.find("-> select <0, []> from Genre\r\n"), std::string::npos) << genre;
    EXPECT_EQ(genre.find("from Alias"), std::string::npos) << genre;
}

// A table named twice is written twice, one after the other; a number
// outside the list writes nothing, also no file of an empty name.
TEST_F(TableExporterTest, RepeatedAndUnknownNumbersAmongTablesAtOnce) {
    const std::string alias = (exporter_.exportTable(1, "tbAlias"), report("tbAlias"));
    const std::string genre = (exporter_.exportTable(22, "tbGenre"), report("tbGenre"));
    for (const std::vector<int>& numbers :
         std::vector<std::vector<int>>{{1, 0, 22, 31}, {1, 22, 1}}) {
        std::vector<ExportOutcome> outcomes;
        exporter_.exportTables(numbers, ExportFormat::report, TextEncoding::windows1252, 4,
                               [&](std::size_t, const ExportOutcome& o) { outcomes.push_back(o); });
        ASSERT_EQ(outcomes.size(), numbers.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const bool listed = numbers[i] >= 1 && numbers[i] <= kTableCount;
            EXPECT_EQ(outcomes[i].reportWritten, listed) << numbers[i];
        }
        EXPECT_EQ(report("tbAlias"), alias);
        EXPECT_EQ(report("tbGenre"), genre);
        EXPECT_FALSE(fileExists(messageDir() + ".log"));
    }
}
