#include "shell/settings_copy.h"

#include <QDir>
#include <QFile>

namespace {

constexpr const char* kCopyName = "settings.conf";

}  // namespace

SettingsCopy::SettingsCopy(const std::string& path) : file_(readBoundedFile(path)) {
    if (file_.exists && !file_.read) {
        problem_ = file_.problem;
    }
}

QSettings* SettingsCopy::settings() {
    if (settings_ || !problem_.empty()) {
        return settings_.get();
    }
    // A file of a name never used before, in a folder that only this user
    // can enter, removed with this object. QSettings keeps what it read of
    // a file by its name, and takes a file of the same name, size and time
    // for the same file: a name used twice (such as /proc/self/fd/N for a
    // copy in memory) could be answered with what another copy held.
    const auto size = static_cast<qint64>(file_.text.size());
    dir_ = std::make_unique<QTemporaryDir>();
    const QString copy = dir_->filePath(QString::fromLatin1(kCopyName));
    QFile out(copy);
    if (!dir_->isValid() || !out.open(QIODevice::WriteOnly) ||
        out.write(file_.text.data(), size) != size || !out.flush()) {
        problem_ = "cannot be copied into " + QDir::tempPath().toStdString() +
                   " to be read: " + out.errorString().toStdString();
        return nullptr;
    }
    out.close();
    settings_ = std::make_unique<QSettings>(copy, QSettings::IniFormat);
    settings_->setFallbacksEnabled(false);
    // QSettings parses an INI file's sections as keys are asked for, and a
    // key asked for first can miss its section when a section named like
    // its group with more after it follows ([Export] then [Export/F]: value
    // ("Export/Format") is empty). Listing the keys parses every section,
    // so that a key reads the same whatever was asked before, and as the
    // file QSettings writes back says.
    (void)settings_->allKeys();
    return settings_.get();
}

std::optional<std::string> SettingsCopy::text() {
    if (!settings_) {
        return std::nullopt;
    }
    // A line QSettings could not parse (FormatError) is kept as it stands
    // in the section it writes back; only a copy that could not be written
    // has no text.
    settings_->sync();
    if (settings_->status() == QSettings::AccessError) {
        return std::nullopt;
    }
    const BoundedFile written = readBoundedFile(settings_->fileName().toStdString());
    if (!written.read && written.exists) {
        return std::nullopt;
    }
    return written.text;  // empty when QSettings had nothing to write
}
