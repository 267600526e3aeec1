// zelvo-screenshot: opens the main dialog on an installation, then the about
// box and the dedication dialog, on the offscreen platform, and saves a PNG
// of each. Rows 1, 6 and 10 are selected in the main dialog's picture; then
// one picture per format chosen (ZELVOExport-csv.png, ...), one after the
// three tables were exported as CSV into a scratch folder, one of a report
// run of all tables into that folder held at tbFilm (ZELVOExport-running.png:
// the table layer's read seam holds its reads) and one after that run was
// cancelled (ZELVOExport-cancelled.png). The texts are in the user's language
// (LANG); POINTS, when given, is the size of the desktop's font. When the
// dialog refuses the installation, its message box is saved instead.
//
//   zelvo-screenshot INSTALLATION OUTPUT_DIRECTORY [POINTS]
//
// The installation is handed to the dialog through a private settings
// directory; the user's own settings stay untouched. Exit codes: 0 done,
// 1 bad usage, 2 the dialog refused the installation, 3 a file not saved.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "export/formats.h"
#include "export/ui/export_app.h"
#include "export/ui/export_dlg.h"
#include "shell/applikation.h"
#include "shell/ui/about_dlg.h"
#include "shell/ui/widmung_dlg.h"
#include "store/datenbank.h"
#include "store/table_file.h"

namespace {

// The program objects, constructed in this order before main runs.
CApplikation theApp;
Datenbank theDatenbank;

enum ExitCode { kExitDone = 0, kExitUsage = 1, kExitRefused = 2, kExitNotSaved = 3 };

// Lets the event loop run for a while: paints, animation frames.
void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget& window, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "zelvo-screenshot: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A message box the dialog shows would wait for a user: print it, save its
// picture as message.png and close it.
void closeMessageBoxes(QObject* context, const QDir& output) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [output] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "zelvo-screenshot: %s\n%s\n", qPrintable(box->windowTitle()),
                         qPrintable(box->text()));
            settle(50);
            save(*box, output, "message.png");
            box->reject();
        }
    });
    timer->start(10);
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: zelvo-screenshot INSTALLATION OUTPUT_DIRECTORY [POINTS]\n");
        return kExitUsage;
    }
    const int points = argc == 4 ? std::atoi(argv[3]) : 0;
    if (argc == 4 && (points < 4 || points > 72)) {
        std::fprintf(stderr, "zelvo-screenshot: POINTS from 4 to 72\n");
        return kExitUsage;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    const QString installation = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QDir output(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "zelvo-screenshot: cannot create %s\n", argv[2]);
        return kExitNotSaved;
    }

    QApplication application(argc, argv);
    if (points != 0) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    installUserLanguage();
    {
        QSettings key(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                      QStringLiteral("TOLVANE"));
        key.setValue(QStringLiteral("BinaryPath"), installation);
    }
    CExportDlg::exitProcess = [](int) { std::exit(kExitRefused); };
    closeMessageBoxes(&application, output);

    CExportDlg dialog(theDatenbank);
    dialog.initDialog();
    dialog.show();
    settle(100);
    std::fprintf(stderr, "zelvo-screenshot: main dialog shown %lld ms after start\n",
                 static_cast<long long>(sinceStart.elapsed()));
    auto* list = dialog.findChild<QTableWidget*>(QStringLiteral("ctlList"));
    list->setFocus();
    for (const int row : {0, 5, 9}) {
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    settle(50);
    bool saved = save(dialog, output, "ZELVOExport.png");

    auto* formats = dialog.findChild<QComboBox*>(QStringLiteral("ctlFormat"));
    for (int i = 0; i < formats->count(); ++i) {
        formats->setCurrentIndex(i);
        QMetaObject::invokeMethod(formats, "activated", Q_ARG(int, i));
        settle(50);
        const std::string name =
            std::string("ZELVOExport-") + formatInfo(dialog.chosenFormat()).name + ".png";
        saved = save(dialog, output, name.c_str()) && saved;
    }
    const QTemporaryDir scratch;
    CExportDlg::chooseFolder = [&scratch](QWidget*, const QString&, const QString&) {
        return scratch.path();
    };
    formats->setCurrentIndex(1);
    QMetaObject::invokeMethod(formats, "activated", Q_ARG(int, 1));
    dialog.findChild<QPushButton*>(QStringLiteral("ctlWaehlen"))->click();
    dialog.findChild<QPushButton*>(QStringLiteral("ctlExport"))->click();
    while (dialog.running()) {
        settle(20);
    }
    settle(50);
    saved = save(dialog, output, "ZELVOExport-after-run.png") && saved;

    // A run of all tables whose tbFilm is held at its first read.
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    bool release = false;
    tablefiletest::stallReads("/Film.dat", [&](const std::string&) {
        std::unique_lock lock(mutex);
        held = true;
        released.wait(lock, [&] { return release; });
    });
    const auto isHeld = [&] {
        const std::lock_guard lock(mutex);
        return held;
    };
    formats->setCurrentIndex(0);  // reports, into the scratch folder chosen for CSV
    list->selectAll();
    dialog.findChild<QPushButton*>(QStringLiteral("ctlExport"))->click();
    while (!isHeld()) {
        settle(20);
    }
    settle(100);
    saved = save(dialog, output, "ZELVOExport-running.png") && saved;
    dialog.findChild<QPushButton*>(QStringLiteral("ctlAbbrechen"))->click();
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    while (dialog.running()) {
        settle(20);
    }
    tablefiletest::stallReads("", {});
    settle(50);
    saved = save(dialog, output, "ZELVOExport-cancelled.png") && saved;

    CAboutDlg about(&dialog);
    about.initDialog();
    about.show();
    settle(450);  // a few frames into the clip
    saved = save(about, output, "about.png") && saved;

    CWidmungDlg widmung(&about);
    widmung.initDialog();
    widmung.show();
    settle(700);
    saved = save(widmung, output, "widmung.png") && saved;

    return saved ? kExitDone : kExitNotSaved;
}
