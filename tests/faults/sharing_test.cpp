// Table files that other processes hold, and exporters that run at the same
// time on the same database and the same message directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/folder_lock.h"
#include "export/table_exporter.h"
#include "tests/faults/fault_fixture.h"
#include "tests/support/fixture_db.h"

namespace {

// A flock that this process holds on a file until the object goes; the
// exporter, another process, opens the file on its own.
class HeldLock {
  public:
    HeldLock(const std::string& path, int operation)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        held_ = fd_ >= 0 && ::flock(fd_, operation | LOCK_NB) == 0;
    }
    ~HeldLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

class SharingTest : public FaultTest {};

}  // namespace

TEST_F(SharingTest, TableFileHeldByAWriterFailsWhileReadersShareIt) {
    struct Case {
        const char* what;
        int operation;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"a writer holds Genre.dat", LOCK_EX, 4,
         "zelvo-export: tbGenre: Genre.dat could not be opened (cause 11, held by another "
         "process)\n"},
        {"another reader has Genre.dat open", LOCK_SH, 0, ""},
    };
    const std::map<std::string, std::string> reference = referenceReports();
    const auto before = tableFingerprints();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeldLock lock(tablePath("Genre"), c.operation);
        ASSERT_TRUE(lock.held());
        const ExportRun r = exportTables({"tbAlias", "tbGenre"});
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(report("tbAlias"), reference.at("tbAlias"));
        const std::vector<std::string> genre = reportLines(reference.at("tbGenre"));
        EXPECT_EQ(
            reportLines(report("tbGenre")),
            c.exitCode == 0 ? genre : std::vector<std::string>(genre.begin(), genre.begin() + 4));
    }
    EXPECT_EQ(tableFingerprints(), before);
}

