/*
 * Builds log lines and appends them to the current log file or, during a capture, to a string in
 * memory. The three formatting functions share formatCut for the length limit; writeLog and
 * writeLogLine hand the finished line to appendToLogFile, and only writeLog uses the returned
 * length to rotate. Paths and mask live in one static LogSettings, so a path changed by setLogFile
 * holds from the next line on.
 */
#include "shell/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "shell/log_test_seam.h"
#include "shell/paths.h"
#include "shell/text_mode.h"

LogSettings& logSettings() {
    static LogSettings settings{fallbackRootDir() + "Log.log", fallbackRootDir() + "Log.bak", 0};
    return settings;
}

namespace {

// Returns a reference to the pointer, so the same function serves to read the sink and to set it.
std::string*& memorySink() {
    static std::string* sink = nullptr;
    return sink;
}

}  // namespace

void logtest::captureInMemory(std::string* sink) {
    // Only the pointer is kept: the string must live until the capture is ended with null.
    memorySink() = sink;
}

namespace {

// Formats into out, cut to maxChars characters; the line limits of the log
// are limits on characters, never a reason to overflow.
void formatCut(std::string& out, std::size_t maxChars, const char* format, va_list args) {
    // maxChars must not exceed kMaxLineLength, or the append below could read past what was
    // formatted.
    char buffer[kMaxLineLength + 1];
    va_list copy;
    // Formatting uses up a copy, so args stays valid for the caller, who ends it.
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0) {
        return;
    }
    // vsnprintf returns the full length even when it had to cut: for 3000 characters and a limit
    // of 1023, 1023 are appended.
    const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(n), maxChars);
    out.append(buffer, len);
}

}  // namespace

namespace {

// Opens the current log file for appending (creating it), writes text and
// closes it. Returns the file's length after the write, or -1 when the file
// could not be opened or written.
long long appendToLogFile(std::string_view text) {
    if (std::string* sink = memorySink()) {
        TextModeBuffer buffer;
        sink->append(toTextMode(text, buffer));
        return static_cast<long long>(sink->size());
    }
    const int fd =
        ::open(logSettings().strLogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        return -1;
    }
    TextModeBuffer buffer;
    bool ok = writeAll(fd, toTextMode(text, buffer));
    struct stat st {};
    ok = ::fstat(fd, &st) == 0 && ok;
    // The call stands before "&& ok" so that the file is closed even after a failed write; fstat
    // above is ordered the same way.
    ok = ::close(fd) == 0 && ok;
    return ok ? static_cast<long long>(st.st_size) : -1;
}

void rotate() {
    const LogSettings& s = logSettings();
    if (s.strLogFile == s.strBakFile) {
        return;  // a ".bak" log would be its own backup: keep it rather than lose it
    }
    std::error_code ec;
    std::filesystem::copy_file(s.strLogFile, s.strBakFile,
                               std::filesystem::copy_options::overwrite_existing, ec);
    // The log is removed only after a successful copy. If copying fails it keeps growing, and the
    // next writeLog past the limit tries again.
    if (!ec) {
        std::filesystem::remove(s.strLogFile, ec);
    }
}

}  // namespace

void writeLog(std::uint32_t level, const char* format, ...) {
    // All bits of level must be in the mask: level 10 with mask 2 gives 2 and is dropped. With the
    // initial mask 0 every level but 0 is dropped.
    if ((level & logSettings().nLogMask) != level) {
        return;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "<%.2d.%.2d.%.4d %.2d:%.2d:%.2d>: ", local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    std::string line = stamp;
    va_list args;
    va_start(args, format);
    // Leaves room for the stamp and the line feed: 1024 - 1 - 23 = 1000 characters of message.
    formatCut(line, kMaxLineLength - 1 - kTimeStampLength, format, args);
    va_end(args);
    line += '\n';
    const long long length = appendToLogFile(line);
    if (length > static_cast<long long>(kLogRotateSize)) {
        rotate();
    }
}

void writeLogLine(const char* format, ...) {
    std::string line;
    va_list args;
    va_start(args, format);
    formatCut(line, kMaxLineLength - 1, format, args);
    va_end(args);
    line += '\n';
    appendToLogFile(line);
}

void formatLogLine(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The limit applies to the new text alone, not to what out already holds.
    formatCut(out, kMaxLineLength - 1, format, args);
    va_end(args);
    out += '\n';
}

void setLogFile(std::string path) {
    const PathParts parts = splitPath(path);
    std::string dir = parts.drive + parts.dir;
    addBackslash(dir);
    if (!isDirectory(dir)) {
        // dir ends in a separator here, so createDirectory takes all of it as directories, even
        // with a dot in the last name. A bare file name leaves dir empty, which yields ENOENT and
        // so the fallback directory.
        const int code = createDirectory(dir);
        if (code != 0 && code != EEXIST) {
            dir = fallbackRootDir();
        }
    }
    const std::string base = dir + parts.base;
    LogSettings& s = logSettings();
    s.strLogFile = base + (parts.ext.empty() ? ".log" : parts.ext);
    s.strBakFile = base + ".bak";
}
