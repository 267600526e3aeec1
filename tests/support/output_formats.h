// The formats zelvo-export writes, as the tests of its outputs go through
// them: the name --format takes, the files' extension, and whether all
// tables go into one file.
#pragma once

struct Format {
    const char* name;
    const char* extension;
    bool oneFile;
};

inline constexpr Format kFormats[] = {
    {"report", ".log", false},
    {"csv", ".csv", false},
    {"json", ".json", false},
    {"sqlite", ".sqlite", true},
    {"xlsx", ".xlsx", true},
};
