#include "store/table_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// About 128 KiB per read: few system calls over millions of records.
constexpr std::size_t kReadBlockBytes = 128 * 1024;

// Repeats step(done), a read or write of the bytes from done on, until n bytes
// are moved, the file ends or an error other than an interruption occurs.
// Returns the count moved; *error is the errno of a failure, else 0.
template <class Step>
std::size_t transfer(std::size_t n, Step step, int* error = nullptr) {
    std::size_t done = 0;
    if (error != nullptr) {
        *error = 0;
    }
    while (done < n) {
        const ssize_t moved = step(done);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0 && error != nullptr) {
            *error = errno;
        }
        if (moved <= 0) {
            break;
        }
        done += static_cast<std::size_t>(moved);
    }
    return done;
}

struct ReadFailure {
    std::string fileName;  // empty: no failure
    std::int64_t after = 0;
    int errnoValue = 0;
};

ReadFailure& readFailure() {
    static ReadFailure failure;
    return failure;
}

// True for a file of the kernel's own file systems (/proc, /sys): they call
// themselves regular files, but reading one may wait for events or take
// them away from others (/proc/kmsg), and none holds a table.
bool onKernelFileSystem(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC);
}

struct ReadStall {
    std::string fileName;  // empty: no stall
    std::function<void(const std::string&)> stall;
};

ReadStall& readStall() {
    static ReadStall stall;
    return stall;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void tablefiletest::failReadsAfter(std::string fileName, std::int64_t after, int errnoValue) {
    readFailure() = {std::move(fileName), after, errnoValue};
}

namespace {

std::map<std::string, std::string>*& memoryFiles() {
    static std::map<std::string, std::string>* files = nullptr;
    return files;
}

// pread and pwrite on a file in memory.
ssize_t readMemory(const std::string& file, std::uint8_t* out, std::size_t n, std::int64_t at) {
    if (at < 0 || static_cast<std::uint64_t>(at) >= file.size()) {
        return 0;
    }
    const std::size_t got = std::min(n, file.size() - static_cast<std::size_t>(at));
    std::copy_n(file.data() + at, got, out);
    return static_cast<ssize_t>(got);
}

ssize_t writeMemory(std::string& file, const std::uint8_t* in, std::size_t n, std::int64_t at) {
    const auto end = static_cast<std::size_t>(at) + n;
    if (file.size() < end) {
        file.resize(end, '\0');
    }
    std::copy_n(in, n, file.data() + at);
    return static_cast<ssize_t>(n);
}

}  // namespace

void tablefiletest::filesInMemory(std::map<std::string, std::string>* files) {
    memoryFiles() = files;
}

void tablefiletest::stallReads(std::string fileName,
                               std::function<void(const std::string& path)> stall) {
    readStall() = {std::move(fileName), std::move(stall)};
}

int causeCodeOf(int errnoValue) {
    switch (errnoValue) {
        case 0:
            return kCauseNone;
        case ENOENT:
        case ENOTDIR:
            return kCauseFileNotFound;
        case ENAMETOOLONG:
        case EINVAL:
            return kCauseBadPath;
        case EMFILE:
        case ENFILE:
            return kCauseTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return kCauseAccessDenied;
        case EWOULDBLOCK:
            return kCauseSharingViolation;
        case ENOSPC:
            return kCauseDiskFull;
        default:
            return kCauseGeneric;
    }
}

int TableFile::open(const std::string& path, FileAccess access) {
    close();
    refusal_ = Refusal::none;
    if (std::map<std::string, std::string>* files = memoryFiles()) {
        if (const auto found = files->find(path); found != files->end()) {
            memory_ = &found->second;
            readError_ = 0;
            path_ = path;
            bytesRead_ = 0;
            return kCauseNone;
        }
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and stays
    // on: a regular file on a disk reads as it would without it, and one that
    // would wait for data fails the read rather than hang the export.
    const bool writing = access == FileAccess::readWrite;
    const int mode = writing ? O_RDWR | O_NOFOLLOW : O_RDONLY;
    int fd;
    do {
        fd = ::open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        struct stat named {};
        if (errno == EISDIR || errno == ENXIO) {  // ENXIO: a socket, or a device without driver
            refusal_ = Refusal::notRegular;
        } else if (errno == ELOOP && writing && ::lstat(path.c_str(), &named) == 0 &&
                   S_ISLNK(named.st_mode)) {
            refusal_ = Refusal::symbolicLink;
            return kCauseAccessDenied;
        }
        return causeCodeOf(errno);
    }
    int cause = kCauseNone;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        cause = causeCodeOf(errno);
    } else if (!S_ISREG(st.st_mode) || onKernelFileSystem(fd)) {
        refusal_ = Refusal::notRegular;
        cause = S_ISDIR(st.st_mode) ? kCauseAccessDenied : kCauseGeneric;
    } else if (writing && st.st_nlink != 1) {
        refusal_ = Refusal::severalNames;
        cause = kCauseAccessDenied;
    } else if (::flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        cause = causeCodeOf(errno);
    }
    if (cause != kCauseNone) {
        ::close(fd);
        return cause;
    }
    fd_ = fd;
    readError_ = 0;
    path_ = path;
    bytesRead_ = 0;
    return kCauseNone;
}

void TableFile::close() {
    memory_ = nullptr;
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
        fd_ = -1;
    }
}

