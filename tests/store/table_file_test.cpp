// Opening table files: cause codes, the shared and the exclusive lock,
// read-only files, files that are not regular, and records cut short at the
// end of a file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "shell/log.h"
#include "store/tabellen.h"
#include "tests/store/store_fixture.h"

namespace {

// Most tests here provoke a failed open and then look at the cause left in the table object, so
// they use the same object before and after the failure.
class TableFileTest : public StoreTest {
  protected:
    TableFileTest() { alias.strName = "Alias"; }

    static std::string aliasRecord(std::uint32_t header, std::string_view value) {
        return record(header, {text(value, 128)});
    }

    Tabelle1 alias;
};

// Counts from the given node onwards, so it needs the first node for the whole length; a null list
// counts 0.
std::size_t listLength(ListenElement* node) {
    std::size_t n = 0;
    for (; node != nullptr; node = node->pNext) {
        ++n;
    }
    return n;
}

TEST_F(TableFileTest, MissingFileGivesCauseTwoAndOneErrorLine) {
    logLevels(kLevelTable);
    EXPECT_EQ(alias.init(), 0);
    EXPECT_EQ(alias.strError, "2");
    EXPECT_EQ(alias.select(Objekt1{}), nullptr);
    EXPECT_EQ(alias.select(1), nullptr);
    EXPECT_FALSE(alias.remove(1, true));
    // init and the select by example log their entry line before they open the file; the select by
    // ID and remove log only the error. That makes six lines for four calls.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "init() \"Alias\"", "Error [2]",              //
                              "-> select <0, []> from Alias", "Error [2]",  //
                              "Error [2]",                                  // select by ID
                              "Error [2]",                                  // remove
                          }));
}

TEST_F(TableFileTest, ErrorLineNeedsTheTableLevel) {
    logLevels(kLevelMemory);
    EXPECT_EQ(alias.select(1), nullptr);
    // The cause is stored in strError even when the log level keeps the error line out of the
    // file.
    EXPECT_EQ(alias.strError, "2");
    EXPECT_TRUE(logLines().empty());
}

TEST_F(TableFileTest, MissingDataDirectoryCountsAsMissingFile) {
    // The directory is never created, yet the caller sees the same cause as for a missing file.
    getApp()->setDataDir(data_.path() + "nowhere/");
    EXPECT_EQ(alias.select(1), nullptr);
    EXPECT_EQ(alias.strError, "2");
}

TEST_F(TableFileTest, FileHeldByAWriterGivesCauseEleven) {
    writeTable("Alias", aliasRecord(live(1), "Drama"));
    {
        // The lock has to sit in another process that keeps it for the whole block; the destructor
        // at the closing brace ends that process and waits for it.
        const LockHolder writer(tablePath("Alias"), LOCK_EX);
        // Without the lock the checks below would say nothing about waiting or refusing, so the
        // test stops here.
        ASSERT_TRUE(writer.holding());
        EXPECT_EQ(alias.select(1), nullptr);
        EXPECT_EQ(alias.strError, "11");
        EXPECT_EQ(alias.count(), 0);
        // Cleared so that the 11 below must come from remove and is not left over from the reads.
        alias.strError.clear();
        EXPECT_FALSE(alias.remove(1, false));
        EXPECT_EQ(alias.strError, "11");
    }
    // The writer is gone by now, and the same table object can read again without being reset.
    ListenElement* list = alias.select(1);
    EXPECT_EQ(listLength(list), 1u);
    alias.delListe(list);
}

TEST_F(TableFileTest, ReadersShareAFileThatNobodyWrites) {
    writeTable("Alias", aliasRecord(live(1), "Drama") + aliasRecord(live(2), "Action"));
    // A shared lock goes together with other shared locks but not with an exclusive one, so the
    // reads pass and remove is refused.
    const LockHolder reader(tablePath("Alias"), LOCK_SH);
    ASSERT_TRUE(reader.holding());
    EXPECT_EQ(alias.count(), 2);
    ListenElement* all = alias.selectAll();
    EXPECT_EQ(listLength(all), 2u);
    alias.delListe(all);
    ListenElement* one = alias.select(2);
    EXPECT_EQ(listLength(one), 1u);
    alias.delListe(one);
    EXPECT_EQ(alias.strError, "");

    // Writing needs the file alone.
    EXPECT_FALSE(alias.remove(1, false));
    EXPECT_EQ(alias.strError, "11");
    EXPECT_EQ(readTable("Alias"), aliasRecord(live(1), "Drama") + aliasRecord(live(2), "Action"));
}

