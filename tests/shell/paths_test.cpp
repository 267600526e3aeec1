/*
 * Checks splitting a path, ending it with a separator and creating directories level by level.
 * createDirectory returns 0 or a system error number, and each result is compared with what then
 * exists on disk, inside a fresh temporary directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shell/paths.h"
#include "tests/support/temp_dir.h"

// Only the last dot of the last component starts the extension, so "/a.b/c" has none and
// "c.tar.gz" splits into "c.tar" and ".gz". The directory keeps its closing slash, so joining the
// parts gives the path back.
TEST(Paths, SplitPathGivesDirectoryBaseAndExtension) {
    struct Case {
        const char* path;
        const char* dir;
        const char* base;
        const char* ext;
    } cases[] = {
        {"/var/log/lauf.txt", "/var/log/", "lauf", ".txt"},
        {"/var/log/lauf", "/var/log/", "lauf", ""},
        {"/var/log/", "/var/log/", "", ""},
        {"lauf.log", "", "lauf", ".log"},
        {"/a.b/c", "/a.b/", "c", ""},
        {"/a/c.tar.gz", "/a/", "c.tar", ".gz"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const PathParts parts = splitPath(c.path);
        EXPECT_EQ(parts.drive, "") << c.path;
        EXPECT_EQ(parts.dir, c.dir) << c.path;
        EXPECT_EQ(parts.base, c.base) << c.path;
        EXPECT_EQ(parts.ext, c.ext) << c.path;
    }
}

// An empty path stays empty; a slash added to it would turn "nothing" into the root directory.
TEST(Paths, AddBackslashAppendsTheSeparatorOnce) {
    for (auto [in, out] :
         {std::pair{"", ""}, {"/opt/Daten", "/opt/Daten/"}, {"/opt/Daten/", "/opt/Daten/"}}) {
        std::string path = in;
        addBackslash(path);
        EXPECT_EQ(path, out);
    }
}

TEST(Paths, CreateDirectoryCreatesMissingLevels) {
    TempDir tmp;
    const std::string root = tmp.path();
    // 2 is ENOENT and 17, just below, is EEXIST: an existing directory is reported, not counted as
    // a success.
    EXPECT_EQ(createDirectory(""), 2);
    EXPECT_EQ(createDirectory(root), 17);         // exists
    EXPECT_EQ(createDirectory(root + "one"), 0);  // missing one level
    EXPECT_TRUE(isDirectory(root + "one"));
    EXPECT_EQ(createDirectory(root + "two/three/"), 0);  // missing two levels
    EXPECT_TRUE(isDirectory(root + "two/three"));
    EXPECT_EQ(createDirectory(root + "four/five/x.log"), 0);  // a file name: its directory
    EXPECT_TRUE(isDirectory(root + "four/five"));
    EXPECT_FALSE(fileExists(root + "four/five/x.log"));
}

TEST(Paths, CreateDirectoryReportsTheErrorOfAnUncreatableLevel) {
    TempDir tmp;
    writeFile(tmp.path() + "file", "x");
    // A level that is a plain file cannot hold directories.
    EXPECT_EQ(createDirectory(tmp.path() + "file/sub/deeper/"), ENOTDIR);
}

TEST(Paths, CreateDirectoryKeepsRelativePathsRelative) {
    TempDir tmp;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
    // The working directory belongs to the whole process, so both results are stored and it is
    // restored before they are checked; a failed check then cannot leave later tests in the wrong
    // place.
    const int code = createDirectory("rel/deep/");
    const bool made = isDirectory(tmp.path() + "rel/deep");
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(made);
}
