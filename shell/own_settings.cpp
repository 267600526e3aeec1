#include "shell/own_settings.h"

#include <QStandardPaths>

#include "shell/settings_copy.h"

namespace {

void tell(std::string* problem, const SettingsCopy& copy) {
    if (problem != nullptr && !copy.problem().empty()) {
        *problem = ownSettingsFile() + " " + copy.problem();
    }
}

}  // namespace

std::string ownSettingsFile() {
    // Where QSettings keeps the user's file of Halvik/ZELVOExport; QSettings
    // itself is never asked, since it would read the file.
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/Halvik/ZELVOExport.conf"))
        .toStdString();
}

std::string readOwnSetting(const std::string& key, std::string* problem) {
    return readOwnSettings({key}, problem).front();
}

std::vector<std::string> readOwnSettings(const std::vector<std::string>& keys,
                                         std::string* problem) {
    std::vector<std::string> values(keys.size());
    SettingsCopy copy(ownSettingsFile());
    QSettings* settings = copy.file().read ? copy.settings() : nullptr;
    tell(problem, copy);
    // A value is read wherever QSettings can read it, also in a file with
    // lines it cannot parse.
    if (settings == nullptr || settings->status() == QSettings::AccessError) {
        return values;
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const QVariant value = settings->value(QString::fromStdString(keys[k]));
        if (value.typeId() == QMetaType::QString) {
            values[k] = value.toString().toStdString();
        }
    }
    return values;
}

std::optional<std::string> ownSettingsWith(const std::string& key, const std::string& value,
                                           std::string* problem) {
    SettingsCopy copy(ownSettingsFile());
    QSettings* settings = copy.settings();
    tell(problem, copy);
    if (settings == nullptr) {
        return std::nullopt;
    }
    settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
    return copy.text();
}
