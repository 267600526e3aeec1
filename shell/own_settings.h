// The dialog program's own settings file, $XDG_CONFIG_HOME/Halvik/ZELVOExport.conf
// (default ~/.config/Halvik/ZELVOExport.conf): the last export's format and
// destination, and an installation folder the user pointed at. The main
// application's TOLVANE.conf is never written.
#pragma once

#include <string>

// The file's path.
std::string ownSettingsFile();

// The text of key ("Export/Format"); empty when the file or the key is
// missing or the value is no single text.
std::string readOwnSetting(const std::string& key);

// Sets key to value; false when the file could not be written.
bool writeOwnSetting(const std::string& key, const std::string& value);
