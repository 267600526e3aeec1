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
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "export/destination.h"
#include "export/film_catalogue.h"
#include "export/safe_file.h"
#include "export/scheduler.h"
#include "shell/applikation.h"
#include "shell/case_match.h"
#include "shell/log.h"
#include "shell/paths.h"

namespace {

// Whether the chosen tables are written one after the other: with one job
// or one table, when a table is named twice (a table object runs one
// operation at a time, so it is written twice, one after the other), and
// while the log traces the table store (its lines go into the report being
// written).
bool oneAfterTheOther(const ExportChoice& choice) {
    std::vector<ListedTable> sorted = choice.tables;
    std::sort(sorted.begin(), sorted.end());
    return choice.jobs <= 1 || sorted.size() <= 1 ||
           std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() || scansTraced();
}

// Writes through to another output until cancel is set; then fails with
// ECANCELED, and its close discards the other output, so that nothing of a
// table cut short is put in place.
class CancellableOutput : public Output {
  public:
    CancellableOutput(Output& to, const std::atomic<int>& cancel) : to_(to), cancel_(cancel) {}
    bool write(std::string_view bytes) override {
        if (cancel_.load(std::memory_order_relaxed) != 0) {
            error_ = ECANCELED;
        }
        return error_ == 0 && to_.write(bytes);
    }
    bool close() override {
        if (error_ != 0) {
            to_.discard();
            return false;
        }
        return to_.close();
    }
    int error() const override { return error_ != 0 ? error_ : to_.error(); }
    void discard() override { to_.discard(); }

