// The installation's settings key. On Linux QSettings keeps it in
// $XDG_CONFIG_HOME/Halvik/TOLVANE.conf; on Windows it is the registry key
// HKEY_CURRENT_USER\Software\Halvik\TOLVANE. Opened for reading only.
#include "shell/registry.h"

#include <QFile>
#include <QSettings>
#include <cstring>

#include "shell/applikation.h"

namespace {

// True when the value text of an INI line holds a ';' outside double quotes.
bool hasUnquotedSemicolon(QByteArrayView value) {
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;
        } else if (value[i] == '"') {
            quoted = !quoted;
        } else if (value[i] == ';' && !quoted) {
            return true;
        }
    }
    return false;
}

// QSettings ends a value at a ';' outside quotes (the rest of the line reads
// as a comment) and says nothing: true when the last line of the general
// section that sets name was cut that way.
bool cutAtSemicolon(const QString& file, const QString& name) {
    QFile settings(file);
    if (!settings.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray key = name.toUtf8();
    bool general = true;  // keys before any section belong to [General]
    bool cut = false;
    while (!settings.atEnd()) {
        const QByteArray line = settings.readLine().trimmed();
        if (line.startsWith('[')) {
            general = line.compare("[General]", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (general && equals > 0 && line.left(equals).trimmed() == key) {
            cut = hasUnquotedSemicolon(QByteArrayView(line).sliced(equals + 1));
        }
    }
    return cut;
}

}  // namespace

SettingsValue readSettingsValue(const std::string& name) {
    QSettings key(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                  QStringLiteral("TOLVANE"));
    key.setFallbacksEnabled(false);
    SettingsValue result;
    result.file = key.fileName().toStdString();
    const QString valueName = QString::fromStdString(name);
    if (key.status() != QSettings::NoError || !key.contains(valueName)) {
        return result;
    }
    const QVariant value = key.value(valueName);
    if (value.typeId() != QMetaType::QString || cutAtSemicolon(key.fileName(), valueName)) {
        result.status = SettingsValue::Status::notOnePath;
        return result;
    }
    const QByteArray text = value.toString().toUtf8();
    if (static_cast<std::size_t>(text.size()) >= kRegistryBufferSize) {
        result.status = SettingsValue::Status::tooLong;
        return result;
    }
    result.status = SettingsValue::Status::read;
    result.text = text.toStdString();
    return result;
}

bool CApplikation::readRegistryValue(const std::string& name, char* buffer) const {
    const SettingsValue value = readSettingsValue(name);
    if (value.status != SettingsValue::Status::read) {
        return false;
    }
    std::memcpy(buffer, value.text.c_str(), value.text.size() + 1);
    return true;
}
