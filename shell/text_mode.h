// Text mode: the reports and the log are CR LF files. Lines are built ending
// in a line feed, and every line feed, the one that ends a line and any that
// a stored text brings into it alike, is written as CR LF.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

// The bytes that text mode writes for one piece of text, kept between writes.
struct TextModeBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
};

// The bytes written for text in text mode. Returns them, held in buffer
// until its next use.
std::string_view toTextMode(std::string_view text, TextModeBuffer& buffer);