std::int64_t TableFile::length() const {
    if (memory_ != nullptr) {
        return static_cast<std::int64_t>(memory_->size());
    }
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

std::size_t TableFile::read(void* buffer, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (const ReadStall& stall = readStall();
        !stall.fileName.empty() && endsWith(path_, stall.fileName)) {
        stall.stall(path_);
    }
    const ReadFailure& failure = readFailure();
    const bool failing = !failure.fileName.empty() && endsWith(path_, failure.fileName);
    const std::size_t got = transfer(
        n,
        [&](std::size_t done) -> ssize_t {
            std::size_t want = n - done;
            if (failing) {
                const std::int64_t left =
                    failure.after - (bytesRead_ + static_cast<std::int64_t>(done));
                if (left <= 0) {
                    errno = failure.errnoValue;
                    return -1;
                }
                want = std::min(want, static_cast<std::size_t>(left));
            }
            return memory_ != nullptr ? readMemory(*memory_, out + done, want,
                                                   bytesRead_ + static_cast<std::int64_t>(done))
                                      : ::read(fd_, out + done, want);
        },
        &readError_);
    bytesRead_ += static_cast<std::int64_t>(got);
    return got;
}

bool TableFile::readAt(std::int64_t offset, void* buffer, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    return transfer(n, [&](std::size_t done) {
               const std::int64_t at = offset + static_cast<std::int64_t>(done);
               return memory_ != nullptr ? readMemory(*memory_, out + done, n - done, at)
                                         : ::pread(fd_, out + done, n - done, at);
           }) == n;
}

bool TableFile::writeAt(std::int64_t offset, const void* buffer, std::size_t n) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    return transfer(n, [&](std::size_t done) {
               const std::int64_t at = offset + static_cast<std::int64_t>(done);
               return memory_ != nullptr ? writeMemory(*memory_, in + done, n - done, at)
                                         : ::pwrite(fd_, in + done, n - done, at);
           }) == n;
}

RecordReader::RecordReader(TableFile& file, std::size_t recordSize)
    : file_(file), recordSize_(std::max<std::size_t>(recordSize, 1)) {
    // A whole number of records per block, no more than the file needs.
    std::size_t records = std::max<std::size_t>(kReadBlockBytes / recordSize_, 1);
    const std::int64_t length = file_.length();
    if (length >= 0) {
        const auto inFile = static_cast<std::uint64_t>(length) / recordSize_;
        records = static_cast<std::size_t>(
            std::clamp<std::uint64_t>(inFile, 1, static_cast<std::uint64_t>(records)));
    }
    blockSize_ = records * recordSize_;
}

bool RecordReader::refill() {
    if (atEnd_) {
        return false;
    }
    if (!block_) {
        block_ = std::make_unique_for_overwrite<std::uint8_t[]>(blockSize_);
    }
    const std::size_t got = file_.read(block_.get(), blockSize_);
    bytes_ += got;
    if (got < blockSize_) {
        atEnd_ = true;  // end of file, or a read error: either ends the records
    }
    pos_ = 0;
    end_ = got - got % recordSize_;
    return end_ > 0;
}
