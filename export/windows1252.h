// Windows-1252 texts, as the database stores them, in UTF-8.
//
// Every byte keeps its character: 0x00-0x7F are ASCII, 0xA0-0xFF the Latin-1
// characters of the same code, 0x80-0x9F the code page's own characters; the
// five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// become the control characters of the same code (U+0081 ...), as the WHATWG
// encoding standard maps them. No byte is ever lost or replaced.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 bytes of a Windows-1252 byte's character: one to three.
struct Utf8Char {
    unsigned char length;
    char bytes[3];
};
const Utf8Char& utf8Char(unsigned char byte);

// The code point of a Windows-1252 byte.
char32_t windows1252CodePoint(unsigned char byte);

// Appends text, Windows-1252 bytes, to out as UTF-8.
void appendUtf8(std::string& out, std::string_view text);
