#include "export/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr int kTriesBeforeUnknownHolder = 3;

// The name of a running program, as /proc/<pid>/comm gives it; empty when
// it cannot be read.
std::string programOf(int pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

int lockHolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    // Lines such as "3: FLOCK  ADVISORY  WRITE 4242 fd:01:1835023 0 EOF": the
    // device's major and minor number in hex, then the inode; a waiter's
    // line has "->" after its number.
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%ju", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<std::uintmax_t>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        int pid = 0;
        if (fields >> number >> kind >> mode >> access >> pid >> where && kind == "FLOCK" &&
            where == device) {
            return pid;
        }
    }
    return 0;
}

FolderLock::FolderLock(const std::string& dir, WaitBudget& budget)
    : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) {
        return;
    }
    const WaitPolicy& policy = budget.policy();
    WaitNotice notice;
    notice.folder = dir;
    notice.limit = policy.limit;
    int unknownHolder = 0;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return;  // no lock to be had here: written without it
        }
        if (policy.cancel != nullptr && policy.cancel->load() != 0) {
            error_ = ECANCELED;
            break;
        }
        if (budget.gaveUp || budget.waited >= policy.limit) {
            budget.gaveUp = true;
            error_ = ETIMEDOUT;
            break;
        }
        if (notice.first) {
            // A holder that /proc/locks does not show may have let go just
            // now: the lock is tried again at once, a few times, before the
            // wait is said.
            notice.pid = lockHolder(dir);
            if (notice.pid == 0 && ++unknownHolder < kTriesBeforeUnknownHolder) {
                continue;
            }
            notice.program = notice.pid != 0 ? programOf(notice.pid) : std::string();
        }
        if (policy.waiting) {
            policy.waiting(notice);
        }
        notice.first = false;
        std::this_thread::sleep_for(kPollInterval);
        budget.waited += kPollInterval;
    }
    ::close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
    }
}
