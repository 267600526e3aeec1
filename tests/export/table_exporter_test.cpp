#include "export/table_exporter.h"

#include "export/outcome_words.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "export/folder_lock.h"
#include "shell/applikation.h"
#include "shell/log.h"
#include "shell/log_test_seam.h"
#include "store/table_file.h"
#include "tests/support/fixture_db.h"
#include "tests/support/folder_lock_holder.h"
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
    EXPECT_EQ(tableOfEntry("tbAlias"), listedTable(1));
    EXPECT_EQ(tableOfEntry("tbDVD_Box"), listedTable(5));
    EXPECT_EQ(tableOfEntry("tbDVD"), listedTable(6));
    EXPECT_EQ(tableOfEntry("tbVormerkName"), listedTable(30));
    // tbVormerk stands after the list: it has no report.
    EXPECT_EQ(tableOfEntry("tbVormerk"), exportedTable(31));
    EXPECT_FALSE(hasReport(*exportedTable(31)));
    EXPECT_TRUE(hasReport(*listedTable(30)));
    EXPECT_EQ(tableOfEntry("tbalias"), std::nullopt);
    TableExporter exporter;
    EXPECT_EQ(exporter.tableFile(*listedTable(12)), "Film_Bildformat.dat");
    EXPECT_EQ(exporter.tableFile(*listedTable(29)), "Vormerk2.dat");
    EXPECT_EQ(listedTable(0), std::nullopt);
    EXPECT_EQ(listedTable(31), std::nullopt);
    EXPECT_EQ(exporter.tableFile(*exportedTable(31)), "Vormerk.dat");
    EXPECT_EQ(exportedTable(32), std::nullopt);
    EXPECT_EQ(tableNamed("31"), exportedTable(31));
    EXPECT_EQ(tableNamed("vormerk"), exportedTable(31));
    EXPECT_EQ(tableNamed("32"), std::nullopt);
}

