// SafeFile: the target changes only at the commit, and only to a whole file.
#include "export/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        found.push_back(e.path().filename());
    }
    std::sort(found.begin(), found.end());
    return found;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_mode;
}

TEST(SafeFile, TargetChangesOnlyAtTheCommit) {
    TempDir dir;
    const std::string target = dir.path() + "out.csv";
    writeFile(target, "earlier");
    SafeFile file(target);
    ASSERT_EQ(file.error(), 0);
    ASSERT_FALSE(file.temporary().empty());
    EXPECT_TRUE(isTemporaryName(std::filesystem::path(file.temporary()).filename().string()));
    EXPECT_TRUE(file.temporary().starts_with(dir.path() + ".out.csv.zelvo-"));
    EXPECT_TRUE(file.write("new "));
    EXPECT_TRUE(file.write("bytes"));
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(readFile(file.temporary()), "new bytes");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(readFile(target), "new bytes");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(SafeFile, DiscardedOrFailedFileLeavesTheTargetAsItWas) {
    TempDir dir;
    const std::string target = dir.path() + "out.json";
    writeFile(target, "earlier");
    {
        SafeFile file(target);
        file.write("half");
    }  // destroyed unfinished
    EXPECT_EQ(readFile(target), "earlier");
    {
        SafeFile file(target);
        file.write("half");
        file.discard();
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(readFile(target), "earlier");
    safefiletest::limitWrites(10);  // a disk that is full after 10 bytes
    {
        SafeFile file(target);
        EXPECT_TRUE(file.write("12345678"));
        EXPECT_FALSE(file.write("901"));
        EXPECT_EQ(file.error(), ENOSPC);
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.error(), ENOSPC);
    }
    safefiletest::limitWrites(0);
    {
        SafeFile file(target);
        file.write("traced lines");
        file.fail(EIO);  // a write by others into the temporary file failed
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"out.json"});
}

TEST(SafeFile, LinkOrFifoAtTheTargetIsReplacedNotFollowed) {
    TempDir dir;
    const std::string outside = dir.path() + "precious";
    writeFile(outside, "precious");
    const std::string link = dir.path() + "link.csv";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    const std::string fifo = dir.path() + "fifo.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {link, fifo}) {
        SafeFile file(target);
        EXPECT_TRUE(file.write("rows"));
        EXPECT_TRUE(file.commit());
        EXPECT_TRUE(S_ISREG(modeOf(target)));
        EXPECT_EQ(readFile(target), "rows");
    }
    EXPECT_EQ(readFile(outside), "precious");
    // A directory at the target cannot be replaced: the commit fails.
    const std::string folder = dir.path() + "folder.csv";
    ::mkdir(folder.c_str(), 0755);
    SafeFile file(folder);
    EXPECT_TRUE(file.write("rows"));
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(names(dir.path()),
              (std::vector<std::string>{"fifo.csv", "folder.csv", "link.csv", "precious"}));
}

TEST(SafeFile, PermissionBitsOfTheTargetAreKept) {
    TempDir dir;
    const std::string target = dir.path() + "private.sqlite";
    writeFile(target, "earlier");
    ::chmod(target.c_str(), 0640);
    {
        SafeFile file(target);
        file.write("new");
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(modeOf(target) & 07777, 0640u);
    const mode_t mask = ::umask(027);
    {
        SafeFile file(dir.path() + "new.sqlite");
        file.write("new");
        ASSERT_TRUE(file.commit());
    }
    ::umask(mask);
    EXPECT_EQ(modeOf(dir.path() + "new.sqlite") & 07777, 0640u);
}

// The temporary file grants no more than the file it replaces, from its
// first byte: whoever opens it while it is written could read on after the
// rename. Both ways of making it: unnamed, and named where the file system
// has no unnamed files.
TEST(SafeFile, TemporaryFileHasTheTargetsPermissionBitsFromTheStart) {
    struct Case {
        const char* what;
        int targetMode;  // -1: no target yet
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {"a private target", 0600, 022, 0600},
        {"a target for the group", 0640, 022, 0640},
        {"a read-only target: its owner writes the new file", 0444, 022, 0644},
        {"a target open to all, under a strict umask", 0666, 077, 0600},
        {"no target", -1, 022, 0644},
        {"no target, under a strict umask", -1, 077, 0600},
    };
    for (const bool named : {false, true}) {
        if (named) {
            safefiletest::namedFilesOnly([](const std::string&) {});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", named" : ", unnamed"));
            TempDir dir;
            const std::string target = dir.path() + "zelvo.sqlite";
            if (c.targetMode >= 0) {
                writeFile(target, "earlier");
                ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.targetMode)), 0);
            }
            const mode_t mask = ::umask(c.umask);
            SafeFile file(target);
            // A part beside it, made with the target's bits.
            SafeFile part(target + ".tbFilm", Sync::none, target);
            ::umask(mask);
            ASSERT_FALSE(file.temporary().empty());
            EXPECT_TRUE(
                isTemporaryName(std::filesystem::path(file.temporary()).filename().string()));
            EXPECT_EQ(modeOf(file.temporary()) & 07777, c.expected);
            EXPECT_EQ(modeOf(part.temporary()) & 07777, c.expected);
            EXPECT_TRUE(file.write("new"));
            EXPECT_TRUE(file.commit());
            if (c.targetMode >= 0) {
                EXPECT_EQ(modeOf(target) & 07777, static_cast<mode_t>(c.targetMode));
            }
        }
    }
    safefiletest::namedFilesOnly({});
}

