/*
 * Exercises the start-up of the shell: the argument vector is joined into one command line, split
 * back into options at its hyphens, and the options then choose the log file and the log level.
 * Further tests cover the default directories, the value read from the settings file and the
 * built-in version data. The object from getApp() and the record from logSettings() are shared by
 * the tests of the process, so what one start-up leaves there is still in place when the next test
 * begins.
 */
#include "shell/applikation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/log.h"
#include "shell/paths.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> optionsOf(std::vector<std::string> args) {
    // The program name takes slot 0 because rebuildCommandLine leaves that slot out. The other
    // pointers borrow from args, which is a copy and lives until the function returns.
    std::vector<const char*> argv{"ZELVOExport"};
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    return CApplikation::splitOptions(
        CApplikation::rebuildCommandLine(static_cast<int>(argv.size()), argv.data()));
}

// Runs the shell start-up of the test's application object with args.
void startUpWith(std::vector<std::string> args) {
    std::vector<const char*> argv{"ZELVOExport"};
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    // A failing ASSERT leaves just this helper; the calling test goes on with its next line.
    ASSERT_TRUE(getApp()->startUp(static_cast<int>(argv.size()), argv.data()));
}

}  // namespace

TEST(CommandLine, RebuildQuotesArgumentsThatAreNotOptions) {
    // Arguments with a leading hyphen stay bare, others gain quotes unless they have them already.
    // The count includes the program name, so a count of 1 gives an empty line.
    const char* argv[] = {"prog", "-logdatei", "/var/log/z.log", "\"already\"", "-x"};
    EXPECT_EQ(CApplikation::rebuildCommandLine(5, argv),
              "-logdatei \"/var/log/z.log\" \"already\" -x");
    EXPECT_EQ(CApplikation::rebuildCommandLine(1, argv), "");
}

