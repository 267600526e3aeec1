// Where a table writer's bytes go: a file of its own or standard output.
#pragma once

#include <string>
#include <string_view>

class Output {
  public:
    virtual ~Output() = default;
    // Writes all of bytes; false once anything could not be written.
    virtual bool write(std::string_view bytes) = 0;
    // Ends the output; false when anything could not be opened or written.
    virtual bool close() = 0;
    // errno of the first failure, 0 when there was none.
    virtual int error() const = 0;
    // Ends the output without putting what was written in place, where the
    // output can: a file then keeps what stood there before.
    virtual void discard() {}
};

// An open file descriptor. Files of the export are written through
// SafeFile (export/safe_file.h), never opened in place.
class FileOutput : public Output {
  public:
    ~FileOutput() override;
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    bool write(std::string_view bytes) override;
    bool close() override;
    int error() const override { return error_; }

  protected:
    explicit FileOutput(int fd) : fd_(fd) {}
    int fd_ = -1;
    int error_ = 0;
};

// Standard output, left open.
class StandardOutput : public FileOutput {
  public:
    StandardOutput();
    ~StandardOutput() override { fd_ = -1; }
    bool close() override { return error_ == 0; }
};

// A file appended to by each write, which opens, appends and closes it, as
// the log does with each of its lines: while a traced run's lines go into
// the same file, both land in the order they were written.
class AppendingFileOutput : public Output {
  public:
    explicit AppendingFileOutput(std::string path) : path_(std::move(path)) {}
    bool write(std::string_view bytes) override;
    bool close() override { return error_ == 0; }
    int error() const override { return error_; }

  private:
    std::string path_;
    int error_ = 0;
};

// Bytes kept in memory.
class MemoryOutput : public Output {
  public:
    bool write(std::string_view bytes) override {
        bytes_.append(bytes);
        return true;
    }
    bool close() override { return true; }
    int error() const override { return 0; }
    void discard() override { bytes_.clear(); }
    const std::string& bytes() const { return bytes_; }
    void clear() { bytes_.clear(); }

  private:
    std::string bytes_;
};
