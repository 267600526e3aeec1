// Output files put in place whole. Every file the export writes is written
// into a temporary file beside its target, named .<target>.zelvo-XXXXXX,
// created exclusively (it never opens what already stands at a name) and
// locked (flock) for as long as it is written. Once complete it is synced and
// renamed over the target: before the rename the earlier target stands
// untouched, after it the new file, whole. Whatever stands at the target (a
// file, a link, a FIFO) is replaced by the rename, never opened or followed.
// A file that is not finished is removed, and the target is kept.
//
// The new file keeps the permission bits of a regular file it replaces; a
// new target gets 0666 less the umask. Like any rename, it is a new file: a
// hard link of the earlier one keeps the earlier content.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "export/output.h"

class SafeFile : public Output {
  public:
    // Creates the temporary file; error() says why it could not be.
    explicit SafeFile(std::string target);
    ~SafeFile() override;  // discards the file unless it was committed
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    bool write(std::string_view bytes) override;
    // Commits.
    bool close() override { return commit(); }
    int error() const override { return error_; }

    // Syncs the written file, gives it its permission bits and renames it
    // over the target. False, with error() set, when any step failed; the
    // temporary file is then removed and the target kept.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void discard() override;

    const std::string& target() const { return target_; }
    // Where the bytes go until the commit; empty when none could be made.
    const std::string& temporary() const { return temporary_; }
    // Notes a failure of writes made to temporary() by others (such as the
    // log's appends): the file is then not committed.
    void fail(int error);

  private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
    bool committed_ = false;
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
// dir may lack its separator.
std::size_t removeStaleTemporaries(const std::string& dir);

namespace safefiletest {
// Test-only: makes every write after the first limit bytes of a file fail
// with ENOSPC, as a full disk does; 0 lifts the limit.
void limitWrites(std::size_t limit);
}  // namespace safefiletest
