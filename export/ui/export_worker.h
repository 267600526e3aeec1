// An export run on a thread of its own, so that the window that started it
// stays responsive: the tables are written on the run's thread, and what
// becomes of each is handed back to the thread that started the run (the
// user-interface thread), in the order of the tables. The hand-over is a
// queue under a mutex that a timer of the starting thread empties; nothing
// else passes between the threads. The exporter belongs to the run's thread
// until the run has finished.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QTimer>

#include "export/table_exporter.h"

class ExportWorker : public QObject {
    Q_OBJECT

  public:
    // A table of a report run: its number and its list entry, as
    // TableExporter::exportTable takes them.
    struct Report {
        int number = 0;
        std::string entry;
    };

    // Called on the starting thread, as the exporter's callbacks of the
    // same names are (ExportChoice): starting(i) before table i is written,
    // written(i) once it is, done(i, status) with what became of it; none
    // for a table that a cancel kept from starting. finished(run) last, once
    // the run's thread has ended. waiting(notice) whenever the run waits for
    // another exporter (ExportChoice::waiting); a cancel ends the wait.
    struct Callbacks {
        std::function<void(std::size_t)> starting;
        std::function<void(std::size_t)> written;
        std::function<void(std::size_t, const TableStatus&)> done;
        std::function<void(const RunStatus&)> finished;
        std::function<void(const WaitNotice&)> waiting;
    };

    explicit ExportWorker(TableExporter& exporter, QObject* parent = nullptr);
    // Cancels a run that still goes on and waits for its thread.
    ~ExportWorker() override;
    ExportWorker(const ExportWorker&) = delete;
    ExportWorker& operator=(const ExportWorker&) = delete;

    // Reports: exportTable for each table in turn, top to bottom, each
    // pointing the log at its report (the last one stays the log).
    void startReports(std::vector<Report> reports, Callbacks callbacks);
    // Any format: the exporter's run of choice (its cancel, starting and
    // done are the run's own).
    void start(ExportChoice choice, Callbacks callbacks);

    // From start until finished has been called.
    bool running() const { return thread_.joinable(); }
    // Starts no further table; the ones being written are finished.
    void cancel() { cancel_ = 1; }
    bool cancelRequested() const { return cancel_ != 0; }

  private:
    void launch(std::function<RunStatus()> work, Callbacks callbacks);
    RunStatus writeReports(const std::vector<Report>& reports);
    // On the run's thread: queues what the starting thread is to hear.
    enum class Step { starting, written, done, waiting };
    void post(Step step, std::size_t i, const TableStatus* status = nullptr,
              const WaitNotice* notice = nullptr);
    // How the run waits for another exporter: within the exporter's bound,
    // posting each notice, ended by a cancel.
    WaitPolicy waitPolicy();
    // On the starting thread: hands on what was queued; after the run's
    // end, joins its thread and calls finished.
    void deliver();

    struct Event {
        Step step;
        std::size_t index;
        std::optional<TableStatus> status;  // of done
        std::optional<WaitNotice> notice;   // of waiting
    };

    TableExporter& exporter_;
    std::atomic<int> cancel_{0};
    Callbacks callbacks_;
    QTimer poll_;
    std::mutex mutex_;
    std::vector<Event> events_;        // queued, not yet handed on; under mutex_
    std::optional<RunStatus> result_;  // the run's end; under mutex_
    std::thread thread_;
};
