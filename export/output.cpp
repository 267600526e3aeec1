#include "export/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "shell/paths.h"

FileOutput::FileOutput(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
      error_(fd_ < 0 ? errno : 0) {}

FileOutput::~FileOutput() {
    FileOutput::close();
}

bool FileOutput::write(std::string_view bytes) {
    if (fd_ < 0 || error_ != 0) {
        return false;
    }
    if (!writeAll(fd_, bytes)) {
        error_ = errno;
        return false;
    }
    return true;
}

bool FileOutput::close() {
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && error_ == 0) {
            error_ = errno;
        }
        fd_ = -1;
    }
    return error_ == 0;
}

StandardOutput::StandardOutput() : FileOutput(STDOUT_FILENO) {}

bool LogFileOutput::write(std::string_view bytes) {
    LogAppender file;
    if (file.append(bytes) && file.close()) {
        return true;
    }
    error_ = error_ != 0 ? error_ : file.error();
    return false;
}
