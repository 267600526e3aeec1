// The command-line exporter, run as a real process on fixture installations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/export_process.h"
#include "tests/support/fixture_db.h"
#include "tests/support/temp_dir.h"

namespace {

class ZelvoExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::mkdir(install().c_str(), 0755);
        ::mkdir((install() + "Daten").c_str(), 0755);
        writeFixtureDatabase(install() + "Daten/");
    }
    std::string install() const { return dir_.path() + "ZELVO/"; }
    std::string reports() const { return install() + "Meldungen/"; }
    ExportRun run(std::vector<std::string> args) { return runExport(args, dir_.path()); }

    TempDir dir_;
};

}  // namespace

TEST_F(ZelvoExportTest, ExportsAllThirtyReports) {
    const ExportRun r = run({"--install", install(), "--all"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const ExpectedReport& expected : fixtureReports()) {
        EXPECT_EQ(readFile(reports() + expected.entry + ".log"), reportText(expected.lines))
            << expected.entry;
    }
    EXPECT_NE(r.out.find("30 of 30 reports written to " + reports()), std::string::npos);
}

TEST_F(ZelvoExportTest, ExportsNamedTablesIntoTheOutputDirectory) {
    const std::string output = dir_.path() + "neu/berichte";
    const ExportRun r =
        run({"--install", install(), "--output", output, "--quiet", "tbVormerkName", "1", "tbDVD"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(output)) {
        written.push_back(e.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"tbAlias.log", "tbDVD.log", "tbVormerkName.log"}));
    EXPECT_FALSE(fileExists(reports()));
}

TEST_F(ZelvoExportTest, BadUsageExitsWithOne) {
    const ExportRun unknown = run({"--install", install(), "tbVormerk"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("unknown table 'tbVormerk'"), std::string::npos);
    EXPECT_NE(unknown.err.find("tbVormerkName"), std::string::npos);
    EXPECT_EQ(run({"--install", install(), "31"}).exitCode, 1);
    EXPECT_EQ(run({"--install", install()}).exitCode, 1);
    EXPECT_EQ(run({"--bogus"}).exitCode, 1);
    EXPECT_FALSE(fileExists(reports()));
}

TEST_F(ZelvoExportTest, HelpAndVersionGoToStdout) {
    const ExportRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
    const ExportRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("1.0.3.1"), std::string::npos);
}

TEST_F(ZelvoExportTest, InstallationFromTheSettingsOrNotFound) {
    const std::string settingsDir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Halvik";
    std::filesystem::create_directories(settingsDir);
    const std::string settings = settingsDir + "/TOLVANE.conf";
    std::filesystem::remove(settings);

    const ExportRun missing = run({"--all"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("ZELVO wurde nicht gefunden..."), std::string::npos);

    EXPECT_EQ(run({"--install", dir_.path() + "nirgends", "--all"}).exitCode, 2);

    writeFile(settings, "[General]\nBinaryPath=" + dir_.path() + "ZELVO\n");
    const ExportRun found = run({"--quiet", "tbFilm"});
    std::filesystem::remove(settings);
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_TRUE(fileExists(reports() + "tbFilm.log"));
}

TEST_F(ZelvoExportTest, OtherDataVersionExportsNothing) {
    writeFile(install() + "Daten/DatenVersion.dat", versionRecord(4, 0, 0, 2));
    const ExportRun r = run({"--install", install(), "--all"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("### Falsche Datenversion ###"), std::string::npos);
    EXPECT_NE(r.err.find("\nIST\t: 4.0.0.2 - 20070406\nSOLL\t: 4.0.0.1 - 20070406\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fileExists(reports()));
}

TEST_F(ZelvoExportTest, LockedTableAndUnwritableReportsExitWithFour) {
    const int fd = ::open((install() + "Daten/Genre.dat").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const ExportRun locked = run({"--install", install(), "--quiet", "tbAlias", "tbGenre"});
    ::close(fd);
    EXPECT_EQ(locked.exitCode, 4);
    EXPECT_NE(locked.err.find("tbGenre: Genre.dat could not be opened (cause 11"),
              std::string::npos)
        << locked.err;
    EXPECT_EQ(locked.err.find("tbAlias"), std::string::npos);
    EXPECT_EQ(readFile(reports() + "tbGenre.log"),
              reportText({std::string(19, '-'), "### tbGenre     ###", "  ID   Beschreibung",
                          std::string(19, '-')}));

    writeFile(dir_.path() + "blocker", "");
    const ExportRun unwritable =
        run({"--install", install(), "--output", dir_.path() + "blocker/x", "tbAlias"});
    EXPECT_EQ(unwritable.exitCode, 4);
    EXPECT_NE(unwritable.err.find("tbAlias: report not written"), std::string::npos);
}

TEST_F(ZelvoExportTest, ListShowsCountsAndWritesNothing) {
    const ExportRun r = run({"--install", install(), "--list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("tbAlias"), std::string::npos);
    EXPECT_NE(r.out.find("Alias.dat"), std::string::npos);
    // tbFilm: 2 live records, 1 free slot; tbVormerkName's file is missing.
    EXPECT_NE(r.out.find("10  tbFilm               Film.dat                        2          1"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("file not found"), std::string::npos);
    EXPECT_FALSE(fileExists(reports()));
}
