/*
 * Builds table files as raw byte strings, starts child processes that hold a lock or run without
 * root's rights, and gives each test a private data directory and log. The byte helpers nest: the
 * field helpers yield bytes, record puts a header before them, and writeTable stores the joined
 * records under the table's name plus ".dat". SetUp points the application at the temporary
 * directory, so it has to run before a table is opened. logLevels sets a mask outside the fixture
 * object, which is why TearDown resets it.
 */
#include "tests/store/store_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "shell/applikation.h"
#include "shell/log.h"
#include "shell/log_test_seam.h"

std::string le32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, whatever the host's own order: 0x80000001 becomes 01 00 00 80.
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return bytes;
}

std::string le16(std::uint16_t value) {
    return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
}

std::string u8(std::uint8_t value) {
    return std::string(1, static_cast<char>(value));
}

std::string text(std::string_view value, std::size_t width) {
    std::string bytes(value);
    // A value of exactly width bytes ends up without any NUL; a longer one loses its end.
    bytes.resize(width, '\0');
    return bytes;
}

std::string record(std::uint32_t header, const std::vector<std::string>& fields) {
    std::string bytes = le32(header);
    for (const std::string& field : fields) {
        bytes += field;
    }
    return bytes;
}

std::string hex(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%08" PRIxPTR, reinterpret_cast<std::uintptr_t>(address));
    return text;
}

int runWithoutRoot(const std::function<int()>& check) {
    if (::geteuid() != 0) {
        return check();
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group goes first, because after setuid the process may no longer change it. Exit
        // code 255 is kept for this failure; masking check's result to seven bits keeps it at 127
        // or below.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(255);
        }
        ::_exit(check() & 0x7f);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

LockHolder::LockHolder(const std::string& path, int operation,
                       const std::function<void(int fd)>& whileHeld) {
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        // LOCK_NB makes a conflicting lock fail at once, so the parent reads '0' instead of
        // waiting for ever.
        const char ok = fd >= 0 && ::flock(fd, operation | LOCK_NB) == 0 ? '1' : '0';
        (void)!::write(ready_[1], &ok, 1);
        if (whileHeld) {
            whileHeld(fd);
        } else {
            char done;
            (void)!::read(release_[0], &done, 1);
        }
        ::_exit(0);
    }
    char ok = '0';
    // The read blocks until the child has tried the lock, so holding_ is settled when the
    // constructor returns.
    holding_ = pid_ > 0 && ::read(ready_[0], &ok, 1) == 1 && ok == '1';
}

LockHolder::~LockHolder() {
    // The parent keeps its own read end of release_ open, so the write raises no SIGPIPE even if
    // the child has already ended. Waiting for the child means its lock is gone when the
    // destructor returns.
    if (pid_ > 0) {
        (void)!::write(release_[1], "x", 1);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void StoreTest::SetUp() {
    getApp()->setDataDir(data_.path());
    setLogFile(logDir_.path() + "store.log");
}

void StoreTest::TearDown() {
    logtest::setLogMask(0);
}

std::string StoreTest::tablePath(std::string_view name) const {
    return data_.path() + std::string(name) + ".dat";
}

void StoreTest::writeTable(std::string_view name, const std::string& bytes) const {
    writeFile(tablePath(name), bytes);
}

std::string StoreTest::readTable(std::string_view name) const {
    return readFile(tablePath(name));
}

void StoreTest::logLevels(std::uint32_t mask) const {
    logtest::setLogMask(mask);
}

std::vector<std::string> StoreTest::logLines() const {
    const std::string content = readFile(logDir_.path() + "store.log");
    constexpr std::size_t kStampLength = 23;  // "<dd.mm.yyyy hh:mm:ss>: "
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = content.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        const std::string line = content.substr(start, end - start);
        EXPECT_TRUE(line.size() >= kStampLength && line[0] == '<' && line.substr(21, 2) == ": ")
            << line;
        // The min keeps substr from throwing on a line shorter than the stamp, which the check
        // above has already reported.
        lines.push_back(line.substr(std::min(kStampLength, line.size())));
    }
    EXPECT_EQ(start, content.size()) << "the log ends in a partial line";
    return lines;
}