TEST_F(TableFileTest, ReadOnlyFileCanBeReadButNotWritten) {
    const std::string bytes = aliasRecord(live(1), "Drama") + aliasRecord(live(2), "Action");
    writeTable("Alias", bytes);
    // The child without root's rights must be able to pass through the directory to reach the
    // file.
    ASSERT_EQ(::chmod(data_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tablePath("Alias").c_str(), 0444), 0);

    // Each failed check sets its own bit.
    const int failures = runWithoutRoot([this] {
        // The check may run in a forked child, where a failed EXPECT would not reach this process,
        // so the result travels as an exit code. The bits add up to 31 at most and fit the seven
        // bits that runWithoutRoot passes on. A result of 24, for example, is 8 + 16: remove
        // succeeded and cause 5 was not set.
        int failed = 0;
        ListenElement* all = alias.selectAll();
        failed |= listLength(all) == 2 ? 0 : 1;
        alias.delListe(all);
        ListenElement* one = alias.select(2);
        failed |= listLength(one) == 1 ? 0 : 2;
        alias.delListe(one);
        failed |= alias.count() == 2 ? 0 : 4;
        failed |= alias.remove(1, true) ? 8 : 0;
        failed |= alias.strError == "5" ? 0 : 16;
        return failed;
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(readTable("Alias"), bytes);
}

TEST_F(TableFileTest, DirectoryAndFifoAreRefusedWithoutWaiting) {
    ASSERT_EQ(::mkdir(tablePath("Alias").c_str(), 0755), 0);
    EXPECT_EQ(alias.init(), 0);
    EXPECT_EQ(alias.strError, "5");

    Tabelle1 genre;
    genre.strName = "Genre";
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo(tablePath("Genre").c_str(), 0644), 0);
    EXPECT_EQ(genre.selectAll(), nullptr);
    EXPECT_EQ(genre.strError, "1");
    EXPECT_FALSE(genre.remove(1, false));
}

TEST_F(TableFileTest, OnlyTheFileItselfIsOpenedForWriting) {
    // remove() opens for writing; what stands at Alias.dat decides whether it
    // may. The file outside the data directory must never change.
    const std::string bytes = aliasRecord(live(1), "Drama") + aliasRecord(live(2), "Action");
    const TempDir outside;
    const std::string target = outside.path() + "elsewhere.dat";
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        bool removed;
        int cause;
        Refusal refusal;
    };
    // The cause alone does not tell the cases apart, as both links and the directory give 5; the
    // refusal names the reason. The hard link looks like an ordinary file and is told by its
    // second name.
    const Case cases[] = {
        {"the file itself", [&](const std::string& p) { writeFile(p, bytes); }, true, 0,
         Refusal::none},
        {"a symbolic link to a file elsewhere",
         [&](const std::string& p) { ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0); }, false,
         5, Refusal::symbolicLink},
        {"a hard link of a file elsewhere",
         [&](const std::string& p) { ASSERT_EQ(::link(target.c_str(), p.c_str()), 0); }, false, 5,
         Refusal::severalNames},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false, 1,
         Refusal::notRegular},
        {"a directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }, false,
         5, Refusal::notRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Alias.dat is ") + c.what);
        // Clears what the last case left, which may be a directory. For a symbolic link,
        // remove_all deletes the link and not its target.
        std::filesystem::remove_all(tablePath("Alias"));
        // Written before make runs, because a hard link needs an existing target, and afresh for
        // each case so that the comparison below starts from known bytes.
        writeFile(target, bytes);
        // An ASSERT that fails inside make leaves only that lambda; the loop goes on with the
        // checks.
        c.make(tablePath("Alias"));
        alias.strError.clear();
        EXPECT_EQ(alias.remove(1, false), c.removed);
        EXPECT_EQ(alias.openCause, c.cause);
        EXPECT_EQ(alias.openRefusal, c.refusal);
        // Checked in every case: neither kind of link may carry the write through to the file
        // outside.
        EXPECT_EQ(readFile(target), bytes);
        if (c.removed) {
            EXPECT_EQ(readTable("Alias"),
                      aliasRecord(freed(1), "") + aliasRecord(live(2), "Action"));
        }
    }
}

TEST_F(TableFileTest, LinkIsReadThroughButAFileOfTheKernelIsNot) {
    const TempDir outside;
    const std::string target = outside.path() + "elsewhere.dat";
    writeFile(target, aliasRecord(live(1), "Drama"));
    ASSERT_EQ(::symlink(target.c_str(), tablePath("Alias").c_str()), 0);
    // Reading follows the symbolic link that remove refuses in the test above.
    EXPECT_EQ(alias.count(), 1);
    EXPECT_EQ(alias.openRefusal, Refusal::none);

    // They call themselves regular files, but reading one may wait for ever
    // or take what it reads away from others: refused before any read.
    for (const char* kernelFile : {"/proc/self/status", "/sys/kernel/uevent_seqnum"}) {
        SCOPED_TRACE(kernelFile);
        struct stat st {};
        // Not every system offers both files; a missing one is skipped instead of failing the
        // test.
        if (::stat(kernelFile, &st) != 0) {
            continue;
        }
        // Deletes only the link of the round before; symlink fails if the name is still taken.
        std::filesystem::remove(tablePath("Alias"));
        ASSERT_EQ(::symlink(kernelFile, tablePath("Alias").c_str()), 0);
        EXPECT_EQ(alias.count(), 0);
        EXPECT_EQ(alias.openCause, kCauseGeneric);
        EXPECT_EQ(alias.openRefusal, Refusal::notRegular);
    }
}

