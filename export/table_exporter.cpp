#include "export/table_exporter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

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

// Runs work(i) for every i in startOrder (a permutation of 0 to n-1) on up
// to threads threads, and calls deliver(i) on the calling thread for i = 0,
// 1, ... n-1 as soon as work(i) has finished. An exception from work(i) is
// rethrown in deliver's place, after the threads have ended.
void runInOrder(const std::vector<std::size_t>& startOrder, unsigned threads,
                const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& deliver) {
    const std::size_t n = startOrder.size();
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<bool> isDone(n, false);
    std::vector<std::exception_ptr> errors(n);
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < n;) {
            const std::size_t i = startOrder[k];
            std::exception_ptr error;
            try {
                work(i);
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                isDone[i] = true;
                errors[i] = error;
            }
            finished.notify_one();
        }
    };
    std::vector<std::jthread> pool;  // joined before the state above is gone
    try {
        while (pool.size() < threads) {
            pool.emplace_back(worker);
        }
    } catch (const std::system_error&) {
        if (pool.empty()) {
            worker();  // no thread to be had: all of it on this one
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return isDone[i]; });
        }
        if (errors[i]) {
            next = n;  // start nothing more
            pool.clear();
            std::rethrow_exception(errors[i]);
        }
        deliver(i);
    }
}

// The size of a table's file, or 0 when it cannot be told.
std::uintmax_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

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

void TableExporter::exportTables(
    const std::vector<int>& numbers, ExportFormat format, TextEncoding encoding, unsigned jobs,
    const std::function<void(std::size_t, const ExportOutcome&)>& done) {
    const auto entryOf = [](int number) {
        return std::string(number >= 1 && number <= kTableCount
                               ? kTableEntries[static_cast<std::size_t>(number - 1)]
                               : "");
    };
    // A table object runs one operation at a time: a table named twice is
    // written twice, one after the other.
    std::vector<int> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    const bool repeated = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    if (jobs <= 1 || numbers.size() <= 1 || repeated || logSettings().nLogMask != 0) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const int number = numbers[i];
            done(i, format != ExportFormat::report ? exportFile(number, format, encoding)
                    : number < 1 || number > kTableCount
                        ? ExportOutcome{}
                        : exportTable(number, entryOf(number), encoding));
        }
        return;
    }

    const std::string dir = getApp()->getMessageDir();
    std::vector<ExportOutcome> outcomes(numbers.size());
    std::optional<MessageDirLock> lock;
    int dirError = 0;
    if (format == ExportFormat::report) {
        const int code = createDirectory(dir);
        dirError = code == EEXIST ? 0 : code;
        lock.emplace(dir);
    }
    // The largest files first, so that no thread is left with a large table
    // at the end while the others have nothing to do.
    std::vector<std::size_t> order(numbers.size());
    std::vector<std::uintmax_t> sizes(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        order[i] = i;
        sizes[i] = fileSize(getApp()->getDataDir() + tableFile(numbers[i]));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    runInOrder(
        order, std::min<unsigned>(jobs, static_cast<unsigned>(numbers.size())),
        [&](std::size_t i) {
            const int number = numbers[i];
            if (dirError != 0 && number >= 1 && number <= kTableCount) {
                outcomes[i].reportPath = dir + entryOf(number) + ".log";
                outcomes[i].writeErrno = dirError;
                return;
            }
            outcomes[i] = exportFile(number, format, encoding);
        },
        [&](std::size_t i) { done(i, outcomes[i]); });
    const auto last = std::find_if(numbers.rbegin(), numbers.rend(),
                                   [](int n) { return n >= 1 && n <= kTableCount; });
    if (format == ExportFormat::report && last != numbers.rend()) {
        setLogFile(dir + entryOf(*last) + ".log");
    }
}

// Table number's file in the message directory, written without the log.
ExportOutcome TableExporter::exportFile(int number, ExportFormat format, TextEncoding encoding) {
    if (number < 1 || number > kTableCount) {
        return {};
    }
    const std::string path = getApp()->getMessageDir() +
                             kTableEntries[static_cast<std::size_t>(number - 1)] +
                             fileExtension(format);
    if (format == ExportFormat::report) {
        std::remove(path.c_str());  // a new file, as the log channel makes it
    }
    FileOutput out(path);
    return writeTable(number, format, encoding, out, path);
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
