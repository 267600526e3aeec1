/*
 * Puts one changed key into the program's settings text and replaces the settings file with the
 * result.
 */
#include "export/own_settings_writer.h"

#include <filesystem>
#include <optional>

#include "export/safe_file.h"
#include "shell/own_settings.h"

bool writeOwnSetting(const std::string& key, const std::string& value) {
    const std::optional<std::string> text = ownSettingsWith(key, value);
    if (!text) {
        return false;
    }
    const std::string path = ownSettingsFile();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    SafeFile file(path);
    // A failed write skips commit(), and either failure gives false.
    return file.write(*text) && file.commit();
}
