/*
 * Matches a wildcard pattern by tracking which text prefixes the pattern read so far can cover, so
 * no backtracking is needed. Both strings are trimmed first, and cheap checks on the first
 * character and the lengths reject many texts before the flag array is allocated. The pattern is
 * then read once, each character updating the flags in place, and the text matches if its full
 * length is flagged at the end.
 */
#include "shell/match_pattern.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view trimEnd(std::string_view s) {
    const auto last = s.find_last_not_of(kWhiteSpace);
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

std::string_view trimBoth(std::string_view s) {
    s = trimEnd(s);
    const auto first = s.find_first_not_of(kWhiteSpace);
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

unsigned char foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

}  // namespace

bool matchPattern(std::string_view text, std::string_view pattern, bool caseSensitive) {
    pattern = trimBoth(pattern);
    text = trimEnd(text);
    const std::size_t p = pattern.size();
    const std::size_t n = text.size();
    if (p == 0) {
        // A blank pattern matches only a text that is empty or all white space.
        return n == 0;
    }
    auto equal = [caseSensitive](char a, char b) {
        const auto ua = static_cast<unsigned char>(a);
        const auto ub = static_cast<unsigned char>(b);
        return caseSensitive ? ua == ub : foldAscii(ua) == foldAscii(ub);
    };
    if (n > 0 && pattern[0] != '*' && pattern[0] != '?' && !equal(pattern[0], text[0])) {
        return false;
    }
    const auto stars = static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), '*'));
    // Every character but "*" uses up exactly one text character: "a*b" needs at least 2, while
    // "ab" without a star needs exactly 2.
    if (p - stars > n || (stars == 0 && p - stars < n)) {
        return false;
    }

    // flag[k]: the first k text characters are matched by the pattern so far.
    // Invariant: flag[low] is set and no flag below low is.
    std::vector<char> flag(n + 1, 0);
    std::size_t low;
    if (pattern[0] == '*') {
        std::fill(flag.begin(), flag.end(), 1);
        low = 0;
    } else {
        // The first character was compared above, and the length check ensures n is at least 1, so
        // flag[1] exists.
        flag[1] = 1;
        low = 1;
    }
    for (std::size_t i = 1; i < p; ++i) {
        const char c = pattern[i];
        if (c == '*') {
            // A star may take any further run, so every length from the shortest match upward
            // becomes reachable.
            std::fill(flag.begin() + static_cast<std::ptrdiff_t>(low), flag.end(), 1);
            continue;
        }
        if (low >= n) {
            return false;  // no text left for this character
        }
        if (c == '?') {
            // Runs downward so that flag[k - 1] still holds the state before this pattern
            // character.
            for (std::size_t k = n; k > low; --k) {
                flag[k] = flag[k - 1];
            }
            flag[low] = 0;
            ++low;
        } else {
            for (std::size_t k = n; k > low; --k) {
                // For "a*b" on "abcb" the star has set flags 1 to 4; "b" then keeps 2 and 4, and
                // flag[4] makes the match.
                flag[k] = flag[k - 1] && equal(text[k - 1], c);
            }
            flag[low] = 0;
            // Restores the invariant by moving low to the next set flag, or to n + 1 when none is
            // left.
            while (low <= n && !flag[low]) {
                ++low;
            }
        }
        if (low > n || std::none_of(flag.begin() + static_cast<std::ptrdiff_t>(low), flag.end(),
                                    [](char f) { return f != 0; })) {
            return false;
        }
    }
    return flag[n] != 0;
}
