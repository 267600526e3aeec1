// A Wine prefix: the directory that holds a Windows installation under Wine,
// ~/.wine unless $WINEPREFIX names another. Its user.reg holds the registry
// keys of the current user (shell/wine_registry.h), and its dosdevices/
// directory one symbolic link per drive: "c:" usually leads to ../drive_c,
// "z:" to /. Nothing here changes anything in a prefix.
#pragma once

#include <string>

// $WINEPREFIX when set and not empty, else .wine in the home directory
// ($HOME, else the user's entry in the password database).
std::string defaultWinePrefix();

struct MappedPath {
    std::string path;     // the directory, ending in a separator; empty when not mapped
    std::string problem;  // why it could not be mapped, as a sentence
};

// The existing directory that a Windows path ("C:\Programme\ZELVO"; '/' also
// separates) names in prefix: its drive through the drive's dosdevices link,
// then each component as Windows matches it, without regard to case ("." and
// ".." as Windows reads them). An exact name wins over names in another case;
// a component that several entries match only in another case is not mapped.
MappedPath mapWindowsPath(const std::string& prefix, const std::string& windowsPath);
