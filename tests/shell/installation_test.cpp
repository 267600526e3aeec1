// Finding the installation: command line, settings file, Wine prefix, and
// the data and message directories in another case.
#include "shell/installation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/own_settings.h"
#include "shell/registry.h"
#include "shell/wine_prefix.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_files.h"
#include "tests/support/wine_prefix_fixture.h"

namespace {

namespace fs = std::filesystem;

// An unset variable reads as an empty string, since building a std::string from a null pointer is
// undefined.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string settingsFile() {
    return env("XDG_CONFIG_HOME") + "/Halvik/TOLVANE.conf";
}

// The files QSettings would fall back to: the organisation's file of the
// user, and the system-wide file of the application.
std::vector<std::string> fallbackFiles() {
    // XDG_CONFIG_DIRS may in general hold a list separated by colons, but here it is used as one
    // directory. The test environment has to set a single, writable one.
    return {env("XDG_CONFIG_HOME") + "/Halvik.conf",
            env("XDG_CONFIG_DIRS") + "/Halvik/TOLVANE.conf"};
}

void writeSettings(const std::string& file, const std::string& text) {
    // Writing a file does not create its directories, so they are made first; directories that
    // exist already are no error.
    fs::create_directories(fs::path(file).parent_path());
    writeFile(file, text);
}

void removeSettings() {
    // fs::remove merely returns false when the file is missing, so this can run whether or not a
    // test wrote any settings.
    fs::remove(settingsFile());
    for (const std::string& file : fallbackFiles()) {
        fs::remove(file);
    }
}

// Gives each test a state in which no installation can be found: no settings files, and WINEPREFIX
// naming a directory that is not there, so that a real prefix of the user is never searched.
// TearDown leaves WINEPREFIX as the test set it; the next SetUp sets it anew. The temporary
// directory belongs to the fixture object and is therefore new for each test.
class InstallationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        removeSettings();
        ::setenv("WINEPREFIX", (dir_.path() + "keine-wine").c_str(), 1);
    }
    void TearDown() override { removeSettings(); }

    TempDir dir_;
};

// Needed for expected paths because the drive link is resolved in the result. fs::canonical throws
// when the path does not exist, so call this after the directories are made. It returns a
// directory without a separator at the end, which is added here.
std::string canonical(const std::string& path) {
    std::string result = fs::canonical(path).string();
    return result + '/';
}

}  // namespace

TEST_F(InstallationTest, SettingsValueMustBeOnePath) {
    struct Case {
        const char* name;
        std::string text;
        SettingsValue::Status status;
        std::string value;
    };
    using Status = SettingsValue::Status;
    // In this file format an unquoted comma makes a list and a semicolon starts a comment, so
    // either one makes the value unusable unless it is quoted. The texts are escaped twice: four
    // backslashes in the source are two in the file and one in the value read. The value that is
    // too long has 1 + 255 = 256 bytes, one above the limit.
    const std::vector<Case> cases = {
        {"plain", "[General]\nBinaryPath=/srv/zelvo\n", Status::read, "/srv/zelvo"},
        {"before any section", "BinaryPath=/srv/zelvo\n", Status::read, "/srv/zelvo"},
        {"comma", "[General]\nBinaryPath=/srv/Zelvo, Inc\n", Status::notOnePath, ""},
        {"semicolon", "[General]\nBinaryPath=/srv/zelvo;alt\n", Status::notOnePath, ""},
        {"comment after the value", "[General]\nBinaryPath=/srv/zelvo ; alt\n", Status::notOnePath,
         ""},
        {"quoted", "[General]\nBinaryPath=\"/srv/Zelvo, Inc; 2\"\n", Status::read,
         "/srv/Zelvo, Inc; 2"},
        {"escapes in quotes", "[General]\nBinaryPath=\"/srv/a\\\"b\\\\c\"\n", Status::read,
         "/srv/a\"b\\c"},
        {"typed data", "[General]\nBinaryPath=@ByteArray(/srv/zelvo)\n", Status::notOnePath, ""},
        {"semicolon elsewhere",
         "[General]\nBinaryPath=/srv/zelvo\nAnders=a;b\n[X]\nBinaryPath=a;b\n", Status::read,
         "/srv/zelvo"},
        {"only in another section", "[Halvik]\nBinaryPath=/srv/zelvo\n", Status::missing, ""},
        {"too long", "[General]\nBinaryPath=/" + std::string(255, 'q') + "\n", Status::tooLong, ""},
        {"continued on the next line", "[General]\nBinaryPath=/srv/zel\\\nvo\n", Status::notOnePath,
         ""},
        {"escaped NUL", "[General]\nBinaryPath=/srv/zelvo\\0x\n", Status::notOnePath, ""},
        {"ending in an escaped backslash", "[General]\nBinaryPath=/srv/zelvo\\\\\n", Status::read,
         "/srv/zelvo\\"},
    };
    for (const Case& c : cases) {
        writeSettings(settingsFile(), c.text);
        const SettingsValue value = readSettingsValue("BinaryPath");
        EXPECT_EQ(value.status, c.status) << c.name;
        // In these cases the text is empty for each status other than read, so no half of a
        // refused value can be used by mistake.
        EXPECT_EQ(value.text, c.value) << c.name;
        // The file name is filled in even when the value is missing, so that messages can name the
        // file.
        EXPECT_EQ(value.file, settingsFile()) << c.name;
        removeSettings();
    }
}