namespace {

// What an exporter says when it waits for process pid's lock on folder.
std::string waitNotice(pid_t pid, const std::string& program, const std::string& folder,
                       int seconds = 60) {
    return "zelvo-export: waiting for process " + std::to_string(pid) + " (" + program +
           "), which is writing into " + folder + "; for " + std::to_string(seconds) +
           " s at most\n";
}

// The name of this test program, as the exporter finds it.
std::string thisProgram() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Waits until process's stderr holds text, at most a minute; false when it
// ended or the minute passed first.
bool saysWithinAMinute(const ExportProcess& process, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (process.errorSoFar().find(text) == std::string::npos) {
        if (!process.running() || std::chrono::steady_clock::now() > deadline) {
            return process.errorSoFar().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

// One table, and several written at once: the lock is held for the whole
// batch then. The exporter says whom it waits for, once.
TEST_F(SharingTest, ReportWaitsWhileAnotherExporterWritesIntoTheSameDirectory) {
    const std::map<std::string, std::string> reference = referenceReports();
    ::mkdir(reportDir().c_str(), 0755);
    const std::string notice = waitNotice(::getpid(), thisProgram(), reportDir());
    for (const std::vector<std::string>& tables :
         std::vector<std::vector<std::string>>{{"tbAlias"}, {"tbAlias", "tbGenre", "tbFilm"}}) {
        SCOPED_TRACE(std::to_string(tables.size()) + " tables");
        for (const std::string& entry : tables) {
            std::remove((reportDir() + entry + ".log").c_str());
        }
        // This process stands for an exporter in the middle of a report.
        std::optional<HeldLock> writing;
        writing.emplace(reportDir(), LOCK_EX);
        ASSERT_TRUE(writing->held());

        std::vector<std::string> args{"--install", install(), "--quiet", "--jobs", "2"};
        args.insert(args.end(), tables.begin(), tables.end());
        ExportProcess exporter(args, dir_.path());
        EXPECT_TRUE(saysWithinAMinute(exporter, notice)) << exporter.errorSoFar();
        for (const std::string& entry : tables) {
            EXPECT_FALSE(fileExists(reportDir() + entry + ".log")) << entry;
        }

        writing.reset();
        const ExportRun r = exporter.wait();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, notice);
        for (const std::string& entry : tables) {
            EXPECT_EQ(report(entry), reference.at(entry)) << entry;
        }
    }
}

// An exporter that was stopped (kill -STOP) in the middle of its reports
// holds the folder's lock: a second one says that it waits for it, gives up
// after --wait seconds with exit code 4 and writes nothing; the stopped one,
// let go on, finishes its reports whole.
TEST_F(SharingTest, StoppedExporterIsWaitedForOnlyAsLongAsAllowed) {
    const std::map<std::string, std::string> reference = referenceReports();
    ::mkdir(reportDir().c_str(), 0755);
    for (const char* entry : kTableEntries) {
        std::remove((reportDir() + entry + ".log").c_str());
    }
    // Stopped while it holds the folder's lock for its reports written at once.
    ExportProcess stopped({"--install", install(), "--quiet", "--jobs", "2", "--all"}, dir_.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lockHolder(reportDir()) != stopped.pid() && stopped.running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(stopped.pid(), SIGSTOP);
    if (lockHolder(reportDir()) != stopped.pid()) {
        ::kill(stopped.pid(), SIGCONT);
        GTEST_SKIP() << "the first export could not be caught holding the folder's lock";
    }
    std::vector<std::string> tables = {"tbAlias", "tbGenre"};
    const ExportRun second =
        ExportProcess({"--install", install(), "--quiet", "--wait", "1", tables[0], tables[1]},
                      dir_.path())
            .wait(std::chrono::seconds(60));
    ::kill(stopped.pid(), SIGCONT);
    EXPECT_FALSE(second.hung);
    EXPECT_EQ(second.exitCode, 4);
    std::string said = waitNotice(stopped.pid(), "zelvo-export", reportDir(), 1);
    for (const std::string& entry : tables) {
        said += "zelvo-export: " + entry + ": report not written to " + reportDir() + entry +
                ".log: gave up waiting for another program\n";
    }
    EXPECT_EQ(second.err, said);

    const ExportRun first = stopped.wait();
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.err, "");
    for (const char* entry : kTableEntries) {
        EXPECT_EQ(report(entry), reference.at(entry)) << entry;
    }
}

namespace {

// A database large enough that two exports of it overlap.
class ConcurrentExportTest : public FaultTest {
  public:
    ConcurrentExportTest() : FaultTest(20000) {}

    // Starts two exporters with the same arguments at once; both must finish
    // without a message but the one that a database without a version record
    // is given its record.
    void exportTwiceAtOnce(const std::vector<std::string>& tables) const {
        std::vector<std::string> args{"--install", install(), "--quiet"};
        args.insert(args.end(), tables.begin(), tables.end());
        ExportProcess first(args, dir_.path());
        ExportProcess second(args, dir_.path());
        const pid_t pids[] = {first.pid(), second.pid()};
        const ExportRun runs[] = {first.wait(), second.wait()};
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(runs[i].hung);
            EXPECT_EQ(runs[i].exitCode, 0);
            // At most that it gave the database its version record, and that
            // it waited for the other.
            std::string err = runs[i].err;
            for (const std::string& said :
                 {std::string("zelvo-export: DatenVersion.dat held no version; 4.0.0.1 - 20070406 "
                              "was written into it, as ZELVO does for a new database\n"),
                  waitNotice(pids[1 - i], "zelvo-export", reportDir())}) {
                if (err.starts_with(said)) {
                    err.erase(0, said.size());
                }
            }
            EXPECT_EQ(err, "") << runs[i].err;
        }
    }
};

}  // namespace

TEST_F(ConcurrentExportTest, TwoExportersAtOnceBothFinishWithWholeReports) {
    const std::map<std::string, std::string> reference = referenceReports();
    const auto before = tableFingerprints();
    const std::string version = readFile(tablePath("DatenVersion"));
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        exportTwiceAtOnce({"--all"});
        // Both wrote every report into the same directory; each file holds
        // one whole report.
        for (const char* entry : kTableEntries) {
            EXPECT_EQ(report(entry), reference.at(entry)) << entry;
        }
    }
    EXPECT_EQ(tableFingerprints(), before);
    EXPECT_EQ(readFile(tablePath("DatenVersion")), version);
}

TEST_F(ConcurrentExportTest, TwoExportersAtOnceOnADatabaseWithoutVersionRecordBothGoOn) {
    const auto before = tableFingerprints();
    const std::string alias = referenceReports().at("tbAlias");
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeFile(tablePath("DatenVersion"), "");
        exportTwiceAtOnce({"tbAlias"});
        EXPECT_EQ(readFile(tablePath("DatenVersion")), versionRecord());
        EXPECT_EQ(report("tbAlias"), alias);
    }
    EXPECT_EQ(tableFingerprints(), before);
}
