// The file layer of the table store: one open table file, locked while it is
// open (readers share the file, a writer holds it alone), and a reader that
// hands out its whole records in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

enum class FileAccess { readOnly, readWrite };

// Cause codes of a failed open, as the log shows them ("Error [%s]").
inline constexpr int kCauseNone = 0;
inline constexpr int kCauseGeneric = 1;            // anything not listed below
inline constexpr int kCauseFileNotFound = 2;       // ENOENT, ENOTDIR
inline constexpr int kCauseBadPath = 3;            // ENAMETOOLONG, EINVAL
inline constexpr int kCauseTooManyOpenFiles = 4;   // EMFILE, ENFILE
inline constexpr int kCauseAccessDenied = 5;       // EACCES, EPERM, EROFS, EISDIR
inline constexpr int kCauseSharingViolation = 11;  // the lock is held elsewhere
inline constexpr int kCauseDiskFull = 13;          // ENOSPC

// Returns the cause code for an errno value.
int causeCodeOf(int errnoValue);

// What open found at a name that it refused though something stands there;
// the cause code alone does not tell these apart.
enum class Refusal {
    none,
    notRegular,    // a directory, FIFO, socket or device, or a file of /proc or /sys
    symbolicLink,  // for writing: a link at the file's own name is never followed
    severalNames,  // for writing: the file has other names (hard links) as well
};

class TableFile {
  public:
    TableFile() = default;
    ~TableFile() { close(); }
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // Opens an existing regular file (never creates or truncates it) and locks
    // it until close: readOnly takes a shared lock, so that any number of
    // readers open the file at once, readWrite an exclusive one. Returns
    // kCauseNone, or the cause code of the failure with the file left closed:
    // a conflicting lock held by another open of the file (a writer while
    // reading, anyone while writing) gives kCauseSharingViolation at once, a
    // directory kCauseAccessDenied, any other kind of non-regular file
    // kCauseGeneric, as a file of /proc or /sys is. A FIFO is refused without
    // waiting for a writer, and no read ever waits: a file that would block a
    // read fails the read with EAGAIN instead.
    // readWrite opens only a file that the path itself names: a symbolic
    // link at the last name is not followed, and a file with more than one
    // name is refused (kCauseAccessDenied each), so that a write can never
    // reach a file outside the data directory.
    int open(const std::string& path, FileAccess access);
    void close();
    bool isOpen() const { return fd_ >= 0 || memory_ != nullptr; }
    // Why the last open refused what stands at the path; none when it opened
    // or failed for its cause code alone.
    Refusal refusal() const { return refusal_; }

    // Length of the open file in bytes; -1 when it cannot be determined.
    std::int64_t length() const;

    // Reads from the current position until n bytes are read or the file
    // ends; returns the count read: fewer than n at the end of the file or
    // on an error, which readError() then tells.
    std::size_t read(void* buffer, std::size_t n);
    // errno of the last read when it failed, else 0.
    int readError() const { return readError_; }

    // Reads exactly n bytes at offset; false when fewer are there.
    bool readAt(std::int64_t offset, void* buffer, std::size_t n);
    // Writes exactly n bytes at offset; false when not all could be written.
    bool writeAt(std::int64_t offset, const void* buffer, std::size_t n);

  private:
    int fd_ = -1;
    int readError_ = 0;
    Refusal refusal_ = Refusal::none;
    std::string* memory_ = nullptr;  // the bytes of a file in memory (test seam), else null
    std::string path_;
    std::int64_t bytesRead_ = 0;  // by read(), since the open
};

// Test seam: makes read() of every file whose path ends in fileName fail
// with errnoValue once `after` bytes of it have been read, as a failing disk
// or a dropped network share fails mid-file. An empty name turns it off.
namespace tablefiletest {
void failReadsAfter(std::string fileName, std::int64_t after, int errnoValue);
// Test seam: a file whose path is a key of *files is opened as a regular
// file holding the bytes there, which its reads and writes use instead of
// a file on disk (a fuzz target's table files); its locks always succeed.
// Null ends it.
void filesInMemory(std::map<std::string, std::string>* files);
// Test seam: calls stall(path) on the reading thread before every read() of
// a file whose path ends in fileName, as a slow disk or a hung network share
// holds a read; the read goes on when stall returns. An empty name turns it
// off. Set it while no table is being read.
void stallReads(std::string fileName, std::function<void(const std::string& path)> stall);
}  // namespace tablefiletest

// Hands out the whole records of an open file from its current position, in
// file order, reading large blocks of whole records. A trailing part shorter
// than one record is never handed out; a read error ends the records, and
// error() tells it from the end of the file.
class RecordReader {
  public:
    RecordReader(TableFile& file, std::size_t recordSize);

    // The next record (recordSize bytes, valid until the next call), or
    // nullptr after the last one.
    const std::uint8_t* next() {
        if (end_ - pos_ < recordSize_ && !refill()) {
            return nullptr;
        }
        const std::uint8_t* record = block_.get() + pos_;
        pos_ += recordSize_;
        return record;
    }

    // errno of the read that ended the records early; 0 at the end of the file.
    int error() const { return file_.readError(); }
    // Once next() has returned nullptr at the end of the file: the whole
    // records read, and the bytes after them, fewer than a record (a cut
    // last record).
    std::uint64_t wholeRecords() const { return bytes_ / recordSize_; }
    std::size_t trailingBytes() const { return static_cast<std::size_t>(bytes_ % recordSize_); }

  private:
    bool refill();

    TableFile& file_;
    std::size_t recordSize_;
    std::size_t blockSize_;  // a whole number of records
    std::unique_ptr<std::uint8_t[]> block_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    std::uint64_t bytes_ = 0;  // read so far
};
