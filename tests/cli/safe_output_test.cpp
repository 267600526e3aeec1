// Every output file through the real zelvo-export is put in place whole:
// whatever stands at its name (a link, a FIFO, a directory) is replaced or
// refused, never written through or waited on; a full disk, a signal, a
// failed table or a second exporter never leave a half or mixed file, and
// the earlier file stays until a whole new one replaces it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/safe_file.h"
#include "tests/support/export_process.h"
#include "tests/support/fixture_db.h"
#include "tests/support/output_formats.h"
#include "tests/support/temp_dir.h"
#include "tools/sampledb/sample_db.h"

namespace {

class SafeOutputTest : public ::testing::Test {
  protected:
    void SetUp() override { makeInstallation(300); }
    void makeInstallation(std::uint64_t records) {
        SampleOptions options;
        options.records = records;
        writeSampleInstallation(install(), options);
    }
    std::string install() const { return dir_.path() + "install/"; }
    std::string out() const { return dir_.path() + "out/"; }
    void freshOut() const {
        std::filesystem::remove_all(out());
        ::mkdir(out().c_str(), 0777);
    }
    // Where format puts table's output (one file of all tables for SQLite).
    std::string target(const Format& format, const std::string& table = "tbGenre") const {
        return out() + (format.oneFile ? std::string("zelvo") : table) + format.extension;
    }
    // The arguments that export tables in format into out().
    std::vector<std::string> args(const Format& format, std::vector<std::string> tables,
                                  std::vector<std::string> more = {}) const {
        std::vector<std::string> a = {"--install",
                                      install(),
                                      "-q",
                                      "--format",
                                      format.name,
                                      "--output",
                                      format.oneFile ? target(format) : out()};
        if (format.oneFile) {
            // The earlier files here are any bytes, not earlier exports.
            a.push_back("--force");
        }
        a.insert(a.end(), more.begin(), more.end());
        a.insert(a.end(), tables.begin(), tables.end());
        return a;
    }
    ExportRun run(const std::vector<std::string>& a, const ChildSetup& setup = {}) const {
        return runExport(a, dir_.path(), setup);
    }
    // The program's temporary files in out().
    std::vector<std::string> temporaries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(out())) {
            if (isTemporaryName(e.path().filename().string())) {
                names.push_back(e.path().filename());
            }
        }
        return names;
    }
    static bool isRegular(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    std::string sql(const std::string& file, const std::string& query) const {
        const std::string result = dir_.path() + "query.txt";
        const std::string command = "sqlite3 " + file + " \"" + query + "\" >" + result + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readFile(result);
        return readFile(result);
    }
    TempDir dir_;
};

// A link to a file outside, a dangling link, a FIFO and a directory at the
// output's name, for every format.
TEST_F(SafeOutputTest, WhatStandsAtTheOutputNameIsReplacedNeverWrittenThrough) {
    const std::string outside = dir_.path() + "precious.dat";
    enum class Obstacle { link, danglingLink, fifo, directory };
    const std::map<Obstacle, const char*> names = {{Obstacle::link, "link"},
                                                   {Obstacle::danglingLink, "dangling link"},
                                                   {Obstacle::fifo, "FIFO"},
                                                   {Obstacle::directory, "directory"}};
    for (const Format& format : kFormats) {
        for (const auto& [obstacle, name] : names) {
            SCOPED_TRACE(std::string(format.name) + ", " + name);
            freshOut();
            writeFile(outside, "precious\n");
            const std::string path = target(format);
            switch (obstacle) {
                case Obstacle::link:
                    ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
                    break;
                case Obstacle::danglingLink:
                    ASSERT_EQ(::symlink((dir_.path() + "nowhere").c_str(), path.c_str()), 0);
                    break;
                case Obstacle::fifo:
                    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                    break;
                case Obstacle::directory:
                    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
                    break;
            }
            const ExportRun r = run(args(format, {"tbGenre", "tbFilm"}));
            ASSERT_FALSE(r.hung);
            EXPECT_EQ(readFile(outside), "precious\n");
            EXPECT_FALSE(fileExists(dir_.path() + "nowhere"));
            EXPECT_TRUE(temporaries().empty());
            if (obstacle == Obstacle::directory) {
                // A folder as the one file is a usage error found before any
                // work; a folder at a table's file name fails that table.
                EXPECT_EQ(r.exitCode, format.oneFile ? 1 : 4);
                EXPECT_TRUE(std::filesystem::is_directory(path));
                EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_TRUE(isRegular(path));
                EXPECT_FALSE(readFile(path).empty());
            }
            if (!format.oneFile) {
                EXPECT_TRUE(isRegular(target(format, "tbFilm")));
            }
        }
    }
}

