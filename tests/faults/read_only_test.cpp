// Databases on read-only media or with read-only files, and message
// directories that cannot be created or written.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "export/table_exporter.h"
#include "tests/faults/fault_fixture.h"

namespace {

class ReadOnlyTest : public FaultTest {
  public:
    // Exports all tables with the child set up so, after reference reports
    // were taken with whatever has to be done first; unless the set-up was
    // refused, every report must be the intact database's and no table file
    // (DatenVersion.dat included) may change.
    ExportRun expectFullExport(const std::map<std::string, std::string>& reference,
                               const ChildSetup& setup) const {
        const auto before = tableFingerprints();
        const std::string version = readFile(tablePath("DatenVersion"));
        const ExportRun r = exportTables({"--all"}, setup);
        if (r.refused.empty()) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.err, "");
            for (const char* entry : kTableEntries) {
                EXPECT_EQ(report(entry), reference.at(entry)) << entry;
            }
            EXPECT_EQ(tableFingerprints(), before);
            EXPECT_EQ(readFile(tablePath("DatenVersion")), version);
        }
        return r;
    }

    // The names in a directory.
    static std::vector<std::string> entries(const std::string& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST_F(ReadOnlyTest, DatabaseOnAReadOnlyMountExportsFully) {
    const ExportRun r = expectFullExport(referenceReports(), ChildSetup::readOnly(dataDir()));
    SKIP_IF_REFUSED(r);
}

TEST_F(ReadOnlyTest, DatabaseOfReadOnlyFilesExportsFully) {
    const std::map<std::string, std::string> reference = referenceReports();
    for (const auto& e : std::filesystem::directory_iterator(dataDir())) {
        ::chmod(e.path().c_str(), 0444);
    }
    ::chmod(dataDir().c_str(), 0555);
    ::mkdir(reportDir().c_str(), 0777);
    ::chmod(reportDir().c_str(), 0777);
    // As root, permissions would not apply.
    const ExportRun r = expectFullExport(reference, ChildSetup::withoutRoot());
    SKIP_IF_REFUSED(r);
}

TEST_F(ReadOnlyTest, MessageDirectoryThatCannotBeCreatedGetsNoReportAnywhere) {
    // A file where the directory should be. The log's fallback directory is
    // the temporary directory: the child gets one of its own to look into.
    writeFile(dir_.path() + "blocker", "not a directory");
    const std::string output = dir_.path() + "blocker/Meldungen/";
    const std::string tmp = freshDir("tmp");
    const auto before = tableFingerprints();
    const ExportRun r = exportTables({"--output", output, "tbAlias", "tbFilm"},
                                     ChildSetup().withEnv("TMPDIR", tmp));
    EXPECT_EQ(r.exitCode, 4);
    // Said once, before any table, with the way out.
    EXPECT_EQ(r.err, "zelvo-export: cannot write into " + output.substr(0, output.size() - 1) +
                         ": the folder is missing and cannot be made; --output DIR writes "
                         "elsewhere\n");
    EXPECT_EQ(entries(tmp), std::vector<std::string>{});
    EXPECT_FALSE(fileExists(reportDir()));
    EXPECT_EQ(readFile(dir_.path() + "blocker"), "not a directory");
    EXPECT_EQ(tableFingerprints(), before);
}

TEST_F(ReadOnlyTest, MessageDirectoryWithoutWritePermissionGetsNoReport) {
    // An old report that cannot be deleted stays as it was; the run says
    // that no new one was written.
    ::mkdir(reportDir().c_str(), 0755);
    writeFile(reportDir() + "tbAlias.log", "old report\r\n");
    ::chmod(reportDir().c_str(), 0555);
    const std::string tmp = freshDir("tmp");
    ::chmod(tmp.c_str(), 0777);
    const auto before = tableFingerprints();
    const ExportRun r =
        exportTables({"tbAlias", "tbFilm"}, ChildSetup::withoutRoot().withEnv("TMPDIR", tmp));
    SKIP_IF_REFUSED(r);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err, "zelvo-export: cannot write into " +
                         reportDir().substr(0, reportDir().size() - 1) +
                         ": Permission denied; --output DIR writes elsewhere\n");
    EXPECT_EQ(entries(reportDir()), std::vector<std::string>{"tbAlias.log"});
    EXPECT_EQ(readFile(reportDir() + "tbAlias.log"), "old report\r\n");
    EXPECT_EQ(entries(tmp), std::vector<std::string>{});
    EXPECT_EQ(tableFingerprints(), before);
}

TEST_F(ReadOnlyTest, MessageDirectoryOnAReadOnlyMountGetsNoReport) {
    ::mkdir(reportDir().c_str(), 0755);
    const std::string tmp = freshDir("tmp");
    const auto before = tableFingerprints();
    const ExportRun r =
        exportTables({"tbAlias"}, ChildSetup::readOnly(reportDir()).withEnv("TMPDIR", tmp));
    SKIP_IF_REFUSED(r);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err, "zelvo-export: cannot write into " +
                         reportDir().substr(0, reportDir().size() - 1) +
                         ": Read-only file system; --output DIR writes elsewhere\n");
    EXPECT_EQ(entries(reportDir()), std::vector<std::string>{});
    EXPECT_EQ(entries(tmp), std::vector<std::string>{});
    EXPECT_EQ(tableFingerprints(), before);
}
