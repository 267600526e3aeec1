// The dialog program's own settings file, $XDG_CONFIG_HOME/Halvik/ZELVOExport.conf
// (default ~/.config/Halvik/ZELVOExport.conf): the last export's format and
// destination, and an installation folder the user pointed at. The main
// application's TOLVANE.conf is never written. The file is read the bounded
// way (shell/settings_copy.h); the text it is to get is made here and
// written by the export's safe writer (export/own_settings_writer.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

// The key of the installation folder the user chose.
inline constexpr const char* kInstallationFolderKey = "Installation/Folder";

// The file's path.
std::string ownSettingsFile();

// The text of key ("Export/Format"); empty when the file or the key is
// missing or the value is no single text. problem, when given, receives why
// the file was not read though something stands at its name.
std::string readOwnSetting(const std::string& key, std::string* problem = nullptr);

// The texts of several keys, as readOwnSetting gives each, from one reading
// of the file.
std::vector<std::string> readOwnSettings(const std::vector<std::string>& keys,
                                         std::string* problem = nullptr);

// The whole text the file is to have with key set to value, the rest kept as
// it is; nullopt when something stands at its name that cannot be read (it
// is then never replaced), with problem saying why.
std::optional<std::string> ownSettingsWith(const std::string& key, const std::string& value,
                                           std::string* problem = nullptr);
