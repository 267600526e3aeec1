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
    };
    std::vector<Piece> pieces_;

    // A line whose conversions are all numbers in d, i or u, plain or
    // zero-padded to at most 32 digits, and plain texts, and whose literals
    // are at most 16 characters, also has a short program: a step for each
    // piece, run without the general path's case analysis.
    struct Step {
        enum class Kind : std::uint8_t { end, text, number };
        char literal[16];  // NUL-padded
        std::uint8_t literalLength;
        Kind kind;
        bool longArg;
        bool unsignedArg;
        std::uint8_t width;        // of a zero-padded number; 0 for a plain one
        std::uint64_t fillsWidth;  // numbers below this have exactly width digits
    };
    std::vector<Step> steps_;  // empty: the general path only
    std::size_t stepArguments_ = 0;

    // The line by the steps; null when it takes the general path after all
    // (it would be cut, or a number is negative or wider than expected).
    char* formatSteps(char* out, const FormatArg* args, std::size_t maxChars) const;
    char* formatGeneral(char* out, std::span<const FormatArg> args, std::size_t maxChars) const;
};
