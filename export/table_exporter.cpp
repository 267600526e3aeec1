#include "export/table_exporter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "shell/applikation.h"
#include "shell/log.h"
#include "shell/paths.h"

namespace {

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

ExportOutcome TableExporter::exportTable(int number, const std::string& entry,
                                         TextEncoding encoding) {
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

    LogFileOutput report;
    return writeRows(number, ExportFormat::report, encoding, report, std::move(outcome));
}

ExportOutcome TableExporter::writeTable(int number, ExportFormat format, TextEncoding encoding,
                                        Output& out, std::string path) {
    ExportOutcome outcome;
    outcome.reportPath = std::move(path);
    if (format != ExportFormat::report) {
        return writeRows(number, format, encoding, out, std::move(outcome));
    }
    TextModeOutput lines(out);
    return writeRows(number, format, encoding, lines, std::move(outcome));
}

ExportOutcome TableExporter::writeRows(int number, ExportFormat format, TextEncoding encoding,
                                       Output& out, ExportOutcome outcome) {
    if (number < 1 || number > kTableCount) {
        return outcome;
    }
    const std::unique_ptr<RowVisitor> writer = makeTableWriter(number, format, encoding, out);
    const TableScan scan = tableRow(number).scan(*table(number), *writer);
    outcome.causeCode = scan.causeCode;
    outcome.readErrno = scan.readErrno;
    outcome.records = scan.records;
    outcome.reportWritten = out.close();
    outcome.writeErrno = out.error();
    return outcome;
}
