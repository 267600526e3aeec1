/*
 * Splits and completes path texts, creates directories and writes whole buffers to a descriptor.
 * The functions keep no state and work on plain strings; createDirectory builds on splitPath,
 * addBackslash and isDirectory. Failures come back as errno values or false rather than as
 * exceptions from the file system calls.
 */
#include "shell/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

PathParts splitPath(const std::string& path) {
    PathParts parts;
    const auto lastSep = path.rfind(kPathSeparator);
    std::string name;
    if (lastSep == std::string::npos) {
        name = path;
    } else {
        parts.dir = path.substr(0, lastSep + 1);
        name = path.substr(lastSep + 1);
    }
    // Searched in the last component only, so a dot in a directory name starts no extension:
    // "/a.b/c" has none, and "/a/b.tar.gz" splits into "/a/", "b.tar" and ".gz".
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) {
        parts.base = name;
    } else {
        parts.base = name.substr(0, dot);
        parts.ext = name.substr(dot);
    }
    return parts;
}

void addBackslash(std::string& path) {
    if (!path.empty() && path.back() != kPathSeparator) {
        path += kPathSeparator;
    }
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a directory counts as one.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

int makeOneDirectory(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

}  // namespace

int createDirectory(std::string path) {
    if (path.empty()) {
        return ENOENT;
    }
    PathParts parts = splitPath(path);
    path = parts.drive + parts.dir;
    // "/a/b" becomes "/a/b/", while "/a/b.txt" becomes "/a/", the folder of the file.
    if (parts.ext.empty()) {
        path += parts.base;
    }
    addBackslash(path);
    if (isDirectory(path)) {
        return EEXIST;
    }
    const int err = makeOneDirectory(path);
    // Success and every error but a missing parent end here; only ENOENT is worth the walk over
    // the levels.
    if (err != ENOENT) {
        return err;
    }

    // A parent level is missing: create the levels one by one from the top.
    parts = splitPath(path);
    if (parts.dir.empty()) {
        return ENOENT;
    }
    std::string remaining = parts.dir;
    std::string accumulated = parts.drive;
    const bool absolute = remaining.front() == kPathSeparator;
    if (absolute) {
        remaining.erase(0, 1);
    }
    bool first = true;
    // For "a/b/c/" the rounds create "a", "a/b" and "a/b/c".
    for (auto sep = remaining.find(kPathSeparator); sep != std::string::npos && sep > 0;
         sep = remaining.find(kPathSeparator)) {
        // A relative path starts at the current directory, not at the root.
        if (absolute || !first) {
            accumulated += kPathSeparator;
        }
        accumulated += remaining.substr(0, sep);
        first = false;
        const int levelErr = makeOneDirectory(accumulated);
        // Levels that already exist are expected on the way down and are passed over.
        if (levelErr != 0 && levelErr != EEXIST) {
            return levelErr;
        }
        remaining.erase(0, sep + 1);
    }
    return 0;
}

std::string fallbackRootDir() {
    // With an error code the lookup does not throw, and a failure leads to "/tmp".
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    if (ec || dir.empty()) {
        dir = "/tmp";
    }
    addBackslash(dir);
    return dir;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // Nothing was written when a signal interrupted the call, so the same bytes are tried
            // again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write may take fewer bytes than asked; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