// Without unnamed files, a temporary file is created under a name that no
// cleaner takes for its own and is locked before it takes its lasting name:
// another exporter cleaning the folder at that very moment leaves it alone.
TEST(SafeFile, NamedTemporaryFileIsLockedBeforeAnyCleanerSeesIt) {
    TempDir dir;
    std::size_t removedMeanwhile = 99;
    std::string created;
    safefiletest::namedFilesOnly([&](const std::string& path) {
        created = path;
        removedMeanwhile = removeStaleTemporaries(dir.path());
    });
    SafeFile file(dir.path() + "tbFilm.csv");
    safefiletest::namedFilesOnly({});
    EXPECT_EQ(removedMeanwhile, 0u);
    EXPECT_TRUE(created.starts_with(dir.path() + ".tbFilm.csv.zelvo~"));
    EXPECT_FALSE(fileExists(created));
    ASSERT_FALSE(file.temporary().empty());
    EXPECT_TRUE(isTemporaryName(std::filesystem::path(file.temporary()).filename().string()));
    EXPECT_EQ(removeStaleTemporaries(dir.path()), 0u);  // held by this file
    EXPECT_TRUE(file.write("rows"));
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(readFile(dir.path() + "tbFilm.csv"), "rows");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"tbFilm.csv"});
}

TEST(SafeFile, OwnTemporaryNames) {
    EXPECT_TRUE(isTemporaryName(".tbFilm.csv.zelvo-Ab12Yz"));
    EXPECT_TRUE(isTemporaryName(".zelvo.sqlite.zelvo-000000"));
    EXPECT_FALSE(isTemporaryName("tbFilm.csv.zelvo-Ab12Yz"));   // no leading dot
    EXPECT_FALSE(isTemporaryName(".tbFilm.csv.zelvo-Ab12Y"));   // short
    EXPECT_FALSE(isTemporaryName(".tbFilm.csv.zelvo-Ab12Y-"));  // not a suffix character
    EXPECT_FALSE(isTemporaryName(".tbFilm.csv.zelvX-Ab12Yz"));
    EXPECT_FALSE(isTemporaryName(".zelvo-Ab12Yz"));
    EXPECT_FALSE(isTemporaryName(""));
}

TEST(SafeFile, StaleTemporariesAreRemovedHeldOnesStay) {
    TempDir dir;
    SafeFile living(dir.path() + "living.csv");
    living.write("being written");
    writeFile(dir.path() + ".dead.csv.zelvo-Dead01", "dead");
    ::mkfifo((dir.path() + ".fifo.csv.zelvo-Fifo01").c_str(), 0600);
    writeFile(dir.path() + "dead.csv", "target");
    EXPECT_EQ(removeStaleTemporaries(dir.path()), 1u);
    EXPECT_FALSE(fileExists(dir.path() + ".dead.csv.zelvo-Dead01"));
    EXPECT_EQ(readFile(living.temporary()), "being written");
    EXPECT_TRUE(fileExists(dir.path() + ".fifo.csv.zelvo-Fifo01"));
    EXPECT_EQ(readFile(dir.path() + "dead.csv"), "target");
    EXPECT_TRUE(living.commit());
    EXPECT_EQ(readFile(dir.path() + "living.csv"), "being written");
}

