#include "export/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <system_error>

#include "shell/paths.h"

namespace {

constexpr std::string_view kTemporaryMark = ".zelvo-";
// A file made under a name where no unnamed file can be made is first named
// .<target>.zelvo~XXXXXX, a name that only its maker knows of, and takes its
// lasting name once it is locked.
constexpr std::string_view kUnlockedMark = ".zelvo~";
// Such a name outlives its moment only when its maker died in it: the
// cleaner removes it once it is this old and held by no one.
constexpr std::time_t kUnlockedAgeSeconds = 60;
constexpr std::size_t kSuffixLength = 6;  // the XXXXXX of .<target>.zelvo-XXXXXX
constexpr std::string_view kSuffixChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::atomic<std::size_t> gWriteLimit{0};

// Test seam: when set, no unnamed file is made, and it is called with the
// path of each named file as soon as it is created, before it is locked.
std::function<void(const std::string&)>& namedOnlyHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// A durable file's writeback is started each time this much more is written,
// so that the disk writes while the export goes on.
constexpr std::uint64_t kWritebackStep = 4 << 20;

bool isSuffixChar(char c) {
    return kSuffixChars.find(c) != std::string_view::npos;
}

std::string randomSuffix() {
    unsigned char bytes[kSuffixLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<std::uint64_t> counter{0};
        const std::uint64_t seed = (static_cast<std::uint64_t>(::getpid()) << 32) ^
                                   counter.fetch_add(0x9E3779B97F4A7C15ULL);
        for (std::size_t i = 0; i < kSuffixLength; ++i) {
            bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
        }
    }
    std::string suffix;
    for (const unsigned char b : bytes) {
        suffix += kSuffixChars[b % kSuffixChars.size()];
    }
    return suffix;
}

// The directory of a target with its separator ("./" for a bare name), and
// the target's name in it.
std::pair<std::string, std::string> dirAndName(const std::string& target) {
    const std::size_t slash = target.rfind(kPathSeparator);
    if (slash == std::string::npos) {
        return {"./", target};
    }
    return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

// A new temporary name in dir for target's name.
std::string temporaryName(const std::string& dir, const std::string& name) {
    return dir + "." + name + std::string(kTemporaryMark) + randomSuffix();
}

// Whether path still names the file open at fd.
bool namesOpenFile(const std::string& path, int fd) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           named.st_ino == opened.st_ino && named.st_dev == opened.st_dev;
}

// Removes the folder open at fd (and named path, locked by this process)
// with the files in it; a folder in it, which the program never makes,
// keeps it.
bool removeFolder(int fd, const std::string& path) {
    const int listed = ::dup(fd);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return false;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            ::unlinkat(fd, entry->d_name, 0);
        }
    }
    ::closedir(listing);
    return ::rmdir(path.c_str()) == 0;
}

// True for .<something><mark>XXXXXX.
bool hasMarkedName(std::string_view name, std::string_view mark) {
    if (name.size() < 1 + mark.size() + kSuffixLength || name.front() != '.') {
        return false;
    }
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    for (const char c : suffix) {
        if (!isSuffixChar(c)) {
            return false;
        }
    }
    return name.substr(name.size() - kSuffixLength - mark.size(), mark.size()) == mark;
}

// The permission bits a file replacing target starts with: those of the
// regular file at model, else 0666; the umask takes its share when it is
// created. So the temporary file never grants others more than the file it
// replaces. Its owner may read and write it while it is written (SQLite opens
// it by its name); the commit gives it the target's bits.
mode_t startingMode(const std::string& model) {
    struct stat st {};
    if (::lstat(model.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return (st.st_mode & 0777) | S_IRUSR | S_IWUSR;
    }
    return 0666;
}

// Renames from to to unless something stands at to; errno EEXIST when it
// does. Where the file system cannot rename that way, a hard link and the
// removal of from do the same.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

// Links an unnamed file (O_TMPFILE) into the file system at path.
bool linkUnnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

void safefiletest::limitWrites(std::size_t limit) {
    gWriteLimit = limit;
}

bool isTemporaryName(std::string_view name) {
    return hasMarkedName(name, kTemporaryMark);
}

void safefiletest::namedFilesOnly(std::function<void(const std::string& created)> onCreated) {
    namedOnlyHook() = std::move(onCreated);
}

SafeFile::SafeFile(std::string target, Sync sync, const std::string& permissionsOf)
    : target_(std::move(target)), sync_(sync) {
    // Out of memory on the way leaves no file behind: an exception ends the
    // object before its destructor would remove it.
    try {
        create(permissionsOf);
    } catch (...) {
        discard();
        throw;
    }
}

void SafeFile::create(const std::string& permissionsOf) {
    const auto [dir, name] = dirAndName(target_);
    if (name.empty()) {
        error_ = EISDIR;
        return;
    }
    const mode_t mode = startingMode(permissionsOf.empty() ? target_ : permissionsOf);
    const std::string lasting = dir + "." + name + std::string(kTemporaryMark);
    const std::function<void(const std::string&)>& hook = namedOnlyHook();
    // The file is made unnamed and locked first, then given its name: no
    // other exporter ever sees it unlocked and takes it for a dead one's.
    if (const int unnamed = hook ? -1 : ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        unnamed >= 0) {
        ::flock(unnamed, LOCK_EX | LOCK_NB);
        fd_ = unnamed;  // closed by discard() should anything throw
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = lasting + randomSuffix();
            if (linkUnnamed(unnamed, path)) {
                temporary_ = std::move(path);
                return;
            }
            if (errno != EEXIST) {
                break;  // no /proc, or no links here: a named file instead
            }
        }
        ::close(unnamed);
        fd_ = -1;
    }
    // Where the file system has no unnamed files, the file is created under
    // a name no other exporter's cleaner looks at, locked, and then renamed.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string path = dir + "." + name + std::string(kUnlockedMark) + randomSuffix();
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            error_ = errno;
            return;
        }
        if (hook) {
            hook(path);
        }
        ::flock(fd, LOCK_EX | LOCK_NB);
        fd_ = fd;
        temporary_ = std::move(path);
    }
    if (fd_ < 0) {
        error_ = EEXIST;
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = lasting + randomSuffix();
        if (renameWithoutReplacing(temporary_, path)) {
            temporary_ = std::move(path);
            return;
        }
        if (errno != EEXIST) {
            return;  // no rename of that kind here: the file keeps its first name
        }
    }
}

