// What may stand at the name of a settings file without being one that can
// be read: each kind, how to make it, and the words that say why it is not
// read (after the file's path).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

// A settings file that names an installation, made size bytes long.
inline bool makeSettingsOfSize(const std::string& path, off_t size) {
    writeFile(path, "[General]\nBinaryPath=/srv/zelvo\n[Installation]\nFolder=/srv/zelvo\n");
    return ::truncate(path.c_str(), size) == 0;
}

struct UnreadableKind {
    const char* what;
    // Makes it at path; false when the system refused.
    bool (*make)(const std::string& path);
    const char* problem;
};

inline constexpr UnreadableKind kUnreadableSettingsFiles[] = {
    {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
     " is no regular file"},
    {"a link to /dev/zero",
     [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; },
     " is no regular file"},
    {"a directory", [](const std::string& p) { return std::filesystem::create_directories(p); },
     " is no regular file"},
    {"a file one byte over 64 MiB (sparse)",
     [](const std::string& p) { return makeSettingsOfSize(p, (off_t{64} << 20) + 1); },
     " is larger than 64 MiB"},
    {"a file of 200 MiB (sparse)",
     [](const std::string& p) { return makeSettingsOfSize(p, off_t{200} << 20); },
     " is larger than 64 MiB"},
};
