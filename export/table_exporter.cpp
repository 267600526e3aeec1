#include "export/table_exporter.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "export/safe_file.h"
#include "shell/applikation.h"
#include "shell/case_match.h"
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

// Runs the work on every i in startOrder (a permutation of 0 to n-1): the
// calling thread takes the next i in turn and does here(i), up to threads
// more threads take others and do part(i), and the calling thread finishes
// each of theirs with join(i) as soon as it is done, between its own. Once i
// is complete, and all before it, deliver(i) is called on the calling
// thread, for i = 0, 1, ... n-1. An exception from any of them is rethrown
// after the threads have ended; nothing new is started once one is thrown.
void runShared(const std::vector<std::size_t>& startOrder, unsigned threads,
               const std::function<void(std::size_t)>& part,
               const std::function<void(std::size_t)>& here,
               const std::function<void(std::size_t)>& join,
               const std::function<void(std::size_t)>& deliver) {
    const std::size_t n = startOrder.size();
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::size_t> ready;  // parts done and not yet joined
    std::exception_ptr partError;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < n;) {
            const std::size_t i = startOrder[k];
            std::exception_ptr error;
            try {
                part(i);
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                ready.push_back(i);
                if (error && !partError) {
                    partError = error;
                }
            }
            finished.notify_one();
        }
    };
    std::vector<char> complete(n, 0);
    std::size_t completed = 0;
    std::size_t delivered = 0;
    const auto completes = [&](std::size_t i) {
        complete[i] = 1;
        ++completed;
        while (delivered < n && complete[delivered] != 0) {
            deliver(delivered++);
        }
    };
    const auto joinReady = [&](bool wait) {
        std::vector<std::size_t> done;
        {
            std::unique_lock lock(mutex);
            if (wait) {
                finished.wait(lock, [&] { return !ready.empty(); });
            }
            done.swap(ready);
            if (partError) {
                std::rethrow_exception(partError);
            }
        }
        for (const std::size_t i : done) {
            join(i);
            completes(i);
        }
    };
    std::vector<std::jthread> pool;  // joined before the state above is gone
    try {
        while (pool.size() < threads) {
            pool.emplace_back(worker);
        }
    } catch (const std::system_error&) {
        // fewer threads: this one takes more of the tables
    }
    try {
        for (std::size_t k; (joinReady(false), k = next.fetch_add(1)) < n;) {
            const std::size_t i = startOrder[k];
            here(i);
            completes(i);
        }
        while (completed < n) {
            joinReady(true);
        }
    } catch (...) {
        next = n;  // start nothing more
        throw;
    }
}

// Runs work(i) for every i in startOrder on up to threads threads (the
// calling thread one of them), and calls deliver(i) on the calling thread
// for i = 0, 1, ... n-1 once work(i) and all before it have finished. An
// exception from work(i) is rethrown after the threads have ended.
void runInOrder(const std::vector<std::size_t>& startOrder, unsigned threads,
                const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& deliver) {
    runShared(
        startOrder, threads > 0 ? threads - 1 : 0, work, work, [](std::size_t) {}, deliver);
}

// Whether the chosen tables are written one after the other: with one job
// or one table, when a table is named twice (a table object runs one
// operation at a time, so it is written twice, one after the other), and
// while the log traces the table store (its lines go into the report being
// written).
bool oneAfterTheOther(const ExportChoice& choice) {
    std::vector<ListedTable> sorted = choice.tables;
    std::sort(sorted.begin(), sorted.end());
    return choice.jobs <= 1 || sorted.size() <= 1 ||
           std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ||
           logSettings().nLogMask != 0;
}

// The size of a table's file, or 0 when it cannot be told.
std::uintmax_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

}  // namespace

unsigned defaultJobs() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int count = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return static_cast<unsigned>(std::clamp(count, 1, 4));
}

