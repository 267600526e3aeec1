// Reading a small file from outside the program (the settings file, a Wine
// prefix's user.reg) without trusting what stands at its name: only a
// regular file is read, and only up to a size limit that no real file of its
// kind reaches. A directory, a FIFO, a device or an oversized file is a
// problem stated in words, never an exception, a wait or an endless read.
#pragma once

#include <cstddef>
#include <string>

// The limit for the settings file and user.reg.
inline constexpr std::size_t kSettingsFileLimit = std::size_t{64} << 20;

struct BoundedFile {
    bool exists = false;  // something stands at the path
    bool read = false;    // a regular file, read whole into text
    std::string text;
    std::string problem;  // why it was not read, when it exists: "is no regular file"
};

BoundedFile readBoundedFile(const std::string& path, std::size_t limit = kSettingsFileLimit);
