// Benchmark of the dialog's export run on a large sample database, on the
// offscreen platform: how long the window waits between two paints while a
// SQLite export of all tables runs (the window is asked to repaint every
// 50 ms, as a moving mouse or an expose would), how long its event loop
// waits between two turns, and how soon a run ends after Abbrechen: after
// the click, and after the last read of a table file (the tables in flight
// read their files to the end; the table layer's read seam tells the time of
// each read).
//
//   dialog_bench [--records N] [--cache-dir DIR] [--cancel-after MS] [--rounds N]
//
// The sample installation is generated once into the cache folder
// (default bench-cache/records-N-dialog/). Times are wall-clock times: on a
// shared machine they vary; the figures to look at are the longest gaps.

// Before Qt's headers, which make "slots" a keyword.
#include "tools/sampledb/sample_db.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "export/own_settings_writer.h"
#include "export/ui/export_app.h"
#include "export/ui/export_dlg.h"
#include "shell/own_settings.h"
#include "store/datenbank.h"
#include "store/table_file.h"

namespace {

// The program objects, constructed in this order before main runs.
extern Datenbank theDatenbank;
CExportApp theApp(theDatenbank);
Datenbank theDatenbank;

struct Options {
    std::uint64_t records = 2000000;
    std::string cacheDir = "bench-cache";
    int cancelAfter = 3000;  // ms into the cancelled run
    int rounds = 3;
};

// The longest time between two events that it is told of.
class Gaps {
  public:
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        count_ = 0;
    }
    void tick() {
        const qint64 now = clock_.elapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
        ++count_;
    }
    qint64 longest() const { return longest_; }
    qint64 count() const { return count_; }

  private:
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 count_ = 0;
};

class PaintCounter : public QObject {
  public:
    explicit PaintCounter(Gaps& gaps) : gaps_(gaps) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            gaps_.tick();
        }
        return false;
    }

  private:
    Gaps& gaps_;
};

std::string installation(const Options& o) {
    const std::string dir =
        std::filesystem::absolute(o.cacheDir + "/records-" + std::to_string(o.records) + "-dialog")
            .string() +
        "/";
    if (!std::filesystem::exists(dir + ".complete")) {
        std::fprintf(stderr, "generating %s ...\n", dir.c_str());
        std::filesystem::remove_all(dir);
        SampleOptions sample;
        sample.records = o.records;
        writeSampleInstallation(dir, sample);
        std::ofstream(dir + ".complete").put('\n');
    }
    return dir;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--records") == 0 && more) {
            o.records = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--cache-dir") == 0 && more) {
            o.cacheDir = argv[++i];
        } else if (std::strcmp(argv[i], "--cancel-after") == 0 && more) {
            o.cancelAfter = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && more) {
            o.rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: dialog_bench [--records N] [--cache-dir DIR] "
                         "[--cancel-after MS] [--rounds N]\n");
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        return 2;
    }
    const std::string install = installation(o);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QTemporaryDir config;
    const QTemporaryDir out;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication application(argc, argv);
    {
        QSettings key(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                      QStringLiteral("TOLVANE"));
        key.setValue(QStringLiteral("BinaryPath"), QString::fromStdString(install));
    }
    writeOwnSetting("Export/Format", "sqlite");
    writeOwnSetting("Export/File", out.path().toStdString() + "/z.sqlite");

    CExportDlg dialog(theDatenbank);
    if (!dialog.initDialog()) {
        return 1;
    }
    dialog.show();
    auto* list = dialog.findChild<QTableWidget*>(QStringLiteral("ctlList"));
    auto* exportButton = dialog.findChild<QPushButton*>(QStringLiteral("ctlExport"));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("ctlAbbrechen"));
    Gaps paints;
    Gaps turns;
    PaintCounter counter(paints);
    dialog.installEventFilter(&counter);
    QTimer asks;  // a repaint asked for every 50 ms
    QObject::connect(&asks, &QTimer::timeout, &dialog, [&] { dialog.update(); });
    QTimer loop;  // a turn of the event loop every 10 ms
    QObject::connect(&loop, &QTimer::timeout, &dialog, [&] { turns.tick(); });
    // The time of the last read of a table file, in ms of the steady clock.
    std::atomic<qint64> lastRead{0};
    const auto now = [] {
        return static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    };
    tablefiletest::stallReads(".dat", [&](const std::string&) { lastRead = now(); });

    std::printf("%llu records, SQLite of all tables through the dialog\n",
                static_cast<unsigned long long>(o.records));
    std::printf("%-10s %10s %16s %16s %12s\n", "run", "ms", "longest paint gap", "longest loop gap",
                "paints");
    for (int round = 0; round < o.rounds; ++round) {
        for (const bool cancelled : {false, true}) {
            list->selectAll();
            QElapsedTimer clock;
            qint64 cancelledAt = -1;
            QTimer cancelTimer;
            cancelTimer.setSingleShot(true);
            QObject::connect(&cancelTimer, &QTimer::timeout, &dialog, [&] {
                cancelledAt = clock.elapsed();
                cancel->click();
            });
            QEventLoop wait;
            const auto finished =
                QObject::connect(&dialog, &CExportDlg::exportFinished, &wait, &QEventLoop::quit);
            paints.start();
            turns.start();
            asks.start(50);
            loop.start(10);
            clock.start();
            if (cancelled) {
                cancelTimer.start(o.cancelAfter);
            }
            exportButton->click();
            wait.exec();
            const qint64 total = clock.elapsed();
            const qint64 afterLastRead = now() - lastRead;
            asks.stop();
            loop.stop();
            QObject::disconnect(finished);
            cancelTimer.stop();
            if (cancelled && cancelledAt >= 0) {
                std::printf(
                    "%-10s %10lld %16lld %16lld %12lld   ended %lld ms after Abbrechen, %lld ms "
                    "after the last read\n",
                    "cancelled", static_cast<long long>(total),
                    static_cast<long long>(paints.longest()),
                    static_cast<long long>(turns.longest()), static_cast<long long>(paints.count()),
                    static_cast<long long>(total - cancelledAt),
                    static_cast<long long>(afterLastRead));
            } else {
                std::printf("%-10s %10lld %16lld %16lld %12lld\n", "whole",
                            static_cast<long long>(total), static_cast<long long>(paints.longest()),
                            static_cast<long long>(turns.longest()),
                            static_cast<long long>(paints.count()));
            }
            std::fflush(stdout);
        }
    }
    return 0;
}
