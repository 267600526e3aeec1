// The installation's settings key. On Linux QSettings keeps it in
// $XDG_CONFIG_HOME/Halvik/TOLVANE.conf; on Windows it is the registry key
// HKEY_CURRENT_USER\Software\Halvik\TOLVANE. Opened for reading only.
#include "shell/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "shell/applikation.h"
#include "shell/bounded_file.h"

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
// of the general section that sets name was cut or continued that way.
bool notOneLine(const QString& file, const QString& name) {
    QFile settings(file);
    if (!settings.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray key = name.toUtf8();
    bool general = true;  // keys before any section belong to [General]
    bool notOne = false;
    while (!settings.atEnd()) {
        const QByteArray line = settings.readLine().trimmed();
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

// Closes a file descriptor when it goes.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

std::string settingsFilePath() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/Halvik/TOLVANE.conf"))
        .toStdString();
}

SettingsValue readSettingsValue(const std::string& name) {
    SettingsValue result;
    result.file = settingsFilePath();
    // Only a regular file of a sane size is read, through the descriptor
    // checked here: a FIFO is not waited on, a device not read for ever.
    const FdCloser file{::open(result.file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            result.problem = result.file + " cannot be read: " + std::strerror(errno);
        }
        return result;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.problem = result.file + " is no regular file";
        return result;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kSettingsFileLimit) {
        result.problem = result.file + " is larger than 64 MiB";
        return result;
    }
    QString path = QStringLiteral("/proc/self/fd/") + QString::number(file.fd);
    if (!QFile::exists(path)) {
        path = QString::fromStdString(result.file);  // no /proc: by its name, as checked
    }
    QSettings key(path, QSettings::IniFormat);
    key.setFallbacksEnabled(false);
    const QString valueName = QString::fromStdString(name);
    if (key.status() != QSettings::NoError || !key.contains(valueName)) {
        return result;
    }
    const QVariant value = key.value(valueName);
    if (value.typeId() != QMetaType::QString || value.toString().contains(QChar(u'\0')) ||
        notOneLine(path, valueName)) {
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
