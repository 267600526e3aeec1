// Output files put in place whole. Every file the export writes is written
// into a temporary file beside its target, named .<target>.zelvo-XXXXXX,
// created exclusively (it never opens what already stands at a name) and
// locked (flock) for as long as it is written. Once complete it is renamed
// over the target: before the rename the earlier target stands untouched,
// after it the new file, whole. Whatever stands at the target (a file, a
// link, a FIFO) is replaced by the rename, never opened or followed. A file
// that is not finished is removed, and the target is kept.
//
// Durable by default (Sync::toDisk): the file's writeback starts while it is
// written (every few MiB), its data is on the disk before the rename, and the
// folder is synced after the rename, so that a crash of the system at any
// moment leaves the earlier file or the new one, whole. Sync::none writes and
// renames the same, without waiting for the disk: a crash of the system (not
// of the program) soon after may leave the target empty or cut short.
//
// The new file keeps the permission bits of a regular file it replaces; a
// new target gets 0666 less the umask. The temporary file has them from its
// first byte, so that no one can open it who could not open the target. Like
// any rename, it is a new file: a hard link of the earlier one keeps the
// earlier content.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "export/output.h"

// Whether the files are on the disk before they are put in place.
enum class Sync { toDisk, none };

class SafeFileBatch;

class SafeFile : public Output {
  public:
    // Creates the temporary file; error() says why it could not be. It takes
    // the permission bits of the regular file at permissionsOf (default: the
    // target), else 0666, less the umask.
    explicit SafeFile(std::string target, Sync sync = Sync::toDisk,
                      const std::string& permissionsOf = {});
    ~SafeFile() override;  // discards the file unless it was committed
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    bool write(std::string_view bytes) override;
    // Commits; a file of a SafeFileBatch only finishes its writing and is
    // handed to the batch, which syncs it at once and commits it later.
    bool close() override;
    int error() const override { return error_; }

    // Ends the writing: starts the writeback of what is not yet on its way
    // to the disk, without waiting for it. False when anything failed.
    bool finishWriting();
    // Gives the file its permission bits, waits until it is on the disk,
    // renames it over the target and syncs the folder. False, with error()
    // set, when any step failed; before the rename the temporary file is
    // then removed and the target kept.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void discard() override;
    // Whether the file was renamed over its target.
    bool committed() const { return committed_; }

    const std::string& target() const { return target_; }
    // Where the bytes go until the commit; empty when none could be made.
    const std::string& temporary() const { return temporary_; }
    // Notes a failure of writes made to temporary() by others (such as the
    // log's appends): the file is then not committed.
    void fail(int error);

  private:
    friend class SafeFileBatch;

    // Commits files together: their writeback started, each given its
    // permission bits and waited for, then each renamed, then each folder
    // synced once. False when any failed.
    static bool commitAll(std::span<SafeFile* const> files);
    // The steps of commitAll for this file; each false, with error() set, on failure.
    bool settle();
    bool rename();
    void create(const std::string& permissionsOf);

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
    bool committed_ = false;
    Sync sync_;
    SafeFileBatch* batch_ = nullptr;
    // The batch's early sync: -1 while none was made, else its errno (0 when
    // it succeeded). Written by the batch's syncing thread, read after it
    // ended.
    int synced_ = -1;
    std::uint64_t written_ = 0;        // bytes written through write()
    std::uint64_t writebackFrom_ = 0;  // where the writeback not yet started begins
    bool finished_ = false;            // finishWriting() has started all of it
};

// Puts files in place together, as a run of the export puts its files: they
// are written and closed (which ends their writing and starts their
// writeback), then commit() waits until all of them are on the disk, renames
// each over its target and syncs each folder they went into once. A file
// that failed is removed and its target kept. Files not committed when the
// batch is destroyed are removed.
//
// Durable, the wait for the disk overlaps the writing: threads of the batch
// sync each file as soon as it is closed, while the other files are still
// written, so that commit() waits only for the files closed last.
class SafeFileBatch {
  public:
    explicit SafeFileBatch(Sync sync) : sync_(sync) {}
    ~SafeFileBatch();
    SafeFileBatch(const SafeFileBatch&) = delete;
    SafeFileBatch& operator=(const SafeFileBatch&) = delete;

    // A new file of the batch, which keeps it; safe to call on several
    // threads at once.
    SafeFile& add(std::string target);
    // Puts the files in place; false when any could not be put there
    // (committed() and error() of each say which and why).
    bool commit();

  private:
    friend class SafeFile;

    // Queues a closed file for the syncing threads, started as needed.
    void closed(SafeFile& file);
    // A syncing thread: queued files synced in turn until stopped.
    void syncClosed();
    // Ends the syncing threads once every queued file is synced.
    void stopSyncing();

    Sync sync_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SafeFile>> files_;
    static constexpr std::size_t kSyncers = 4;  // threads that sync at most
    std::condition_variable queued_;
    std::deque<SafeFile*> toSync_;
    std::size_t idle_ = 0;  // syncing threads waiting for a file
    bool stopping_ = false;
    std::vector<std::thread> syncers_;
};

// A folder of the program's own beside target, named as its temporary files
// are (.<target>.zelvo-XXXXXX), for the temporary files of a library that
// makes them itself. Mode 0700, locked (flock) while the object lives, and
// removed with the files in it when it goes; a folder that a killed export
// left is removed by removeStaleTemporaries, as its files are.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& target);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder, without a final separator; empty when none could be made.
    const std::string& path() const { return path_; }
    int error() const { return error_; }

  private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

// True for a name of the program's own temporary files and folders.
bool isTemporaryName(std::string_view name);

// Removes the program's temporary files in dir that no process holds (those
// of an export that died), and its temporary folders that no process holds
// with the files in them; returns how many files and folders it removed.
// Nothing but regular files and folders is opened. dir may lack its
// separator.
std::size_t removeStaleTemporaries(const std::string& dir);

namespace safefiletest {
// Test-only: as on a file system without unnamed files (O_TMPFILE), every
// temporary file is created under a name; onCreated is called with it right
// after it is created, before it is locked. An empty function ends it.
void namedFilesOnly(std::function<void(const std::string& created)> onCreated);
// Test-only: makes every write after the first limit bytes of a file fail
// with ENOSPC, as a full disk does; 0 lifts the limit.
void limitWrites(std::size_t limit);
}  // namespace safefiletest