// A disk that fills up while a file is written (here: a file size limit,
// ulimit -f, which fails the writes beyond it as a full disk does, once the
// program has set aside the SIGXFSZ that would end it) leaves the earlier
// file as it was, for every format, and says why.
TEST_F(SafeOutputTest, FullDiskKeepsTheEarlierFile) {
    makeInstallation(20000);
    // Every format's tbFilm, and the film catalogue of CSV and JSON.
    std::vector<std::pair<Format, std::string>> outputs;
    for (const Format& format : kFormats) {
        outputs.emplace_back(format, "tbFilm");
    }
    outputs.emplace_back(kFormats[1], "catalogue");
    outputs.emplace_back(kFormats[2], "catalogue");
    for (const auto& [format, name] : outputs) {
        SCOPED_TRACE(std::string(format.name) + " " + name);
        freshOut();
        ASSERT_EQ(run(args(format, {name})).exitCode, 0);
        const std::string earlier = readFile(target(format, name));
        ASSERT_GT(earlier.size(), 2000u);
        ChildSetup setup;
        setup.fileSizeLimit = earlier.size() / 2;
        const ExportRun r = run(args(format, {name}), setup);
        ASSERT_TRUE(r.refused.empty()) << r.refused;
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 4) << r.err;
        // SQLite says only that its write failed.
        EXPECT_NE(r.err.find(std::string_view(format.name) == "sqlite" ? ": disk I/O error"
                                                                       : ": File too large"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(readFile(target(format, name)), earlier);
        EXPECT_TRUE(temporaries().empty());
    }
}

// An export killed mid-way: every file is its earlier content or a whole
// new one, never part of one; a dead export's temporary file is removed by
// the next export into the folder.
TEST_F(SafeOutputTest, SignalMidwayLeavesEveryFileWholeAndTheNextExportCleansUp) {
    makeInstallation(400000);
    const std::string reference = dir_.path() + "reference/";
    for (const Format& format : kFormats) {
        for (const int signal : {SIGTERM, SIGKILL}) {
            SCOPED_TRACE(std::string(format.name) + ", signal " + std::to_string(signal));
            // Whole files of this export, to tell them from part of one.
            std::filesystem::remove_all(reference);
            std::vector<std::string> a = args(format, {}, {"--all", "--jobs", "1"});
            a[6] = format.oneFile ? reference + "zelvo" + format.extension : reference;
            ASSERT_EQ(run(a).exitCode, 0);

            freshOut();
            std::vector<std::string> files;
            for (const auto& e : std::filesystem::directory_iterator(reference)) {
                files.push_back(e.path().filename());
                writeFile(out() + files.back(), "earlier " + files.back() + "\n");
            }
            ExportProcess process(args(format, {}, {"--all", "--jobs", "1"}), dir_.path());
            // Mid-way: a temporary file is being written. The files of a run
            // are put in place together once all are written, so the signal
            // finds each target as it was, or, if it comes while they are
            // put in place, some of them new.
            const auto midway = [&] { return !temporaries().empty(); };
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!midway() && process.running() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(process.running()) << "the export ended before it could be interrupted";
            ::kill(process.pid(), signal);
            const ExportRun r = process.wait();
            EXPECT_EQ(r.exitCode, -1) << "ended by the signal";
            std::size_t replaced = 0;
            for (const std::string& file : files) {
                const std::string now = readFile(out() + file);
                if (now != "earlier " + file + "\n") {
                    EXPECT_EQ(now, readFile(reference + file)) << file;
                    ++replaced;
                }
            }
            if (format.oneFile) {
                EXPECT_EQ(replaced, 0u);
            }
            // A stop signal ends the export at its next row, and the file
            // being written is removed; SIGKILL leaves it to the next export.
            if (signal != SIGKILL) {
                EXPECT_TRUE(temporaries().empty());
            }

            const ExportRun next = run(args(format, {"tbGenre"}));
            EXPECT_EQ(next.exitCode, 0) << next.err;
            EXPECT_TRUE(temporaries().empty());
        }
    }
}

// True if `bytes` end with a zip's end-of-central-directory record whose
// central directory ends right before it: a file cut short anywhere fails.
bool wholeZip(const std::string& bytes) {
    constexpr std::size_t kEnd = 22;  // the record without a comment
    if (bytes.size() < kEnd || bytes.compare(bytes.size() - kEnd, 4, "PK\x05\x06") != 0) {
        return false;
    }
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return std::uint64_t{v};
    };
    const std::size_t record = bytes.size() - kEnd;
    return u32(record + 12) + u32(record + 16) == record;  // directory size + offset
}

