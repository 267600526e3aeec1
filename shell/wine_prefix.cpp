/*
 * Turns a Windows path on a drive into the directory it means inside a Wine prefix. mapWindowsPath
 * finds the drive's link under dosdevices, resolves it, and walks the remaining components from
 * there, with matchEntry looking each one up in its directory regardless of case. Failures travel
 * as a MappedPath with an empty path and a problem text, and the first one ends the walk.
 */
#include "shell/wine_prefix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "shell/case_match.h"
#include "shell/paths.h"

namespace {

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isWindowsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The components after the drive, with "." dropped and ".." applied.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isWindowsSeparator(path[end])) {
            ++end;
        }
        const std::string part = path.substr(start, end - start);
        // Applied to the text alone, before any lookup: "\Data\Old\..\Logs" gives Data and Logs,
        // and Old need not exist. At the drive's root ".." has nothing to remove and is ignored,
        // so a path cannot climb out of the drive this way.
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

// The entry of dir that name means, or a problem.
MappedPath matchEntry(const std::string& dir, const std::string& name) {
    const NameMatch match = matchNameIgnoringCase(dir, name);
    if (match.ambiguous()) {
        return {{},
                "several entries of " + dir + " match " + name +
                    " in another case: " + joinNames(match.variants)};
    }
    std::error_code ec;
    const std::string path = dir + match.name;
    // symlink_status does not follow a link, so a dangling drive link still counts as an entry
    // here and is reported by mapWindowsPath as leading nowhere.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return {{}, dir + " holds no " + name};
    }
    return {path, {}};
}

}  // namespace

std::string defaultWinePrefix() {
    // A variable that is set but empty counts as unset, here and for HOME below.
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
        return prefix;
    }
    std::string home;
    if (const char* value = std::getenv("HOME"); value != nullptr && *value != '\0') {
        home = value;
    } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr) {
        home = user->pw_dir;
    }
    addBackslash(home);
    return home + ".wine";
}

MappedPath mapWindowsPath(const std::string& prefix, const std::string& windowsPath) {
    // "C:" and "C:\Data" pass; "C:Data", which Windows takes relative to the drive's current
    // directory, and "\\server\share" do not.
    const bool onDrive = windowsPath.size() >= 2 && isDriveLetter(windowsPath[0]) &&
                         windowsPath[1] == ':' &&
                         (windowsPath.size() == 2 || isWindowsSeparator(windowsPath[2]));
    if (!onDrive) {
        return {{}, windowsPath + " is no path on a drive"};
    }
    std::string dosDevices = prefix;
    addBackslash(dosDevices);
    dosDevices += "dosdevices/";
    // Setting bit 0x20 makes an ASCII letter lower case ('C' 0x43 becomes 'c' 0x63); onDrive has
    // made sure that it is a letter.
    const char letter = static_cast<char>(windowsPath[0] | 0x20);
    const MappedPath drive = matchEntry(dosDevices, std::string{letter, ':'});
    if (drive.path.empty()) {
        return {{}, "drive " + windowsPath.substr(0, 2) + " is not set up: " + drive.problem};
    }
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(drive.path, ec);
    if (ec || !isDirectory(root.string())) {
        return {{},
                "drive " + windowsPath.substr(0, 2) + " leads nowhere: " + drive.path +
                    " is no link to a directory"};
    }
    std::string path = root.string();
    addBackslash(path);
    // matchEntry joins directory and name as they are, so path has to end in a separator at every
    // step. For "C:" alone there are no components, and the drive's root is the result.
    for (const std::string& part : components(windowsPath.substr(2))) {
        MappedPath entry = matchEntry(path, part);
        if (entry.path.empty()) {
            return entry;
        }
        path = entry.path + kPathSeparator;
    }
    // The walk only asks that each entry exists; a last component that is a file or a broken link
    // is turned down here.
    if (!isDirectory(path)) {
        return {{}, path + " is no directory"};
    }
    return {path, {}};
}