TEST_F(TableExporterTest, EveryReportMatchesByteForByte) {
    for (const ExpectedReport& expected : fixtureReports()) {
        const TableStatus outcome = exporter_.exportTable(expected.number, expected.entry);
        EXPECT_EQ(report(expected.entry), reportText(expected.lines)) << expected.entry;
        EXPECT_EQ(outcome.path, messageDir() + expected.entry + ".log");
        EXPECT_TRUE(outcome.written) << expected.entry;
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
    const TableStatus outcome = exporter_.exportTable(31, "tbAlias");
    EXPECT_FALSE(fileExists(messageDir() + "tbAlias.log"));
    EXPECT_FALSE(outcome.written);
}

TEST_F(TableExporterTest, LockedTableGivesHeadingsAndItsCauseCode) {
    const int fd = ::open((dataDir() + "Genre.dat").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const TableStatus outcome = exporter_.exportTable(22, "tbGenre");
    ::close(fd);
    EXPECT_EQ(outcome.causeCode, 11);
    EXPECT_TRUE(outcome.tableFailed());
    EXPECT_TRUE(outcome.written);
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(report("tbGenre"), reportText({std::string(19, '-'), "### tbGenre     ###",
                                             "  ID   Beschreibung", std::string(19, '-')}));
}

TEST_F(TableExporterTest, UncreatableMessageDirectoryWritesNoReportAnywhere) {
    writeFile(dir_.path() + "blocker", "a file where a directory should be");
    getApp()->setMessageDir(dir_.path() + "blocker/Meldungen/");
    const TableStatus outcome = exporter_.exportTable(1, "tbAlias");
    EXPECT_FALSE(outcome.written);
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

// What the run delivered for each table, in the order it came.
struct Delivered {
    std::size_t index;
    TableStatus outcome;
};

// Exports tables into the message directory.
std::vector<Delivered> exportTables(TableExporter& exporter, std::vector<ListedTable> tables,
                                    ExportFormat format, TextEncoding encoding, unsigned jobs) {
    ExportChoice choice;
    choice.tables = std::move(tables);
    choice.format = format;
    choice.encoding = encoding;
    choice.destination = getApp()->getMessageDir();
    choice.jobs = jobs;
    std::vector<Delivered> delivered;
    choice.done = [&](std::size_t i, const TableStatus& outcome) {
        delivered.push_back({i, outcome});
    };
    const RunStatus run = exporter.run(choice);
    EXPECT_EQ(run.tables.size(), delivered.size());
    return delivered;
}

std::vector<Delivered> exportAll(TableExporter& exporter, ExportFormat format, unsigned jobs) {
    return exportTables(exporter, {kListedTables.begin(), kListedTables.end()}, format,
                        TextEncoding::utf8, jobs);
}

}  // namespace

// Tables written at once give the files and outcomes of tables written one
// after the other, delivered in list order: here with a table that another
// process holds and one whose file fails to be read partway (their CSV and
// JSON files are not written).
TEST_F(TableExporterTest, TablesWrittenAtOnceGiveTheFilesOfOneAfterTheOther) {
    const int held = ::open((dataDir() + "Genre.dat").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    tablefiletest::failReadsAfter("/Film.dat", 9 + 4, EIO);
    for (const ExportFormat format :
         {ExportFormat::report, ExportFormat::csv, ExportFormat::json}) {
        const std::string extension = formatInfo(format).extension;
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
        ASSERT_EQ(runs[4].size(), std::size_t{kListedTableCount});
        for (std::size_t i = 0; i < runs[4].size(); ++i) {
            const TableStatus& one = runs[1][i].outcome;
            const TableStatus& four = runs[4][i].outcome;
            const char* entry = kTableEntries[i];
            EXPECT_EQ(runs[4][i].index, i);
            EXPECT_EQ(four.path, messageDir() + entry + extension);
            EXPECT_EQ(four.path, one.path);
            EXPECT_EQ(four.causeCode, one.causeCode) << entry;
            EXPECT_EQ(four.readErrno, one.readErrno) << entry;
            EXPECT_EQ(four.records, one.records) << entry;
            // A failed table's CSV or JSON file is not written; its report is.
            const bool kept = format != ExportFormat::report && four.tableFailed();
            EXPECT_EQ(four.written, !kept) << entry;
            EXPECT_EQ(four.kept, kept) << entry;
            EXPECT_EQ(one.kept, kept) << entry;
            EXPECT_EQ(files[4][entry], files[1][entry]) << entry;
            EXPECT_EQ(files[4][entry].empty(), kept) << entry;
        }
        EXPECT_EQ(runs[4][21].outcome.causeCode, kCauseSharingViolation);  // tbGenre
        EXPECT_EQ(runs[4][9].outcome.readErrno, EIO);                      // tbFilm
        EXPECT_EQ(runs[4][9].outcome.records, 1u);
    }
    tablefiletest::failReadsAfter("", 0, 0);
    ::close(held);
    EXPECT_EQ(logSettings().strLogFile, messageDir() + "tbVormerkName.log");
}

// One SQLite file written by this thread and by others into parts: each
// table's outcome is that of tables written one after the other, delivered
// in list order, with a table that another process holds and one whose file
// fails partway. Without partial the earlier file stays; with it, the file
// holds what could be read, as one after the other writes it.
TEST_F(TableExporterTest, SqliteTablesAtOnceGiveTheOutcomesOfOneAfterTheOther) {
    const int held = ::open((dataDir() + "Genre.dat").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    tablefiletest::failReadsAfter("/Film.dat", 9 + 4, EIO);
    const std::string target = dir_.path() + "out/zelvo.sqlite";
    std::filesystem::create_directories(dir_.path() + "out");
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "partial" : "whole or nothing");
        std::map<unsigned, std::vector<Delivered>> runs;
        std::map<unsigned, std::string> files;
        for (const unsigned jobs : {1u, 2u, 4u}) {
            writeFile(target, "earlier");
            ExportChoice choice;
            choice.tables = {kListedTables.begin(), kListedTables.end()};
            choice.format = ExportFormat::sqlite;
            choice.destination = target;
            choice.jobs = jobs;
            choice.partial = partial;
            choice.force = true;  // "earlier" is no export
            choice.done = [&](std::size_t i, const TableStatus& outcome) {
                runs[jobs].push_back({i, outcome});
            };
            const RunStatus run = exporter_.run(choice);
            EXPECT_EQ(run.databaseWritten, partial) << jobs << ": " << words::runFailure(run);
            EXPECT_TRUE(run.tablesFailed) << jobs;
            files[jobs] = readFile(target);
        }
        EXPECT_EQ(files[1] == "earlier", !partial);
        ASSERT_EQ(runs[1].size(), std::size_t{kListedTableCount});
        for (const unsigned jobs : {2u, 4u}) {
            ASSERT_EQ(runs[jobs].size(), runs[1].size()) << jobs;
            EXPECT_EQ(files[jobs] == "earlier", !partial) << jobs;
            for (std::size_t i = 0; i < runs[1].size(); ++i) {
                const TableStatus& one = runs[1][i].outcome;
                const TableStatus& many = runs[jobs][i].outcome;
                EXPECT_EQ(runs[jobs][i].index, i);
                EXPECT_EQ(many.table, one.table) << i;
                EXPECT_EQ(many.causeCode, one.causeCode) << i;
                EXPECT_EQ(many.readErrno, one.readErrno) << i;
                EXPECT_EQ(many.records, one.records) << i;
                EXPECT_EQ(many.written, one.written) << i;
            }
        }
        EXPECT_EQ(runs[4][21].outcome.causeCode, kCauseSharingViolation);  // tbGenre
        EXPECT_EQ(runs[4][9].outcome.readErrno, EIO);                      // tbFilm
    }
    tablefiletest::failReadsAfter("", 0, 0);
    ::close(held);
    // No part or temporary file is left beside the target.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() + "out")) {
        left.push_back(e.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{"zelvo.sqlite"});
}

TEST_F(TableExporterTest, TablesAtOnceIntoAnUncreatableDirectoryWriteNothing) {
    writeFile(dir_.path() + "blocker", "a file where a directory should be");
    getApp()->setMessageDir(dir_.path() + "blocker/Meldungen/");
    for (const unsigned jobs : {1u, 4u}) {
        for (const Delivered& d : exportAll(exporter_, ExportFormat::report, jobs)) {
            EXPECT_FALSE(d.outcome.written) << jobs;
            EXPECT_EQ(d.outcome.writeErrno, ENOTDIR) << jobs;
        }
    }
}

// A traced run writes its tables one after the other, whatever the jobs: the
// trace lines go into the report being written.
TEST_F(TableExporterTest, TracedTablesAreWrittenOneAfterTheOther) {
    logtest::setLogMask(kLevelTable);
    exportTables(exporter_, {ListedTable::tbAlias, ListedTable::tbGenre}, ExportFormat::report,
                 TextEncoding::windows1252, 4);
    logtest::setLogMask(0);
    const std::string alias = report("tbAlias");
    const std::string genre = report("tbGenre");
    EXPECT_NE(alias.find("from Alias\r\n"), std::string::npos) << alias;
    EXPECT_EQ(alias.find("from Genre"), std::string::npos) << alias;
    EXPECT_NE(genre.find("-> select <0, []> from Genre\r\n"), std::string::npos) << genre;
    EXPECT_EQ(genre.find("from Alias"), std::string::npos) << genre;
}

// A table named twice is written twice, one after the other.
TEST_F(TableExporterTest, RepeatedTablesAmongTablesAtOnce) {
    const std::string alias = (exporter_.exportTable(1, "tbAlias"), report("tbAlias"));
    const std::string genre = (exporter_.exportTable(22, "tbGenre"), report("tbGenre"));
    for (const std::vector<ListedTable>& tables : std::vector<std::vector<ListedTable>>{
             {ListedTable::tbAlias, ListedTable::tbGenre},
             {ListedTable::tbAlias, ListedTable::tbGenre, ListedTable::tbAlias}}) {
        const std::vector<Delivered> outcomes =
            exportTables(exporter_, tables, ExportFormat::report, TextEncoding::windows1252, 4);
        ASSERT_EQ(outcomes.size(), tables.size());
        for (const Delivered& d : outcomes) {
            EXPECT_TRUE(d.outcome.written) << listEntry(tables[d.index]);
        }
        EXPECT_EQ(report("tbAlias"), alias);
        EXPECT_EQ(report("tbGenre"), genre);
        EXPECT_FALSE(fileExists(messageDir() + ".log"));
    }
}

// A stop (the cancel flag) ends a run of files at the next row: what was
// complete is put in place, the rest keeps its earlier file and leaves no
// temporary file behind; a stop that comes once every file is in place
// stops nothing.
TEST_F(TableExporterTest, StopEndsTheRunAtTheNextRowAndAfterTheLastFileStopsNothing) {
    struct Case {
        const char* what;
        bool atStart;  // the flag is set as table i starts; else once it is delivered
        std::size_t i;
        std::size_t complete;  // the tables written
        bool cancelled;
    };
    const std::vector<ListedTable> tables = {*listedTable(1), *listedTable(10), *listedTable(22)};
    const Case cases[] = {
        {"as the second table starts", true, 1, 1, true},
        {"once the files are in place", false, 0, 3, false},
    };
    for (const ExportFormat format : {ExportFormat::report, ExportFormat::csv}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(formatInfo(format).name) + ", stopped " + c.what);
            const std::string out = dir_.path() + "out/";
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
            for (const ListedTable table : tables) {
                writeFile(out + listEntry(table) + formatInfo(format).extension, "earlier");
            }
            std::atomic<int> stop{0};
            ExportChoice choice;
            choice.tables = tables;
            choice.format = format;
            choice.destination = out;
            choice.jobs = 1;
            choice.cancel = &stop;
            choice.cancelEndsTables = true;
            const auto stopAt = [&](bool atStart, std::size_t i) {
                if (atStart == c.atStart && i == c.i) {
                    stop = SIGINT;
                }
            };
            choice.starting = [&](std::size_t i) { stopAt(true, i); };
            choice.done = [&](std::size_t i, const TableStatus&) { stopAt(false, i); };
            const RunStatus run = exporter_.run(choice);
            EXPECT_EQ(run.cancelled, c.cancelled);
            ASSERT_EQ(run.tables.size(), tables.size());
            for (std::size_t i = 0; i < tables.size(); ++i) {
                const std::string file = out + listEntry(tables[i]) + formatInfo(format).extension;
                EXPECT_EQ(run.tables[i].written, i < c.complete) << file;
                EXPECT_EQ(readFile(file) == "earlier", i >= c.complete) << file;
                if (i >= c.complete) {
                    // Cut short, or not started at all.
                    EXPECT_TRUE(run.tables[i].writeErrno == ECANCELED || run.tables[i].notStarted)
                        << file;
                }
            }
            std::size_t entries = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out)) {
                ++entries;
            }
            EXPECT_EQ(entries, tables.size());  // no temporary file
        }
    }
}

