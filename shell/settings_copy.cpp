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
    // A folder that only this user can enter, removed with this object.
    dir_ = std::make_unique<QTemporaryDir>();
    const QString copy = dir_->filePath(QString::fromLatin1(kCopyName));
    QFile out(copy);
    if (!dir_->isValid() || !out.open(QIODevice::WriteOnly) ||
        out.write(file_.text.data(), static_cast<qint64>(file_.text.size())) !=
            static_cast<qint64>(file_.text.size()) ||
        !out.flush()) {
        problem_ = "cannot be copied into " + QDir::tempPath().toStdString() +
                   " to be read: " + out.errorString().toStdString();
        return nullptr;
    }
    out.close();
    settings_ = std::make_unique<QSettings>(copy, QSettings::IniFormat);
    settings_->setFallbacksEnabled(false);
    return settings_.get();
}

std::optional<std::string> SettingsCopy::text() {
    if (!settings_) {
        return std::nullopt;
    }
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        return std::nullopt;
    }
    const BoundedFile written = readBoundedFile(settings_->fileName().toStdString());
    if (!written.read && written.exists) {
        return std::nullopt;
    }
    return written.text;  // empty when QSettings had nothing to write
}