// Whatever stands at the name of a settings file (the main application's or
// the dialog's own) or of user.reg, only a regular file of a sane size is
// read; anything else is not found, with one line saying why, and never a
// wait, an endless read or an exception.
TEST_F(InstallationTest, OnlyRegularFilesAreReadAsSettingsOrUserReg) {
    const std::string prefix = dir_.path() + "prefix/";
    const std::string userReg = prefix + "user.reg";
    const std::string settings = settingsFile();
    for (const UnreadableKind& c : kUnreadableSettingsFiles) {
        for (const std::string& path : {settings, userReg, ownSettingsFile()}) {
            SCOPED_TRACE(std::string(c.what) + " at " + path);
            // Each round starts without prefix and settings, so the one odd entry made below is
            // the sole possible source of a problem.
            fs::remove_all(prefix);
            removeSettings();
            fs::create_directories(prefix);
            fs::create_directories(fs::path(settings).parent_path());
            ASSERT_TRUE(c.make(path));
            // The first field is the directory from the command line, empty for not given; the
            // second is the Wine prefix to search.
            const Installation found = findInstallation({"", prefix});
            EXPECT_FALSE(found.found());
            // This has to be an ASSERT, because calling front() on an empty list is undefined.
            ASSERT_EQ(found.problems.size(), 1u);
            EXPECT_EQ(found.problems.front(), path + c.problem);
            // Clears the entry whatever kind it is; fs::remove would throw on a directory with
            // content. For the dialog's own settings file this is the sole cleanup, as
            // removeSettings does not cover it.
            fs::remove_all(path);
        }
    }
}

TEST_F(InstallationTest, FallbackFilesAreNotRead) {
    for (const std::string& file : fallbackFiles()) {
        // The value names a directory that exists, so an installation would be found if the
        // fallback file were read.
        writeSettings(file, "[General]\nBinaryPath=" + dir_.path() + "\n");
        EXPECT_EQ(readSettingsValue("BinaryPath").status, SettingsValue::Status::missing) << file;
        EXPECT_FALSE(findInstallation().found()) << file;
        // Removed within the loop so that the second round sees its own file alone.
        fs::remove(file);
    }
}

TEST_F(InstallationTest, ProblemsOfTheSettingsValue) {
    struct Case {
        const char* name;
        std::string text;
        std::string problem;
    };
    const std::string file = settingsFile();
    const std::vector<Case> cases = {
        {"comma", "BinaryPath=/srv/Zelvo, Inc\n",
         "BinaryPath in " + file + " is not one path; enclose it in double quotes"},
        {"semicolon", "BinaryPath=/srv/a;b\n",
         "BinaryPath in " + file + " is not one path; enclose it in double quotes"},
        {"empty", "BinaryPath=\n", "BinaryPath in " + file + " is empty"},
        {"too long", "BinaryPath=/" + std::string(300, 'q') + "\n",
         "BinaryPath in " + file + " is longer than 255 bytes"},
        // Not given either: the Wine prefix is asked next.
        {"no folder", "BinaryPath=" + dir_.path() + "fehlt\n",
         "BinaryPath in " + file + " is " + dir_.path() + "fehlt, which is no folder"},
    };
    for (const Case& c : cases) {
        writeSettings(file, "[General]\n" + c.text);
        // Called without arguments, this goes on to the prefix in WINEPREFIX, which SetUp pointed
        // at a missing directory. That adds no problem of its own, so the list holds exactly the
        // one about the settings value.
        const Installation found = findInstallation();
        EXPECT_FALSE(found.found()) << c.name;
        EXPECT_EQ(found.problems, std::vector<std::string>{c.problem}) << c.name;
        // When nothing is found, the text names both places that were searched.
        EXPECT_EQ(found.foundWhere(), "no BinaryPath in the settings file " + file +
                                          " nor in the Wine prefix " + dir_.path() + "keine-wine")
            << c.name;
    }
}

