// The data-version record: reading it, writing it when the database has
// none, and the version texts.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "shell/log.h"
#include "store/datenbank.h"
#include "tests/store/store_fixture.h"

namespace {

// Exercises how the database's version is read from the first record of DatenVersion.dat and when
// a missing one is written. Most tests prepare the file's bytes, call getStoredVersion through the
// fixture, and then compare the returned values, the file's bytes and the log. The central rule is
// that a write happens only if the file could be read and its first record is not live; a missing,
// unreadable, locked or linked file is left as it was. Two tests call the table's insert functions
// directly to reach states that getStoredVersion would not lead to.
struct Version {
    // The values -7 and "unset" mark variables that no call has written, so v == Version{} after a
    // failed read proves that the caller's variables were left alone.
    std::int32_t major = -7;
    std::int32_t minor = -7;
    std::int32_t release = -7;
    std::int32_t build = -7;
    char datum[9] = "unset";

    // Compares the nine bytes of datum one by one, so bytes behind the terminator count as well.
    bool operator==(const Version&) const = default;
};

// Builds the 28 bytes of one record: header 4, four numbers 4 * 4, date 8. Tests pass live or
// freed values as the header to choose whether the record counts.
std::string versionRecord(std::uint32_t header, std::int32_t major, std::int32_t minor,
                          std::int32_t release, std::int32_t build, std::string_view datum) {
    // The casts keep the bit pattern: -1 becomes 0xffffffff and is stored as four bytes ff.
    return record(
        header, {le32(static_cast<std::uint32_t>(major)), le32(static_cast<std::uint32_t>(minor)),
                 le32(static_cast<std::uint32_t>(release)), le32(static_cast<std::uint32_t>(build)),
                 text(datum, 8)});
}

// The record written for the expected version: header 0x80000001, 4, 0, 0, 1
// and the date without terminator.
const std::string kExpectedRecord = std::string("\x01\x00\x00\x80", 4) +
                                    std::string("\x04\x00\x00\x00", 4) + std::string(8, '\0') +
                                    std::string("\x01\x00\x00\x00", 4) + "20070406";

class DatenVersionTest : public StoreTest {
  protected:
    bool stored(Version& v) {
        return db.getStoredVersion(&v.major, &v.minor, &v.release, &v.build, v.datum);
    }

    // Shared by the calls within one test, while the file changes underneath it. A version
    // remembered from an earlier call would therefore fail the loops below.
    Datenbank db;
};

TEST_F(DatenVersionTest, FileWithoutVersionRecordGetsTheExpectedOne) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Three ways to have no usable first record: nothing at all, one byte short of 28, and a free
    // slot. The live record 2 in the last case must not be taken as a substitute.
    const Case cases[] = {
        {"empty file", ""},
        {"27 bytes", std::string(27, '\x55')},
        {"first record free", versionRecord(freed(1), 3, 5, 0, 2, "20061231") +
                                  versionRecord(live(2), 3, 5, 0, 2, "20061231")},
    };
    for (const Case& c : cases) {
        writeTable("DatenVersion", c.bytes);
        logLevels(kLevelTable);
        Version v;
        EXPECT_TRUE(stored(v)) << c.what;
        EXPECT_EQ(v, (Version{4, 0, 0, 1, "20070406"})) << c.what;
        const std::string bytes = readTable("DatenVersion");
        EXPECT_EQ(bytes.substr(0, 28), kExpectedRecord) << c.what;
        // The record replaces the first 28 bytes and the rest of the file stays: sizes 0 and 27
        // grow to 28, while two records remain 56.
        EXPECT_EQ(bytes.size(), std::max<std::size_t>(28, c.bytes.size())) << c.what;
        EXPECT_EQ(logLines().back(), "inserted [4.0.0.1:20070406] into DatenVersion") << c.what;
    }
    EXPECT_EQ(db.getStoredVersionText(), "4.0.0.1 - 20070406");
}

TEST_F(DatenVersionTest, LiveFirstRecordIsReadAndLeftAlone) {
    // Its ID bits are not looked at; a later record is never read.
    const std::string bytes = versionRecord(live(5), 3, 5, 0, 2, "20061231") +
                              versionRecord(live(2), 9, 9, 9, 9, "20991231");
    writeTable("DatenVersion", bytes);
    logLevels(kLevelTable);
    Version v;
    EXPECT_TRUE(stored(v));
    EXPECT_EQ(v, (Version{3, 5, 0, 2, "20061231"}));
    EXPECT_EQ(db.getStoredVersionText(), "3.5.0.2 - 20061231");
    EXPECT_EQ(readTable("DatenVersion"), bytes);
    // Reading an existing version logs nothing at this level; a line here would mean an insert or
    // an error.
    EXPECT_TRUE(logLines().empty());
}