SafeFile::~SafeFile() {
    if (!committed_) {
        discard();
    }
}

bool SafeFile::write(std::string_view bytes) {
    if (fd_ < 0 || error_ != 0) {
        return false;
    }
    if (const std::size_t limit = gWriteLimit.load(std::memory_order_relaxed); limit != 0) {
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && static_cast<std::size_t>(st.st_size) + bytes.size() > limit) {
            error_ = ENOSPC;
            return false;
        }
    }
    if (!writeAll(fd_, bytes)) {
        error_ = errno;
        return false;
    }
    written_ += bytes.size();
    finished_ = false;
    if (sync_ == Sync::toDisk && written_ - writebackFrom_ >= kWritebackStep) {
        // Only a start: the sync before the rename waits and reports.
        ::sync_file_range(fd_, static_cast<off_t>(writebackFrom_),
                          static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
        writebackFrom_ = written_;
    }
    return true;
}

void SafeFile::fail(int error) {
    if (error_ == 0) {
        error_ = error != 0 ? error : EIO;
    }
}

bool SafeFile::finishWriting() {
    if (fd_ >= 0 && error_ == 0 && sync_ == Sync::toDisk && !finished_) {
        // To the end of the file, which others (SQLite) may have written too.
        ::sync_file_range(fd_, static_cast<off_t>(writebackFrom_), 0, SYNC_FILE_RANGE_WRITE);
        writebackFrom_ = written_;
        finished_ = true;
    }
    return fd_ >= 0 && error_ == 0;
}

bool SafeFile::close() {
    if (batch_ == nullptr) {
        return commit();
    }
    if (!finishWriting()) {
        return false;
    }
    if (sync_ == Sync::toDisk) {
        batch_->closed(*this);
    }
    return true;
}

bool SafeFile::settle() {
    // The target's permission bits, when it is a regular file; otherwise
    // the file keeps the 0666 less the umask it was created with. It was
    // made with them: they differ only when the target changed meanwhile.
    struct stat target {};
    struct stat own {};
    bool changed = false;
    if (::lstat(target_.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
        (::fstat(fd_, &own) != 0 || (own.st_mode & 07777) != (target.st_mode & 07777))) {
        changed = true;
        if (::fchmod(fd_, target.st_mode & 07777) != 0) {
            error_ = errno;
        }
    }
    if (error_ == 0 && synced_ > 0) {
        error_ = synced_;  // a failed sync is not tried again: its pages may be gone
    }
    // Synced again only when the early sync was not made or the mode changed since.
    if (error_ == 0 && sync_ == Sync::toDisk && (synced_ != 0 || changed) && ::fsync(fd_) != 0) {
        error_ = errno;
    }
    return error_ == 0;
}

bool SafeFile::rename() {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    committed_ = true;
    temporary_.clear();
    ::close(fd_);  // releases the lock
    fd_ = -1;
    return true;
}

bool SafeFile::commitAll(std::span<SafeFile* const> files) {
    // Every file's writeback is under way before the first wait, and every
    // file is on the disk before the first rename: a crash before a rename
    // reaches the disk leaves the earlier file, after it the new one, never
    // an empty or partial one in its place.
    bool ok = true;
    std::vector<SafeFile*> pending;
    for (SafeFile* file : files) {
        if (file->committed_) {
            ok = ok && file->error_ == 0;
        } else if (file->finishWriting()) {
            pending.push_back(file);
        } else {
            file->discard();
            ok = false;
        }
    }
    std::vector<SafeFile*> renamed;
    for (SafeFile* file : pending) {
        if (!file->settle()) {
            file->discard();
            ok = false;
        }
    }
    for (SafeFile* file : pending) {
        if (file->error_ == 0) {
            if (file->rename()) {
                renamed.push_back(file);
            } else {
                file->discard();
                ok = false;
            }
        }
    }
    // Each folder once, after its last rename, so that the renames are on
    // the disk when the export says the files are written. A folder that
    // cannot be synced leaves its files in place, but not known to last.
    std::vector<std::string> folders;
    for (const SafeFile* file : renamed) {
        if (file->sync_ == Sync::toDisk) {
            folders.push_back(dirAndName(file->target_).first);
        }
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = fd < 0 || ::fsync(fd) != 0 ? errno : 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (error == 0) {
            continue;
        }
        ok = false;
        for (SafeFile* file : renamed) {
            if (dirAndName(file->target_).first == folder) {
                file->error_ = error;
            }
        }
    }
    return ok;
}

bool SafeFile::commit() {
    if (committed_) {
        return error_ == 0;
    }
    SafeFile* self = this;
    return commitAll({&self, 1});
}

void SafeFile::discard() {
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());  // while locked: no one else removes it meanwhile
        temporary_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (error_ == 0 && !committed_) {
        error_ = ECANCELED;
    }
}