TEST_F(InstallationTest, FromTheCommandLineOrTheSettingsFile) {
    // The directory must exist, because a settings value that is no folder is not accepted. Daten
    // and Meldungen are not created in it, and the result still gives their default paths.
    std::filesystem::create_directories(dir_.path() + "einst");
    writeSettings(settingsFile(), "[General]\nBinaryPath=\"" + dir_.path() + "einst\"\n");
    const Installation settings = findInstallation();
    EXPECT_EQ(settings.source, InstallationSource::settingsFile);
    EXPECT_EQ(settings.installDir, dir_.path() + "einst/");
    EXPECT_EQ(settings.dataDir, dir_.path() + "einst/Daten/");
    EXPECT_EQ(settings.messageDir, dir_.path() + "einst/Meldungen/");
    EXPECT_EQ(settings.foundWhere(), "settings file " + settingsFile());
    EXPECT_TRUE(settings.problems.empty());

    // The settings file from above is still in place, so this also shows that the command line
    // goes first. The directory anders does not exist: a path from the command line is taken
    // without that check.
    const Installation named = findInstallation({dir_.path() + "anders", ""});
    EXPECT_EQ(named.source, InstallationSource::commandLine);
    EXPECT_EQ(named.installDir, dir_.path() + "anders/");
    EXPECT_EQ(named.foundWhere(), "--install");
}