// The cleaner opens nothing but regular files and folders: a device may do
// something when it is opened, a FIFO would wait, a link leads elsewhere.
// inotify tells which names were opened.
TEST(SafeFile, CleanerOpensOnlyRegularFilesAndFolders) {
    TempDir dir;
    TempDir outside;
    writeFile(outside.path() + "precious", "precious");
    writeFile(dir.path() + ".dead.csv.zelvo-Dead01", "dead");
    ASSERT_EQ(::mkfifo((dir.path() + ".fifo.csv.zelvo-Fifo01").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((outside.path() + "precious").c_str(),
                        (dir.path() + ".link.csv.zelvo-Link01").c_str()),
              0);
    ASSERT_EQ(::mkdir((dir.path() + ".dir.csv.zelvo-Dir001").c_str(), 0700), 0);  // a dead one's
    ASSERT_EQ(::mkdir((dir.path() + ".dir.csv.zelvo~Dir002").c_str(), 0700), 0);  // never ours
    const bool device = ::mknod((dir.path() + ".dev.csv.zelvo-Dev001").c_str(), S_IFCHR | 0600,
                                ::makedev(1, 3)) == 0;
    // An unlocked file under a maker's first name: removed only once it is
    // old enough that its maker cannot be about to lock it.
    writeFile(dir.path() + ".old.csv.zelvo~Old001", "died while being made");
    const timespec old[2] = {{std::time(nullptr) - 600, 0}, {std::time(nullptr) - 600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() + ".old.csv.zelvo~Old001").c_str(), old, 0), 0);
    writeFile(dir.path() + ".new.csv.zelvo~New001", "being made");

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_OPEN), 0);
    ASSERT_GE(::inotify_add_watch(watch, outside.path().c_str(), IN_OPEN), 0);
    EXPECT_EQ(removeStaleTemporaries(dir.path()), 3u);
    std::vector<std::string> opened;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opened.emplace_back(event->len > 0 ? event->name : "(the folder)");
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"(the folder)", ".dead.csv.zelvo-Dead01",
                                                ".dir.csv.zelvo-Dir001", ".old.csv.zelvo~Old001"}));
    std::vector<std::string> left{".dir.csv.zelvo~Dir002", ".fifo.csv.zelvo-Fifo01",
                                  ".link.csv.zelvo-Link01", ".new.csv.zelvo~New001"};
    if (device) {
        left.insert(left.begin(), ".dev.csv.zelvo-Dev001");
    }
    EXPECT_EQ(names(dir.path()), left);
    EXPECT_EQ(readFile(outside.path() + "precious"), "precious");
}

// A batch puts its files in place only at its commit, together, with or
// without waiting for the disk: before it every target stands as it was,
// after it every file that was finished stands whole; a failed one keeps
// its earlier target and says why, and the others go in place regardless.
TEST(SafeFileBatch, PutsItsFilesInPlaceTogetherAtTheCommit) {
    for (const Sync sync : {Sync::toDisk, Sync::none}) {
        TempDir dir;
        const std::vector<std::string> targets = {dir.path() + "a.log", dir.path() + "b.log",
                                                  dir.path() + "full.log"};
        for (const std::string& target : targets) {
            writeFile(target, "earlier");
        }
        ::chmod(targets[0].c_str(), 0600);
        SafeFileBatch batch(sync);
        std::vector<SafeFile*> files;
        for (const std::string& target : targets) {
            files.push_back(&batch.add(target));
        }
        // Four MiB and more start the writeback on the way; a full disk
        // after 10 MiB fails the third file.
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 9; ++i) {
            EXPECT_TRUE(files[1]->write(block));
        }
        safefiletest::limitWrites(10 << 20);
        EXPECT_TRUE(files[0]->write("new a"));
        for (int i = 0; i < 10; ++i) {
            files[2]->write(block);
        }
        EXPECT_FALSE(files[2]->write(block));
        safefiletest::limitWrites(0);
        EXPECT_TRUE(files[0]->close());
        EXPECT_TRUE(files[1]->close());
        EXPECT_FALSE(files[2]->close());
        for (const std::string& target : targets) {
            EXPECT_EQ(readFile(target), "earlier");
        }
        EXPECT_EQ(names(dir.path()).size(), 6u);  // the targets and three temporary files

        EXPECT_FALSE(batch.commit());
        EXPECT_EQ(readFile(targets[0]), "new a");
        EXPECT_EQ(modeOf(targets[0]) & 07777, 0600u);
        EXPECT_EQ(readFile(targets[1]), std::string(9 << 20, 'x'));
        EXPECT_EQ(readFile(targets[2]), "earlier");
        EXPECT_TRUE(files[0]->committed() && files[1]->committed());
        EXPECT_EQ(files[0]->error(), 0);
        EXPECT_FALSE(files[2]->committed());
        EXPECT_EQ(files[2]->error(), ENOSPC);
        EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a.log", "b.log", "full.log"}));
    }
}

