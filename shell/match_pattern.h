// Wildcard comparison of texts: "*" stands for any run of characters (the
// empty run included), "?" for exactly one character, every other pattern
// character for one equal text character. White space is trimmed from both
// ends of the pattern and from the end of the text; leading white space of the
// text counts. Without case sensitivity only A-Z fold onto a-z.
#pragma once

#include <string_view>

bool matchPattern(std::string_view text, std::string_view pattern, bool caseSensitive);