// Generated prefixes: the Windows path of BinaryPath in user.reg, mapped
// through the prefix's drive links to a directory.
TEST_F(InstallationTest, FromAWinePrefix) {
    const std::string linux = dir_.path() + "linux/Zelvo Daten";
    fs::create_directories(linux);
    std::u16string onZ = u"Z:";
    // Turns the Linux path into a Windows path on drive Z:, which is linked to the root: /tmp/x
    // becomes Z:\tmp\x. Each byte becomes one UTF-16 unit, which is right for ASCII alone, so the
    // temporary directory must have an ASCII path.
    for (const char c : linux) {
        onZ += c == '/' ? u'\\' : static_cast<char16_t>(c);
    }
    struct Case {
        const char* name;
        std::string valueLines;
        std::vector<std::pair<std::string, std::string>> drives;  // link, target
        std::string installDir;  // under the prefix when relative; empty: not found
        std::string problem;     // the start of the one problem, if any
    };
    // Relative targets count from the directory that holds the drive links, which lies one level
    // below the prefix; hence the leading "..".
    const std::vector<std::pair<std::string, std::string>> usual = {{"c:", "../drive_c"},
                                                                    {"z:", "/"}};
    // The names in the values differ in case from the directories created below, so each part of a
    // path has to be matched without regard to case. In the path with "..", Fehlt does not exist,
    // so that step must be worked out on the text before any directory is looked up. The value
    // that is too long has 3 + 253 = 256 bytes.
    const std::vector<Case> cases = {
        {"drive c:, escapes, umlauts and another case",
         wineStringLine(u"BinaryPath", u"C:\\Programme\\GRÖßE \"Filme\"\\zelvo\\"), usual,
         "drive_c/programme/Größe \"Filme\"/ZELVO/", ""},
        {"drive z:", wineStringLine(u"BinaryPath", onZ), usual, linux + "/", ""},
        {"drive letter in lower case, / and . and ..",
         wineStringLine(u"BinaryPath", u"c:/Programme/./Fehlt/../GRÖßE \"Filme\"/zelvo"), usual,
         "drive_c/programme/Größe \"Filme\"/ZELVO/", ""},
        {"the drive's root", wineStringLine(u"BinaryPath", u"C:"), usual, "drive_c/", ""},
        {"str(2): form", "\"BinaryPath\"=str(2):\"C:\\\\programme\"\n", usual, "drive_c/programme/",
         ""},
        {"no value", "", usual, "", ""},
        {"no link of the drive", wineStringLine(u"BinaryPath", u"D:\\Zelvo"), usual, "",
         "BinaryPath in <prefix>user.reg is D:\\Zelvo, which is not there: drive D: is not set "
         "up"},
        {"a link that leads nowhere",
         wineStringLine(u"BinaryPath", u"C:\\programme"),
         {{"c:", "../nirgends"}},
         "",
         "BinaryPath in <prefix>user.reg is C:\\programme, which is not there: drive C: leads "
         "nowhere"},
        {"a missing directory", wineStringLine(u"BinaryPath", u"C:\\Programme\\Fehlt"), usual, "",
         "BinaryPath in <prefix>user.reg is C:\\Programme\\Fehlt, which is not there: "},
        {"a file, not a directory", wineStringLine(u"BinaryPath", u"C:\\datei.txt"), usual, "",
         "BinaryPath in <prefix>user.reg is C:\\datei.txt, which is not there: "},
        {"several names in another case", wineStringLine(u"BinaryPath", u"C:\\doppelt"), usual, "",
         "BinaryPath in <prefix>user.reg is C:\\doppelt, which is not there: several entries"},
        {"no path on a drive", wineStringLine(u"BinaryPath", u"\\\\server\\zelvo"), usual, "",
         "BinaryPath in <prefix>user.reg is \\\\server\\zelvo, which is not there: \\\\server"},
        {"not a string", "\"BinaryPath\"=dword:00000001\n", usual, "",
         "BinaryPath in <prefix>user.reg is no string"},
        {"too long", wineStringLine(u"BinaryPath", u"C:\\" + std::u16string(253, u'a')), usual, "",
         "BinaryPath in <prefix>user.reg is longer than 255 bytes"},
    };
    for (const Case& c : cases) {
        const WinePrefixFixture prefix(wineUserReg(c.valueLines));
        for (const auto& [link, target] : c.drives) {
            prefix.linkDrive(link, target);
        }
        fs::create_directories(prefix.path() + "drive_c/programme/Größe \"Filme\"/ZELVO/Daten");
        fs::create_directories(prefix.path() + "drive_c/Doppelt");
        // Together with Doppelt this gives two entries that match doppelt, neither of them
        // exactly. It needs a file system that tells case apart.
        fs::create_directories(prefix.path() + "drive_c/DOPPELT");
        writeFile(prefix.path() + "drive_c/datei.txt", "");

        const Installation found = findInstallation({"", prefix.path()});
        if (c.installDir.empty()) {
            EXPECT_FALSE(found.found()) << c.name;
        } else {
            // An absolute path is expected as it stands. Otherwise the first 8 characters,
            // "drive_c/", are cut off and the resolved path put in their place:
            // "drive_c/programme/" adds "programme/", and "drive_c/" alone adds nothing.
            const std::string expected =
                c.installDir.front() == '/'
                    ? c.installDir
                    : canonical(prefix.path() + "drive_c") + c.installDir.substr(8);
            EXPECT_EQ(found.source, InstallationSource::winePrefix) << c.name;
            EXPECT_EQ(found.installDir, expected) << c.name;
            EXPECT_EQ(found.dataDir, expected + "Daten/") << c.name;
        }
        // The path of the prefix is known only once the fixture exists, so the table holds a
        // placeholder of 8 characters, replaced here in a copy because the case is const.
        std::string problem = c.problem;
        if (const auto at = problem.find("<prefix>"); at != std::string::npos) {
            problem.replace(at, 8, prefix.path());
        }
        if (problem.empty()) {
            // The message after the check is evaluated only on failure, that is, when the list has
            // an entry, so front() is valid there.
            EXPECT_TRUE(found.problems.empty()) << c.name << ": " << found.problems.front();
        } else {
            ASSERT_EQ(found.problems.size(), 1u) << c.name;
            // Only the beginning is compared, since some entries of the table leave out the detail
            // at the end of the message.
            EXPECT_EQ(found.problems.front().substr(0, problem.size()), problem) << c.name;
        }
        // The searched prefix is reported in the result whether or not an installation was found
        // in it.
        EXPECT_EQ(found.winePrefix, prefix.path()) << c.name;
    }
}

