// The dialog's own settings file written whole through a temporary file:
// what else it holds is kept, and whatever stands at its name that is no
// settings file is never read whole, waited on or written through.
#include "export/own_settings_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "shell/own_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_files.h"

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class OwnSettingsWriterTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::remove_all(fs::path(file).parent_path()); }
    void TearDown() override { fs::remove_all(fs::path(file).parent_path()); }

    const std::string file = ownSettingsFile();
};

TEST_F(OwnSettingsWriterTest, KeyIsSetAndTheRestKept) {
    // No folder yet: it is made.
    EXPECT_TRUE(writeOwnSetting("Export/Format", "csv"));
    EXPECT_EQ(readOwnSetting("Export/Format"), "csv");
    fs::create_directories(fs::path(file).parent_path());
    writeFile(file, "[Export]\nFormat=json\nFolder=/srv/out\n\n[Eigenes]\nWert=\"a, b\"\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_TRUE(writeOwnSetting("Export/Format", "sqlite"));
    EXPECT_TRUE(writeOwnSetting("Installation/Folder", "/srv/Zelvo, Inc; Archiv"));
    EXPECT_EQ(readOwnSetting("Export/Format"), "sqlite");
    EXPECT_EQ(readOwnSetting("Export/Folder"), "/srv/out");
    EXPECT_EQ(readOwnSetting("Eigenes/Wert"), "a, b");
    EXPECT_EQ(readOwnSetting("Installation/Folder"), "/srv/Zelvo, Inc; Archiv");
    EXPECT_EQ(modeOf(file) & 07777, 0600u);
    // Nothing of the writing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file).parent_path()),
                            fs::directory_iterator()),
              1);
}

// A key reads as the whole file says, whatever is asked first, and setting
// one key changes no other: QSettings alone, asked for Export/Format first,
// misses it when a section of a longer group name ([Export/F...]) follows.
TEST_F(OwnSettingsWriterTest, AKeyBesideASectionOfALongerGroupNameIsRead) {
    fs::create_directories(fs::path(file).parent_path());
    writeFile(file, "[Export]\nFormat=csv\nFolder=/srv/out\n[Export/Files]\nx=1\n");
    EXPECT_EQ(readOwnSetting("Export/Format"), "csv");
    EXPECT_EQ(readOwnSettings({"Export/Format", "Export/Folder", "Export/Files/x"}),
              (std::vector<std::string>{"csv", "/srv/out", "1"}));
    EXPECT_TRUE(writeOwnSetting("Export/Folder", "/srv/neu"));
    EXPECT_EQ(readOwnSettings({"Export/Format", "Export/Folder", "Export/Files/x"}),
              (std::vector<std::string>{"csv", "/srv/neu", "1"}));
}

// Each read sees the file as it is now, also after a file of the same size
// and time: QSettings keeps what it read of a file by its name, so no two
// reads may hand it the same name.
TEST_F(OwnSettingsWriterTest, EachReadSeesTheFileAsItIsNow) {
    fs::create_directories(fs::path(file).parent_path());
    const timespec sameTime[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const char* format : {"csv", "xml", "tsv", "csv"}) {
        writeFile(file, std::string("[Export]\nFormat=") + format + "\n");
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), sameTime, 0), 0);
        EXPECT_EQ(readOwnSetting("Export/Format"), format);
    }
}

TEST_F(OwnSettingsWriterTest, WhatIsNoSettingsFileIsNeverReadWaitedOnOrWrittenThrough) {
    const TempDir outside;
    const std::string elsewhere = outside.path() + "dotfiles.conf";
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        bool written;  // replaced by a settings file of its own
        std::string problem;
    };
    const Case cases[] = {
        // A link is replaced by the file, never followed: the file it led
        // to keeps its bytes.
        {"a link to a settings file elsewhere",
         [&](const std::string& p) { ASSERT_EQ(::symlink(elsewhere.c_str(), p.c_str()), 0); }, true,
         ""},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const UnreadableKind& kind : kUnreadableSettingsFiles) {
        all.push_back({kind.what, [&kind](const std::string& p) { ASSERT_TRUE(kind.make(p)); },
                       false, kind.problem});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(std::string("ZELVOExport.conf is ") + c.what);
        fs::create_directories(fs::path(file).parent_path());
        writeFile(elsewhere, "[Export]\nFormat=json\n");
        c.make(file);
        const mode_t before = modeOf(file);
        std::string problem;
        EXPECT_EQ(readOwnSetting("Export/Format", &problem), c.written ? "json" : "");
        EXPECT_EQ(problem, c.problem.empty() ? "" : file + c.problem);
        EXPECT_EQ(writeOwnSetting("Export/Format", "sqlite"), c.written);
        if (c.written) {
            EXPECT_TRUE(S_ISREG(modeOf(file)));
            EXPECT_EQ(readOwnSetting("Export/Format"), "sqlite");
        } else {
            EXPECT_EQ(modeOf(file), before);
        }
        EXPECT_EQ(readFile(elsewhere), "[Export]\nFormat=json\n");
        fs::remove_all(fs::path(file).parent_path());
    }
}

}  // namespace
