/*
 * Checks how log lines are filtered, stamped, cut and rotated by reading the file back after each
 * step. writeLog tests its level against a mask, puts a time stamp in front and may turn the file
 * into the backup; writeLogLine does none of these three, though both cut long text. The log path
 * and the mask are shared by the whole process, so the fixture sets a private path before a test
 * and clears the mask after it. The SetLogFile tests run without the fixture and choose their own
 * paths.
 */
#include "shell/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "shell/log_test_seam.h"
#include "shell/paths.h"
#include "tests/support/temp_dir.h"

namespace {

// Points the log at a private file and restores the mask afterwards.
class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setLogFile(dir_.path() + "lauf.log");
        logPath_ = dir_.path() + "lauf.log";
        bakPath_ = dir_.path() + "lauf.bak";
    }
    void TearDown() override { logtest::setLogMask(0); }

    TempDir dir_;
    std::string logPath_;
    std::string bakPath_;
};

// Group 1 is the message behind the 23-character stamp. The dot matches neither CR nor LF, so a
// full regex_match also proves that the text is exactly one line.
const std::regex kStampedLine(R"(<\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d>: (.*)\r\n)");

}  // namespace

TEST_F(LogTest, InitialMaskWritesNoLevelledLine) {
    writeLog(kLevelTable, "Error [%s]", "2");
    writeLog(kLevelMemory, "delete %08x", 0u);
    EXPECT_FALSE(fileExists(logPath_));
    writeLogLine("%06ld %s", 7L, "Drama");
    EXPECT_EQ(readFile(logPath_), "000007 Drama\r\n");
}

// Level 0 has no bits and so passes even with mask 0. Mask 10 is 8 + 2 and lets both other levels
// through, while mask 2 still holds back the memory level.
TEST_F(LogTest, LevelPassesWhenAllItsBitsAreInTheMask) {
    struct Case {
        std::uint32_t mask;
        bool level0, level2, level8;
    } cases[] = {{0, true, false, false}, {2, true, true, false}, {10, true, true, true}};
    for (const auto& c : cases) {
        // Lines are appended, so one left over from the previous mask would be found again here
        // and hide a wrong result.
        std::remove(logPath_.c_str());
        logtest::setLogMask(c.mask);
        writeLog(0, "zero");
        writeLog(kLevelTable, "two");
        writeLog(kLevelMemory, "eight");
        const std::string text = readFile(logPath_);
        EXPECT_EQ(text.find(": zero\r\n") != std::string::npos, c.level0) << c.mask;
        EXPECT_EQ(text.find(": two\r\n") != std::string::npos, c.level2) << c.mask;
        EXPECT_EQ(text.find(": eight\r\n") != std::string::npos, c.level8) << c.mask;
    }
}

TEST_F(LogTest, StampedLineHasTheDateTimeFormatAndCrLf) {
    logtest::setLogMask(kLevelTable);
    writeLog(kLevelTable, "deleted <%ld> from %s", 12L, "Alias");
    std::smatch m;
    // The matches in m point into this string, so it needs a name and must outlive them.
    const std::string text = readFile(logPath_);
    ASSERT_TRUE(std::regex_match(text, m, kStampedLine)) << text;
    EXPECT_EQ(m[1], "deleted <12> from Alias");
}

// The limit applies to the text before the line end is added, so the line end survives the cut.
// Bare and formatted lines keep 1023 characters, a stamped message 1000 behind its stamp;
// formatLogLine ends with LF alone.
TEST_F(LogTest, LongMessagesAreCutToTheLineLimit) {
    const std::string longText(3000, 'x');
    writeLogLine("%s", longText.c_str());
    EXPECT_EQ(readFile(logPath_), std::string(1023, 'x') + "\r\n");

    std::remove(logPath_.c_str());
    writeLog(0, "%s", longText.c_str());
    const std::string stamped = readFile(logPath_);
    EXPECT_EQ(stamped.size(), kTimeStampLength + 1000 + 2);
    EXPECT_EQ(stamped.substr(kTimeStampLength), std::string(1000, 'x') + "\r\n");

    std::string block;
    formatLogLine(block, "%s", longText.c_str());
    EXPECT_EQ(block, std::string(1023, 'x') + '\n');
}

