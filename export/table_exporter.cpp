#include "export/table_exporter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "shell/applikation.h"
#include "shell/log.h"
#include "shell/paths.h"

namespace {

// Record lines are written in chunks of about this size through one open.
constexpr std::size_t kChunkSize = 1 << 18;

// Formats each row into a record line and appends the lines to the current
// log file, the report, in chunks.
class ReportLines : public RowVisitor {
  public:
    explicit ReportLines(const LineFormat& format)
        : format_(format),
          chunk_(std::make_unique_for_overwrite<char[]>(kChunkSize + kMaxLineLength)) {}

    void row(std::span<const FormatArg> values) override {
        end_ = format_.formatLine(chunk_.get() + used_, values, kMaxLineLength - 1);
        used_ = static_cast<std::size_t>(end_ - chunk_.get());
        if (used_ >= kChunkSize) {
            flush();
        }
    }
    void endOfRows() override { flush(); }

    bool written() { return !report_ || report_->close(); }
    int error() const { return report_ ? report_->error() : 0; }

  private:
    void flush() {
        if (used_ == 0) {
            return;
        }
        if (!report_) {
            report_.emplace();
        }
        report_->append({chunk_.get(), used_});
        used_ = 0;
    }

    const LineFormat& format_;
    std::unique_ptr<char[]> chunk_;  // room for one more line beyond kChunkSize
    std::size_t used_ = 0;
    char* end_ = nullptr;
    std::optional<LogAppender> report_;  // opened with the first lines
};

// An exclusive lock on the message directory while one report is deleted and
// written: exporters started at once on the same directory write their
// reports one after the other, so that every report file holds one whole
// report (the one written last). A directory that cannot be opened or locked
// is written without it.
class MessageDirLock {
  public:
    explicit MessageDirLock(const std::string& dir)
        : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~MessageDirLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // releases the lock
        }
    }
    MessageDirLock(const MessageDirLock&) = delete;
    MessageDirLock& operator=(const MessageDirLock&) = delete;

  private:
    int fd_;
};

}  // namespace

TableExporter::TableExporter() {
    for (int number = 1; number <= kTableCount; ++number) {
        tables_[static_cast<std::size_t>(number - 1)] = tableRow(number).createTable();
    }
}

Tabelle* TableExporter::table(int number) {
    if (number < 1 || number > kTableCount) {
        return nullptr;
    }
    return tables_[static_cast<std::size_t>(number - 1)].get();
}

std::string TableExporter::tableFile(int number) {
    const Tabelle* t = table(number);
    return t != nullptr ? t->strName + ".dat" : std::string();
}

ExportOutcome TableExporter::exportTable(int number, const std::string& entry) {
    ExportOutcome outcome;
    outcome.reportPath = getApp()->getMessageDir() + entry + ".log";
    setLogFile(outcome.reportPath);
    const MessageDirLock lock(getApp()->getMessageDir());
    std::remove(outcome.reportPath.c_str());
    if (number < 1 || number > kTableCount) {
        return outcome;
    }
    // A message directory that cannot be made sends the log to the fallback
    // directory. A report there would pass for one it is not (and land on an
    // older file of the same name), so none is written.
    if (logSettings().strLogFile != outcome.reportPath) {
        const int code = createDirectory(getApp()->getMessageDir());
        outcome.writeErrno = (code != 0 && code != EEXIST) ? code : ENOENT;
        return outcome;
    }

    const TableRow& row = tableRow(number);
    const std::string ruler(static_cast<std::size_t>(row.rulerLength), '-');
    std::string headings;
    formatLogLine(headings, "%s", ruler.c_str());
    formatLogLine(headings, "%s", row.banner);
    formatLogLine(headings, "%s", row.header);
    formatLogLine(headings, "%s", ruler.c_str());
    const bool headingsWritten = appendLogText(headings);
    const int headingsErrno = headingsWritten ? 0 : errno;

    ReportLines lines(compiledLineFormat(number));
    const TableScan scan = row.scan(*table(number), lines);
    outcome.causeCode = scan.causeCode;
    outcome.readErrno = scan.readErrno;
    outcome.records = scan.records;
    const bool linesWritten = lines.written();
    outcome.reportWritten = headingsWritten && linesWritten;
    outcome.writeErrno = headingsErrno != 0 ? headingsErrno : lines.error();
    return outcome;
}
