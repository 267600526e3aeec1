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
// new target gets 0666 less the umask. The temporary file has them from its
// first byte, so that no one can open it who could not open the target. Like
// any rename, it is a new file: a hard link of the earlier one keeps the
// earlier content.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "export/output.h"

class SafeFile : public Output {
  public:
    // Creates the temporary file; error() says why it could not be. It takes
    // the permission bits of the regular file at permissionsOf (default: the
    // target), else 0666, less the umask.
    explicit SafeFile(std::string target, const std::string& permissionsOf = {});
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
    void create(const std::string& permissionsOf);

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
    bool committed_ = false;
};

// True for a name of the program's own temporary files.
bool isTemporaryName(std::string_view name);

// Removes the program's temporary files in dir that no process holds (those
// of an export that died); returns how many. Only regular files are opened.
// dir may lack its separator.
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