// A cancel that comes while the second table is being read: the tables being
// written are finished, no other is started (its earlier file stays, its
// outcome says it was not started, and nothing is delivered for it); a
// one-file export writes nothing and keeps the earlier file.
TEST_F(TableExporterTest, CancelStartsNoFurtherTable) {
    const std::string out = dir_.path() + "out/";
    std::filesystem::create_directories(out);
    for (const ExportFormat format :
         {ExportFormat::report, ExportFormat::csv, ExportFormat::sqlite}) {
        const FormatInfo& info = formatInfo(format);
        const bool oneFile = info.databaseWriter != nullptr;
        for (const unsigned jobs : {1u, 4u}) {
            SCOPED_TRACE(std::string(info.name) + " -j" + std::to_string(jobs));
            const std::string target = out + "z.sqlite";
            for (const char* entry : kTableEntries) {
                writeFile(out + entry + info.extension, "earlier");
            }
            writeFile(target, "earlier");
            std::atomic<int> cancel{0};
            std::mutex mutex;
            std::set<std::string> read;
            tablefiletest::stallReads(".dat", [&](const std::string& path) {
                const std::lock_guard lock(mutex);
                read.insert(path);
                if (read.size() == 2) {
                    cancel = 1;
                }
            });
            ExportChoice choice;
            choice.tables = {kListedTables.begin(), kListedTables.end()};
            choice.format = format;
            choice.destination = oneFile ? target : out;
            choice.jobs = jobs;
            choice.cancel = &cancel;
            choice.force = true;  // the earlier file is no export
            std::vector<std::size_t> started;
            std::vector<std::size_t> written;
            std::vector<std::size_t> done;
            choice.starting = [&](std::size_t i) { started.push_back(i); };
            choice.written = [&](std::size_t i) { written.push_back(i); };
            choice.done = [&](std::size_t i, const TableStatus&) { done.push_back(i); };
            const RunStatus run = exporter_.run(choice);
            tablefiletest::stallReads("", {});

            EXPECT_TRUE(run.cancelled);
            EXPECT_EQ(started, done);
            EXPECT_EQ(written, done);
            EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
            if (oneFile) {
                EXPECT_FALSE(run.databaseWritten);
                EXPECT_EQ(run.failure, RunFailure::cancelled);
                EXPECT_EQ(readFile(target), "earlier");
                EXPECT_EQ(words::runFailure(run),
                          "nichts nach " + target +
                              " geschrieben: abgebrochen; die frühere Datei bleibt erhalten");
                EXPECT_LT(done.size(), std::size_t{kListedTableCount});
                continue;
            }
            ASSERT_EQ(run.tables.size(), std::size_t{kListedTableCount});
            std::size_t notStarted = 0;
            for (std::size_t i = 0; i < run.tables.size(); ++i) {
                const TableStatus& table = run.tables[i];
                const std::string path = out + kTableEntries[i] + info.extension;
                EXPECT_EQ(table.path, path);
                EXPECT_EQ(table.table, kListedTables[i]);
                const bool delivered = std::find(done.begin(), done.end(), i) != done.end();
                EXPECT_EQ(delivered, !table.notStarted) << kTableEntries[i];
                if (table.notStarted) {
                    ++notStarted;
                    EXPECT_FALSE(table.written);
                    EXPECT_EQ(readFile(path), "earlier") << kTableEntries[i];
                    EXPECT_TRUE(words::failures(table, words::Output::file).empty());
                } else if (table.written) {
                    EXPECT_NE(readFile(path), "earlier") << kTableEntries[i];
                }
            }
            // The cancel came at the second table's first read: one after the
            // other, the first two are written; at once, besides the first,
            // at most the tables in flight and one without a table file.
            if (jobs == 1) {
                EXPECT_EQ(notStarted, kListedTableCount - 2);
            } else {
                EXPECT_GE(notStarted, kListedTableCount - 2 - jobs);
            }
            if (format == ExportFormat::report) {
                EXPECT_EQ(logSettings().strLogFile, run.tables[done.back()].path);
            }
        }
    }
}

