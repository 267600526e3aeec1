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
    SettingsCopy copy(ownSettingsFile());
    QSettings* settings = copy.file().read ? copy.settings() : nullptr;
    tell(problem, copy);
    // A value is read wherever QSettings can read it, also in a file with
    // lines it cannot parse.
    if (settings == nullptr || settings->status() == QSettings::AccessError) {
        return {};
    }
    const QVariant value = settings->value(QString::fromStdString(key));
    if (value.typeId() != QMetaType::QString) {
        return {};
    }
    return value.toString().toStdString();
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