const char* causeWords(int causeCode) {
    switch (causeCode) {
        case kCauseNone:
            return "no error";
        case kCauseFileNotFound:
            return "file not found";
        case kCauseBadPath:
            return "invalid path";
        case kCauseTooManyOpenFiles:
            return "too many open files";
        case kCauseAccessDenied:
            return "access denied";
        case kCauseSharingViolation:
            return "held by another process";
        case kCauseDiskFull:
            return "disk full";
        default:
            return "error";
    }
}

bool RunStatus::ok() const {
    return error.empty() && !cancelled &&
           std::all_of(tables.begin(), tables.end(), [](const TableStatus& t) { return t.ok(); });
}

TableExporter::TableExporter() {
    for (const ListedTable table : kListedTables) {
        tables_[static_cast<std::size_t>(tableNumber(table) - 1)] = tableRow(table).createTable();
    }
}

Tabelle& TableExporter::table(ListedTable table) {
    return *tables_[static_cast<std::size_t>(tableNumber(table) - 1)];
}

std::string TableExporter::tableFile(ListedTable listed) {
    return table(listed).strName + ".dat";
}

RunStatus TableExporter::run(const ExportChoice& choice) {
    RunStatus status;
    if (choice.standardOutput) {
        for (std::size_t i = 0; i < choice.tables.size(); ++i) {
            if (choice.starting) {
                choice.starting(i);
            }
            StandardOutput out;
            status.tables.push_back(writeTable(choice.tables[i], choice.format, choice.encoding,
                                               out, "standard output"));
            if (choice.done) {
                choice.done(i, status.tables.back());
            }
        }
        return status;
    }
    if (formatInfo(choice.format).databaseWriter != nullptr) {
        removeStaleTemporaries(splitPath(choice.destination).dir);
        exportDatabase(choice, status);
    } else {
        removeStaleTemporaries(choice.destination);
        exportFiles(choice, status);
    }
    return status;
}

