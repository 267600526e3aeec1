// The diagnostic log: the program's single channel for writing text files.
//
// writeLog appends a time-stamped line when every bit of its level is set in
// the process-wide mask, and moves the file to its ".bak" companion once it
// grows beyond kLogRotateSize. writeLogLine appends a bare line. Every call
// opens, appends and closes the current file. Files are written in text
// mode: lines are built with a line feed at their end, and every line feed
// is written as CR LF, also one that a stored text brings into a line.
// The reports use the same channel: setLogFile points it at a report file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr std::uint32_t kLevelTable = 2;   // table operations and file errors
inline constexpr std::uint32_t kLevelMemory = 8;  // allocation and release tracing

inline constexpr std::size_t kMaxLineLength = 1024;        // newline included
inline constexpr std::size_t kTimeStampLength = 23;        // "<dd.mm.yyyy hh:mm:ss>: "
inline constexpr std::uintmax_t kLogRotateSize = 5242880;  // a file of this size stays

struct LogSettings {
    std::string strLogFile;  // current log file
    std::string strBakFile;  // its backup, beside it with the extension ".bak"
    std::uint32_t nLogMask;  // level mask; nothing in the program sets it
};

// The settings, constructed on first use and before any program object that
// logs (the application object touches them in its constructor).
LogSettings& logSettings();

void writeLog(std::uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void writeLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Points the log at path: its directory is created if missing (falling back to
// the temporary directory when that fails); a path without extension gets
// ".log"; the backup is the same base name with ".bak".
void setLogFile(std::string path);

// Appends text, made of whole lines that each end in a line feed, to the
// current log file in one write, in text mode: the bytes are those of
// writing the lines one by one with writeLogLine. Returns false when the file could not be opened
// or written.
bool appendLogText(std::string_view text);

// The bytes that text mode writes for one piece of text, kept between writes.
struct TextModeBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
};

// Text mode: the bytes written for text, in which every line feed, the one
// that ends a line and any within a line alike, becomes CR LF. Returns them,
// held in buffer until its next use.
std::string_view toTextMode(std::string_view text, TextModeBuffer& buffer);

// Appends text in several writes through one open of the current log file:
// for output too large to build in one buffer. The bytes are those of
// writing the same lines one by one with writeLogLine.
class LogAppender {
  public:
    LogAppender();  // opens the current log file for appending, creating it
    ~LogAppender();
    LogAppender(const LogAppender&) = delete;
    LogAppender& operator=(const LogAppender&) = delete;

    bool append(std::string_view text);
    // Closes the file; false when anything could not be opened or written.
    bool close();
    // errno of the first failure, 0 when there was none.
    int error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
    TextModeBuffer bytes_;  // text mode's bytes of one append
};

// Formats one bare line as writeLogLine does, cut to its limit, and appends it
// with its line feed to out.
void formatLogLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
