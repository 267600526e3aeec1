/*
 * Opens the path, checks kind and size on the open descriptor, and reads to the end unless the
 * text would pass the limit. Failures are told through the fields of the returned BoundedFile.
 */
#include "shell/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string tooLarge(std::size_t limit) {
    return "is larger than " + std::to_string(limit >> 20) + " MiB";
}

}  // namespace

BoundedFile readBoundedFile(const std::string& path, std::size_t limit) {
    BoundedFile file;
    // O_NONBLOCK: opening a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // These two errors mean that nothing stands at the path; any other, such as a denied
        // permission, counts as an existing file with a problem.
        file.exists = errno != ENOENT && errno != ENOTDIR;
        if (file.exists) {
            file.problem = std::string("cannot be read: ") + std::strerror(errno);
        }
        return file;
    }
    file.exists = true;
    struct stat st {};
    // Asking the descriptor rather than the path ensures that the file checked is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file.problem = "is no regular file";
    } else if (static_cast<std::uintmax_t>(st.st_size) > limit) {
        file.problem = tooLarge(limit);
    } else {
        // Read to the end, at most limit bytes, whatever the size said.
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                file.problem = std::string("cannot be read: ") + std::strerror(errno);
                break;
            }
            if (n == 0) {
                file.read = true;
                break;
            }
            // The file may have grown since fstat. Exactly limit bytes are still accepted.
            if (file.text.size() + static_cast<std::size_t>(n) > limit) {
                file.problem = tooLarge(limit);
                break;
            }
            file.text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // Drops what was read before an error, so text is never a fragment.
    if (!file.read) {
        file.text.clear();
    }
    return file;
}
