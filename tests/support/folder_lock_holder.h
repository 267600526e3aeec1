// Another process that holds the exclusive lock (flock) of an output
// folder, as another exporter writing reports there does: a lock of the
// test's own process would not keep its exporter out.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "export/folder_lock.h"

class FolderLockHolder {
  public:
    // Locks dir in a child process and waits until the child holds the lock
    // (as /proc/locks tells it); pid() is -1 when the folder cannot be
    // opened or the child ended first.
    explicit FolderLockHolder(const std::string& dir) {
        const int held = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (held < 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::flock(held, LOCK_EX);
            ::pause();
            ::_exit(0);
        }
        ::close(held);
        while (pid_ > 0 && lockHolder(dir) != pid_) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;  // it ended without the lock
                return;
            }
            ::usleep(1000);
        }
    }
    ~FolderLockHolder() { release(); }
    FolderLockHolder(const FolderLockHolder&) = delete;
    FolderLockHolder& operator=(const FolderLockHolder&) = delete;

    pid_t pid() const { return pid_; }
    // Ends the child, and with it the lock.
    void release() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
};
