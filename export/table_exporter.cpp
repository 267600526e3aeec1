#include "export/table_exporter.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "export/report_formats.h"
#include "shell/applikation.h"
#include "shell/log.h"
#include "shell/paths.h"

namespace {

constexpr int kKeptHeap = 1 << 30;  // free heap memory kept before any is handed back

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

const std::array<const char*, kTableCount> kTableEntries = {
    "tbAlias",         "tbBildformate",     "tbBox",        "tbBox_Extras", "tbDVD_Box",
    "tbDVD",           "tbDVD_Extras",      "tbDVD_Film",   "tbExtras",     "tbFilm",
    "tbFilm_Alias",    "tbFilm_Bildformat", "tbFilm_Fkt",   "tbFilm_Genre", "tbFilm_Person",
    "tbFilm_Sprachen", "tbFilm_Untertitel", "tbFilter",     "tbFilterName", "tbFormate",
    "tbFunktion",      "tbGenre",           "tbPerson",     "tbSprachen",   "tbTagStempel",
    "tbTitel",         "tbTonformate",      "tbVerpackung", "tbVormerk2",   "tbVormerkName",
};

TableExporter::TableExporter() {
    ::mallopt(M_TRIM_THRESHOLD, kKeptHeap);
}

int tableNumberOf(std::string_view entry) {
    for (int i = 0; i < kTableCount; ++i) {
        if (entry == kTableEntries[static_cast<std::size_t>(i)]) {
            return i + 1;
        }
    }
    return 0;
}

Tabelle* TableExporter::table(int number) {
    Tabelle* const tables[kTableCount] = {
        &alias,      &bildformate, &box,        &boxExtras,    &dvdBox,         &dvd,
        &dvdExtras,  &dvdFilm,     &extras,     &film,         &filmAlias,      &filmBildformat,
        &filmFkt,    &filmGenre,   &filmPerson, &filmSprachen, &filmUntertitel, &filter,
        &filterName, &formate,     &funktion,   &genre,        &person,         &sprachen,
        &tagStempel, &titel,       &tonformate, &verpackung,   &vormerk2,       &vormerkName,
    };
    if (number < 1 || number > kTableCount) {
        return nullptr;
    }
    return tables[number - 1];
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

    const ReportFormat& report = reportFormat(number);
    const std::string ruler(static_cast<std::size_t>(report.rulerLength), '-');
    std::string headings;
    formatLogLine(headings, "%s", ruler.c_str());
    formatLogLine(headings, "%s", report.banner);
    formatLogLine(headings, "%s", report.header);
    formatLogLine(headings, "%s", ruler.c_str());
    const bool headingsWritten = appendLogText(headings);
    const int headingsErrno = headingsWritten ? 0 : errno;

    const RecordLines lines = report.writeRecordLines(*this, report.lineFormat);
    outcome.causeCode = lines.causeCode;
    outcome.records = lines.records;
    outcome.reportWritten = headingsWritten && lines.written;
    outcome.writeErrno = headingsErrno != 0 ? headingsErrno : lines.writeErrno;
    return outcome;
}
