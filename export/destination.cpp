/*
 * Turns what the user named into a folder, a file or standard output, and tests what stands at
 * such a target. The rules for a name run in a fixed order, from "-" through an empty name or
 * trailing separator and a known extension to any other path, and the first that fits decides.
 * They only look at the file system; the probe for a writable folder is the one step here that
 * makes a file. Nothing is kept between calls, so each answer holds only for the moment it was
 * given.
 */
#include "export/destination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "export/safe_file.h"
#include "shell/case_match.h"
#include "shell/paths.h"

namespace {

// Follows links, and counts any failure of stat as absent, so a dangling link or an unreachable
// path does not exist here.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string databaseFileIn(const std::string& folder, const FormatInfo& format) {
    std::string file = folder;
    file += "zelvo";
    file += format.extension;
    return file;
}

const FormatInfo* formatOfFileName(const std::string& path) {
    for (const FormatInfo& format : exportFormats()) {
        const std::string_view ext = format.extension;
        // Strictly longer, so a name that is nothing but the extension does not match; this also
        // keeps the subtraction from wrapping.
        if (path.size() > ext.size() &&
            sameNameIgnoringCase(std::string_view(path).substr(path.size() - ext.size()), ext)) {
            return &format;
        }
    }
    return nullptr;
}

DestinationProblem chooseDestination(const FormatInfo& format, std::size_t tables,
                                     const std::string& named, const std::string& defaultFolder,
                                     Destination& destination) {
    const bool oneFile = format.databaseWriter != nullptr;
    // Cleared before any check, so a refused name leaves no values of an earlier call behind.
    destination = {};
    if (named == "-") {
        if (oneFile) {
            return DestinationProblem::oneFileToStandardOutput;
        }
        // Zero tables are refused too, not just two or more.
        if (tables != 1) {
            return DestinationProblem::severalToStandardOutput;
        }
        destination.standardOutput = true;
        return DestinationProblem::none;
    }
    if (named.empty() || named.back() == kPathSeparator) {
        // A folder: the default one, or one named as a folder.
        std::string folder = named.empty() ? defaultFolder : named;
        addBackslash(folder);
        // The separator is cut off for the test because stat fails on a regular file's path that
        // ends in "/", which would make the file look absent.
        if (!oneFile && exists(folder.substr(0, folder.size() - 1)) && !isDirectory(folder)) {
            return DestinationProblem::fileForFolder;
        }
        destination.path = oneFile ? databaseFileIn(folder, format) : folder;
        return DestinationProblem::none;
    }
    // A folder whose name ends in a known extension falls through to the rules below.
    if (const FormatInfo* file = formatOfFileName(named); file != nullptr && !isDirectory(named)) {
        // A file, by its extension.
        if (file != &format) {
            // Formats are compared by address, so format must be an element of exportFormats()
            // itself; a copy would be refused.
            return DestinationProblem::otherFormatsFile;
        }
        if (oneFile) {
            destination.path = named;
            return DestinationProblem::none;
        }
        if (tables != 1) {
            return DestinationProblem::fileForSeveral;
        }
        destination.singleFile = named;
        const std::string dir = splitPath(named).dir;
        destination.path = dir.empty() ? std::string("./") : dir;
        addBackslash(destination.path);
        return DestinationProblem::none;
    }
    if (oneFile) {
        if (isDirectory(named)) {
            return DestinationProblem::folderForOneFile;
        }
        destination.path = named;
        return DestinationProblem::none;
    }
    if (exists(named) && !isDirectory(named)) {
        return DestinationProblem::fileForFolder;
    }
    destination.path = named;
    addBackslash(destination.path);
    return DestinationProblem::none;
}

int folderUnwritable(const std::string& dir) {
    // The folder, or the nearest one above it that exists, as it will be made.
    std::string path = dir;
    struct stat info {};
    while (::stat(path.c_str(), &info) != 0) {
        // Only ENOENT climbs: a file in the middle of the path ends the walk here with ENOTDIR.
        if (errno != ENOENT) {
            return errno;
        }
        // Trailing slashes go first, or the cut would only remove the slash: "/a/b/" becomes
        // "/a/b", then "/a", then "/".
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        const std::size_t slash = path.rfind('/');
        path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    if (!S_ISDIR(info.st_mode)) {
        return path == dir || path + '/' == dir ? ENOTDIR : ENOENT;
    }
    // A file is made and removed there the way the export makes its own:
    // rights alone do not tell (root may write anywhere, but not into /proc,
    // nor onto a read-only mount).
    addBackslash(path);
    SafeFile probe(path + "zelvo-probe");
    if (probe.error() == ENOENT) {
        return EOPNOTSUPP;  // the folder stands, but takes no files
    }
    return probe.error();
}

EarlierFile earlierFileAt(const FormatInfo& format, const std::string& path) {
    struct stat st {};
    // lstat looks at a link itself, so a link to a regular file also gives the empty result.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || format.earlierFile == nullptr) {
        return {};
    }
    return format.earlierFile(path);
}