  private:
    Output& to_;
    const std::atomic<int>& cancel_;
    int error_ = 0;
};

bool cancelled(const ExportChoice& choice) {
    return choice.cancel != nullptr && choice.cancel->load() != 0;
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

namespace {

// A cause code as a one-file export stores it (zelvo_tables): data of the
// file, the same whoever wrote it, never a message.
const char* storedCause(int causeCode) {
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

// Whether anything stands at path (a link counts, whatever it leads to).
bool standsThere(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Makes dir when it is missing: 0, or why not.
int makeFolder(const std::string& dir) {
    const int code = createDirectory(dir);
    return code == EEXIST ? 0 : code;
}

}  // namespace

bool RunStatus::ok() const {
    return failure == RunFailure::none && !cancelled &&
           std::all_of(tables.begin(), tables.end(), [](const TableStatus& t) { return t.ok(); });
}

TableExporter::TableExporter() {
    for (const ListedTable table : kExportedTables) {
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
    cancel_ = choice.cancelEndsTables ? choice.cancel : nullptr;
    jobs_ = std::max(1u, choice.jobs);
    // Exporters writing reports into one folder take its lock, one after the
    // other: each report holds one whole report, and the reports written at
    // once are all from one exporter. Waiting for another is bounded.
    const WaitPolicy policy{choice.waitLimit, choice.waiting, choice.cancel};
    WaitBudget budget(policy);
    wait_ = &budget;
    struct Forget {
        TableExporter& exporter;
        ~Forget() { exporter.wait_ = nullptr; }
    } forget{*this};
    if (choice.standardOutput) {
        for (std::size_t i = 0; i < choice.tables.size(); ++i) {
            if (choice.starting) {
                choice.starting(i);
            }
            StandardOutput out;
            status.tables.push_back(
                writeTable(choice.tables[i], choice.format, choice.encoding, out, {}));
            if (choice.done) {
                choice.done(i, status.tables.back());
            }
        }
        if (choice.catalogue) {
            const std::size_t i = choice.tables.size();
            if (choice.starting) {
                choice.starting(i);
            }
            StandardOutput out;
            status.tables.push_back(writeCatalogue(choice.format, out, {}));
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
    for (const ListedTable listed : kExportedTables) {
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

namespace {

// The IDs of a table's records.
class IdCollector : public RowVisitor {
  public:
    void row(std::span<const FormatArg> values) override { ids.insert(values[0].integer); }
    std::unordered_set<std::int64_t> ids;
};

// Counts the values of a table's link columns that are no ID of their target.
class DanglingCounter : public RowVisitor {
  public:
    struct Check {
        std::size_t value;  // index into the row's values
        const std::unordered_set<std::int64_t>* ids;
        DanglingLink* counts;
    };
    void row(std::span<const FormatArg> values) override {
        for (const Check& check : checks) {
            const std::int64_t id = values[check.value].integer;
            if (!check.ids->contains(id)) {
                ++check.counts->rows;
                check.counts->zero += id == 0 ? 1 : 0;
            }
        }
    }
    std::vector<Check> checks;
};

}  // namespace

std::vector<DanglingLink> TableExporter::danglingLinks(const std::vector<ListedTable>& tables) {
    std::map<ListedTable, IdCollector> targets;
    std::vector<DanglingLink> found;
    for (const ListedTable listed : kExportedTables) {
        if (!tables.empty() && std::find(tables.begin(), tables.end(), listed) == tables.end()) {
            continue;
        }
        const TableRow& row = tableRow(listed);
        std::vector<DanglingLink> counts;
        DanglingCounter counter;
        counts.reserve(row.links.size());
        for (const Link& link : row.links) {
            auto [target, added] = targets.try_emplace(link.target);
            if (added) {
                tableRow(link.target).scan(table(link.target), target->second);
            }
            counts.push_back({listed, link.column, link.target});
            for (const Column& column : tableColumns(listed)) {
                if (column.name == link.column) {
                    counter.checks.push_back({column.value, &target->second.ids, &counts.back()});
                }
            }
        }
        if (counter.checks.empty()) {
            continue;
        }
        row.scan(table(listed), counter);
        for (const DanglingLink& link : counts) {
            if (link.rows > 0) {
                found.push_back(link);
            }
        }
    }
    return found;
}

TableStatus TableExporter::outcomeOf(ListedTable listed, std::string path) {
    TableStatus status;
    status.table = listed;
    status.tableFile = tableFile(listed);
    status.hadEarlier = !path.empty() && standsThere(path);
    status.path = std::move(path);
    return status;
}

void TableExporter::record(TableStatus& status, const TableScan& scan) {
    status.causeCode = scan.causeCode;
    status.readErrno = scan.readErrno;
    status.records = scan.records;
    status.fileRecords = scan.fileRecords;
    status.trailingBytes = scan.trailingBytes;
    if (status.causeCode != 0 && !status.tableMissing()) {
        if (const NameMatch match = matchNameIgnoringCase(getApp()->getDataDir(), status.tableFile);
            match.ambiguous()) {
            status.variants = match.variants;
        }
    }
}

TableStatus TableExporter::exportTable(int number, const std::string& entry, TextEncoding encoding,
                                       const WaitPolicy& policy) {
    const std::string dir = getApp()->getMessageDir();
    const std::optional<ListedTable> listed = listedTable(number);
    if (!listed) {
        // No table of that number: its old report goes, and nothing is written.
        TableStatus status;
        status.path = dir + entry + ".log";
        setLogFile(status.path);
        WaitBudget budget(policy);
        if (const FolderLock lock(dir, budget); lock.error() == 0) {
            std::remove(status.path.c_str());
        }
        return status;
    }
    ExportChoice choice;
    choice.tables = {*listed};
    choice.format = ExportFormat::report;
    choice.encoding = encoding;
    choice.destination = dir;
    choice.waitLimit = policy.limit;
    choice.waiting = policy.waiting;
    choice.cancel = policy.cancel;
    RunStatus run = this->run(choice);
    return std::move(run.tables.front());
}

// Table's report in dir. One after the other, each report holds the folder's
// lock while it is written and leaves the log pointed at it; written at once,
// the run holds the lock and points the log at the last report.
TableStatus TableExporter::exportReport(const std::string& dir, ListedTable table,
                                        TextEncoding encoding, bool inTurn, FileTarget target,
                                        const std::string& file) {
    TableStatus status = outcomeOf(table, fileIn(dir, table, ExportFormat::report, file));
    // No report is written anywhere else when its folder cannot be made.
    if (const int code = makeFolder(dir); code != 0) {
        status.writeErrno = code;
        return status;
    }
    if (!inTurn) {
        return writeReport(table, encoding, std::move(status), target);
    }
    setLogFile(status.path);
    const FolderLock lock(dir, *wait_);
    if (lock.error() != 0) {
        status.writeErrno = lock.error();
        return status;
    }
    return writeReport(table, encoding, std::move(status), target);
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

std::string TableExporter::fileIn(const std::string& dir, ListedTable table, ExportFormat format,
                                  const std::string& file) {
    return !file.empty() ? file : dir + listEntry(table) + formatInfo(format).extension;
}

void TableExporter::exportFiles(const ExportChoice& choice, RunStatus& status) {
    const std::string& dir = choice.destination;
    const std::vector<ListedTable>& tables = choice.tables;
    // The tables' outcomes, then the catalogue's.
    const std::size_t outputs = tables.size() + (choice.catalogue ? 1 : 0);
    status.tables.resize(outputs);
    // The files of the run are put in place together once all are written:
    // their writeback overlaps the writing of the others, and no table waits
    // for the disk before the next one starts.
    SafeFileBatch batch(choice.sync);
    std::vector<SafeFile*> files(outputs, nullptr);
    const auto putInPlace = [&] {
        batch.commit();
        for (std::size_t i = 0; i < outputs; ++i) {
            TableStatus& table = status.tables[i];
            if (files[i] != nullptr && table.written) {
                table.written = files[i]->committed() && files[i]->error() == 0;
                table.writeErrno = files[i]->error();
            }
        }
    };
    // Once cancelled, the tables being written finish and no other starts.
    const auto startable = [&](std::size_t i) {
        if (!cancelled(choice)) {
            return true;
        }
        status.tables[i] =
            outcomeOf(tables[i], fileIn(dir, tables[i], choice.format, choice.singleFile));
        status.tables[i].notStarted = true;
        return false;
    };
    const auto exportOne = [&](std::size_t i, bool inTurn) {
        if (choice.cancelEndsTables && cancelled(choice)) {
            status.tables[i] = outcomeOf(tables[i], {});
            status.tables[i].writeErrno = ECANCELED;  // not begun
            return;
        }
        const FileTarget target{&batch, &files[i], choice.sync};
        status.tables[i] =
            choice.format == ExportFormat::report
                ? exportReport(dir, tables[i], choice.encoding, inTurn, target, choice.singleFile)
                : exportFile(dir, tables[i], choice.format, choice.encoding, target,
                             choice.singleFile);
    };
    const auto sayWritten = [&](std::size_t i) {
        if (!status.tables[i].notStarted && choice.written) {
            choice.written(i);
        }
    };
    const auto sayDone = [&] {
        for (std::size_t i = 0; i < outputs; ++i) {
            if (!status.tables[i].notStarted && choice.done) {
                choice.done(i, status.tables[i]);
            }
        }
    };
    if (oneAfterTheOther(choice)) {
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (!startable(i)) {
                continue;
            }
            if (choice.starting) {
                choice.starting(i);
            }
            exportOne(i, true);
            sayWritten(i);
        }
    } else {
        // Reports written at once hold the folder's lock for the whole run,
        // so that another exporter's reports come before or after all of them.
        std::optional<FolderLock> lock;
        if (choice.format == ExportFormat::report && makeFolder(dir) == 0) {
            lock.emplace(dir, *wait_);
        }
        if (lock && lock->error() != 0) {
            // A cancel that ended the wait started no table.
            status.cancelled = lock->error() == ECANCELED;
            for (std::size_t i = 0; i < tables.size(); ++i) {
                status.tables[i] = outcomeOf(tables[i], dir + listEntry(tables[i]) + ".log");
                status.tables[i].notStarted = status.cancelled;
                if (!status.cancelled) {
                    status.tables[i].writeErrno = lock->error();
                    if (choice.starting) {
                        choice.starting(i);
                    }
                    sayWritten(i);
                }
            }
            sayDone();
            return;
        }
        runInOrder(
            largestFirst(tables),
            std::min<unsigned>(choice.jobs, static_cast<unsigned>(tables.size())),
            [&](std::size_t i) {
                if (startable(i)) {
                    exportOne(i, false);
                }
            },
            [&](std::size_t i) {
                if (!status.tables[i].notStarted && choice.starting) {
                    choice.starting(i);
                }
                sayWritten(i);
            });
        if (choice.format == ExportFormat::report) {
            // The log points at the last report written.
            const auto last = std::find_if(status.tables.rbegin(), status.tables.rend(),
                                           [](const TableStatus& t) { return !t.notStarted; });
            if (last != status.tables.rend()) {
                setLogFile(last->path);
            }
        }
    }
    if (choice.catalogue) {
        // After the tables, whose objects it reads when they are done.
        const std::size_t i = tables.size();
        const std::string path = !choice.singleFile.empty() && tables.empty()
                                     ? choice.singleFile
                                     : dir + kCatalogueName + formatInfo(choice.format).extension;
        if (cancelled(choice)) {
            status.tables[i] = catalogueOutcome(path);
            status.tables[i].notStarted = true;
        } else {
            if (choice.starting) {
                choice.starting(i);
            }
            status.tables[i] =
                exportCatalogue(dir, choice.format, {&batch, &files[i], choice.sync}, path);
            sayWritten(i);
        }
    }
    putInPlace();
    sayDone();
    // A table not started, or one a stop cut short; a stop that came once
    // the last file was in place stopped nothing.
    status.cancelled =
        std::any_of(status.tables.begin(), status.tables.end(),
                    [](const TableStatus& t) { return t.notStarted || t.writeErrno == ECANCELED; });
}

// Opens status.path for target (its folder made first), and writes it with
// write(out, status), which returns the outcome.
template <class Write>
TableStatus TableExporter::intoFile(const std::string& dir, TableStatus status, FileTarget target,
                                    Write write) {
    if (const int code = makeFolder(dir); code != 0) {
        status.writeErrno = code;
        return status;
    }
    std::optional<SafeFile> lone;
    SafeFile& out = openFile(status.path, target, lone);
    if (out.temporary().empty()) {
        status.writeErrno = out.error();
        return status;
    }
    return write(out, std::move(status));
}

// Writes to out, through a cancellable output while a stop may end it, by
// write(to, status), then ends out: discarded when memory ran out, or when
// a table it reads failed and keepWhenFailed (status.kept), else closed.
template <class Write>
TableStatus TableExporter::writeOutput(Output& out, TableStatus status, bool keepWhenFailed,
                                       Write write) {
    std::optional<CancellableOutput> cancellable;
    Output& to = cancel_ != nullptr ? cancellable.emplace(out, *cancel_) : out;
    try {
        write(to, status);
    } catch (const std::bad_alloc&) {
        to.discard();
        status.written = false;
        status.writeErrno = ENOMEM;
        return status;
    }
    if (status.tableFailed() && keepWhenFailed) {
        to.discard();
        status.kept = true;
        return status;
    }
    status.written = to.close();
    status.writeErrno = status.written ? 0 : to.error();
    return status;
}

// Table's file in dir (file, else <entry><extension>).
TableStatus TableExporter::exportFile(const std::string& dir, ListedTable table,
                                      ExportFormat format, TextEncoding encoding, FileTarget target,
                                      const std::string& file) {
    return intoFile(dir, outcomeOf(table, fileIn(dir, table, format, file)), target,
                    [&](Output& out, TableStatus status) {
                        return writeRows(table, format, encoding, out, std::move(status));
                    });
}

TableStatus TableExporter::writeTable(ListedTable table, ExportFormat format, TextEncoding encoding,
                                      Output& out, std::string path) {
    TableStatus status = outcomeOf(table, {});
    status.path = std::move(path);
    return writeRows(table, format, encoding, out, std::move(status));
}

TableStatus TableExporter::catalogueOutcome(std::string path) {
    TableStatus status;
    status.catalogue = true;
    status.hadEarlier = !path.empty() && standsThere(path);
    status.path = std::move(path);
    return status;
}

TableStatus TableExporter::exportCatalogue(const std::string& dir, ExportFormat format,
                                           FileTarget target, const std::string& file) {
    return intoFile(dir, catalogueOutcome(file), target, [&](Output& out, TableStatus status) {
        return writeCatalogueRows(format, out, std::move(status));
    });
}

TableStatus TableExporter::writeCatalogue(ExportFormat format, Output& out, std::string path) {
    TableStatus status = catalogueOutcome({});
    status.path = std::move(path);
    return writeCatalogueRows(format, out, std::move(status));
}

void TableExporter::noteCatalogueInputs(const FilmCatalogue& catalogue, TableStatus& status) {
    // The table the notes are about: the first that failed, else the
    // first missing or cut short.
    const std::vector<CatalogueInput>& inputs = catalogue.inputs();
    auto noted = std::find_if(inputs.begin(), inputs.end(), [](const CatalogueInput& input) {
        return (input.scan.causeCode != 0 && input.scan.causeCode != kCauseFileNotFound) ||
               input.scan.readErrno != 0;
    });
    if (noted == inputs.end()) {
        noted = std::find_if(inputs.begin(), inputs.end(), [](const CatalogueInput& input) {
            return input.scan.causeCode != 0 || input.scan.trailingBytes != 0;
        });
    }
    if (noted != inputs.end()) {
        status.table = noted->table;
        status.tableFile = tableFile(noted->table);
        record(status, noted->scan);
    }
    status.records = catalogue.rows();
}

TableStatus TableExporter::writeCatalogueRows(ExportFormat format, Output& out,
                                              TableStatus status) {
    if (format != ExportFormat::csv && format != ExportFormat::json) {
        out.discard();
        status.writeErrno = EINVAL;  // the SQLite file has it as a view
        return status;
    }
    // Written only when every table it is made of was read whole (or is
    // missing): otherwise the earlier file stays.
    return writeOutput(out, std::move(status), true, [&](Output& to, TableStatus& status) {
        const FilmCatalogue catalogue(
            [this](ListedTable listed) -> Tabelle& { return table(listed); }, jobs_);
        noteCatalogueInputs(catalogue, status);
        if (status.tableFailed()) {
            return;
        }
        if (format == ExportFormat::csv) {
            writeCatalogueCsv(catalogue, to);
        } else {
            writeCatalogueJson(catalogue, to);
        }
    });
}

TableStatus TableExporter::writeRows(ListedTable listed, ExportFormat format, TextEncoding encoding,
                                     Output& out, TableStatus status) {
    const FormatInfo& info = formatInfo(format);
    if (info.tableWriter == nullptr) {
        status.writeErrno = EINVAL;  // a one-file format writes no table alone
        return status;
    }
    // A report keeps its headings whatever became of the table; a file of
    // rows is written only for a table read whole (or missing).
    return writeOutput(out, std::move(status), format != ExportFormat::report,
                       [&](Output& to, TableStatus& status) {
                           const std::unique_ptr<TableWriter> writer = info.tableWriter(
                               listed, info.utf8Only ? TextEncoding::utf8 : encoding, to);
                           record(status, writer->write(tableRow(listed), table(listed)));
                       });
}

namespace {

// What a one-file export lists of a table.
ExportedTable exportedTable(const TableStatus& status) {
    ExportedTable table;
    table.table = *status.table;
    table.file = status.tableFile;
    table.records = status.records;
    if (status.readErrno != 0) {
        table.status = "read error";
        table.cause = std::strerror(status.readErrno);
    } else if (status.tableFailed()) {
        table.status = "failed";
        table.cause = storedCause(status.causeCode);
    } else if (status.tableMissing()) {
        table.status = "missing";
        table.cause = storedCause(status.causeCode);
    } else if (status.cutShort()) {
        // The file ends inside a record: the whole records are exported.
        table.status = "cut short";
        table.cause = "ends " + std::to_string(status.trailingBytes) + " byte" +
                      (status.trailingBytes == 1 ? "" : "s") + " into record " +
                      std::to_string(status.fileRecords + 1);
    } else {
        table.status = "ok";
    }
    return table;
}

}  // namespace

// Writes the tables into one file, whole or not at all.
void TableExporter::exportDatabase(const ExportChoice& choice, RunStatus& status) {
    status.file = choice.destination;
    status.hadEarlier = standsThere(choice.destination);
    if (!choice.force) {
        if (EarlierFile earlier = earlierFileAt(formatInfo(choice.format), choice.destination);
            !earlier.replaceable) {
            status.failure = earlier.export_ ? RunFailure::foreignContent : RunFailure::notOurs;
            status.foreign = std::move(earlier.foreign);
            return;
        }
    }
    const std::string dir = splitPath(choice.destination).dir;
    if (const int code = dir.empty() ? 0 : makeFolder(dir); code != 0) {
        status.failure = RunFailure::folder;
        status.folder = dir;
        status.errorCode = code;
        return;
    }
    try {
        const std::unique_ptr<DatabaseWriter> database =
            formatInfo(choice.format)
                .databaseWriter(choice.destination, choice.cancel, choice.sync);
        DatabaseRun run{choice, status, *database, choice.database, true};
        run.ok = database->begin();
        // The catalogue first: it is the workbook's first sheet.
        std::optional<TableStatus> catalogue;
        if (run.ok && choice.catalogue && database->takesCatalogue()) {
            catalogue = addCatalogue(*database, run);
        }
        status.tables.resize(choice.tables.size());
        if (oneAfterTheOther(choice) || !database->writesParts()) {
            addTablesInTurn(*database, run);
        } else if (run.ok) {
            addTablesAtOnce(*database, run);
        }
        // Only the tables delivered stay: a failure stopped the others.
        status.tables.resize(static_cast<std::size_t>(
            std::count_if(status.tables.begin(), status.tables.end(),
                          [](const TableStatus& t) { return t.table.has_value(); })));
        if (catalogue) {
            // Told after the tables, as the other formats tell it.
            status.tables.push_back(std::move(*catalogue));
            for (const auto& tell : {choice.starting, choice.written}) {
                if (tell) {
                    tell(choice.tables.size());
                }
            }
            if (choice.done) {
                choice.done(choice.tables.size(), status.tables.back());
            }
        }
        finishDatabase(*database, run);
    } catch (const std::bad_alloc&) {
        status.databaseWritten = false;
        status.failure = RunFailure::outOfMemory;
    }
}

// The film catalogue into a one-file export that holds it, from the tables
// as they stand: like a table, it is not written when a table it is made
// of could not be read (unless partial), which fails the file.
TableStatus TableExporter::addCatalogue(DatabaseWriter& database, DatabaseRun& run) {
    TableStatus status = catalogueOutcome({});
    status.path = run.choice.destination;
    status.hadEarlier = run.status.hadEarlier;
    const FilmCatalogue catalogue([this](ListedTable listed) -> Tabelle& { return table(listed); },
                                  jobs_);
    noteCatalogueInputs(catalogue, status);
    run.status.tablesFailed = run.status.tablesFailed || status.tableFailed();
    if (!status.tableFailed() || run.choice.partial) {
        run.ok = database.addCatalogue(catalogue);
        status.written = run.ok;
    }
    return status;
}

bool TableExporter::DatabaseRun::cancelled() const {
    return choice.cancel != nullptr && choice.cancel->load() != 0;
}

// Table i's outcome, delivered in the order of the tables.
void TableExporter::deliverTable(DatabaseRun& run, std::size_t i, const TableScan& scan,
                                 bool written) {
    TableStatus& table = run.status.tables[i];
    table = outcomeOf(run.choice.tables[i], {});
    table.path = run.choice.destination;
    table.hadEarlier = run.status.hadEarlier;
    record(table, scan);
    table.written = written;
    table.sheets = run.writer.sheets(run.choice.tables[i]);
    table.rowsPerSheet = run.writer.rowsPerSheet();
    run.info.tables.push_back(exportedTable(table));
    run.status.tablesFailed = run.status.tablesFailed || table.tableFailed();
    if (run.choice.starting) {
        run.choice.starting(i);
    }
    if (run.choice.written) {
        run.choice.written(i);
    }
    if (run.choice.done) {
        run.choice.done(i, table);
    }
}

// One table after the other, on this thread, up to the first that could not
// be stored.
void TableExporter::addTablesInTurn(DatabaseWriter& database, DatabaseRun& run) {
    const std::vector<ListedTable>& tables = run.choice.tables;
    for (std::size_t i = 0; i < tables.size() && run.ok && !run.cancelled(); ++i) {
        bool written = false;
        const TableScan scan = database.addTable(tables[i], table(tables[i]), written);
        run.ok = written;
        deliverTable(run, i, scan, written);
    }
}

// The file's own connection writes tables too, the largest first; the other
// threads write parts, which it puts into the file between its own tables.
// Tables are delivered up to the first that failed or was not tried, since a
// failure elsewhere stopped the export.
void TableExporter::addTablesAtOnce(DatabaseWriter& database, DatabaseRun& run) {
    const std::vector<ListedTable>& tables = run.choice.tables;
    const unsigned parts =
        std::min<unsigned>(run.choice.jobs, static_cast<unsigned>(tables.size())) - 1;
    database.partsAtOnce(parts);
    std::vector<TableScan> scans(tables.size());
    std::vector<char> tried(tables.size(), 0);
    std::vector<char> written(tables.size(), 0);
    std::atomic<bool> ok = run.ok;
    bool delivering = true;
    runShared(
        largestFirst(tables), parts,
        [&](std::size_t i) {
            if (ok && !run.cancelled()) {
                tried[i] = 1;
                bool stored = false;
                scans[i] = database.addTablePart(tables[i], table(tables[i]), stored);
                written[i] = stored;
            }
        },
        [&](std::size_t i) {
            if (ok && !run.cancelled()) {
                tried[i] = 1;
                bool stored = false;
                scans[i] = database.addTable(tables[i], table(tables[i]), stored);
                written[i] = stored;
                ok = stored;
            }
        },
        [&](std::size_t i) {
            if (!ok || run.cancelled()) {
                tried[i] = 0;  // another table or a cancel stopped the export first
                return;
            }
            ok = written[i] != 0 && database.mergePart(tables[i]);
            if (!ok) {
                written[i] = 0;
            }
        },
        [&](std::size_t i) {
            delivering = delivering && tried[i] != 0;
            if (!delivering) {
                return;
            }
            deliverTable(run, i, scans[i], written[i] != 0);
            delivering = written[i] != 0;
        });
    run.ok = ok;
}

// Puts the file in place, unless tables failed and the export is not partial
// (the writer, destroyed unfinished, then leaves the target as it was).
void TableExporter::finishDatabase(DatabaseWriter& database, DatabaseRun& run) {
    RunStatus& status = run.status;
    if (run.ok && status.tablesFailed && !run.choice.partial) {
        status.failure = RunFailure::tablesFailed;
        return;
    }
    status.databaseWritten = run.ok && !run.cancelled() && database.finish(run.info);
    // A cancel too late to stop the file leaves it written, not cancelled.
    status.cancelled = !status.databaseWritten && run.cancelled();
    if (!status.databaseWritten) {
        status.failure = status.cancelled ? RunFailure::cancelled : RunFailure::writer;
        status.errorCode = database.errorCode();
        status.detail = database.error();
    }
}
