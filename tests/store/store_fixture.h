// Fixtures of the table store tests: table files built byte by byte in a
// private data directory, and the log read back line by line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

// Little-endian field bytes.
std::string le32(std::uint32_t value);
std::string le16(std::uint16_t value);
std::string u8(std::uint8_t value);
// A text field of width bytes: the text, NUL-padded (the text must fit).
std::string text(std::string_view value, std::size_t width);

// Record headers.
constexpr std::uint32_t live(std::uint32_t id) {
    return 0x80000000u | id;
}
constexpr std::uint32_t freed(std::uint32_t id) {
    return id;
}

// A record: its header followed by its field bytes.
std::string record(std::uint32_t header, const std::vector<std::string>& fields = {});

// An address as the log prints it.
std::string hex(const void* address);

// Runs check in a child process without root's rights when the tests run as
// root (so that file permissions apply), otherwise in this process. Returns
// check's result, or -1 when the child could not be run.
int runWithoutRoot(const std::function<int()>& check);

// Another process holding a flock (LOCK_EX or LOCK_SH) on a file. Without
// whileHeld it holds the lock until the object goes; with it, it runs
// whileHeld with the file's descriptor (open for reading and writing) and
// then lets go.
class LockHolder {
  public:
    LockHolder(const std::string& path, int operation,
               const std::function<void(int fd)>& whileHeld = {});
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // True once the other process holds the lock.
    bool holding() const { return holding_; }

  private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    int pid_ = -1;
    bool holding_ = false;
};

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string tablePath(std::string_view name) const;
    void writeTable(std::string_view name, const std::string& bytes) const;
    std::string readTable(std::string_view name) const;

    // Lets lines of these levels through to the log file.
    void logLevels(std::uint32_t mask) const;
    // The log's lines so far, without time stamps and line ends.
    std::vector<std::string> logLines() const;

    TempDir data_;
    TempDir logDir_;
};
