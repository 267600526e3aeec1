/*
 * Checks wildcard matching of whole texts, where "?" stands for one character and "*" for any run,
 * even an empty one. Cases go through the free function with an explicit case flag, then through
 * the application object, which brings its own setting. Blanks are treated unevenly: the pattern
 * is trimmed at both ends, but a text only loses those at its end.
 */
#include "shell/match_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/applikation.h"

namespace {

// The two flags stand side by side and convert silently, so swapping them in a row compiles and
// tests something else.
struct MatchCase {
    std::string text;
    std::string pattern;
    bool caseSensitive;
    bool expected;
};

}  // namespace

TEST(MatchPattern, WildcardCases) {
    const MatchCase cases[] = {
        {"Action", "A*", true, true},
        {"action", "A*", true, false},
        {"", "*", true, true},
        {"", "", true, true},
        {"abc", "", true, false},
        {"abc", "a?c", true, true},
        {"abc", "?", true, false},
        {"ba", "*a*a", true, false},
        {"banana", "*a*a", true, true},
        {"abc   ", "abc", true, true},
        {"  abc", "abc", true, false},
        {"abc", "  abc  ", true, true},
        {"abc", "\tabc\r\n", true, true},
        {"abc", "abc*", true, true},
        {"abc", "*abc", true, true},
        {"abc", "a*b*c", true, true},
        {"abc", "a**", true, true},
        {"abcd", "abc", true, false},
        {"ab", "abc", true, false},
        {"abc", "???", true, true},
        {"abc", "????", true, false},
        {"abc", "?*?", true, true},
        {"abc", "*?*?*?*", true, true},
        {"abx", "a*c", true, false},
        {"mississippi", "m*iss*ppi", true, true},
        {"mississippi", "m*iss*ppx", true, false},
        {"aaa", "a*a*a*a", true, false},
        // No flag below the lower bound may survive a "?".
        {"aa", "*?b*", true, false},
        {"ab", "*?b*", true, true},
        {"abab", "a?a?b", true, false},
        {"Star Wars", "*wars", true, false},
        {"Star Wars", "*wars", false, true},
        {"STAR", "star", false, true},
        // Only A-Z fold: umlauts in Windows-1252 stay distinct.
        {"\xC4rger", "\xE4rger", false, false},
        {"\xC4rger", "\xC4*", true, true},
        // Blank-only pattern: trimmed empty, matches empty or blank texts only.
        {"   ", "   ", true, true},
        {"", "  ", true, true},
        {"x", "  ", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchPattern(c.text, c.pattern, c.caseSensitive), c.expected)
            << "text '" << c.text << "' pattern '" << c.pattern << "' case " << c.caseSensitive;
    }
}

// The text has 301 characters. In "x*x?" the star takes 298 of them, leaving one x for the second
// x and the final y for the "?". A match that stopped at 255 would see only x and wrongly accept
// "*x".
TEST(MatchPattern, TextsLongerThan255CharactersAreMatched) {
    const std::string text = std::string(300, 'x') + "y";
    EXPECT_TRUE(matchPattern(text, "*y", true));
    EXPECT_TRUE(matchPattern(text, "x*x?", true));
    EXPECT_FALSE(matchPattern(text, "*x", true));
}

TEST(MatchPattern, ApplicationObjectIsCaseSensitive) {
    // Asserted rather than expected, because the next lines dereference the pointer.
    ASSERT_NE(getApp(), nullptr);
    EXPECT_TRUE(getApp()->bCaseSensitive);
    EXPECT_FALSE(getApp()->matchPattern("action", "A*"));
    EXPECT_TRUE(getApp()->matchPattern("Action", "A*"));
}
