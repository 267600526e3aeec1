// Finding the installation of the database product: the directory whose
// Daten/ holds the table files and whose Meldungen/ takes the reports. Both
// programs find it here, in this order:
//   1. a directory named on the command line;
//   2. the value BinaryPath of the user's settings file (shell/registry.h),
//      when it names a folder;
//   3. the same value where the main application keeps it under Wine: the key
//      Software\Halvik\TOLVANE in user.reg of the Wine prefix, a Windows path
//      mapped to this system through the prefix's drives;
//   4. the folder the user pointed the dialog program at: [Installation]
//      Folder of its own settings file (shell/own_settings.h).
// A database copied from Windows may spell Daten and Meldungen in another
// case; the one directory of that name in any case is used then.
#pragma once

#include <string>
#include <vector>

enum class InstallationSource { none, commandLine, settingsFile, winePrefix, ownSettings };

struct InstallationRequest {
    std::string installDir;  // named on the command line; empty: look it up
    std::string winePrefix;  // empty: defaultWinePrefix()
};

struct Installation {
    InstallationSource source = InstallationSource::none;
    std::string installDir;     // ending in a separator
    std::string dataDir;        // installDir and Daten (in its case on disk), with a separator
    std::string messageDir;     // installDir and Meldungen (in its case on disk), with a separator
    std::string settingsFile;   // the settings file that was asked
    std::string winePrefix;     // the Wine prefix that was asked, if any
    std::string ownSettings;    // the program's own settings file, when it was asked
    std::string registryValue;  // BinaryPath as read, a Windows path in a Wine prefix
    // What was wrong on the way, one sentence each: a value that could not be
    // used, or several directories that match Daten or Meldungen in another case.
    std::vector<std::string> problems;

    bool found() const { return source != InstallationSource::none; }
    // Where it was found: "settings file <file>", "Wine prefix <prefix>
    // (<value>)", "--install"; for a failed search, where it was looked for.
    std::string foundWhere() const;
};

Installation findInstallation(const InstallationRequest& request = {});