// Reports wait for another holder of their folder's lock at most as long as
// the run may, saying whom they wait for; a run that gave up writes none.
TEST_F(TableExporterTest, WaitForTheFoldersLockIsSaidAndBounded) {
    std::filesystem::create_directories(messageDir());
    FolderLockHolder lock(messageDir());
    const pid_t holder = lock.pid();
    ASSERT_GT(holder, 0);
    for (const unsigned jobs : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(jobs) + " jobs");
        std::vector<WaitNotice> notices;
        ExportChoice choice;
        choice.tables = {*listedTable(1), *listedTable(22)};
        choice.destination = messageDir();
        choice.jobs = jobs;
        choice.waitLimit = std::chrono::seconds(1);
        choice.waiting = [&](const WaitNotice& notice) { notices.push_back(notice); };
        const RunStatus run = exporter_.run(choice);
        ASSERT_EQ(run.tables.size(), 2u);
        for (const TableStatus& table : run.tables) {
            EXPECT_FALSE(table.written);
            EXPECT_EQ(table.writeErrno, ETIMEDOUT);
        }
        EXPECT_FALSE(fileExists(messageDir() + "tbAlias.log"));
        ASSERT_FALSE(notices.empty());
        EXPECT_TRUE(notices.front().first);
        EXPECT_EQ(notices.front().pid, holder);
        EXPECT_EQ(notices.front().folder, messageDir());
        EXPECT_EQ(notices.front().limit, std::chrono::seconds(1));
        // One wait of a second in all, told about ten times a second.
        EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                                [](const WaitNotice& n) { return n.first; }),
                  1);
        EXPECT_LE(notices.size(), 11u);
    }
    lock.release();
    // Once it is let go, the reports are written.
    ExportChoice choice;
    choice.tables = {*listedTable(1)};
    choice.destination = messageDir();
    choice.waitLimit = std::chrono::seconds(0);
    EXPECT_TRUE(exporter_.run(choice).tables.front().written);
}

