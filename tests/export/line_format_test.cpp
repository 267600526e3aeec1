/*
 * Formats the same values once through LineFormat and once through std::snprintf and expects the
 * same bytes, so the expected text seldom has to be written by hand. Two helpers produce the two
 * strings, each ending in a line feed, and a macro compares them. Later tests call appendLine
 * directly to vary the cut and to start from a string that already holds text, and the last one
 * expects the constructor to throw.
 */
#include "export/line_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The formatted text must stay below 2048 bytes: snprintf returns the full length even when it
// cuts the text, and that length is what is read from the buffer.
template <class... Values>
std::string viaSnprintf(const char* format, Values... values) {
    char buffer[2048];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return std::string(buffer, static_cast<std::size_t>(n)) + '\n';
}

// Needs at least one value, since the array takes its size from the pack. The limit of 2000 is
// above every line compared this way, so nothing is cut here.
template <class... Values>
std::string viaLineFormat(const char* format, Values... values) {
    const FormatArg args[] = {FormatArg(values)...};
    std::string out;
    LineFormat(format).appendLine(out, args, 2000);
    return out;
}

}  // namespace

// Expands its values twice, so they must have no side effects.
#define EXPECT_SAME_AS_SNPRINTF(format, ...) \
    EXPECT_EQ(viaLineFormat(format, __VA_ARGS__), viaSnprintf(format, __VA_ARGS__)) << format

TEST(LineFormat, SignedConversionsMatchSnprintf) {
    // Under %06ld, 999999 and -99999 just fill the width, the sign counting as a character, while
    // 1000000 and -100000 overflow it to seven.
    const long longs[] = {0L,       1L,      -1L,      7L,          99999L,           999999L,
                          1000000L, -99999L, -100000L, 2147483647L, -2147483647L - 1, LONG_MAX,
                          LONG_MIN};
    for (const long v : longs) {
        EXPECT_SAME_AS_SNPRINTF("%06ld", v);
        // A precision switches the 0 flag off: 7 under %08.3ld is five spaces and then 007.
        EXPECT_SAME_AS_SNPRINTF("%ld|%-8ld|%8ld|%.3ld|%08.3ld", v, v, v, v, v);
    }
    const int ints[] = {0, 5, -5, 255, 65535, 99999, 1000000, -1000000, INT_MAX, INT_MIN};
    for (const int v : ints) {
        EXPECT_SAME_AS_SNPRINTF("%04d %02d %06d %d", v, v, v, v);
        // Zero under %.0d prints no digits at all.
        EXPECT_SAME_AS_SNPRINTF("%-5d|%5d|%.0d|%i", v, v, v, v);
    }
}

TEST(LineFormat, UnsignedAndHexConversionsMatchSnprintf) {
    const unsigned values[] = {0u, 1u, 15u, 16u, 255u, 65535u, 2147483648u, 4294967295u};
    for (const unsigned v : values) {
        EXPECT_SAME_AS_SNPRINTF("%032u %06u %u", v, v, v);
        EXPECT_SAME_AS_SNPRINTF("%02x %x %08X %-4x|", v, v, v, v);
    }
}

TEST(LineFormat, TextConversionsMatchSnprintf) {
    const char* texts[] = {"", "4011", "1234567890123456", "12345678901234567890",
                           "M\xFC"
                           "nchen \xDF"};
    for (const char* t : texts) {
        // Each star takes an int ahead of the text, here width and then precision: "4011" gets
        // twelve leading spaces, and the twenty digits lose their last four.
        EXPECT_SAME_AS_SNPRINTF("\"%*.*s\"", 16, 16, t);
        // A negative star width means left-aligned, so -6 pads "4011" with two spaces behind it.
        EXPECT_SAME_AS_SNPRINTF("%s|%10s|%-10s|%.3s|%*s", t, t, t, t, -6, t);
    }
    EXPECT_SAME_AS_SNPRINTF("100%% %s", "sicher");
}

TEST(LineFormat, RecordLinesOfEveryShapeMatchSnprintf) {
    EXPECT_SAME_AS_SNPRINTF("%06ld \"%*.*s\" %06d %06d %s", 12L, 16, 16, "4011", 3, -5, "Schuber");
    EXPECT_SAME_AS_SNPRINTF("%06ld %04d %02d %02d %06d %04d %06u %06u %032u \"%s\"", 1234567L,
                            65535, 255, 0, -1, 175, 4294967295u, 0u, 2147483649u, "LABEL");
    EXPECT_SAME_AS_SNPRINTF("%06ld %06ld %02x %06ld %s", 1L, -1L, 255u, 42L, "Extern");
    EXPECT_SAME_AS_SNPRINTF("%06ld %d, %s, %s", 2L, 65535, "Name", "");
}

// Numbers that fill their width, overflow it, are negative or wider than 32
// bits, on short and long lines, cut at every length: the same bytes as
// snprintf's, cut there (and beyond the line, where nothing is cut).
TEST(LineFormat, EveryCutOfEveryShapeMatchesSnprintf) {
    const std::string text(40, 't');
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
        std::string expected;
    };
    // The null text is spelled out as "(null)" because passing null for %s to snprintf is
    // undefined.
    const Case cases[] = {
        {"%06ld %06ld %04d",
         {7L, 1234567L, 12345},
         viaSnprintf("%06ld %06ld %04d", 7L, 1234567L, 12345)},
        {"%06ld %d, %s, %s",
         {-3L, 0, text.c_str(), ""},
         viaSnprintf("%06ld %d, %s, %s", -3L, 0, text.c_str(), "")},
        {"%032u|%010ld|%032lu",
         {4294967295u, 12345678901L, 1000000000000L},
         viaSnprintf("%032u|%010ld|%032lu", 4294967295u, 12345678901L, 1000000000000UL)},
        {"%06u %d %s",
         {0u, -2147483647 - 1, static_cast<const char*>(nullptr)},
         "000000 -2147483648 (null)\n"},
    };
    for (const Case& c : cases) {
        // The line feed is taken off first because the cut counts only the text before it; a cut
        // of 0 still leaves "\n".
        const std::string line = c.expected.substr(0, c.expected.size() - 1);
        for (std::size_t cut = 0; cut <= line.size() + 64; ++cut) {
            std::string out;
            LineFormat(c.format).appendLine(out, c.args, cut);
            EXPECT_EQ(out, line.substr(0, cut) + '\n') << c.format << " cut at " << cut;
        }
    }
}

TEST(LineFormat, LinesAreCutLikeLogLines) {
    const std::string longText(3000, 'y');
    const FormatArg args[] = {FormatArg(7L), FormatArg(longText.c_str())};
    std::string out = "before";
    LineFormat("%06ld %s").appendLine(out, args, 1023);
    // The limit covers the new line alone: 7 bytes of "000007 " and 1016 of text make 1023, with
    // "before" and the line feed not counted.
    EXPECT_EQ(out, "before000007 " + std::string(1016, 'y') + '\n');
}

TEST(LineFormat, RejectsConversionsItDoesNotKnow) {
    EXPECT_THROW(LineFormat("%f"), std::invalid_argument);
    EXPECT_THROW(LineFormat("%lld"), std::invalid_argument);
    EXPECT_THROW(LineFormat("trailing %"), std::invalid_argument);
}