// A workbook export killed at any moment (SIGKILL: nothing of the program
// runs any more) leaves the earlier workbook as it was; the next export
// removes what the killed one left beside the target (its temporary file,
// the folder of libxlsxwriter's temporary files), and libxlsxwriter leaves
// nothing in $TMPDIR. The kills fall while the packed workbook is written
// (a marker: its temporary file has bytes) and at random moments over the
// time a whole export takes (the seed is printed with a failure).
TEST_F(SafeOutputTest, KilledWorkbookExportsKeepTheEarlierFileAndTheNextCleansUp) {
    makeInstallation(100000);
    const Format& xlsx = kFormats[4];
    freshOut();
    const std::string tmp = dir_.path() + "tmp/";
    ::mkdir(tmp.c_str(), 0700);
    ChildSetup setup;
    setup.withEnv("TMPDIR", tmp);
    const std::vector<std::string> all = args(xlsx, {}, {"--all"});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(all, setup).exitCode, 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    std::string earlier = readFile(target(xlsx));

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto packing = [&] {
        for (const std::string& name : temporaries()) {
            struct stat st {};
            if (::lstat((out() + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_size > 0) {
                return true;
            }
        }
        return false;
    };
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ExportProcess process(all, dir_.path(), setup);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto started = [&] { return round == 0 ? packing() : !temporaries().empty(); };
        while (!started() && process.running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (round > 0) {
            std::this_thread::sleep_for(
                std::uniform_int_distribution<std::int64_t>(
                    0,
                    std::chrono::duration_cast<std::chrono::microseconds>(whole).count())(random) *
                std::chrono::microseconds(1));
        }
        ::kill(process.pid(), SIGKILL);
        const ExportRun r = process.wait();
        if (r.exitCode != 0) {
            EXPECT_EQ(r.signal, SIGKILL);
        }
        // A kill that falls after the rename, before the exit, leaves the
        // new workbook in place; whatever stands there is one of the two,
        // never a torn file.
        const std::string now = readFile(target(xlsx));
        EXPECT_TRUE(now == earlier || wholeZip(now)) << "the workbook is torn";
        const ExportRun next = run(args(xlsx, {"tbGenre"}), setup);
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_TRUE(temporaries().empty());
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
        earlier = readFile(target(xlsx));
    }
}

// A workbook's sheets go through libxlsxwriter's temporary files before
// they are packed. A disk that fills up while a sheet's rows are written
// (here: a file size limit above the packed workbook, below its sheet's
// rows) fails the export; the earlier workbook stays.
TEST_F(SafeOutputTest, WorkbookWhoseSheetCouldNotBeWrittenIsNotPacked) {
    makeInstallation(20000);
    const Format& xlsx = kFormats[4];
    freshOut();
    ASSERT_EQ(run(args(xlsx, {"tbFilm_Person"})).exitCode, 0);
    const std::string earlier = readFile(target(xlsx));
    ChildSetup setup;
    setup.fileSizeLimit = 2 * earlier.size();
    const ExportRun r = run(args(xlsx, {"tbFilm_Person"}), setup);
    ASSERT_TRUE(r.refused.empty()) << r.refused;
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("cannot write the sheet tbFilm_Person: File too large"), std::string::npos)
        << r.err;
    EXPECT_TRUE(readFile(target(xlsx)) == earlier) << "the earlier workbook changed";
    EXPECT_TRUE(temporaries().empty());
}

// Temporary files that no process holds are removed; one held by a living
// exporter, anything that is no regular file and other names stay.
TEST_F(SafeOutputTest, StaleTemporaryFilesAreRemovedHeldOnesStay) {
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        freshOut();
        writeFile(out() + ".tbGenre.csv.zelvo-Ab3xYz", "dead export");
        writeFile(out() + ".tbFilm.log.zelvo-HeLd01", "living export");
        const int held = ::open((out() + ".tbFilm.log.zelvo-HeLd01").c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        ASSERT_EQ(::mkfifo((out() + ".tbAlias.csv.zelvo-FiFo12").c_str(), 0644), 0);
        writeFile(out() + ".tbGenre.csv.zelvo-short", "not one of ours");
        writeFile(out() + "tbGenre.csv.zelvo-Ab3xYz", "not one of ours");
        const ExportRun r = run(args(format, {"tbGenre"}));
        ::close(held);
        ASSERT_FALSE(r.hung);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(fileExists(out() + ".tbGenre.csv.zelvo-Ab3xYz"));
        EXPECT_EQ(readFile(out() + ".tbFilm.log.zelvo-HeLd01"), "living export");
        EXPECT_TRUE(fileExists(out() + ".tbAlias.csv.zelvo-FiFo12"));
        EXPECT_EQ(readFile(out() + ".tbGenre.csv.zelvo-short"), "not one of ours");
        EXPECT_EQ(readFile(out() + "tbGenre.csv.zelvo-Ab3xYz"), "not one of ours");
    }
}

// Two exporters writing the same files with different bytes, many times:
// each file is whole, from one of them.
TEST_F(SafeOutputTest, TwoExportersAtOnceLeaveEachFileWholeFromOneOfThem) {
    const std::vector<std::string> tables = {"tbGenre", "tbPerson", "tbFilm", "tbDVD"};
    for (const Format& format : {kFormats[0], kFormats[1]}) {
        SCOPED_TRACE(format.name);
        std::map<std::string, std::string> utf8;
        std::map<std::string, std::string> windows1252;
        freshOut();
        ASSERT_EQ(run(args(format, tables, {"--encoding", "utf-8"})).exitCode, 0);
        for (const std::string& table : tables) {
            utf8[table] = readFile(target(format, table));
        }
        ASSERT_EQ(run(args(format, tables, {"--encoding", "windows-1252"})).exitCode, 0);
        for (const std::string& table : tables) {
            windows1252[table] = readFile(target(format, table));
        }
        ASSERT_NE(utf8["tbPerson"], windows1252["tbPerson"]);
        for (int round = 0; round < 15; ++round) {
            ExportProcess a(args(format, tables, {"--encoding", "utf-8"}), dir_.path());
            ExportProcess b(args(format, tables, {"--encoding", "windows-1252"}), dir_.path());
            EXPECT_EQ(a.wait().exitCode, 0);
            EXPECT_EQ(b.wait().exitCode, 0);
            for (const std::string& table : tables) {
                const std::string now = readFile(target(format, table));
                EXPECT_TRUE(now == utf8[table] || now == windows1252[table])
                    << table << " in round " << round;
            }
            EXPECT_TRUE(temporaries().empty());
        }
    }
}

// A table file that cannot be opened: its CSV or JSON file stays as it was,
// and so does the film catalogue's, which is made of it; the other tables'
// files are written; a SQLite export keeps the earlier file unless
// --partial, which writes it and says what it holds.
TEST_F(SafeOutputTest, FailedTableKeepsItsEarlierFile) {
    for (const Format& format : {kFormats[1], kFormats[2]}) {
        SCOPED_TRACE(format.name);
        freshOut();
        writeFile(target(format, "tbGenre"), "earlier genres\n");
        writeFile(target(format, "tbFilm"), "earlier films\n");
        writeFile(target(format, "catalogue"), "earlier catalogue\n");
        const std::string genre = install() + "Daten/Genre.dat";
        const std::string genreBytes = readFile(genre);
        std::filesystem::remove(genre);
        ::mkdir(genre.c_str(), 0755);  // cannot be opened (cause 5)
        const ExportRun r = run(args(format, {"tbGenre", "tbFilm", "catalogue"}));
        // Without an earlier file, nothing is said to be kept.
        const std::string earlier = readFile(target(format, "tbGenre"));
        std::filesystem::remove(target(format, "tbGenre"));
        const ExportRun none = run(args(format, {"tbGenre"}));
        writeFile(target(format, "tbGenre"), earlier);
        std::filesystem::remove(genre);
        writeFile(genre, genreBytes);
        const std::string opened =
            "zelvo-export: tbGenre: Genre.dat could not be opened (cause 5, access denied)\n";
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(r.err, opened + "zelvo-export: tbGenre: nothing written; " +
                             target(format, "tbGenre") + " is kept as it was\n" +
                             "zelvo-export: catalogue: tbGenre: Genre.dat could not be opened "
                             "(cause 5, access denied)\n" +
                             "zelvo-export: catalogue: nothing written; " +
                             target(format, "catalogue") + " is kept as it was\n");
        EXPECT_EQ(none.exitCode, 4);
        EXPECT_EQ(none.err, opened + "zelvo-export: tbGenre: nothing written to " +
                                target(format, "tbGenre") + "\n");
        EXPECT_EQ(readFile(target(format, "tbGenre")), "earlier genres\n");
        EXPECT_EQ(readFile(target(format, "catalogue")), "earlier catalogue\n");
        EXPECT_NE(readFile(target(format, "tbFilm")), "earlier films\n");
        EXPECT_TRUE(temporaries().empty());
    }

    const Format& sqlite = kFormats[3];
    freshOut();
    writeFile(target(sqlite), "earlier database");
    const std::string genre = install() + "Daten/Genre.dat";
    std::filesystem::remove(genre);
    ::mkdir(genre.c_str(), 0755);
    const ExportRun kept = run(args(sqlite, {"tbGenre", "tbFilm"}));
    EXPECT_EQ(kept.exitCode, 4);
    EXPECT_NE(kept.err.find("nothing written to " + target(sqlite) +
                            ": tables could not be read; the earlier file is kept"),
              std::string::npos)
        << kept.err;
    EXPECT_EQ(readFile(target(sqlite)), "earlier database");
    EXPECT_TRUE(temporaries().empty());

    const ExportRun partial = run(args(sqlite, {"tbGenre", "tbFilm"}, {"--partial"}));
    EXPECT_EQ(partial.exitCode, 4);
    EXPECT_NE(partial.err.find("tbGenre: Genre.dat could not be opened"), std::string::npos);
    EXPECT_EQ(sql(target(sqlite),
                  "SELECT name, file, status, coalesce(cause, '-') FROM zelvo_tables ORDER BY name;"
                  "SELECT count(*) > 0 FROM tbFilm;"),
              "tbFilm|Film.dat|ok|-\ntbGenre|Genre.dat|failed|access denied\n1\n");
    EXPECT_TRUE(temporaries().empty());
}

// zelvo_tables is in every SQLite export: a missing table file is "missing".
TEST_F(SafeOutputTest, SqliteListsItsTables) {
    const Format& sqlite = kFormats[3];
    freshOut();
    std::filesystem::remove(install() + "Daten/Alias.dat");
    const ExportRun r = run(args(sqlite, {"tbAlias", "tbGenre"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(sql(target(sqlite),
                  "SELECT name, file, status, coalesce(cause, '-') FROM "
                  "zelvo_tables;"),
              "tbAlias|Alias.dat|missing|file not found\ntbGenre|Genre.dat|ok|-\n");
    EXPECT_EQ(sql(target(sqlite),
                  "SELECT records FROM zelvo_tables WHERE name = 'tbAlias';"
                  "SELECT records = (SELECT count(*) FROM tbGenre) AND records > 0 "
                  "FROM zelvo_tables WHERE name = 'tbGenre';"),
              "0\n1\n");
}

// A private database stays private when it is replaced; a new one gets the
// usual rights.
TEST_F(SafeOutputTest, ReplacedFileKeepsItsPermissionBits) {
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        freshOut();
        writeFile(target(format), "earlier");
        ::chmod(target(format).c_str(), 0600);
        ASSERT_EQ(run(args(format, {"tbGenre"})).exitCode, 0);
        struct stat st {};
        ASSERT_EQ(::stat(target(format).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_NE(readFile(target(format)), "earlier");

        std::filesystem::remove(target(format));
        const mode_t mask = ::umask(022);
        ASSERT_EQ(run(args(format, {"tbGenre"})).exitCode, 0);
        ::umask(mask);
        ASSERT_EQ(::stat(target(format).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}

// While a private file is replaced, no file of the export beside it (the
// temporary file, the SQLite parts, the workbook's folder of temporary
// files) can be opened by anyone the target keeps out: whoever opened it then could read on after
// the rename. Each file is looked at the moment its name appears, the exporter stopped meanwhile.
TEST_F(SafeOutputTest, PrivateTargetStaysPrivateWhileItIsReplaced) {
    makeInstallation(6000);
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        freshOut();
        const std::vector<std::string> tables = {"tbPerson", "tbFilm", "tbTitel", "tbFilm_Person"};
        for (const std::string& table : tables) {
            writeFile(target(format, table), "earlier");
            ASSERT_EQ(::chmod(target(format, table).c_str(), 0600), 0);
        }
        const mode_t mask = ::umask(022);
        ExportProcess exporter(args(format, tables, {"--jobs", "4"}), dir_.path());
        ::umask(mask);
        std::map<std::string, mode_t> seen;  // every file of the export but the targets
        ASSERT_TRUE(watchFolder(exporter, out(), [&](const std::string& name) {
            struct stat st {};
            // The empty file that tries the folder before any table holds
            // nothing to keep from anyone.
            if (name.starts_with(".") && !name.starts_with(".zelvo-probe.") &&
                ::lstat((out() + name).c_str(), &st) == 0) {
                seen[name] = st.st_mode & 07777;
            }
            return true;
        }));
        const ExportRun r = exporter.wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(seen.empty());
        for (const auto& [name, mode] : seen) {
            EXPECT_EQ(mode & 077, 0u) << name;  // nothing for the group or others
        }
        for (const std::string& table : tables) {
            struct stat st {};
            ASSERT_EQ(::stat(target(format, table).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
    }
}

// Texts from the database and file names reach the terminal with their
// control bytes escaped.
TEST_F(SafeOutputTest, ControlBytesInMessagesAreEscaped) {
    struct Date {
        std::string stored;  // 8 bytes at most
        std::string shown;
    };
    // C0 controls, and the C1 controls CSI and OSC of an 8-bit terminal.
    for (const Date& date : {Date{"\x1b[31m\x07x", "\\x1B[31m\\x07x"}, Date{"\x9b"
                                                                            "31m\x9d"
                                                                            "0;x",
                                                                            "\\x9B31m\\x9D0;x"}}) {
        writeFile(install() + "Daten/DatenVersion.dat", versionRecord(4, 0, 0, 2, date.stored));
        const ExportRun refused = run(args(kFormats[0], {"tbGenre"}));
        EXPECT_EQ(refused.exitCode, 3);
        EXPECT_EQ(refused.err, "zelvo-export: data version 4.0.0.2 - " + date.shown +
                                   " found in DatenVersion.dat, this program reads 4.0.0.1 - "
                                   "20070406\n");
    }

    writeFile(install() + "Daten/DatenVersion.dat", versionRecord());
    const std::string odd = dir_.path() + "out\x1b]0;title\x07/";
    ::mkdir(odd.c_str(), 0755);
    ::mkdir((odd + "tbGenre.csv").c_str(), 0755);  // cannot be replaced
    const ExportRun failed = runExport(
        {"--install", install(), "--format", "csv", "--output", odd, "tbGenre"}, dir_.path());
    EXPECT_EQ(failed.exitCode, 4);
    EXPECT_NE(failed.err.find("out\\x1B]0;title\\x07/tbGenre.csv"), std::string::npos)
        << failed.err;
    EXPECT_EQ(failed.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(failed.out.find('\x1b'), std::string::npos);

    // A path that would turn the rest of the line around.
    const std::string turned = dir_.path() + "out\xe2\x80\xaevsc.exe/";
    const ExportRun notFound = runExport({"--install", turned, "--list"}, dir_.path());
    EXPECT_EQ(notFound.exitCode, 2);
    EXPECT_EQ(notFound.err, "zelvo-export: " + dir_.path() + "out\\u202Evsc.exe does not exist\n");

    // Qt's own warning about a settings value quotes the file: it says
    // nothing the program does not say itself, and is not shown.
    const std::string settings = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Halvik/";
    std::filesystem::create_directories(settings);
    writeFile(settings + "TOLVANE.conf",
              "[General]\nBinaryPath=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\tEvil\\x1b[31m)\n");
    ChildSetup noWine;
    noWine.env.emplace_back("WINEPREFIX", dir_.path() + "keine-wine");
    const ExportRun typed = runExport({"--list"}, dir_.path(), noWine);
    std::filesystem::remove(settings + "TOLVANE.conf");
    EXPECT_EQ(typed.exitCode, 2);
    EXPECT_EQ(typed.err, "zelvo-export: BinaryPath in " + settings +
                             "TOLVANE.conf is not one path; enclose it in double quotes\n"
                             "zelvo-export: no installation found: looked in the settings file " +
                             settings + "TOLVANE.conf and the Wine prefix " + dir_.path() +
                             "keine-wine; use --install\n");
}

// Output that cannot be written to standard output is an error.
TEST_F(SafeOutputTest, StandardOutputThatCannotBeWrittenFails) {
    ChildSetup full;
    full.standardOutput = "/dev/full";
    for (const std::vector<std::string>& a :
         {std::vector<std::string>{"--install", install(), "--list"},
          std::vector<std::string>{"--install", install(), "--format", "csv", "--output", out(),
                                   "tbGenre"}}) {
        SCOPED_TRACE(a.back());
        const ExportRun r = run(a, full);
        ASSERT_TRUE(r.refused.empty()) << r.refused;
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(r.err,
                  "zelvo-export: cannot write to standard output: No space left on device\n");
    }
}

// What strace saw of the calls that write the output files, put them in
// place and wait for the disk, in the order they were made.
struct OutputCall {
    std::string name;  // write, pwrite64, fsync, rename ...
    std::string file;  // of a call on a file descriptor: the file's path
};

std::vector<OutputCall> outputCalls(const std::string& trace) {
    std::vector<OutputCall> calls;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        // "<pid>  <name>(<fd><<path>>, ...) = <result>", or a call of
        // another thread coming to its end: "<pid>  <... <name> resumed> ...".
        const std::size_t start = line.find_first_not_of(' ', line.find(' '));
        const std::size_t open = line.find('(', start);
        if (start == std::string::npos || open == std::string::npos ||
            line.compare(start, 4, "<...") == 0) {
            continue;
        }
        OutputCall call{line.substr(start, open - start), {}};
        if (const std::size_t path = line.find('<', open); path != std::string::npos) {
            call.file = line.substr(path + 1, line.find('>', path) - path - 1);
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

// Unless --no-sync is given, the files are on the disk before they are put
// in place: each file's data is synced once the file is written (while
// others may still be written), all of them before the first rename, then
// their folder is synced once. With --no-sync nothing waits for the disk,
// and the same files are put in place.
TEST_F(SafeOutputTest, FilesReachTheDiskBeforeTheyArePutInPlaceUnlessNoSync) {
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is missing or may not trace here";
    }
    const std::vector<std::string> tables = {"tbGenre", "tbFilm", "tbPerson"};
    const std::string folder = std::filesystem::canonical(dir_.path()).string() + "/out";
    for (const Format& format : kFormats) {
        for (const char* jobs : {"1", "3"}) {
            std::map<std::string, std::string> synced;
            for (const bool noSync : {false, true}) {
                SCOPED_TRACE(std::string(format.name) + " --jobs " + jobs +
                             (noSync ? " --no-sync" : ""));
                freshOut();
                const std::string trace = dir_.path() + "trace";
                ChildSetup setup;
                setup.runUnder = {"strace",
                                  "-f",
                                  "-y",
                                  "-qq",
                                  "-o",
                                  trace,
                                  "-e",
                                  "trace=write,pwrite64,fsync,fdatasync,sync_file_range,syncfs,"
                                  "sync,msync,rename,renameat,renameat2"};
                // LeakSanitizer cannot run under a tracer: in a sanitizer
                // build the traced exporter leaves the leak check out.
                const char* asan = std::getenv("ASAN_OPTIONS");
                setup.withEnv("ASAN_OPTIONS",
                              std::string(asan != nullptr ? asan : "") + ":detect_leaks=0");
                std::vector<std::string> more = {"--jobs", jobs};
                if (noSync) {
                    more.push_back("--no-sync");
                }
                const ExportRun r = run(args(format, tables, more), setup);
                ASSERT_TRUE(r.refused.empty()) << r.refused;
                ASSERT_EQ(r.exitCode, 0) << r.err;

                std::size_t lastWrite = 0, lastFileSync = 0, firstRename = SIZE_MAX, lastRename = 0,
                            folderSync = 0, renames = 0, fileSyncs = 0, folderSyncs = 0, waits = 0;
                std::map<std::string, std::size_t> lastWriteOf, syncOf;  // by file
                const std::vector<OutputCall> calls = outputCalls(readFile(trace));
                for (std::size_t i = 1; i <= calls.size(); ++i) {
                    const OutputCall& call = calls[i - 1];
                    const bool write = call.name == "write" || call.name == "pwrite64";
                    if (write && call.file.starts_with(folder + "/")) {
                        lastWrite = i;
                        lastWriteOf[call.file] = i;
                    } else if (call.name.starts_with("rename")) {
                        ++renames;
                        firstRename = std::min(firstRename, i);
                        lastRename = i;
                    } else if (!write && call.name != "sync_file_range") {
                        ++waits;
                        if (call.file == folder) {
                            ++folderSyncs;
                            folderSync = i;
                        } else if (call.file.starts_with(folder + "/")) {
                            ++fileSyncs;
                            lastFileSync = i;
                            syncOf[call.file] = i;
                        }
                    }
                }
                const std::size_t files = format.oneFile ? 1 : tables.size();
                EXPECT_EQ(renames, files);
                EXPECT_GT(lastWrite, 0u);
                EXPECT_LT(lastWrite, firstRename);
                if (noSync) {
                    EXPECT_EQ(waits, 0u);
                } else {
                    EXPECT_EQ(fileSyncs, files);
                    EXPECT_LT(lastFileSync, firstRename);
                    // (A one-file format's parts are not synced: they are copied into it.)
                    for (const auto& [file, written] : lastWriteOf) {
                        EXPECT_TRUE(format.oneFile || syncOf[file] > written) << file;
                    }
                    EXPECT_EQ(folderSyncs, 1u);
                    EXPECT_GT(folderSync, lastRename);
                    EXPECT_EQ(waits, fileSyncs + folderSyncs);
                }
                for (const std::string& table :
                     format.oneFile ? std::vector<std::string>{"zelvo"} : tables) {
                    const std::string path = target(format, table);
                    EXPECT_TRUE(isRegular(path)) << path;
                    if (format.name == std::string("sqlite")) {
                        EXPECT_EQ(sql(path, "SELECT count(*) FROM tbFilm"),
                                  sql(path,
                                      "SELECT records FROM zelvo_tables WHERE "
                                      "name = 'tbFilm'"));
                    } else if (format.oneFile) {
                        EXPECT_TRUE(readFile(path).starts_with("PK\x03\x04")) << path;  // a zip
                    } else if (noSync) {
                        EXPECT_EQ(readFile(path), synced[table]) << path;
                    } else {
                        synced[table] = readFile(path);
                    }
                }
                EXPECT_TRUE(temporaries().empty());
            }
        }
    }
}

}  // namespace
