// The installation's settings key, read with nothing but the user's own
// settings file: $XDG_CONFIG_HOME/Halvik/TOLVANE.conf on Linux (no system-wide
// or organisation-wide file stands in for a missing value), the registry key
// HKEY_CURRENT_USER\Software\Halvik\TOLVANE on Windows.
#pragma once

#include <string>

struct SettingsValue {
    enum class Status {
        read,
        missing,     // no settings file, or no such value in it
        notOnePath,  // not one string: a list ("a, b"), cut at a ';', continued over a
                     // line, holding a NUL, or typed data
        tooLong,     // 256 bytes or more
    };
    Status status = Status::missing;
    std::string text;     // the value in UTF-8, when read
    std::string written;  // the value as it stands in the file, for messages
    std::string file;     // the settings file
    // Why the settings file was not read though something stands at its
    // name (no regular file, too large, unreadable); the status is missing.
    std::string problem;
};

// $XDG_CONFIG_HOME/Halvik/TOLVANE.conf, as QSettings names the user's file.
std::string settingsFilePath();

SettingsValue readSettingsValue(const std::string& name);
