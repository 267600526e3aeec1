// The diagnostic log.
//
// writeLog appends a time-stamped line when every bit of its level is set in
// the process-wide mask, and moves the file to its ".bak" companion once it
// grows beyond kLogRotateSize. writeLogLine appends a bare line. Every call
// opens, appends and closes the current file. Files are written in text
// mode: lines are built with a line feed at their end, and every line feed
// is written as CR LF, also one that a stored text brings into a line.
// While a report is written setLogFile points the log at the report file,
// so that a traced run's lines land in it.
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

// Formats one bare line as writeLogLine does, cut to its limit, and appends it
// with its line feed to out.
void formatLogLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