TEST(OutcomeWords, CancelledRun) {
    EXPECT_EQ(words::cancelledRun(2, 8, "/x/out"),
              "abgebrochen: 2 von 8 Tabellen nach /x/out geschrieben, die übrigen nicht");
    EXPECT_EQ(words::cancelledRun(0, 1, "/x"),
              "abgebrochen: 0 von 1 Tabelle nach /x geschrieben, die übrigen nicht");
    RunStatus run;
    run.file = "/x/z.sqlite";
    run.failure = RunFailure::cancelled;
    EXPECT_EQ(words::runFailure(run), "nichts nach /x/z.sqlite geschrieben: abgebrochen");
    run.hadEarlier = true;
    EXPECT_EQ(
        words::runFailure(run),
        "nichts nach /x/z.sqlite geschrieben: abgebrochen; die frühere Datei bleibt erhalten");
}

// A format with a file per table says each table as it is written, in list
// order, while its file is not yet in place; then, once the run's files are
// put in place together, what became of each.
TEST_F(TableExporterTest, WrittenAsTheTablesGoDoneOnceInPlace) {
    const std::string out = dir_.path() + "out/";
    std::filesystem::create_directories(out);
    for (const unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        for (const char* entry : kTableEntries) {
            writeFile(out + entry + ".csv", "earlier");
        }
        ExportChoice choice;
        choice.tables = {kListedTables.begin(), kListedTables.end()};
        choice.format = ExportFormat::csv;
        choice.destination = out;
        choice.jobs = jobs;
        std::vector<std::string> said;
        const auto file = [&](std::size_t i) { return out + kTableEntries[i] + ".csv"; };
        choice.written = [&](std::size_t i) {
            said.push_back("written " + std::to_string(i) +
                           (readFile(file(i)) == "earlier" ? "" : " in place"));
        };
        choice.done = [&](std::size_t i, const TableStatus& status) {
            said.push_back("done " + std::to_string(i) +
                           (status.written && readFile(file(i)) != "earlier" ? " in place" : ""));
        };
        exporter_.run(choice);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < kListedTableCount; ++i) {
            expected.push_back("written " + std::to_string(i));
        }
        for (std::size_t i = 0; i < kListedTableCount; ++i) {
            // tbVormerkName, whose table file is missing, too: a file without rows.
            expected.push_back("done " + std::to_string(i) + " in place");
        }
        EXPECT_EQ(said, expected);
    }
}
