// What the writers share: the size of the chunks they write, runs of text
// bytes copied at once, and the general writing of a CSV field and of a
// JSON string (the lines compiled for each table take them for texts that
// need more than a copy).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "export/windows1252.h"

namespace writer {

// Rows are written in chunks of about this size. A fuzz build takes small
// ones (ZELVO_WRITER_CHUNK_SIZE): its tables of a few records then cross
// chunk boundaries too, and are not slowed by buffers made for millions.
#ifndef ZELVO_WRITER_CHUNK_SIZE
#define ZELVO_WRITER_CHUNK_SIZE (1 << 18)
#endif
inline constexpr std::size_t kChunkSize = ZELVO_WRITER_CHUNK_SIZE;

// Writes a CSV field of Windows-1252 text (RFC 4180: enclosed in double
// quotes, its own doubled, when it holds a comma, a double quote, CR or LF),
// as stored or in UTF-8, at p; returns the end. Room: at most 6 bytes for
// each byte of field, and 2.
char* writeCsvField(char* p, std::string_view field, bool utf8);

// Writes a JSON string's content from Windows-1252 text at p: the quote,
// the backslash and every control character below U+0020 escaped (\n, \r,
// \t by name, the rest as \u00XX); everything else as UTF-8. Returns the
// end. Room: at most 6 bytes for each byte of text. A text already in UTF-8
// (utf8) has its bytes from 0x80 on copied as they are.
char* writeJsonString(char* p, std::string_view text, bool utf8 = false);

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