TEST_F(DatenVersionTest, ShortDateIsPaddedAndNegativeNumbersKeepTheirSign) {
    writeTable("DatenVersion", versionRecord(live(1), -1, 2, 3, 4, "2007"));
    Version v;
    EXPECT_TRUE(stored(v));
    EXPECT_EQ(v, (Version{-1, 2, 3, 4, "2007"}));
    EXPECT_EQ(db.getStoredVersionText(), "-1.2.3.4 - 2007");
}

TEST_F(DatenVersionTest, MissingFileStaysMissing) {
    logLevels(kLevelTable);
    Version v;
    EXPECT_FALSE(stored(v));
    // A failed read leaves the caller's five variables untouched.
    EXPECT_EQ(v, Version{});
    EXPECT_FALSE(fileExists(tablePath("DatenVersion")));
    // A file that cannot be read is not written either: one open, one line.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Error [2]"}));
    EXPECT_EQ(db.getStoredVersionText(), "");
}

TEST_F(DatenVersionTest, RecordThatCannotBeReadIsNeverOverwritten) {
    // Write permission alone: the version record is there but cannot be read.
    const std::string bytes = versionRecord(live(1), 3, 5, 0, 2, "20061231");
    writeTable("DatenVersion", bytes);
    // The directory must stay searchable for the user that runWithoutRoot switches to; otherwise
    // the open would fail on the path and not on the file's mode.
    ASSERT_EQ(::chmod(data_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tablePath("DatenVersion").c_str(), 0222), 0);
    // Permission bits do not stop root from reading, hence the detour. Three checks are packed
    // into one int: 1 if a version was reported, 2 if v was changed, 4 if strError is not "5".
    // Zero means that all three held.
    const int result = runWithoutRoot([this] {
        Version v;
        return (stored(v) ? 1 : 0) | (v == Version{} ? 0 : 2) |
               (db.tbDatenVersion.strError == "5" ? 0 : 4);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readTable("DatenVersion"), bytes);
}

TEST_F(DatenVersionTest, FileHeldWhileAnotherProgramSetsTheVersionIsReadAfterwards) {
    writeTable("DatenVersion", "");
    // Must come before the lock holder starts: it waits for a line that is logged only while this
    // level is on.
    logLevels(kLevelTable);
    // Another program setting the version of the new database: it holds
    // the file until this process has been refused once, then writes its
    // record and lets go.
    const std::string theirs = versionRecord(live(1), 3, 5, 0, 2, "20061231");
    const std::string log = logDir_.path() + "store.log";
    const LockHolder writer(tablePath("DatenVersion"), LOCK_EX, [&](int fd) {
        // Polls for at most ten seconds.
        for (int i = 0; i < 10000 && readFile(log).find("Error [11]") == std::string::npos; ++i) {
            ::usleep(1000);
        }
        (void)!::pwrite(fd, theirs.data(), theirs.size(), 0);
    });
    ASSERT_TRUE(writer.holding());
    Version v;
    EXPECT_TRUE(stored(v));
    // Their record is read; none is written over it.
    EXPECT_EQ(v, (Version{3, 5, 0, 2, "20061231"}));
    EXPECT_EQ(readTable("DatenVersion"), theirs);
    const std::vector<std::string> lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Error [11]");
    // With every line an "Error [11]", no "inserted" line can be among them. The cast matches the
    // signed type that std::count returns.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error [11]"),
              static_cast<std::ptrdiff_t>(lines.size()));
}

TEST_F(DatenVersionTest, FileHeldThroughoutCountsAsUnreadable) {
    writeTable("DatenVersion", "");
    logLevels(kLevelTable);
    const LockHolder writer(tablePath("DatenVersion"), LOCK_EX);
    ASSERT_TRUE(writer.holding());
    Version v;
    EXPECT_FALSE(stored(v));
    EXPECT_EQ(v, Version{});
    EXPECT_EQ(db.tbDatenVersion.strError, "11");
    // The lock is advisory, so the test can read the file while it is still held.
    EXPECT_EQ(readTable("DatenVersion"), "");
    // Tried more than once, and never written.
    const std::vector<std::string> lines = logLines();
    EXPECT_GT(lines.size(), 1u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error [11]"),
              static_cast<std::ptrdiff_t>(lines.size()));
}

TEST_F(DatenVersionTest, InsertWritesOnlyTheFirstRecordAndCutsTheDate) {
    const std::string later = versionRecord(live(2), 7, 7, 7, 7, "20000101");
    writeTable("DatenVersion", versionRecord(live(1), 3, 5, 0, 2, "20061231") + later);
    logLevels(kLevelTable);
    // Called directly, insert replaces a live first record without asking. The date is cut to
    // eight bytes in the file, while the log line shows the ten characters passed in.
    EXPECT_TRUE(db.tbDatenVersion.insert(1, 2, 3, 4, "2008010199"));
    EXPECT_EQ(readTable("DatenVersion"), versionRecord(live(1), 1, 2, 3, 4, "20080101") + later);
    EXPECT_EQ(logLines(),
              std::vector<std::string>{"inserted [1.2.3.4:2008010199] into DatenVersion"});
}

