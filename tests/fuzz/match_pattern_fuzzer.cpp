// Fuzz target: matchPattern against a reference matcher written here the
// textbook way, a table of which pattern prefixes match which text prefixes.
// The two must agree on every text and pattern, with and without case.
//
// Input: one byte of flags (bit 0: case-insensitive); two bytes, little
// endian, the text's length (modulo the bytes left, plus one); the text; the
// rest is the pattern. Both may hold any bytes, NUL included.
#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/match_pattern.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

unsigned char folded(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c;
}

// White space is dropped from both ends of the pattern and from the end of
// the text; "*" matches any run, "?" one character, anything else itself.
bool referenceMatch(std::string_view text, std::string_view pattern, bool caseSensitive) {
    const auto textEnd = text.find_last_not_of(kWhiteSpace);
    text = textEnd == std::string_view::npos ? std::string_view{} : text.substr(0, textEnd + 1);
    const auto patternEnd = pattern.find_last_not_of(kWhiteSpace);
    pattern = patternEnd == std::string_view::npos ? std::string_view{}
                                                   : pattern.substr(0, patternEnd + 1);
    const auto patternStart = pattern.find_first_not_of(kWhiteSpace);
    pattern =
        patternStart == std::string_view::npos ? std::string_view{} : pattern.substr(patternStart);

    // row[j]: the pattern so far matches the first j characters of the text.
    std::vector<char> row(text.size() + 1, 0);
    row[0] = 1;
    for (const char p : pattern) {
        std::vector<char> next(text.size() + 1, 0);
        next[0] = p == '*' && row[0];
        for (std::size_t j = 1; j <= text.size(); ++j) {
            if (p == '*') {
                next[j] = row[j] || next[j - 1];
            } else {
                const auto t = static_cast<unsigned char>(text[j - 1]);
                const auto c = static_cast<unsigned char>(p);
                const bool same = caseSensitive ? t == c : folded(t) == folded(c);
                next[j] = row[j - 1] && (p == '?' || same);
            }
        }
        row.swap(next);
    }
    return row[text.size()] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const bool caseSensitive = (in.byte() & 1) == 0;
    const std::size_t lengthField = in.byte() | static_cast<std::size_t>(in.byte()) << 8;
    const std::string_view text = asText(in.bytes(lengthField % (in.rest().size() + 1)));
    const std::string_view pattern = asText(in.rest());
    FUZZ_CHECK(matchPattern(text, pattern, caseSensitive) ==
               referenceMatch(text, pattern, caseSensitive));
    return 0;
}
