/*
 * Runs an export on a std::thread and replays its progress on the thread that owns the worker.
 * startReports and start both wrap their work for launch, which clears the state of the previous
 * run before the new thread exists. The work reports through post into events_, and its RunStatus
 * goes into result_ last. The poll timer calls deliver, which needs an event loop on the owning
 * thread and ends the run by joining it.
 */
#include "export/ui/export_worker.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "shell/applikation.h"

namespace {

// How often the starting thread looks for news of the run: often enough
// that the bar and the status text follow the tables without a lag one sees.
constexpr int kPollMilliseconds = 25;

}  // namespace

ExportWorker::ExportWorker(TableExporter& exporter, QObject* parent)
    : QObject(parent), exporter_(exporter) {
    poll_.setInterval(kPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &ExportWorker::deliver);
}

// The thread must end before the members it uses are destroyed. What is still queued is dropped,
// so finished is not called for a run ended this way.
ExportWorker::~ExportWorker() {
    if (thread_.joinable()) {
        cancel();
        thread_.join();
    }
}

void ExportWorker::startReports(std::vector<Report> reports, Callbacks callbacks) {
    launch([this, reports = std::move(reports)] { return writeReports(reports); },
           std::move(callbacks));
}

void ExportWorker::start(ExportChoice choice, Callbacks callbacks) {
    choice.cancel = &cancel_;
    choice.starting = [this](std::size_t i) { post(Step::starting, i); };
    choice.written = [this](std::size_t i) { post(Step::written, i); };
    choice.done = [this](std::size_t i, const TableStatus& status) {
        post(Step::done, i, &status);
    };
    choice.waiting = waitPolicy().waiting;
    launch([this, choice = std::move(choice)] { return exporter_.run(choice); },
           std::move(callbacks));
}

// The previous thread must already be joined, because assigning to a joinable std::thread
// terminates the process. That is also why events_ and result_ can be reset here without the
// mutex.
void ExportWorker::launch(std::function<RunStatus()> work, Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    cancel_ = 0;
    events_.clear();
    result_.reset();
    thread_ = std::thread([this, work = std::move(work)] {
        RunStatus run = work();
        const std::lock_guard lock(mutex_);
        result_ = std::move(run);
    });
    poll_.start();
}

RunStatus ExportWorker::writeReports(const std::vector<Report>& reports) {
    RunStatus run;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const Report& report = reports[i];
        // The loop goes on after a cancel so that run.tables keeps one entry per report, in order.
        // With five reports and a cancel while index 1 is being written, indexes 2 to 4 are
        // entered as not started.
        if (cancel_ != 0) {
            TableStatus skipped;
            skipped.table = listedTable(report.number);
            skipped.path = getApp()->getMessageDir() + report.entry + ".log";
            skipped.notStarted = true;
            run.tables.push_back(std::move(skipped));
            run.cancelled = true;
            continue;
        }
        post(Step::starting, i);
        run.tables.push_back(exporter_.exportTable(report.number, report.entry,
                                                   TextEncoding::windows1252, waitPolicy()));
        // Such a table has had its starting event but gets neither written nor done.
        if (TableStatus& table = run.tables.back();
            table.notStarted || (cancel_ != 0 && table.writeErrno == ECANCELED)) {
            table.notStarted = true;  // the cancel came as it began, or ended its wait
            table.writeErrno = 0;
            run.cancelled = true;
            continue;
        }
        post(Step::written, i);
        post(Step::done, i, &run.tables.back());
    }
    return run;
}

WaitPolicy ExportWorker::waitPolicy() {
    WaitPolicy policy;
    policy.waiting = [this](const WaitNotice& notice) { post(Step::waiting, 0, nullptr, &notice); };
    policy.cancel = &cancel_;
    return policy;
}

// Status and notice are copied, since the caller's objects need not outlive the call: writeReports
// passes a pointer into run.tables, whose elements move when the vector grows.
void ExportWorker::post(Step step, std::size_t i, const TableStatus* status,
                        const WaitNotice* notice) {
    Event event{step, i, std::nullopt, std::nullopt};
    if (status != nullptr) {
        event.status = *status;
    }
    if (notice != nullptr) {
        event.notice = *notice;
    }
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

void ExportWorker::deliver() {
    std::vector<Event> events;
    std::optional<RunStatus> result;
    {
        // The lock covers only the swaps, so the run can go on posting while the callbacks
        // execute.
        const std::lock_guard lock(mutex_);
        events.swap(events_);
        result.swap(result_);  // only with every event before it
    }
    for (const Event& event : events) {
        switch (event.step) {
            case Step::starting:
                if (callbacks_.starting) {
                    callbacks_.starting(event.index);
                }
                break;
            case Step::written:
                if (callbacks_.written) {
                    callbacks_.written(event.index);
                }
                break;
            case Step::done:
                if (callbacks_.done) {
                    callbacks_.done(event.index, *event.status);
                }
                break;
            case Step::waiting:
                if (callbacks_.waiting) {
                    callbacks_.waiting(*event.notice);
                }
                break;
        }
    }
    if (!result) {
        return;
    }
    poll_.stop();
    // From here running() is false, which lets finished start another run.
    thread_.join();
    // finished may start the next run, which sets new callbacks.
    const Callbacks callbacks = std::move(callbacks_);
    // A moved-from std::function has an unspecified value, hence the explicit reset.
    callbacks_ = {};
    if (callbacks.finished) {
        callbacks.finished(*result);
    }
}
