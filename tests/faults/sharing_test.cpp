// Table files that other processes hold, and exporters that run at the same
// time on the same database and the same message directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// Whether process pid waits for a flock on the file or directory inode, as
// /proc/locks shows it ("-> FLOCK ADVISORY WRITE <pid> <dev>:<inode> ...").
// nullopt when /proc/locks cannot be read.
std::optional<bool> waitsForLock(pid_t pid, ino_t inode) {
    std::ifstream locks("/proc/locks");
    if (!locks) {
        return std::nullopt;
    }
    const std::string waiter = " " + std::to_string(pid) + " ";
    const std::string file = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(waiter) != std::string::npos &&
            line.find(file) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

// One table, and several written at once: the lock is held for the whole
// batch then.
TEST_F(SharingTest, ReportWaitsWhileAnotherExporterWritesIntoTheSameDirectory) {
    const std::map<std::string, std::string> reference = referenceReports();
    ::mkdir(reportDir().c_str(), 0755);
    struct stat dir {};
    ASSERT_EQ(::stat(reportDir().c_str(), &dir), 0);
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
        std::optional<bool> waiting = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (exporter.running() && std::chrono::steady_clock::now() < deadline) {
            waiting = waitsForLock(exporter.pid(), dir.st_ino);
            if (waiting != false) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!waiting) {
            GTEST_SKIP() << "/proc/locks cannot be read here";
        }
        EXPECT_TRUE(*waiting) << "the exporter did not wait for the message directory";
        for (const std::string& entry : tables) {
            EXPECT_FALSE(fileExists(reportDir() + entry + ".log")) << entry;
        }

        writing.reset();
        const ExportRun r = exporter.wait();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        for (const std::string& entry : tables) {
            EXPECT_EQ(report(entry), reference.at(entry)) << entry;
        }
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
        for (const ExportRun& r : {first.wait(), second.wait()}) {
            EXPECT_FALSE(r.hung);
            EXPECT_EQ(r.exitCode, 0);
            if (r.err != "") {
                EXPECT_EQ(r.err,
                          "zelvo-export: DatenVersion.dat held no version; 4.0.0.1 - 20070406 was "
                          "written into it, as ZELVO does for a new database\n");
            }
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
