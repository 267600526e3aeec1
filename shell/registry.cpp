// The installation's settings key. On Linux QSettings keeps it in
// $XDG_CONFIG_HOME/Halvik/TOLVANE.conf; on Windows it is the registry key
// HKEY_CURRENT_USER\Software\Halvik\TOLVANE. Opened for reading only.
#include <QSettings>
#include <cstring>

#include "shell/applikation.h"

bool CApplikation::readRegistryValue(const std::string& name, char* buffer) const {
    QSettings key(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                  QStringLiteral("TOLVANE"));
    if (key.status() != QSettings::NoError) {
        return false;
    }
    const QString valueName = QString::fromStdString(name);
    if (!key.contains(valueName)) {
        return false;
    }
    const QByteArray value = key.value(valueName).toString().toUtf8();
    if (static_cast<std::size_t>(value.size()) >= kRegistryBufferSize) {
        return false;
    }
    std::memcpy(buffer, value.constData(), static_cast<std::size_t>(value.size()));
    buffer[value.size()] = '\0';
    return true;
}
