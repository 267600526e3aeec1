/*
 * Looks up the installation directory source by source and stops at the first that yields a
 * non-empty path. The source helpers fill one shared Installation: they note which file or prefix
 * was asked, add to problems, and return an empty string to pass the search on. Problems from
 * earlier sources therefore stay in the result even when a later source succeeds. The two
 * subdirectories are derived last, once installDir is settled and ends in a separator. foundWhere
 * builds its text from the same recorded fields.
 */
#include "shell/installation.h"

#include "shell/applikation.h"
#include "shell/bounded_file.h"
#include "shell/case_match.h"
#include "shell/own_settings.h"
#include "shell/paths.h"
#include "shell/registry.h"
#include "shell/wine_prefix.h"
#include "shell/wine_registry.h"

namespace {

constexpr const char* kValueName = "BinaryPath";
constexpr const char* kWineKey = "Software\\Halvik\\TOLVANE";

// The value from the user's settings file; empty when it gives none.
std::string fromSettingsFile(Installation& found) {
    const SettingsValue value = readSettingsValue(kValueName);
    // Set before any return, because foundWhere names this file for a failed search too.
    found.settingsFile = value.file;
    // A problem with the file is noted apart from the status, which alone decides below what is
    // returned.
    if (!value.problem.empty()) {
        found.problems.push_back(value.problem);
    }
    const std::string where = std::string(kValueName) + " in " + value.file;
    switch (value.status) {
        case SettingsValue::Status::read:
            // An empty value is reported, and the empty text returned below then sends the search
            // on just as a missing value does.
            if (value.text.empty()) {
                found.problems.push_back(where + " is empty");
            } else if (!isDirectory(value.text)) {
                // Counts as not given: the Wine prefix is asked next.
                found.problems.push_back(where + " is " + value.text + ", which is no folder");
                return {};
            }
            return value.text;
        case SettingsValue::Status::notOnePath:
            found.problems.push_back(where + " is not one path; enclose it in double quotes");
            return {};
        case SettingsValue::Status::tooLong:
            found.problems.push_back(where + " is longer than 255 bytes");
            return {};
        // A missing value is the normal case under Wine and adds no problem.
        case SettingsValue::Status::missing:
            return {};
    }
    return {};
}

// The installation directory from the Wine prefix; empty when it gives none.
std::string fromWinePrefix(Installation& found, const std::string& prefix) {
    found.winePrefix = prefix;
    std::string userReg = prefix;
    addBackslash(userReg);
    userReg += "user.reg";
    const BoundedFile file = readBoundedFile(userReg);
    // A file that was not read without giving a problem is passed over silently; the caller then
    // asks the next source.
    if (!file.read) {
        if (!file.problem.empty()) {
            found.problems.push_back(userReg + " " + file.problem);
        }
        return {};
    }
    const WineRegistryValue value = readWineRegistryValue(file.text, kWineKey, kValueName);
    const std::string where = std::string(kValueName) + " in " + userReg;
    if (value.kind == WineRegistryValue::Kind::notString) {
        found.problems.push_back(where + " is no string");
        return {};
    }
    if (value.kind == WineRegistryValue::Kind::missing) {
        return {};
    }
    // The same limit as in readSettingsValue: a text of kRegistryBufferSize bytes is already too
    // long, since its terminating NUL needs a byte as well.
    if (value.text.size() >= kRegistryBufferSize) {
        found.problems.push_back(where + " is longer than 255 bytes");
        return {};
    }
    // Kept as the Windows path, before mapping, because foundWhere shows it in brackets after the
    // prefix. It stays set even when the mapping fails and the search goes on.
    found.registryValue = value.text;
    const MappedPath mapped = mapWindowsPath(prefix, value.text);
    if (mapped.path.empty()) {
        found.problems.push_back(where + " is " + value.text +
                                 ", which is not there: " + mapped.problem);
    }
    // Empty after a failed mapping, which the caller takes as nothing found here.
    return mapped.path;
}

// The folder the user chose in the dialog program; empty when none is kept
// or it is no longer a directory.
std::string fromOwnSettings(Installation& found) {
    found.ownSettings = ownSettingsFile();
    std::string problem;
    std::string dir = readOwnSetting(kInstallationFolderKey, &problem);
    if (!problem.empty()) {
        found.problems.push_back(std::move(problem));
    }
    // Only an absolute path counts, so the result does not depend on the current directory. A
    // folder that has since gone is dropped without an entry in problems.
    return !dir.empty() && dir.front() == '/' && isDirectory(dir) ? dir : std::string();
}

// installDir and the directory name in the case it has on disk, with a separator.
std::string subdirectory(Installation& found, const char* name) {
    const NameMatch match = matchNameIgnoringCase(found.installDir, name);
    if (match.ambiguous()) {
        found.problems.push_back("several directories of " + found.installDir + " match " + name +
                                 " in another case: " + joinNames(match.variants) +
                                 "; none of them is used");
    }
    // The name is joined on directly, so installDir must already end in a separator: "/srv/t/" and
    // "Daten" give "/srv/t/Daten/".
    return found.installDir + match.name + kPathSeparator;
}

}  // namespace

Installation findInstallation(const InstallationRequest& request) {
    Installation found;
    // A directory from the command line is taken as given and no other source is asked, so
    // settingsFile, winePrefix and ownSettings stay empty.
    if (!request.installDir.empty()) {
        found.source = InstallationSource::commandLine;
        found.installDir = request.installDir;
    } else if (std::string dir = fromSettingsFile(found); !dir.empty()) {
        found.source = InstallationSource::settingsFile;
        // Copied before dir is moved from on the next line; the other order would store an emptied
        // string.
        found.registryValue = dir;
        found.installDir = std::move(dir);
    } else if (std::string mapped = fromWinePrefix(
                   found, request.winePrefix.empty() ? defaultWinePrefix() : request.winePrefix);
               !mapped.empty()) {
        found.source = InstallationSource::winePrefix;
        found.installDir = std::move(mapped);
    } else if (std::string own = fromOwnSettings(found); !own.empty()) {
        found.source = InstallationSource::ownSettings;
        found.installDir = std::move(own);
    } else {
        // Leaves before the directories are derived: with an empty installDir they would become
        // relative paths such as "Daten/".
        return found;
    }
    addBackslash(found.installDir);
    found.dataDir = subdirectory(found, "Daten");
    found.messageDir = subdirectory(found, "Meldungen");
    return found;
}

std::string Installation::foundWhere() const {
    switch (source) {
        case InstallationSource::commandLine:
            return "--install";
        case InstallationSource::settingsFile:
            return "settings file " + settingsFile;
        case InstallationSource::winePrefix:
            return "Wine prefix " + winePrefix + " (" + registryValue + ")";
        case InstallationSource::ownSettings:
            return "ZELVOExport's settings file " + ownSettings;
        // Leaves the switch for the text of a failed search. Both names in it are filled by then,
        // since a search that fails has asked the settings file and the Wine prefix.
        case InstallationSource::none:
            break;
    }
    return "no " + std::string(kValueName) + " in the settings file " + settingsFile +
           " nor in the Wine prefix " + winePrefix;
}
