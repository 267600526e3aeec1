// An INI settings file as QSettings reads and writes it, without QSettings
// ever opening the file itself. The file is read the bounded way
// (shell/bounded_file.h: a regular file of at most 64 MiB, never a FIFO or a
// device), and QSettings works on a private copy in a temporary folder of its
// own. What QSettings writes goes into the copy; the caller puts the copy's
// text in place through a safe writer.
#pragma once

#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>

#include "shell/bounded_file.h"

class SettingsCopy {
  public:
    // Reads the file at path; nothing is copied yet.
    explicit SettingsCopy(const std::string& path);
    SettingsCopy(const SettingsCopy&) = delete;
    SettingsCopy& operator=(const SettingsCopy&) = delete;

    // The file as it was read.
    const BoundedFile& file() const { return file_; }

    // QSettings on the copy (an empty one for a missing file); null when
    // something stands at the path that could not be read, or no copy could
    // be made: problem() says why.
    QSettings* settings();
    const std::string& problem() const { return problem_; }

    // The copy's text after settings() was changed and synced; nullopt when
    // it could not be written or read back.
    std::optional<std::string> text();

  private:
    BoundedFile file_;
    std::string problem_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QSettings> settings_;
};
