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
        notOnePath,  // not one string: a list ("a, b"), cut at a ';', or typed data
        tooLong,     // 256 bytes or more
    };
    Status status = Status::missing;
    std::string text;  // the value in UTF-8, when read
    std::string file;  // the settings file
};

SettingsValue readSettingsValue(const std::string& name);
