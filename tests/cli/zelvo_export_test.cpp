// The command-line exporter, run as a real process on fixture installations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/export_process.h"
#include "tests/support/fixture_db.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine_prefix_fixture.h"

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

namespace {

const ExpectedReport& expectedReport(const std::string& entry) {
    for (const ExpectedReport& report : fixtureReports()) {
        if (entry == report.entry) {
            return report;
        }
    }
    throw std::invalid_argument(entry);
}

// The first line of stdout.
std::string firstLine(const std::string& out) {
    return out.substr(0, out.find('\n'));
}

std::string upper(std::string name) {
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

std::string lower(std::string name) {
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// The user's settings file, removed again when the object goes.
class SettingsFile {
  public:
    SettingsFile() { std::filesystem::create_directories(path_.substr(0, path_.rfind('/'))); }
    ~SettingsFile() { std::filesystem::remove(path_); }
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    void write(const std::string& binaryPath) const {
        writeFile(path_, "[General]\nBinaryPath=" + binaryPath + "\n");
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_ = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Halvik/TOLVANE.conf";
};

}  // namespace

TEST_F(ZelvoExportTest, FindsTheInstallationInAWinePrefix) {
    const WinePrefixFixture prefix(
        wineUserReg(wineStringLine(u"BinaryPath", u"C:\\Programme\\Zelvo Größe")));
    prefix.linkDrive("c:", "../drive_c");
    const std::string wineInstall = prefix.path() + "drive_c/programme/ZELVO GRÖßE/";
    std::filesystem::create_directories(wineInstall + "Daten");
    writeFixtureDatabase(wineInstall + "Daten/");
    const std::string mapped =
        std::filesystem::canonical(prefix.path() + "drive_c").string() + "/programme/ZELVO GRÖßE/";

    // The prefix is only read: its registry file and drive links stay as they are.
    const auto prefixState = [&prefix] {
        struct stat st {};
        ::stat((prefix.path() + "user.reg").c_str(), &st);
        std::string state = readFile(prefix.path() + "user.reg") + std::to_string(st.st_mtime) +
                            "." + std::to_string(st.st_mtim.tv_nsec);
        for (const auto& link : std::filesystem::directory_iterator(prefix.path() + "dosdevices")) {
            state += link.path().string() + ">" + std::filesystem::read_symlink(link).string();
        }
        return state;
    };
    const std::string before = prefixState();

    const ExportRun listed = run({"--wine-prefix", prefix.path(), "--list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(firstLine(listed.out), "Installation " + mapped + " (from Wine prefix " +
                                         prefix.path() + " (C:\\Programme\\Zelvo Größe))");

    // $WINEPREFIX names the prefix when --wine-prefix does not.
    const ExportRun exported = runExport({"--quiet", "tbFilm"}, dir_.path(),
                                         ChildSetup().withEnv("WINEPREFIX", prefix.path()));
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(readFile(mapped + "Meldungen/tbFilm.log"),
              reportText(expectedReport("tbFilm").lines));
    EXPECT_EQ(prefixState(), before);

    // The settings file wins over the prefix, --install over both.
    const SettingsFile settings;
    settings.write(install());
    const ExportRun fromSettings = run({"--wine-prefix", prefix.path(), "--list"});
    EXPECT_EQ(firstLine(fromSettings.out),
              "Installation " + install() + " (from settings file " + settings.path() + ")");
    const ExportRun fromCommandLine =
        run({"--wine-prefix", prefix.path(), "--install", mapped, "--list"});
    EXPECT_EQ(firstLine(fromCommandLine.out), "Installation " + mapped + " (from --install)");
}

TEST_F(ZelvoExportTest, NotFoundInTheSettingsFileNorInTheWinePrefix) {
    const WinePrefixFixture prefix(wineUserReg(wineStringLine(u"BinaryPath", u"D:\\Zelvo")));
    prefix.linkDrive("c:", "../drive_c");
    const ExportRun r = run({"--wine-prefix", prefix.path(), "--all"});
    EXPECT_EQ(r.exitCode, 2);
    const SettingsFile settings;
    EXPECT_EQ(
        r.err,
        "zelvo-export: BinaryPath in " + prefix.path() +
            "user.reg is D:\\Zelvo, which is not there: drive D: is not set up: " + prefix.path() +
            "dosdevices/ holds no d:\n"
            "zelvo-export: ZELVO wurde nicht gefunden... Fehler: no BinaryPath in "
            "the settings file " +
            settings.path() + " nor in the Wine prefix " + prefix.path() + "; use --install\n");
    EXPECT_FALSE(fileExists(reports()));
}

TEST_F(ZelvoExportTest, SettingsValueThatIsNotOnePath) {
    const std::string commaInstall = dir_.path() + "ZELVO, Inc";
    std::filesystem::create_directories(commaInstall + "/Daten");
    writeFixtureDatabase(commaInstall + "/Daten/");
    const SettingsFile settings;
    const std::string message = "zelvo-export: BinaryPath in " + settings.path() +
                                " is not one path; enclose it in double quotes\n";

    settings.write(commaInstall);
    const ExportRun comma = run({"--all"});
    EXPECT_EQ(comma.exitCode, 2);
    EXPECT_EQ(comma.err.substr(0, message.size()), message) << comma.err;
    EXPECT_NE(comma.err.find("ZELVO wurde nicht gefunden..."), std::string::npos);

    settings.write(install() + ";alt");
    const ExportRun semicolon = run({"--all"});
    EXPECT_EQ(semicolon.exitCode, 2);
    EXPECT_EQ(semicolon.err.substr(0, message.size()), message) << semicolon.err;
    EXPECT_FALSE(fileExists(reports()));

    settings.write("\"" + commaInstall + "\"");
    const ExportRun quoted = run({"--quiet", "tbFilm"});
    EXPECT_EQ(quoted.exitCode, 0) << quoted.err;
    EXPECT_EQ(quoted.err, "");
    EXPECT_TRUE(fileExists(commaInstall + "/Meldungen/tbFilm.log"));
}

// A database copied from Windows, with its names in another case.
TEST_F(ZelvoExportTest, CopyInAnotherCaseExportsTheSameReports) {
    for (const auto& [name, respell] :
         {std::pair{"upper case", &upper}, std::pair{"lower case", &lower}}) {
        const std::string copy = dir_.path() + name + "/";
        const std::string data = copy + respell("Daten") + "/";
        const std::string messages = copy + respell("Meldungen") + "/";
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(messages);
        for (const auto& file : std::filesystem::directory_iterator(install() + "Daten")) {
            std::filesystem::copy_file(file.path(),
                                       data + respell(file.path().filename().string()));
        }
        const ExportRun r = run({"--install", copy, "--all", "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        EXPECT_EQ(r.err, "") << name;
        for (const ExpectedReport& expected : fixtureReports()) {
            EXPECT_EQ(readFile(messages + expected.entry + ".log"), reportText(expected.lines))
                << name << ": " << expected.entry;
        }
        EXPECT_FALSE(fileExists(copy + "Meldungen")) << name;
    }
}

TEST_F(ZelvoExportTest, SeveralFilesInAnotherCaseAreNotRead) {
    const std::string data = install() + "Daten/";
    std::filesystem::rename(data + "Film.dat", data + "FILM.DAT");
    std::filesystem::copy_file(data + "FILM.DAT", data + "film.dat");
    const ExportRun r = run({"--install", install(), "--quiet", "tbFilm", "tbGenre"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err,
              "zelvo-export: tbFilm: Film.dat could not be opened (cause 1, error); several files "
              "match it in another case: FILM.DAT and film.dat\n");
    const std::vector<std::string>& lines = expectedReport("tbFilm").lines;
    EXPECT_EQ(readFile(reports() + "tbFilm.log"),
              reportText(std::vector<std::string>(lines.begin(), lines.begin() + 4)));
    EXPECT_EQ(readFile(reports() + "tbGenre.log"), reportText(expectedReport("tbGenre").lines));

    const ExportRun listed = run({"--install", install(), "--list"});
    EXPECT_NE(listed.out.find("Film.dat                        -          -  (error; several "
                              "files match it in another case: FILM.DAT and film.dat)"),
              std::string::npos)
        << listed.out;

    // Two data directories in other cases: neither is read.
    std::filesystem::rename(data, install() + "DATEN");
    std::filesystem::create_directory(install() + "daten");
    const ExportRun twoDirs = run({"--install", install(), "--quiet", "tbGenre"});
    EXPECT_EQ(twoDirs.exitCode, 3);
    EXPECT_EQ(twoDirs.err.substr(0, twoDirs.err.find('\n') + 1),
              "zelvo-export: several directories of " + install() +
                  " match Daten in another case: DATEN and daten; none of them is used\n");
}
