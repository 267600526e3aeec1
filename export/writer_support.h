// What the writers of CSV and JSON share: a chunk of output written straight
// into memory, and runs of text bytes copied at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "export/output.h"
#include "export/windows1252.h"

namespace writer {

// Rows are written in chunks of about this size. A fuzz build takes small
// ones (ZELVO_WRITER_CHUNK_SIZE): its tables of a few records then cross
// chunk boundaries too, and are not slowed by buffers made for millions.
#ifndef ZELVO_WRITER_CHUNK_SIZE
#define ZELVO_WRITER_CHUNK_SIZE (1 << 18)
#endif
inline constexpr std::size_t kChunkSize = ZELVO_WRITER_CHUNK_SIZE;

// A chunk of output written straight into memory: room(n) makes room for n
// more bytes and returns where they go; commit(end) takes them in.
class Chunk {
  public:
    explicit Chunk(Output& out) : out_(out) {}

    char* room(std::size_t n) {
        if (used_ + n > capacity_) {
            flush();
            if (n > capacity_) {
                capacity_ = std::max(n, kChunkSize);
                bytes_ = std::make_unique_for_overwrite<char[]>(capacity_);
            }
        }
        return bytes_.get() + used_;
    }
    void commit(char* end) {
        used_ = static_cast<std::size_t>(end - bytes_.get());
        if (used_ >= kChunkSize) {
            flush();
        }
    }
    void append(std::string_view text) {
        char* p = room(text.size());
        std::memcpy(p, text.data(), text.size());
        commit(p + text.size());
    }
    void flush() {
        if (used_ > 0) {
            out_.write({bytes_.get(), used_});
            used_ = 0;
        }
    }

  private:
    Output& out_;
    std::size_t capacity_ = 2 * kChunkSize;
    std::unique_ptr<char[]> bytes_ = std::make_unique_for_overwrite<char[]>(capacity_);
    std::size_t used_ = 0;
};

// The bytes that a text is written with as they are, one flag each.
using ByteSet = std::array<bool, 256>;

template <class Keep>
constexpr ByteSet bytesWhere(Keep keep) {
    ByteSet set{};
    for (unsigned c = 0; c < set.size(); ++c) {
        set[c] = keep(c);
    }
    return set;
}

// Where the run of bytes in set that starts at from ends in text.
inline std::size_t endOfRun(std::string_view text, std::size_t from, const ByteSet& set) {
    while (from < text.size() && set[static_cast<unsigned char>(text[from])]) {
        ++from;
    }
    return from;
}

// Copies the run of bytes in set that starts at from; returns its end.
inline std::size_t copyRun(char*& p, std::string_view text, std::size_t from, const ByteSet& set) {
    const std::size_t end = endOfRun(text, from, set);
    std::memcpy(p, text.data() + from, end - from);
    p += end - from;
    return end;
}

// Writes a Windows-1252 byte as it is, or as its UTF-8 character.
inline char* writeByte(char* p, unsigned char c, bool utf8) {
    if (c < 0x80 || !utf8) {
        *p++ = static_cast<char>(c);
        return p;
    }
    const Utf8Char& u = utf8Char(c);
    std::memcpy(p, u.bytes, 3);
    return p + u.length;
}

}  // namespace writer
