// The real zelvo-export under the limits a user or an administrator may set
// (prlimit --as, ulimit -n) and under a stop signal that comes once the work
// is done: every run ends with an exit code and its words, never with an
// abort, and leaves every file whole.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "export/open_files.h"
#include "export/safe_file.h"
#include "store/catalogue.h"
#include "tests/faults/fault_fixture.h"
#include "tests/support/output_formats.h"

namespace {

class LimitsTest : public FaultTest {
  public:
    LimitsTest() : FaultTest(20000) {}

    std::string out() const { return dir_.path() + "out/"; }
    // zelvo-export writing all tables in format into out().
    std::vector<std::string> exportAll(const Format& format,
                                       std::vector<std::string> more = {}) const {
        std::vector<std::string> args{
            "--install", install(),   "--quiet",  "--all",
            "--format",  format.name, "--output", format.oneFile ? out() + "zelvo.sqlite" : out()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // The files in out(), by name, and whether any of them is a temporary file.
    std::map<std::string, std::string> outputs(bool& temporaries) const {
        std::map<std::string, std::string> files;
        temporaries = false;
        for (const auto& entry : std::filesystem::directory_iterator(out())) {
            const std::string name = entry.path().filename().string();
            temporaries = temporaries || isTemporaryName(name);
            files[name] = readFile(entry.path().string());
        }
        return files;
    }
};

}  // namespace

// Too little memory anywhere, on any thread, ends with "out of memory" and
// exit code 4; an earlier file stays or a whole new one stands, and no
// temporary file is left.
TEST_F(LimitsTest, TooLittleMemoryEndsWithItsWordsNeverAnAbort) {
    if (kSanitizedBuild) {
        GTEST_SKIP()
            << "the sanitizers' shadow memory needs more address space than any limit here";
    }
    std::size_t failed = 0;
    for (const Format& format : {kFormats[0], kFormats[1], kFormats[3]}) {
        std::filesystem::remove_all(out());
        ASSERT_EQ(run(exportAll(format)).exitCode, 0);
        bool temporaries = false;
        const std::map<std::string, std::string> whole = outputs(temporaries);
        for (const std::size_t mib : {56u, 58u, 60u, 62u, 64u, 68u, 76u, 92u}) {
            SCOPED_TRACE(std::string(format.name) + " in " + std::to_string(mib) + " MiB");
            ChildSetup setup;
            setup.addressSpaceLimit = mib << 20;
            const ExportRun r = run(exportAll(format, {"--jobs", "4"}), setup);
            if (r.exitCode == 127 && r.err.find("shared librar") != std::string::npos) {
                continue;  // too little for the program to be loaded at all
            }
            EXPECT_FALSE(r.hung);
            EXPECT_EQ(r.signal, 0) << r.err;
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 4) << r.exitCode << r.err;
            if (r.exitCode == 4) {
                ++failed;
                EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
            }
            const std::map<std::string, std::string> now = outputs(temporaries);
            EXPECT_FALSE(temporaries);
            if (format.oneFile) {
                // The file's own record of when it was written differs.
                EXPECT_EQ(now.size(), 1u);
                EXPECT_EQ(now.begin()->second.rfind("SQLite format 3", 0), 0u);
            } else {
                EXPECT_EQ(now, whole);
            }
        }
    }
    // The limits reach below what some export of all tables at once needs.
    EXPECT_GT(failed, 0u);
}

// Fewer open files than the jobs need: fewer tables are written at once, the
// export says so and writes every file as with no limit. Too few for even
// one table at a time: it says so, and what it wrote is whole.
TEST_F(LimitsTest, TooFewOpenFilesLowerTheJobs) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own (a check of a
    // virtual call writes the object into a pipe), so under a limit on open
    // files it fails where the exporter would not.
    GTEST_SKIP() << "a limit on open files is tested in a build without sanitizers";
#endif
    struct Case {
        std::size_t files;
        int exitCode;
    };
    const std::pair<Format, std::vector<Case>> cases[] = {
        {kFormats[0], {{12, 4}, {40, 0}, {48, 0}}},
        {kFormats[3], {{10, 0}, {32, 0}, {64, 0}}},
    };
    for (const auto& [format, limits] : cases) {
        std::filesystem::remove_all(out());
        ASSERT_EQ(run(exportAll(format, {"--jobs", "1"})).exitCode, 0);
        bool temporaries = false;
        const std::map<std::string, std::string> whole = outputs(temporaries);
        for (const Case& c : limits) {
            SCOPED_TRACE(std::string(format.name) + ", ulimit -n " + std::to_string(c.files));
            std::filesystem::remove_all(out());
            ChildSetup setup;
            setup.openFilesLimit = c.files;
            const ExportRun r = run(exportAll(format, {"--jobs", "4"}), setup);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
            const std::string said =
                "zelvo-export: only " + std::to_string(c.files) + " files may be open at once";
            if (openFilesNeeded(4, kListedTableCount, format.oneFile) > c.files) {
                EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
            } else {
                EXPECT_EQ(r.err, "");
            }
            // Every file as with no limit (a SQLite file records when it was
            // written); a table that could not be opened has a report of
            // headings, as always.
            const std::map<std::string, std::string> now = outputs(temporaries);
            EXPECT_FALSE(temporaries);
            if (c.exitCode == 0) {
                EXPECT_EQ(now.size(), whole.size());
                if (!format.oneFile) {
                    EXPECT_EQ(now, whole);
                }
            }
        }
    }
}

// A stop signal that comes once the last file is in place stops nothing:
// the exit code is 0 and every file is whole. The exporter is stopped the
// moment the last file takes its name, the signal sent, and it goes on.
TEST_F(LimitsTest, StopSignalAfterTheLastRenameEndsWithTheWorkDone) {
    for (const Format& format : {kFormats[1], kFormats[3]}) {
        SCOPED_TRACE(format.name);
        std::filesystem::remove_all(out());
        std::filesystem::create_directories(out());
        // The film catalogue comes after the tables.
        const std::string last = format.oneFile ? "zelvo.sqlite" : "catalogue.csv";
        ExportProcess exporter(exportAll(format, {"--jobs", "1"}), dir_.path());
        bool signalled = false;
        ASSERT_TRUE(watchFolder(exporter, out(), [&](const std::string& name) {
            if (name == last) {
                ::kill(exporter.pid(), SIGINT);  // delivered once it goes on
                signalled = true;
            }
            return !signalled;
        }));
        EXPECT_TRUE(signalled);
        const ExportRun r = exporter.wait();
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Said, unless the program had ended before the signal came.
        EXPECT_TRUE(r.err.empty() ||
                    r.err ==
                        "zelvo-export: the export was done when a signal came (Interrupt); "
                        "all is written\n")
            << r.err;
        bool temporaries = false;
        EXPECT_EQ(outputs(temporaries).size(), format.oneFile ? 1u : 32u);
        EXPECT_FALSE(temporaries);
    }
}
