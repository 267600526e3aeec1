// The installation's settings key. On Linux QSettings keeps it in
// $XDG_CONFIG_HOME/Halvik/TOLVANE.conf; on Windows it is the registry key
// HKEY_CURRENT_USER\Software\Halvik\TOLVANE. Opened for reading only.
#include "shell/registry.h"

#include <QSettings>
#include <QStandardPaths>
#include <cstring>

#include "shell/applikation.h"
#include "shell/settings_copy.h"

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

// True when the line ends in a backslash that escapes its line break: an
// odd number of them (two are one escaped backslash).
bool endsInContinuation(QByteArrayView line) {
    qsizetype backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') {
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

// QSettings ends a value at a ';' outside quotes (the rest of the line reads
// as a comment) and says nothing; it joins a line ending in a backslash with
// the next one, and reads "\0" as a NUL character: true when the last line
// of the general section of text that sets name was cut or continued that way.
bool notOneLine(const std::string& text, const QString& name) {
    const QByteArray key = name.toUtf8();
    bool general = true;  // keys before any section belong to [General]
    bool notOne = false;
    for (const QByteArray& raw : QByteArray::fromStdString(text).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            general = line.compare("[General]", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (general && equals > 0 && line.left(equals).trimmed() == key) {
            const QByteArrayView value = QByteArrayView(line).sliced(equals + 1);
            notOne = hasUnquotedSemicolon(value) || endsInContinuation(value);
        }
    }
    return notOne;
}

}  // namespace

std::string settingsFilePath() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/Halvik/TOLVANE.conf"))
        .toStdString();
}

SettingsValue readSettingsValue(const std::string& name) {
    SettingsValue result;
    result.file = settingsFilePath();
    // Read the bounded way: a FIFO is not waited on, a device not read for
    // ever, a huge file not read at all.
    SettingsCopy copy(result.file);
    QSettings* key = copy.file().read ? copy.settings() : nullptr;
    if (!copy.problem().empty()) {
        result.problem = result.file + " " + copy.problem();
    }
    const QString valueName = QString::fromStdString(name);
    if (key == nullptr || key->status() != QSettings::NoError || !key->contains(valueName)) {
        return result;
    }
    const QVariant value = key->value(valueName);
    if (value.typeId() != QMetaType::QString || value.toString().contains(QChar(u'\0')) ||
        notOneLine(copy.file().text, valueName)) {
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
