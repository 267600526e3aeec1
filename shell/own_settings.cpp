// QSettings writes the file whole through a temporary file beside it.
#include "shell/own_settings.h"

#include <QSettings>

namespace {

QSettings openOwnSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                     QStringLiteral("ZELVOExport"));
}

}  // namespace

std::string ownSettingsFile() {
    return openOwnSettings().fileName().toStdString();
}

std::string readOwnSetting(const std::string& key) {
    QSettings settings = openOwnSettings();
    settings.setFallbacksEnabled(false);
    const QVariant value = settings.value(QString::fromStdString(key));
    if (settings.status() != QSettings::NoError || value.typeId() != QMetaType::QString) {
        return {};
    }
    return value.toString().toStdString();
}

bool writeOwnSetting(const std::string& key, const std::string& value) {
    QSettings settings = openOwnSettings();
    settings.setFallbacksEnabled(false);
    settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
    settings.sync();
    return settings.status() == QSettings::NoError;
}
