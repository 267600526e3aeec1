// Record-line formats compiled once: literal text and the printf conversions
// the reports use (d, i, u, x, X, s; flags '-' and '0'; width and precision,
// also given as '*'; length modifier l). Appending a line gives the bytes
// snprintf would give, without parsing the format for every record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One value for a conversion: integers travel as 64-bit and are narrowed the
// way the conversion reads them (int for %d, long for %ld, unsigned for %u).
struct FormatArg {
    enum class Kind { integer, text };
    Kind kind;
    std::int64_t integer;
    const char* text;

    FormatArg(long v) : kind(Kind::integer), integer(v), text(nullptr) {}
    FormatArg(int v) : kind(Kind::integer), integer(v), text(nullptr) {}
    FormatArg(unsigned v) : kind(Kind::integer), integer(v), text(nullptr) {}
    FormatArg(const char* v) : kind(Kind::text), integer(0), text(v) {}
};

class LineFormat {
  public:
    // Compiles format; a conversion outside the supported set throws
    // std::invalid_argument.
    explicit LineFormat(std::string_view format);

    // Appends the formatted line, cut to maxChars characters as the log cuts
    // its lines, and then its line feed (the log's writer makes it CR LF).
    void appendLine(std::string& out, std::span<const FormatArg> args, std::size_t maxChars) const;
    // The same line written at out, which has room for maxChars + 1
    // characters; returns the end of the line.
    char* formatLine(char* out, std::span<const FormatArg> args, std::size_t maxChars) const;

    // The conversions in order: each with the index of the argument it
    // prints (arguments of '*' widths and precisions come before it).
    struct Conversion {
        char conversion;
        std::size_t argument;
    };
    std::vector<Conversion> conversions() const;

  private:
    struct Piece {
        std::string literal;  // text before the conversion, NUL-padded
        std::size_t literalLength = 0;
        char conversion = '\0';  // '\0' for the trailing literal
        bool leftAlign = false;
        bool zeroPad = false;
        bool longArg = false;
        int width = -1;      // -1: none, -2: from an argument
        int precision = -1;  // likewise
        // The common shapes, written on a short path: "%0Nd" (also ld, u)
        // and a plain "%s".
        enum class Shape : unsigned char { general, zeroPadded, plainText };
        Shape shape = Shape::general;
    };
    std::vector<Piece> pieces_;
};