TEST_F(DatenVersionTest, RecordWrittenSinceTheFileWasReadIsKept) {
    // The first read found no record; another process has written one since.
    // The record is looked for again under the lock that would write it.
    const std::string theirs = versionRecord(live(1), 4, 0, 0, 2, "20080101");
    writeTable("DatenVersion", theirs);
    logLevels(kLevelTable);
    ObjektDatenVersion found;
    // Called directly because getStoredVersion would find this record on its first read and never
    // reach the insert. The record found under the lock is handed back in found.
    EXPECT_EQ(db.tbDatenVersion.insertUnlessPresent(4, 0, 0, 1, "20070406", found),
              TabelleDatenVersion::Insert::present);
    EXPECT_EQ(found.nBuild, 2);
    EXPECT_STREQ(found.szDatum, "20080101");
    EXPECT_EQ(readTable("DatenVersion"), theirs);
    EXPECT_TRUE(logLines().empty());

    writeTable("DatenVersion", versionRecord(freed(1), 4, 0, 0, 2, "20080101"));
    EXPECT_EQ(db.tbDatenVersion.insertUnlessPresent(4, 0, 0, 1, "20070406", found),
              TabelleDatenVersion::Insert::written);
    EXPECT_EQ(readTable("DatenVersion"), kExpectedRecord);
}

TEST_F(DatenVersionTest, VersionFileReachedThroughALinkIsReadButNeverWritten) {
    const TempDir outside;
    struct Case {
        const char* what;
        std::string target;  // bytes of the file the link or second name leads to
        // symlink and link have the same signature, so a case can carry the call that creates its
        // link.
        int (*make)(const char* target, const char* name);
        bool read;
        Refusal refusal;
    };
    // The first three have no live first record, so a version would have to be written, and that
    // is refused. The text is 29 bytes, long enough for a record; its fourth byte '/' is 0x2f with
    // the top bit clear, so it reads as free. The last case needs no write and is read through the
    // link.
    const Case cases[] = {
        {"a symbolic link to a text file", "# ~/.bashrc\nalias ll='ls -l'\n", ::symlink, false,
         Refusal::symbolicLink},
        {"a hard link of a text file", "# ~/.bashrc\nalias ll='ls -l'\n", ::link, false,
         Refusal::severalNames},
        {"a symbolic link to a file with a free first record",
         versionRecord(freed(1), 0, 0, 0, 0, "") + versionRecord(live(2), 7, 7, 7, 7, "x"),
         ::symlink, false, Refusal::symbolicLink},
        {"a symbolic link to a version record", versionRecord(live(1), 4, 0, 0, 1, "20070406"),
         ::symlink, true, Refusal::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DatenVersion.dat is ") + c.what);
        const std::string target = outside.path() + "target";
        // Must precede the next link call, which fails if the name exists. It removes the link
        // itself, not the file it leads to, and does nothing when the name is absent.
        std::filesystem::remove(tablePath("DatenVersion"));
        writeFile(target, c.target);
        ASSERT_EQ(c.make(target.c_str(), tablePath("DatenVersion").c_str()), 0);
        Version v;
        EXPECT_EQ(stored(v), c.read);
        EXPECT_EQ(v == (Version{4, 0, 0, 1, "20070406"}), c.read);
        EXPECT_EQ(db.tbDatenVersion.openRefusal, c.refusal);
        EXPECT_EQ(readFile(target), c.target);
        // insert itself never writes through a link either.
        EXPECT_FALSE(db.tbDatenVersion.insert(4, 0, 0, 1, "20070406"));
        // Holds for the last case too: openRefusal was none after the read, and the attempt to
        // write sets it.
        EXPECT_NE(db.tbDatenVersion.openRefusal, Refusal::none);
        EXPECT_EQ(readFile(target), c.target);
    }
}

TEST_F(DatenVersionTest, ExpectedVersionFillsOnlyTheGivenPointers) {
    Version v;
    // A null pointer means that the value is not wanted. The two calls use opposite halves, so the
    // first must leave the numbers at -7 and the second must leave the date.
    EXPECT_TRUE(db.getExpectedVersion(nullptr, nullptr, nullptr, nullptr, v.datum));
    EXPECT_EQ(v, (Version{-7, -7, -7, -7, "20070406"}));
    EXPECT_TRUE(db.getExpectedVersion(&v.major, &v.minor, &v.release, &v.build, nullptr));
    EXPECT_EQ(v, (Version{4, 0, 0, 1, "20070406"}));
    EXPECT_EQ(db.getExpectedVersionText(), "4.0.0.1 - 20070406");
    EXPECT_FALSE(fileExists(tablePath("DatenVersion")));
}

}  // namespace