// Files of a batch added and written on several threads at once; the same
// target twice ends in the file added last; a batch that is never committed
// puts nothing in place and leaves no temporary file.
TEST(SafeFileBatch, FilesFromManyThreadsAndTheSameTargetTwice) {
    TempDir dir;
    {
        SafeFileBatch batch(Sync::toDisk);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                SafeFile& file = batch.add(dir.path() + std::to_string(t) + ".csv");
                EXPECT_TRUE(file.write("table " + std::to_string(t)));
                EXPECT_TRUE(file.close());
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        SafeFile& first = batch.add(dir.path() + "twice.csv");
        SafeFile& second = batch.add(dir.path() + "twice.csv");
        first.write("first");
        second.write("second");
        EXPECT_TRUE(first.close() && second.close());
        EXPECT_TRUE(batch.commit());
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(readFile(dir.path() + std::to_string(t) + ".csv"), "table " + std::to_string(t));
    }
    EXPECT_EQ(readFile(dir.path() + "twice.csv"), "second");
    EXPECT_EQ(names(dir.path()).size(), 9u);
    {
        SafeFileBatch batch(Sync::toDisk);
        SafeFile& file = batch.add(dir.path() + "twice.csv");
        file.write("never committed");
        EXPECT_TRUE(file.close());
    }
    EXPECT_EQ(readFile(dir.path() + "twice.csv"), "second");
    EXPECT_EQ(names(dir.path()).size(), 9u);
}

// A folder for a library's temporary files: private, named as the
// program's temporary files are, removed with its files when it goes.
TEST(TemporaryFolder, PrivateFolderRemovedWithItsFiles) {
    TempDir dir;
    std::string path;
    {
        const TemporaryFolder folder(dir.path() + "zelvo.xlsx");
        path = folder.path();
        ASSERT_FALSE(path.empty()) << std::strerror(folder.error());
        EXPECT_TRUE(path.starts_with(dir.path() + ".zelvo.xlsx.zelvo-"));
        EXPECT_TRUE(isTemporaryName(std::filesystem::path(path).filename().string()));
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        writeFile(path + "/tmp.AbCdEfGhIj", "rows");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A folder of a dead export is removed with its files; a living one's, a
// link to a folder and a folder that holds a folder stay.
TEST(TemporaryFolder, StaleFoldersAreRemovedHeldOnesStay) {
    TempDir dir;
    const TemporaryFolder living(dir.path() + "living.xlsx");
    writeFile(living.path() + "/tmp.Living0001", "rows");
    const std::string dead = dir.path() + ".dead.xlsx.zelvo-Dead02";
    ASSERT_EQ(::mkdir(dead.c_str(), 0700), 0);
    writeFile(dead + "/tmp.Dead000001", "rows");
    writeFile(dead + "/tmp.Dead000002", "");
    const std::string other = dir.path() + "other";
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    writeFile(other + "/kept", "not ours");
    ASSERT_EQ(::symlink(other.c_str(), (dir.path() + ".link.xlsx.zelvo-Link03").c_str()), 0);
    const std::string nested = dir.path() + ".nested.xlsx.zelvo-Nest04";
    ASSERT_EQ(::mkdir(nested.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((nested + "/inner").c_str(), 0700), 0);

    EXPECT_EQ(removeStaleTemporaries(dir.path()), 1u);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_EQ(readFile(living.path() + "/tmp.Living0001"), "rows");
    EXPECT_EQ(readFile(other + "/kept"), "not ours");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + ".link.xlsx.zelvo-Link03"));
    EXPECT_TRUE(std::filesystem::exists(nested + "/inner"));
}

}  // namespace
