#include "shell/settings_copy.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "shell/paths.h"

namespace {

constexpr const char* kCopyName = "settings.conf";

}  // namespace

SettingsCopy::SettingsCopy(const std::string& path) : file_(readBoundedFile(path)) {
    if (file_.exists && !file_.read) {
        problem_ = file_.problem;
    }
}

SettingsCopy::~SettingsCopy() {
    settings_.reset();
    if (memory_ >= 0) {
        ::close(memory_);
    }
}

QSettings* SettingsCopy::settings(bool forWriting) {
    if (settings_ || !problem_.empty()) {
        return settings_.get();
    }
    const auto size = static_cast<qint64>(file_.text.size());
    // Read only: a file in memory, which QSettings opens by /proc's name for
    // it and never writes. A change needs a file QSettings can replace.
    if (!forWriting) {
        memory_ = ::memfd_create("settings", MFD_CLOEXEC);
        const QString name = QStringLiteral("/proc/self/fd/") + QString::number(memory_);
        if (memory_ >= 0 && writeAll(memory_, file_.text) && QFile::exists(name)) {
            settings_ = std::make_unique<QSettings>(name, QSettings::IniFormat);
            settings_->setFallbacksEnabled(false);
            return settings_.get();
        }
        if (memory_ >= 0) {
            ::close(memory_);
            memory_ = -1;
        }
    }
    // A folder that only this user can enter, removed with this object.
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
    return settings_.get();
}

std::optional<std::string> SettingsCopy::text() {
    if (!settings_ || !dir_) {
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