TEST_F(InstallationTest, TheSettingsFileWinsOverTheWinePrefix) {
    // The value names the root of drive C:, so the installation directory is drive_c itself. From
    // here on both sources are usable and their order decides.
    const WinePrefixFixture prefix(wineUserReg(wineStringLine(u"BinaryPath", u"C:\\")));
    prefix.linkDrive("c:", "../drive_c");
    ::setenv("WINEPREFIX", prefix.path().c_str(), 1);

    writeSettings(settingsFile(), "[General]\nBinaryPath=" + dir_.path() + "\n");
    EXPECT_EQ(findInstallation().source, InstallationSource::settingsFile);

    // A settings value that is not one path counts as not read.
    writeSettings(settingsFile(), "[General]\nBinaryPath=" + dir_.path() + ",x\n");
    const Installation wine = findInstallation();
    EXPECT_EQ(wine.source, InstallationSource::winePrefix);
    EXPECT_EQ(wine.installDir, canonical(prefix.path() + "drive_c"));
    EXPECT_EQ(wine.foundWhere(), "Wine prefix " + prefix.path() + " (C:\\)");
    // The refused settings value stays on record even though the prefix then supplied the
    // installation.
    EXPECT_EQ(wine.problems.size(), 1u);

    removeSettings();
    EXPECT_EQ(findInstallation().source, InstallationSource::winePrefix);
    // --wine-prefix names another prefix than $WINEPREFIX.
    EXPECT_FALSE(findInstallation({"", dir_.path()}).found());
}

TEST_F(InstallationTest, DefaultWinePrefix) {
    // Kept so that the last line can put it back, as the environment is shared by the whole
    // process. The checks in between are EXPECTs, which do not end the test, so the restoring line
    // is reached even after a failure.
    const std::string home = env("HOME");
    ::setenv("WINEPREFIX", "/srv/wein", 1);
    // A value that is set is returned as it is, without asking whether the directory exists.
    EXPECT_EQ(defaultWinePrefix(), "/srv/wein");
    ::setenv("WINEPREFIX", "", 1);
    // An empty WINEPREFIX counts as unset. The separator is added only when HOME does not end in
    // one.
    EXPECT_EQ(defaultWinePrefix(), home + (home.ends_with('/') ? "" : "/") + ".wine");
    ::unsetenv("WINEPREFIX");
    ::setenv("HOME", "/home/jemand/", 1);
    EXPECT_EQ(defaultWinePrefix(), "/home/jemand/.wine");
    ::setenv("HOME", home.c_str(), 1);
}

// A database copied from Windows: Daten and Meldungen in another case.
TEST_F(InstallationTest, DataAndMessageDirectoriesInAnotherCase) {
    struct Case {
        const char* name;
        std::vector<std::string> dirs;
        std::string data;
        std::string messages;
        std::string problem;
    };
    // A single directory in another case is used under its real name; a missing one keeps the
    // default name, as with Meldungen beside daten. With DATEN and daten there is no way to
    // choose, so the default Daten/ is returned although it does not exist, and a problem is
    // reported. An exact Daten beside DATEN settles the choice without a problem.
    const std::vector<Case> cases = {
        {"as named", {"Daten", "Meldungen"}, "Daten/", "Meldungen/", ""},
        {"upper case", {"DATEN", "MELDUNGEN"}, "DATEN/", "MELDUNGEN/", ""},
        {"lower case, no messages yet", {"daten"}, "daten/", "Meldungen/", ""},
        {"the exact name wins", {"DATEN", "Daten", "meldungen"}, "Daten/", "meldungen/", ""},
        {"several in another case",
         {"DATEN", "daten"},
         "Daten/",
         "Meldungen/",
         "several directories of <install> match Daten in another case: DATEN and daten; none "
         "of them is used"},
        {"several message directories",
         {"Daten", "MELDUNGEN", "meldungen"},
         "Daten/",
         "Meldungen/",
         "several directories of <install> match Meldungen in another case: MELDUNGEN and "
         "meldungen; none of them is used"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, since directories left from an earlier one would count as
        // further matches.
        const TempDir install;
        for (const std::string& dir : c.dirs) {
            ::mkdir((install.path() + dir).c_str(), 0755);
        }
        const Installation found = findInstallation({install.path(), ""});
        EXPECT_EQ(found.dataDir, install.path() + c.data) << c.name;
        EXPECT_EQ(found.messageDir, install.path() + c.messages) << c.name;
        std::string problem = c.problem;
        if (const auto at = problem.find("<install>"); at != std::string::npos) {
            // The placeholder in the table has 9 characters and gives way to the path of this
            // case's directory.
            problem.replace(at, 9, install.path());
        }
        // The whole list is compared, so a second message or one in a case without problems would
        // fail too.
        EXPECT_EQ(found.problems,
                  problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{problem})
            << c.name;
    }
}