// The places in tables, the largest table file first: so that no thread is
// left with a large table at the end while the others have nothing to do.
std::vector<std::size_t> TableExporter::largestFirst(const std::vector<ListedTable>& tables) {
    std::vector<std::size_t> order(tables.size());
    std::vector<std::uintmax_t> sizes(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        order[i] = i;
        sizes[i] = fileSize(getApp()->getDataDir() + tableFile(tables[i]));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

std::vector<TableSurvey> TableExporter::survey() {
    std::vector<TableSurvey> tables;
    for (const ListedTable listed : kListedTables) {
        Tabelle& object = table(listed);
        TableSurvey survey;
        survey.table = listed;
        survey.file = tableFile(listed);
        object.strError.clear();
        const bool opened = object.countSlots(survey.free);
        survey.causeCode = opened ? kCauseNone : object.openCause;
        if (survey.causeCode == kCauseNone) {
            survey.live = object.nCount;
        } else if (const NameMatch match =
                       matchNameIgnoringCase(getApp()->getDataDir(), survey.file);
                   match.ambiguous()) {
            survey.variants = match.variants;
        }
        tables.push_back(std::move(survey));
    }
    return tables;
}

TableStatus TableExporter::exportTable(int number, const std::string& entry,
                                       TextEncoding encoding) {
    removeStaleTemporaries(getApp()->getMessageDir());
    return exportReport(getApp()->getMessageDir(), listedTable(number), entry, encoding,
                        FileTarget{});
}

TableStatus TableExporter::exportReport(const std::string& dir, std::optional<ListedTable> table,
                                        const std::string& entry, TextEncoding encoding,
                                        FileTarget target) {
    TableStatus status;
    status.table = table;
    status.path = dir + entry + ".log";
    setLogFile(status.path);
    const MessageDirLock lock(dir);
    if (!table) {
        std::remove(status.path.c_str());
        return status;
    }
    // A message directory that cannot be made sends the log to the fallback
    // directory. A report there would pass for one it is not (and land on an
    // older file of the same name), so none is written.
    if (logSettings().strLogFile != status.path) {
        const int code = createDirectory(dir);
        status.writeErrno = (code != 0 && code != EEXIST) ? code : ENOENT;
        return status;
    }
    return writeReport(*table, encoding, std::move(status), target);
}

SafeFile& TableExporter::openFile(const std::string& path, FileTarget target,
                                  std::optional<SafeFile>& lone) {
    if (target.batch == nullptr) {
        return lone.emplace(path, target.sync);
    }
    SafeFile& file = target.batch->add(path);
    if (target.made != nullptr) {
        *target.made = &file;
    }
    return file;
}

// The report of table at status.path, put in place whole; the log points at
// status.path afterwards.
TableStatus TableExporter::writeReport(ListedTable table, TextEncoding encoding, TableStatus status,
                                       FileTarget target) {
    if (scansTraced()) {
        target.batch = nullptr;  // in place before the log moves on: see below
    }
    std::optional<SafeFile> lone;
    SafeFile& file = openFile(status.path, target, lone);
    if (file.temporary().empty()) {
        status.table = table;
        status.writeErrno = file.error();
        return status;
    }
    if (!scansTraced()) {
        return writeRows(table, ExportFormat::report, encoding, file, std::move(status));
    }
    // While the log shows the table store's lines they go into the report
    // between its own: the log points at the temporary file meanwhile, and
    // each write of the report appends to it as the log does.
    logSettings().strLogFile = file.temporary();
    AppendingFileOutput report(file.temporary());
    status = writeRows(table, ExportFormat::report, encoding, report, std::move(status));
    logSettings().strLogFile = status.path;
    if (!status.written) {
        file.fail(status.writeErrno);
    }
    status.written = file.commit();
    status.writeErrno = status.written ? 0 : file.error();
    return status;
}

void TableExporter::exportFiles(const ExportChoice& choice, RunStatus& status) {
    const std::string& dir = choice.destination;
    const std::vector<ListedTable>& tables = choice.tables;
    const ExportFormat format = choice.format;
    status.tables.resize(tables.size());
    // The files of the run are put in place together once all are written:
    // their writeback overlaps the writing of the others, and no table waits
    // for the disk before the next one starts.
    SafeFileBatch batch(choice.sync);
    std::vector<SafeFile*> files(tables.size(), nullptr);
    const auto target = [&](std::size_t i) { return FileTarget{&batch, &files[i], choice.sync}; };
    const auto putInPlace = [&] {
        batch.commit();
        for (std::size_t i = 0; i < tables.size(); ++i) {
            TableStatus& table = status.tables[i];
            if (files[i] != nullptr && table.written) {
                table.written = files[i]->committed() && files[i]->error() == 0;
                table.writeErrno = files[i]->error();
            }
        }
    };
    const auto deliver = [&](std::size_t i) {
        if (choice.done) {
            choice.done(i, status.tables[i]);
        }
    };
    if (oneAfterTheOther(choice)) {
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (choice.starting) {
                choice.starting(i);
            }
            status.tables[i] =
                format == ExportFormat::report
                    ? exportReport(dir, tables[i], listEntry(tables[i]), choice.encoding, target(i))
                    : exportFile(dir, tables[i], format, choice.encoding, target(i),
                                 choice.singleFile);
        }
        putInPlace();
        for (std::size_t i = 0; i < tables.size(); ++i) {
            deliver(i);
        }
        return;
    }

    std::optional<MessageDirLock> lock;
    const int code = createDirectory(dir);
    const int dirError = code == EEXIST ? 0 : code;
    if (format == ExportFormat::report) {
        lock.emplace(dir);
    }
    runInOrder(
        largestFirst(tables), std::min<unsigned>(choice.jobs, static_cast<unsigned>(tables.size())),
        [&](std::size_t i) {
            if (dirError != 0) {
                status.tables[i].table = tables[i];
                status.tables[i].path = dir + listEntry(tables[i]) + formatInfo(format).extension;
                status.tables[i].writeErrno = dirError;
                return;
            }
            status.tables[i] = exportFile(dir, tables[i], format, choice.encoding, target(i));
        },
        [](std::size_t) {});
    putInPlace();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (choice.starting) {
            choice.starting(i);
        }
        deliver(i);
    }
    if (format == ExportFormat::report) {
        setLogFile(dir + listEntry(tables.back()) + ".log");
    }
}