TEST_F(TableFileTest, TrailingPartOfARecordIsIgnored) {
    // Five bytes after two records, starting like a live header.
    writeTable("Alias", aliasRecord(live(1), "Drama") + aliasRecord(live(2), "Action") +
                            le32(live(3)) + "x");
    // The cut piece is not counted as slot 3, so 3 is still the next slot to use.
    EXPECT_EQ(alias.init(), 3);
    EXPECT_EQ(alias.nCount, 2);
    ListenElement* list = alias.selectAll();
    EXPECT_EQ(listLength(list), 2u);
    alias.delListe(list);
    EXPECT_EQ(alias.select(3), nullptr);
    EXPECT_FALSE(alias.remove(3, false));
    // The refused remove neither completes the cut record nor trims it: 264 + 5 = 269 bytes
    // remain.
    EXPECT_EQ(readTable("Alias").size(), 2 * 132u + 5);
    // The scan tells where the file ends: 5 bytes into record 3.
    EXPECT_EQ(alias.fileRecords, 2u);
    EXPECT_EQ(alias.trailingBytes, 5u);
}

TEST_F(TableFileTest, ScanTellsTheBytesOfACutLastRecord) {
    const std::string two = aliasRecord(live(1), "Drama") + aliasRecord(freed(2), "");
    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t records;
        std::size_t trailing;
    };
    // Two records take 264 bytes. With 131 more the file has 395, which is still two whole records
    // and 131 bytes over; one byte more would make a third record.
    const Case cases[] = {
        {"whole records", two, 2, 0},
        {"one byte more", two + "x", 2, 1},
        {"one byte short of a record", two + std::string(131, 'y'), 2, 131},
        {"less than one record", "abc", 0, 3},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        writeTable("Alias", c.bytes);
        std::size_t visited = 0;
        EXPECT_TRUE(alias.forEachLive([&](const Objekt1&) { ++visited; })) << c.what;
        EXPECT_EQ(alias.fileRecords, c.records) << c.what;
        EXPECT_EQ(alias.trailingBytes, c.trailing) << c.what;
        // Slot 2 is free, so a file with two records yields one visit.
        EXPECT_EQ(visited, c.records == 0 ? 0u : 1u) << c.what;
    }
    // A scan cut short by a read error tells no trailing bytes: the file did
    // not end there.
    writeTable("Alias", two + two + "x");
    tablefiletest::failReadsAfter("Alias.dat", 132, EIO);
    alias.forEachLive([](const Objekt1&) {});
    tablefiletest::failReadsAfter("", 0, 0);
    EXPECT_EQ(alias.readErrno, EIO);
    // Read to its end, this file of 4 * 132 + 1 bytes would tell 1, so the 0 shows that the scan
    // broke off before it.
    EXPECT_EQ(alias.trailingBytes, 0u);
}

TEST_F(TableFileTest, ScanCrossesReadBlocksWithoutLosingRecords) {
    // Enough records for several read blocks; every 7th slot is free.
    constexpr std::uint32_t kSlots = 2500;
    std::string bytes;
    std::int32_t liveCount = 0;
    for (std::uint32_t id = 1; id <= kSlots; ++id) {
        const bool isFree = id % 7 == 0;
        liveCount += isFree ? 0 : 1;
        bytes += aliasRecord(isFree ? freed(id) : live(id), "T" + std::to_string(id));
    }
    writeTable("Alias", bytes + "tail");

    EXPECT_EQ(alias.init(), 2499);  // the last free slot
    EXPECT_EQ(alias.nCount, liveCount);
    EXPECT_EQ(alias.aFreeIds.size(), kSlots / 7);

    ListenElement* list = alias.selectAll();
    std::uint32_t expected = 1;
    std::size_t n = 0;
    for (ListenElement* node = list; node != nullptr; node = node->pNext, ++expected, ++n) {
        // Steps over a free slot: after ID 6 the loop moves to 7, and this line makes it 8. Two
        // free slots never follow each other, so one step is enough.
        expected += expected % 7 == 0 ? 1 : 0;
        const auto* rec = static_cast<const Objekt1*>(node->pObjekt);
        // ASSERT stops at the first wrong record; one lost record would otherwise shift all that
        // follow and report each of them.
        ASSERT_EQ(rec->nId, static_cast<std::int32_t>(expected));
        ASSERT_EQ(std::string(rec->Beschreibung), "T" + std::to_string(expected));
    }
    EXPECT_EQ(n, static_cast<std::size_t>(liveCount));
    alias.delListe(list);
}

}  // namespace
