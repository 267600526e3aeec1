/*
 * Writes bytes to file descriptors and remembers the errno of the first failure, after which
 * further writes are refused.
 */
#include "export/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "shell/paths.h"

// StandardOutput's destructor sets fd_ to -1 before this one runs, so standard output stays open.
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

bool AppendingFileOutput::write(std::string_view bytes) {
    if (error_ != 0) {
        return false;
    }
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    // The write's errno is stored before close() can change it; the descriptor is closed either
    // way.
    if (!writeAll(fd, bytes)) {
        error_ = errno;
    }
    if (::close(fd) != 0 && error_ == 0) {
        error_ = errno;
    }
    return error_ == 0;
}
