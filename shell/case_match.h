// Names looked up the way Windows looks them up: without regard to case. A
// database or a Wine drive copied from Windows may spell a directory or file
// name in another case than the programs ask for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when a and b are the same name without regard to case: UTF-8 names
// compare by Unicode simple case folding (so "Ö" matches "ö"); a name that is
// not valid UTF-8 compares byte by byte with A-Z folded onto a-z.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

struct NameMatch {
    // The entry to use: name itself when an entry of that exact name exists
    // (whatever it is, a dangling link included), else the one entry that
    // matches it without regard to case, else name as given.
    std::string name;
    // When no entry has the exact name: every entry that matches it without
    // regard to case, in sorted order. Two or more make the name ambiguous.
    std::vector<std::string> variants;

    bool ambiguous() const { return variants.size() > 1; }
};

// Looks name up in directory dir (with or without a trailing separator).
// A directory that cannot be read yields name as given and no variants.
NameMatch matchNameIgnoringCase(const std::string& dir, const std::string& name);

// "A, B and C": the variants of an ambiguous match, for messages.
std::string joinNames(const std::vector<std::string>& names);

// Levenshtein distance of a and b: the fewest letters to insert, delete or
// replace to make one the other.
std::size_t editDistance(std::string_view a, std::string_view b);