SafeFileBatch::~SafeFileBatch() {
    stopSyncing();
}

SafeFile& SafeFileBatch::add(std::string target) {
    auto file = std::make_unique<SafeFile>(std::move(target), sync_);
    file->batch_ = this;
    const std::lock_guard lock(mutex_);
    files_.push_back(std::move(file));
    return *files_.back();
}

void SafeFileBatch::closed(SafeFile& file) {
    const std::lock_guard lock(mutex_);
    toSync_.push_back(&file);
    // Another thread while every one is waiting for the disk: syncs made
    // together reach the disk in one commit of the file system's journal.
    if (idle_ == 0 && syncers_.size() < kSyncers) {
        try {
            syncers_.emplace_back([this] { syncClosed(); });
        } catch (const std::system_error&) {
            if (syncers_.empty()) {
                toSync_.pop_back();  // no thread to be had: synced at the commit
                return;
            }
        }
    }
    queued_.notify_one();
}

void SafeFileBatch::syncClosed() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        queued_.wait(lock, [this] { return stopping_ || !toSync_.empty(); });
        --idle_;
        if (toSync_.empty()) {
            return;
        }
        SafeFile* file = toSync_.front();
        toSync_.pop_front();
        lock.unlock();
        // The file is not written any more, and its descriptor stays open
        // until the commit, which waits for these threads first.
        const int result = ::fsync(file->fd_) != 0 ? errno : 0;
        lock.lock();
        file->synced_ = result;
    }
}

void SafeFileBatch::stopSyncing() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_.notify_all();
    }
    for (std::thread& syncer : syncers_) {
        syncer.join();
    }
    syncers_.clear();
}

bool SafeFileBatch::commit() {
    stopSyncing();
    std::vector<SafeFile*> files;
    for (const std::unique_ptr<SafeFile>& file : files_) {
        files.push_back(file.get());
    }
    return SafeFile::commitAll(files);
}

std::size_t removeStaleTemporaries(const std::string& dir) {
    std::string path = dir;
    addBackslash(path);
    DIR* listing = ::opendir(path.empty() ? "." : path.c_str());
    if (listing == nullptr) {
        return 0;
    }
    const int at = ::dirfd(listing);
    const std::time_t now = std::time(nullptr);
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        const bool unlocked = hasMarkedName(name, kUnlockedMark);
        if (!isTemporaryName(name) && !unlocked) {
            continue;
        }
        // Only a regular file or a folder of ours is opened at all: no
        // device is opened, no FIFO waited on, no link followed. A file
        // under its maker's first name only once its maker is long gone.
        struct stat named {};
        if (::fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(named.st_mode) || (S_ISDIR(named.st_mode) && !unlocked)) ||
            (unlocked && now - named.st_mtime < kUnlockedAgeSeconds)) {
            continue;
        }
        const std::string file = path + name;
        const int fd =
            ::openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Removed only while this process holds its lock, and only when the
        // name still stands for it: a living exporter holds the lock of its
        // own files and folders.
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev &&
            (opened.st_mode & S_IFMT) == (named.st_mode & S_IFMT) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && namesOpenFile(file, fd) &&
            (S_ISREG(opened.st_mode) ? ::unlinkat(at, name, 0) == 0 : removeFolder(fd, file))) {
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

TemporaryFolder::TemporaryFolder(const std::string& target) {
    const auto [dir, name] = dirAndName(target);
    if (name.empty()) {
        error_ = EISDIR;
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = temporaryName(dir, name);
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            error_ = errno;
            return;
        }
        // Between the mkdir and the lock another exporter's cleaner may
        // take the empty folder for a dead one's: then it is locked or gone,
        // and another name is tried.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0 &&
            namesOpenFile(path, fd)) {
            fd_ = fd;
            path_ = path;
            return;
        }
        ::close(fd);
    }
    error_ = EEXIST;
}

TemporaryFolder::~TemporaryFolder() {
    if (fd_ >= 0) {
        removeFolder(fd_, path_);
        ::close(fd_);  // releases the lock
    }
}
