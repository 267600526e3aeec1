/*
 * Turns Windows-1252 bytes into UTF-8 by table lookup. The 256 encoded characters are computed at
 * compile time, and appendUtf8 looks up each byte after a text's leading ASCII.
 * windows1252CodePoint shares the table of high controls, so both give the same character.
 */
#include "export/windows1252.h"

#include <array>
#include <cstdint>

namespace {

// 0x80 to 0x9F; the undefined bytes map to themselves.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::array<Utf8Char, 256> kUtf8 = [] {
    std::array<Utf8Char, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t c = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b;
        Utf8Char& u = table[b];
        if (c < 0x80) {
            u = {1, {static_cast<char>(c), 0, 0}};
        } else if (c < 0x800) {
            // Byte 0xFC is U+00FC and becomes C3 BC.
            u = {2, {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}};
        } else {
            // Byte 0x80 is U+20AC and becomes E2 82 AC.
            u = {3,
                 {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))}};
        }
    }
    return table;
}();

}  // namespace

const Utf8Char& utf8Char(unsigned char byte) {
    return kUtf8[byte];
}

char32_t windows1252CodePoint(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

void appendUtf8(std::string& out, std::string_view text) {
    // ASCII, most of any text, goes over as it is.
    std::size_t ascii = 0;
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // for ASCII.
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) {
        ++ascii;
    }
    out.append(text.data(), ascii);
    for (const char c : text.substr(ascii)) {
        const Utf8Char& u = kUtf8[static_cast<unsigned char>(c)];
        // ASCII that follows the first non-ASCII character comes through here.
        if (u.length == 1) {
            out += u.bytes[0];
        } else {
            out.append(u.bytes, u.length);
        }
    }
}