// Table's file in dir (file, else <entry><extension>), written without the log.
TableStatus TableExporter::exportFile(const std::string& dir, ListedTable table,
                                      ExportFormat format, TextEncoding encoding, FileTarget target,
                                      const std::string& file) {
    TableStatus status;
    status.table = table;
    status.path = !file.empty() ? file : dir + listEntry(table) + formatInfo(format).extension;
    if (format == ExportFormat::report) {
        return writeReport(table, encoding, std::move(status), target);
    }
    if (const int code = createDirectory(dir); code != 0 && code != EEXIST) {
        status.writeErrno = code;
        return status;
    }
    std::optional<SafeFile> lone;
    SafeFile& out = openFile(status.path, target, lone);
    if (out.temporary().empty()) {
        status.writeErrno = out.error();
        return status;
    }
    return writeRows(table, format, encoding, out, std::move(status));
}

TableStatus TableExporter::writeTable(ListedTable table, ExportFormat format, TextEncoding encoding,
                                      Output& out, std::string path) {
    TableStatus status;
    status.path = std::move(path);
    return writeRows(table, format, encoding, out, std::move(status));
}

TableStatus TableExporter::writeRows(ListedTable listed, ExportFormat format, TextEncoding encoding,
                                     Output& out, TableStatus status) {
    status.table = listed;
    const FormatInfo& info = formatInfo(format);
    if (info.tableWriter == nullptr) {
        status.writeErrno = EINVAL;  // a one-file format writes no table alone
        return status;
    }
    try {
        const std::unique_ptr<TableWriter> writer =
            info.tableWriter(listed, info.utf8Only ? TextEncoding::utf8 : encoding, out);
        const TableScan scan = writer->write(tableRow(listed), table(listed));
        status.causeCode = scan.causeCode;
        status.readErrno = scan.readErrno;
        status.records = scan.records;
        status.fileRecords = scan.fileRecords;
        status.trailingBytes = scan.trailingBytes;
    } catch (const std::bad_alloc&) {
        out.discard();
        status.written = false;
        status.writeErrno = ENOMEM;
        return status;
    }
    // A report keeps its headings whatever became of the table; a file of
    // rows is written only for a table read whole (or missing).
    if (status.tableFailed() && format != ExportFormat::report) {
        out.discard();
        status.kept = true;
        return status;
    }
    status.written = out.close();
    status.writeErrno = out.error();
    return status;
}

namespace {

// What a one-file export lists of a table.
ExportedTable exportedTable(const TableStatus& status, std::string file) {
    ExportedTable table;
    table.table = *status.table;
    table.file = std::move(file);
    table.records = status.records;
    if (status.readErrno != 0) {
        table.status = "cut";
        table.cause = std::string("read short: ") + std::strerror(status.readErrno);
    } else if (status.tableFailed()) {
        table.status = "failed";
        table.cause = causeWords(status.causeCode);
    } else if (status.tableMissing()) {
        table.status = "missing";
        table.cause = causeWords(status.causeCode);
    } else {
        table.status = "ok";
    }
    return table;
}

}  // namespace

