/*
 * Writes a table file front to back through a one-megabyte buffer, turning a SlotPlan into live
 * and removed records. Each record() call first fills the slots skipped by the plan and then
 * stores the ID; the field writers append behind it and must fill the record exactly before the
 * next record() or close(). Only close() writes the trailing slots and the rest of the buffer.
 */
#include "tools/sampledb/table_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace sampledb {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// The top bit of a record's first four bytes marks it as live, which leaves 31 bits for the ID.
constexpr std::uint32_t kLiveBit = 0x80000000u;
constexpr std::uint64_t kMaxId = 0x7fffffffu;

// Storing single bytes gives little-endian files on any host.
void storeU32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void storeU16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

}  // namespace

// With firstFree 3 and gap 4, slots 3, 7 and 11 are removed and live records 2 and 5 get IDs 4 and
// 8. A jump keeps this spacing: with jumpAt 2 and jumpTo 100 they get 100 and 104.
std::uint64_t SlotPlan::idOf(std::uint64_t k) const {
    auto base = [this](std::uint64_t i) -> std::uint64_t {
        if (firstFree == 0 || i + 1 < firstFree) {
            return i + 1;
        }
        const std::uint64_t after = i - (firstFree - 1);  // live records after firstFree
        return firstFree + 1 + after + after / (gap - 1);
    };
    if (jumpAt == 0 || k < jumpAt) {
        return base(k);
    }
    return jumpTo + (base(k) - base(jumpAt));
}

TableFile::TableFile(const std::string& path, std::size_t recordSize, const SlotPlan& plan)
    : path_(path), recordSize_(recordSize), plan_(plan), buffer_(kBufferSize) {
    // Checked before opening, so an oversized plan leaves an existing file untouched.
    if (plan.slots() > kMaxId) {
        throw std::length_error("too many records for 31-bit IDs in " + path);
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    }
}

// Does not flush: without close(), buffered records are lost.
TableFile::~TableFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Called only between records, so a record stays in one piece in the buffer and recordStart_
// remains valid.
void TableFile::reserve() {
    if (buffer_.size() - used_ < recordSize_) {
        flush();
    }
}

// write may accept only part of the data or be interrupted, so it is repeated until all is out.
void TableFile::flush() {
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "cannot write " + path_);
        }
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
}

void TableFile::endRecord() {
    if (inRecord_ && used_ - recordStart_ != recordSize_) {
        throw std::logic_error("record of wrong length in " + path_);
    }
    inRecord_ = false;
}

void TableFile::removedSlot(std::uint32_t id) {
    reserve();
    unsigned char* p = buffer_.data() + used_;
    storeU32(p, id);
    std::memset(p + 4, 0, recordSize_ - 4);
    used_ += recordSize_;
    ++nextSlot_;
}

std::uint32_t TableFile::record() {
    endRecord();
    if (written_ >= plan_.live) {
        throw std::logic_error("more records than planned in " + path_);
    }
    const std::uint64_t id = plan_.idOf(written_);
    while (nextSlot_ < id) {
        removedSlot(static_cast<std::uint32_t>(nextSlot_));
    }
    reserve();
    recordStart_ = used_;
    inRecord_ = true;
    ++written_;
    ++nextSlot_;
    // Goes through field(), so inRecord_ and recordStart_ must be set first; the ID counts towards
    // the record size.
    u32(static_cast<std::uint32_t>(id) | kLiveBit);
    return static_cast<std::uint32_t>(id);
}

unsigned char* TableFile::field(std::size_t width) {
    if (!inRecord_ || used_ - recordStart_ + width > recordSize_) {
        throw std::logic_error("field outside the record in " + path_);
    }
    unsigned char* p = buffer_.data() + used_;
    used_ += width;
    return p;
}

TableFile& TableFile::u8(std::uint8_t v) {
    *field(1) = v;
    return *this;
}

TableFile& TableFile::u16(std::uint16_t v) {
    storeU16(field(2), v);
    return *this;
}

TableFile& TableFile::u32(std::uint32_t v) {
    storeU32(field(4), v);
    return *this;
}

// A text as long as the field gets no terminating NUL.
TableFile& TableFile::text(std::string_view s, std::size_t width) {
    unsigned char* p = field(width);
    const std::size_t n = s.size() < width ? s.size() : width;
    std::memcpy(p, s.data(), n);
    std::memset(p + n, 0, width - n);
    return *this;
}

void TableFile::close() {
    endRecord();
    if (written_ != plan_.live) {
        throw std::logic_error("fewer records than planned in " + path_);
    }
    while (nextSlot_ <= plan_.slots()) {
        removedSlot(static_cast<std::uint32_t>(nextSlot_));
    }
    flush();
    // Cleared first, so that the destructor does not close the descriptor again if this throws.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot write " + path_);
    }
}

}  // namespace sampledb