TEST(CommandLine, SplitsAtEveryHyphenFromTheRight) {
    // The options come out rightmost first. For the path /Log-Dateien/x.log the hyphen inside the
    // quotes splits too: first the piece after it with the closing quote, then logdatei with the
    // opening quote and /Log. Blanks at the end are cut, those inside stay.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> options;
    } cases[] = {
        {{}, {}},
        {{"-a", "-b"}, {"b", "a"}},
        {{"--"}, {"", ""}},
        {{"vorne", "-a"}, {"a"}},  // text before the first hyphen is ignored
        {{"-logdatei", "/var/log/z.log"}, {"logdatei \"/var/log/z.log\""}},
        {{"-logdatei", "/Log-Dateien/x.log"}, {"Dateien/x.log\"", "logdatei \"/Log"}},
        {{"-log   5  "}, {"log   5"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(optionsOf(c.args), c.options);
    }
}

TEST(CommandLine, FindOptionIsACaseInsensitivePrefixMatch) {
    CApplikation& app = *getApp();
    // The result is the index of the first entry that begins with the key: "log" gives 1, since
    // entry 0 does not match and entry 1 comes before entry 2.
    app.astrOptions = {"b", "LOGDATEI \"/x.log\"", "logdatei \"/y.log\"", "lo"};
    EXPECT_EQ(app.findOption("logdatei"), 1);
    EXPECT_EQ(app.findOption("LogDatei"), 1);
    EXPECT_EQ(app.findOption("b"), 0);
    EXPECT_EQ(app.findOption("log"), 1);
    EXPECT_EQ(app.findOption("lox"), -1);
    EXPECT_EQ(app.findOption("bb"), -1);  // an option shorter than the key
    EXPECT_EQ(app.getOption(3), "lo");
    // An index past the end or below zero gives an empty string.
    EXPECT_EQ(app.getOption(4), "");
    EXPECT_EQ(app.getOption(-1), "");
}

TEST(StartUp, LogFileFollowsTheLogdateiOption) {
    TempDir tmp;
    const std::string moduleLog = getApp()->getModuleDir() + "zelvo.log";
    const std::string a = tmp.path() + "a.log";
    const std::string b = tmp.path() + "b.log";
    struct Case {
        std::vector<std::string> args;
        std::string log;
        std::string bak;
    } cases[] = {
        {{}, moduleLog, getApp()->getModuleDir() + "zelvo.bak"},
        {{"-logdatei", tmp.path() + "Protokoll/lauf.txt"},
         tmp.path() + "Protokoll/lauf.txt",
         tmp.path() + "Protokoll/lauf.bak"},
        {{"-LOGDATEI", a}, a, tmp.path() + "a.bak"},
        {{"-logdatei", a, "-logdatei", b}, b, tmp.path() + "b.bak"},       // rightmost wins
        {{"-logdatei", tmp.path() + "Log-Dateien/x.log"}, moduleLog, ""},  // split at the hyphen
        {{"-logdatei " + a}, moduleLog, ""},                               // no quotes
        {{"-logdatei \"" + a + "\" danach"}, a, ""},  // text after the quote is ignored
    };
    // The cases run in order on one object. The case after b.log expects the default log again, so
    // a start-up must drop the options and the log file of the one before.
    for (const auto& c : cases) {
        startUpWith(c.args);
        EXPECT_EQ(logSettings().strLogFile, c.log);
        // An empty bak means that the backup name is not checked in this case.
        if (!c.bak.empty()) {
            EXPECT_EQ(logSettings().strBakFile, c.bak);
        }
    }
    // The test does not create this directory itself; the start-up with Protokoll/lauf.txt has to.
    EXPECT_TRUE(isDirectory(tmp.path() + "Protokoll"));
    EXPECT_TRUE(getApp()->getModuleDir().ends_with("/"));
}

TEST(StartUp, LogOptionIsReadIntoTheLevelOnly) {
    const std::uint32_t maskBefore = logSettings().nLogMask;
    startUpWith({"-log 10"});
    EXPECT_EQ(getApp()->nLogLevel, 10);
    EXPECT_EQ(logSettings().nLogMask, maskBefore);
    startUpWith({"-log x"});
    // Text that is no number counts as level 0, and the 10 of the earlier start-up does not
    // survive.
    EXPECT_EQ(getApp()->nLogLevel, 0);
    startUpWith({});
}

TEST(Directories, DefaultsLieUnderTheTemporaryDirectory) {
    const CApplikation& app = *getApp();
    EXPECT_EQ(app.strMessageDir, fallbackRootDir() + "Meldungen/");
    EXPECT_EQ(app.getMessageDir(), app.strMessageDir);
}

TEST(Registry, ReadsBinaryPathFromTheSettingsFile) {
    // XDG_CONFIG_HOME must be set, as a std::string cannot be built from a null pointer. It must
    // also lead to a directory meant for tests, because the settings file in it is overwritten and
    // finally removed.
    const std::string dir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Halvik";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/TOLVANE.conf";
    char buffer[kRegistryBufferSize];

    writeFile(file, "[General]\nBinaryPath=/opt/zelvo\n");
    ASSERT_TRUE(getApp()->readRegistryValue("BinaryPath", buffer));
    EXPECT_STREQ(buffer, "/opt/zelvo");

    writeFile(file, "[General]\nAnderes=/opt/zelvo/x\n");
    EXPECT_FALSE(getApp()->readRegistryValue("BinaryPath", buffer));

    // 1 + 254 = 255 characters are still read whole; the later value with 1 + 255 = 256 is
    // refused, not cut short.
    const std::string fits = "/" + std::string(254, 'p');
    writeFile(file, "[General]\nBinaryPath=" + fits + "\n");
    ASSERT_TRUE(getApp()->readRegistryValue("BinaryPath", buffer));
    EXPECT_EQ(std::string(buffer), fits);

    writeFile(file, "[General]\nBinaryPath=/" + std::string(255, 'q') + "\n");
    EXPECT_FALSE(getApp()->readRegistryValue("BinaryPath", buffer));

    std::filesystem::remove(file);
    EXPECT_FALSE(getApp()->readRegistryValue("BinaryPath", buffer));
}

TEST(VersionInfo, ComesFromTheBuiltInVersionData) {
    std::string fileVersion, productVersion, comments, copyright;
    ASSERT_TRUE(getApp()->getVersionInfo(fileVersion, productVersion, comments, copyright));
    EXPECT_EQ(fileVersion, "1.0.3.1");
    EXPECT_EQ(productVersion, "1.0.3.0");
    EXPECT_EQ(comments, "Tabelleninhalt => Log-Dateien");
    EXPECT_FALSE(copyright.empty());
}