// Writes the tables into one file, whole or not at all: one after the
// other, or, where the writer can, several at once into parts of their own,
// the largest first, put into the file in the order of the tables.
void TableExporter::exportDatabase(const ExportChoice& choice, RunStatus& status) {
    const std::string dir = splitPath(choice.destination).dir;
    if (const int code = dir.empty() ? 0 : createDirectory(dir); code != 0 && code != EEXIST) {
        status.error = "cannot create " + dir + ": " + std::strerror(code);
        return;
    }
    const std::vector<ListedTable>& tables = choice.tables;
    DatabaseInfo info = choice.database;
    try {
        const std::unique_ptr<DatabaseWriter> database =
            formatInfo(choice.format)
                .databaseWriter(choice.destination, choice.cancel, choice.sync);
        const auto cancelled = [&] {
            return choice.cancel != nullptr && choice.cancel->load() != 0;
        };
        std::atomic<bool> ok = database->begin();
        status.tables.resize(tables.size());
        // Table i's status, delivered in the order of the tables.
        const auto deliver = [&](std::size_t i, const TableScan& scan, bool written) {
            TableStatus& table = status.tables[i];
            table.table = tables[i];
            table.path = choice.destination;
            table.causeCode = scan.causeCode;
            table.readErrno = scan.readErrno;
            table.records = scan.records;
            table.fileRecords = scan.fileRecords;
            table.trailingBytes = scan.trailingBytes;
            table.written = written;
            info.tables.push_back(exportedTable(table, tableFile(tables[i])));
            status.tablesFailed = status.tablesFailed || table.tableFailed();
            if (choice.done) {
                choice.done(i, table);
            }
        };
        if (oneAfterTheOther(choice) || !database->writesParts()) {
            for (std::size_t i = 0; i < tables.size() && ok; ++i) {
                if (choice.starting) {
                    choice.starting(i);
                }
                bool written = false;
                const TableScan scan = database->addTable(tables[i], table(tables[i]), written);
                ok = written;
                deliver(i, scan, written);
            }
        } else if (ok) {
            // The file's own connection writes tables too; the other threads
            // write parts, which it puts into the file between its own tables.
            // Tables are delivered up to the first that failed or was not
            // tried, since a failure elsewhere stopped the export.
            const unsigned parts =
                std::min<unsigned>(choice.jobs, static_cast<unsigned>(tables.size())) - 1;
            database->partsAtOnce(parts);
            std::vector<TableScan> scans(tables.size());
            std::vector<char> tried(tables.size(), 0);
            std::vector<char> written(tables.size(), 0);
            bool delivering = true;
            runShared(
                largestFirst(tables), parts,
                [&](std::size_t i) {
                    if (ok && !cancelled()) {
                        tried[i] = 1;
                        bool stored = false;
                        scans[i] = database->addTablePart(tables[i], table(tables[i]), stored);
                        written[i] = stored;
                    }
                },
                [&](std::size_t i) {
                    if (ok) {
                        tried[i] = 1;
                        bool stored = false;
                        scans[i] = database->addTable(tables[i], table(tables[i]), stored);
                        written[i] = stored;
                        ok = stored;
                    }
                },
                [&](std::size_t i) {
                    if (!ok) {
                        tried[i] = 0;  // another table stopped the export first
                        return;
                    }
                    ok = written[i] != 0 && database->mergePart(tables[i]);
                    if (!ok) {
                        written[i] = 0;
                    }
                },
                [&](std::size_t i) {
                    delivering = delivering && tried[i] != 0;
                    if (!delivering) {
                        return;
                    }
                    if (choice.starting) {
                        choice.starting(i);
                    }
                    deliver(i, scans[i], written[i] != 0);
                    delivering = written[i] != 0;
                });
        }
        status.tables.resize(static_cast<std::size_t>(
            std::count_if(status.tables.begin(), status.tables.end(),
                          [](const TableStatus& t) { return t.table.has_value(); })));
        if (ok && status.tablesFailed && !choice.partial) {
            status.error =
                "tables could not be read; the earlier file is kept (--partial writes "
                "what could be read)";
            return;  // the writer, destroyed unfinished, leaves the target as it was
        }
        status.databaseWritten = ok && database->finish(info);
        status.cancelled = cancelled();
        if (!status.databaseWritten) {
            status.error = status.cancelled ? "interrupted" : database->error();
        }
    } catch (const std::bad_alloc&) {
        status.databaseWritten = false;
        status.error = "out of memory";
    }
}
