// Path helpers shared by the log, the start-up and the dialogs.
//
// Directory texts end in the native separator ('/' here). A path splits into
// drive (always empty on this platform), directory (up to and including the
// last separator), base name and extension (from the last dot of the last
// component, dot included).
#pragma once

#include <string>
#include <string_view>

inline constexpr char kPathSeparator = '/';

struct PathParts {
    std::string drive;
    std::string dir;
    std::string base;
    std::string ext;
};

PathParts splitPath(const std::string& path);

// Appends the separator unless path is empty or already ends in one.
void addBackslash(std::string& path);

// Creates the directory a path names, with all its missing levels. A last
// component without an extension counts as a directory, one with an extension
// as a file name whose directory is meant.
// Returns 0 when created, 17 when it existed, 2 when there was nothing to
// create, otherwise the errno of the failed creation.
int createDirectory(std::string path);

// The system's temporary directory with a trailing separator: the fallback
// root of the log and of the default data and message directories.
std::string fallbackRootDir();

bool isDirectory(const std::string& path);

// Writes all of bytes to the open file fd, going on after interruptions;
// false, with errno set, when a write fails.
bool writeAll(int fd, std::string_view bytes);