TEST_F(LogTest, RotatesOnlyBeyondTheSizeLimit) {
    writeLog(0, "probe");
    // The stamp has a fixed width, so the length measured here also holds for the later "probe"
    // line and lets the file be filled to the exact byte.
    const std::size_t lineLength = readFile(logPath_).size();
    std::remove(logPath_.c_str());
    writeFile(bakPath_, "old backup");

    // A line that brings the file to exactly the limit leaves it in place.
    writeFile(logPath_, std::string(kLogRotateSize - lineLength, 'a'));
    writeLog(0, "probe");
    ASSERT_TRUE(fileExists(logPath_));
    EXPECT_EQ(readFile(logPath_).size(), kLogRotateSize);
    EXPECT_EQ(readFile(bakPath_), "old backup");

    // The next line makes it longer: the file becomes the backup.
    writeLog(0, "one more");
    EXPECT_FALSE(fileExists(logPath_));
    const std::string backup = readFile(bakPath_);
    // "one more" is three characters longer than "probe", hence the 3. The line that crosses the
    // limit is written first and moves into the backup with the rest, replacing the old backup.
    EXPECT_EQ(backup.size(), kLogRotateSize + lineLength + 3);
    EXPECT_TRUE(backup.ends_with(": one more\r\n"));

    // The line after that starts a new file.
    writeLog(0, "fresh");
    EXPECT_TRUE(std::regex_match(readFile(logPath_), kStampedLine));
}

// "tail" with CR LF is 6 bytes, so 10 over the limit becomes 16 over it, and still no backup
// appears.
TEST_F(LogTest, BareLinesNeverRotate) {
    writeFile(logPath_, std::string(kLogRotateSize + 10, 'a'));
    writeLogLine("%s", "tail");
    EXPECT_EQ(readFile(logPath_).size(), kLogRotateSize + 16);
    EXPECT_FALSE(fileExists(bakPath_));
}

TEST(SetLogFile, ChoosesLogAndBackupPaths) {
    TempDir tmp;
    const std::string root = fallbackRootDir();
    struct Case {
        std::string path, log, bak;
    } cases[] = {
        {tmp.path() + "lauf", tmp.path() + "lauf.log", tmp.path() + "lauf.bak"},
        {tmp.path() + "lauf.txt", tmp.path() + "lauf.txt", tmp.path() + "lauf.bak"},
        {tmp.path() + "neu/tiefer/lauf.txt", tmp.path() + "neu/tiefer/lauf.txt",
         tmp.path() + "neu/tiefer/lauf.bak"},
        // No directory to test or create: the fallback root.
        {"lauf.log", root + "lauf.log", root + "lauf.bak"},
        // A directory that cannot be created: the fallback root, same name.
        {tmp.path() + "datei/sub/lauf.txt", root + "lauf.txt", root + "lauf.bak"},
    };
    // Must exist before the loop: only a plain file at this place makes creating "datei/sub" fail
    // and forces the fallback root.
    writeFile(tmp.path() + "datei", "a plain file");
    for (const auto& c : cases) {
        setLogFile(c.path);
        EXPECT_EQ(logSettings().strLogFile, c.log) << c.path;
        EXPECT_EQ(logSettings().strBakFile, c.bak) << c.path;
    }
    EXPECT_TRUE(isDirectory(tmp.path() + "neu/tiefer"));
}

TEST(SetLogFile, UnwritableLogLosesTheLineQuietly) {
    TempDir tmp;
    setLogFile(tmp.path() + "lauf.log");
    ::mkdir((tmp.path() + "lauf.log").c_str(), 0755);  // a directory in the way
    writeLogLine("%s", "lost");
    EXPECT_TRUE(isDirectory(tmp.path() + "lauf.log"));
}
