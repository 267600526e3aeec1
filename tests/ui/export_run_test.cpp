// The main dialog's export run on its own thread: the window repaints and
// follows the tables while one blocks; Abbrechen, Escape, the close box and
// Beenden during a run stop it after the tables in flight, keep every
// earlier file whole and say what was written. A table blocks through the
// table layer's read seam: its first read waits until the test lets it go.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "export/formats.h"
#include "export/own_settings_writer.h"
#include "export/table_exporter.h"
#include "export/table_rows.h"
#include "export/ui/export_app.h"
#include "export/ui/export_dlg.h"
#include "shell/own_settings.h"
#include "store/datenbank.h"
#include "store/table_file.h"
#include "tests/support/fixture_db.h"
#include "tests/support/folder_lock_holder.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_support.h"

namespace {

// The program objects, in the order the program defines them.
extern Datenbank theDatenbank;
CExportApp theApp(theDatenbank);
Datenbank theDatenbank;

// Holds the reads of table files: the first `passing` files read go
// through, any other waits at its first read until open(), as a table on a
// hung network share does.
class ReadGate {
  public:
    ReadGate() {
        tablefiletest::stallReads(".dat", [this](const std::string& path) { stall(path); });
    }
    ~ReadGate() { tablefiletest::stallReads("", {}); }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;

    void close(std::size_t passing) {
        const std::lock_guard lock(mutex_);
        passing_ = passing;
        passed_.clear();
        open_ = false;
    }
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // Reads waiting at the gate now.
    std::size_t waiting() {
        const std::lock_guard lock(mutex_);
        return waiting_;
    }

  private:
    void stall(const std::string& path) {
        std::unique_lock lock(mutex_);
        if (open_ || passed_.count(path) != 0 || passed_.size() < passing_) {
            passed_.insert(path);
            return;
        }
        ++waiting_;
        opened_.wait(lock, [this] { return open_; });
        --waiting_;
    }

    std::mutex mutex_;
    std::condition_variable opened_;
    std::size_t passing_ = 0;
    std::set<std::string> passed_;
    bool open_ = true;
    std::size_t waiting_ = 0;
};

// Counts the paints of a widget, and writes down what the progress bar
// shows each time it is painted.
class PaintWatch : public QObject {
  public:
    PaintWatch(QWidget* window, QProgressBar* progress) : window_(window), progress_(progress) {
        window_->installEventFilter(this);
        progress_->installEventFilter(this);
    }

    int windowPaints = 0;
    QStringList barPaints;  // "value of maximum"

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (watched == window_) {
                ++windowPaints;
            } else {
                barPaints
                    << QStringLiteral("%1 of %2").arg(progress_->value()).arg(progress_->maximum());
            }
        }
        return false;
    }

  private:
    QWidget* window_;
    QProgressBar* progress_;
};

// The first eight tables of the list: all of them have a table file.
constexpr int kRows = 8;

// An earlier export of tbAlias into the file of a one-file format, as the
// program writes it (an export replaces no other file); its bytes.
std::string writeEarlierExport(ExportFormat format, const std::string& file) {
    TableExporter exporter;
    ExportChoice choice;
    choice.tables = {ListedTable::tbAlias};
    choice.format = format;
    choice.destination = file;
    exporter.run(choice);
    return readFile(file);
}

}  // namespace

class ExportRunTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowFollowsTheRunWhileATableBlocks();
    void cancelKeepsEarlierFilesAndSaysWhatWasWritten_data();
    void cancelKeepsEarlierFilesAndSaysWhatWasWritten();
    void closingDuringARunEndsAfterTheTablesInFlight_data();
    void closingDuringARunEndsAfterTheTablesInFlight();
    void waitForAnotherExporterIsSaidAndEndedByCancel();

  private:
    std::string dataDir() const { return install_->path() + "Daten/"; }
    std::string outDir() const { return scratch_->path() + "out/"; }
    std::unique_ptr<CExportDlg> openDialog(const QString& format);
    template <typename T>
    T* child(const CExportDlg& dialog, const char* name) const {
        return dialog.findChild<T*>(QString::fromLatin1(name));
    }
    void selectFirstRows(CExportDlg& dialog) const;
    // Presses Export with the gate closed after the first table and waits
    // until a table is held at it.
    bool startAndHold(CExportDlg& dialog);

    std::unique_ptr<PrivateConfigHome> configHome_;
    std::unique_ptr<TempDir> install_;
    std::unique_ptr<TempDir> scratch_;
    std::unique_ptr<ReadGate> gate_;
};

void ExportRunTest::initTestCase() {
    configHome_ = std::make_unique<PrivateConfigHome>();
    CExportDlg::exitProcess = [](int) { QFAIL("the dialog ended the process"); };
}

void ExportRunTest::init() {
    install_ = std::make_unique<TempDir>();
    scratch_ = std::make_unique<TempDir>();
    QVERIFY(QDir().mkpath(QString::fromStdString(dataDir())));
    QVERIFY(QDir().mkpath(QString::fromStdString(outDir())));
    writeFixtureDatabase(dataDir());
    QSettings key(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                  QStringLiteral("TOLVANE"));
    key.setValue(QStringLiteral("BinaryPath"), QString::fromStdString(install_->path()));
    gate_ = std::make_unique<ReadGate>();
}

void ExportRunTest::cleanup() {
    gate_.reset();
    install_.reset();
    scratch_.reset();
}

std::unique_ptr<CExportDlg> ExportRunTest::openDialog(const QString& format) {
    writeOwnSetting("Export/Format", format.toStdString());
    writeOwnSetting("Export/Folder", outDir());
    writeOwnSetting("Export/File", outDir() + "z.sqlite");
    return openInitialisedDialog<CExportDlg>(theDatenbank);
}

void ExportRunTest::selectFirstRows(CExportDlg& dialog) const {
    auto* list = child<QTableWidget>(dialog, "ctlList");
    for (int row = 0; row < kRows; ++row) {
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

bool ExportRunTest::startAndHold(CExportDlg& dialog) {
    gate_->close(1);
    QTest::mouseClick(child<QPushButton>(dialog, "ctlExport"), Qt::LeftButton);
    return dialog.running() && QTest::qWaitFor([this] { return gate_->waiting() > 0; }, 60000);
}

void ExportRunTest::windowFollowsTheRunWhileATableBlocks() {
    const auto dialog = openDialog(QStringLiteral("report"));
    QVERIFY(dialog);
    const auto openGate = qScopeGuard([this] { gate_->open(); });
    auto* list = child<QTableWidget>(*dialog, "ctlList");
    auto* progress = child<QProgressBar>(*dialog, "ctlProgress");
    auto* status = child<QLabel>(*dialog, "ctlStatus");
    auto* exportButton = child<QPushButton>(*dialog, "ctlExport");
    auto* cancel = child<QPushButton>(*dialog, "ctlAbbrechen");
    for (const int row : {0, 1, 2}) {  // tbAlias, tbBildformate, tbBox
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QVERIFY(!cancel->isVisible());
    PaintWatch paints(dialog.get(), progress);
    QSignalSpy finished(dialog.get(), &CExportDlg::exportFinished);

    // tbAlias goes through, tbBildformate is held at its first read.
    QVERIFY(startAndHold(*dialog));
    QTRY_COMPARE(status->text(), QStringLiteral("tbBildformate"));
    QTRY_VERIFY(paints.barPaints.contains(QStringLiteral("1 of 3")));
    QCOMPARE(progress->value(), 1);
    QCOMPARE(selectedRows(list), QStringLiteral("1 2"));
    QVERIFY(fileExists(outDir() + "tbAlias.log"));
    QVERIFY(!exportButton->isEnabled());
    QVERIFY(cancel->isVisible());
    QVERIFY(cancel->isEnabled());
    // The window repaints, and a second Export is turned away.
    const int before = paints.windowPaints;
    dialog->update();
    QTRY_VERIFY(paints.windowPaints > before);
    dialog->onExport();
    QVERIFY(finished.isEmpty());
    QVERIFY(dialog->running());

    gate_->open();
    QVERIFY(finished.wait(60000));
    QCOMPARE(progress->value(), 3);
    QCOMPARE(status->text(), QString());
    QCOMPARE(selectedRows(list), QStringLiteral("-"));
    QVERIFY(exportButton->isEnabled());
    QVERIFY(!cancel->isVisible());
    for (const int row : {0, 1, 2}) {
        const ExpectedReport& report = fixtureReports()[std::size_t(row)];
        QCOMPARE(readFile(outDir() + report.entry + ".log"), reportText(report.lines));
    }
    QCOMPARE(child<QLabel>(*dialog, "ctlErgebnis")->text(),
             QStringLiteral("3 Tabellen nach %1 geschrieben")
                 .arg(QString::fromStdString(outDir()).chopped(1)));
}

void ExportRunTest::cancelKeepsEarlierFilesAndSaysWhatWasWritten_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("reports") << "report";
    QTest::newRow("csv") << "csv";
    QTest::newRow("json") << "json";
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("workbook") << "xlsx";
}

void ExportRunTest::cancelKeepsEarlierFilesAndSaysWhatWasWritten() {
    QFETCH(QString, format);
    const FormatInfo& info = formatInfo(*formatNamed(format.toStdString()));
    const bool oneFile = info.databaseWriter != nullptr;
    const auto dialog = openDialog(format);
    QVERIFY(dialog);
    const std::string oneFileTarget = outDir() + "z" + info.extension;
    std::string earlier = "the earlier file";
    if (oneFile) {
        earlier = writeEarlierExport(info.format, oneFileTarget);
    } else {
        for (int row = 0; row < kRows; ++row) {
            writeFile(outDir() + kTableEntries[row] + info.extension, earlier);
        }
    }
    const QStringList filesBefore =
        QDir(QString::fromStdString(outDir())).entryList(QDir::Files, QDir::Name);
    const auto openGate = qScopeGuard([this] { gate_->open(); });
    selectFirstRows(*dialog);
    auto* list = child<QTableWidget>(*dialog, "ctlList");
    auto* cancel = child<QPushButton>(*dialog, "ctlAbbrechen");
    QSignalSpy finished(dialog.get(), &CExportDlg::exportFinished);
    MessageBoxSpy box;

    QVERIFY(startAndHold(*dialog));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!cancel->isEnabled());
    QVERIFY(dialog->running());  // the tables in flight go on
    gate_->open();
    QVERIFY(finished.wait(60000));

    QVERIFY(!box.seen());  // a cancel is no failure
    QVERIFY(!dialog->running());
    // Nothing beside the targets: no temporary file is left.
    QCOMPARE(QDir(QString::fromStdString(outDir())).entryList(QDir::Files, QDir::Name),
             filesBefore);
    const QString result = child<QLabel>(*dialog, "ctlErgebnis")->toolTip();
    if (oneFile) {
        QCOMPARE(readFile(oneFileTarget), earlier);
        QCOMPARE(result, QString::fromUtf8("Nichts nach %1 geschrieben: abgebrochen; die frühere "
                                           "Datei bleibt erhalten")
                             .arg(QString::fromStdString(oneFileTarget)));
        // Nothing was written: the tables stay chosen for the next Export.
        QCOMPARE(selectedRows(list), QStringLiteral("0 1 2 3 4 5 6 7"));
        QVERIFY(!child<QPushButton>(*dialog, "ctlOeffnen")->isEnabled());
        return;
    }
    // Each table's file is either the earlier one or the whole new one; the
    // rows still selected are the tables not written.
    QStringList written;
    QStringList notWritten;
    for (int row = 0; row < kRows; ++row) {
        const std::string file = outDir() + kTableEntries[row] + info.extension;
        const std::string bytes = readFile(file);
        if (bytes == earlier) {
            notWritten << QString::number(row);
            continue;
        }
        written << QString::fromLatin1(kTableEntries[row]);
        if (format == QLatin1String("report")) {
            QCOMPARE(bytes, reportText(fixtureReports()[std::size_t(row)].lines));
        } else {
            QVERIFY2(!bytes.empty() && bytes.back() == '\n', kTableEntries[row]);
        }
    }
    if (format == QLatin1String("report")) {
        // One after the other: the first, and the one held when cancelled.
        QCOMPARE(written, QStringList({"tbAlias", "tbBildformate"}));
    }
    QVERIFY2(!written.isEmpty() && !notWritten.isEmpty(), qPrintable(written.join(' ')));
    QCOMPARE(selectedRows(list), notWritten.join(QLatin1Char(' ')));
    QCOMPARE(result, QStringLiteral("Abgebrochen: %1 von 8 Tabellen nach %2 geschrieben, die "
                                    "übrigen nicht")
                         .arg(written.size())
                         .arg(QString::fromStdString(outDir()).chopped(1)));
    QCOMPARE(child<QProgressBar>(*dialog, "ctlProgress")->value(), int(written.size()));
    QVERIFY(child<QPushButton>(*dialog, "ctlOeffnen")->isEnabled());
}

void ExportRunTest::closingDuringARunEndsAfterTheTablesInFlight_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    for (const char* format : {"report", "sqlite"}) {
        const QString f = QString::fromLatin1(format);
        QTest::addRow("%s, Escape", format) << f << "Escape" << int(QDialog::Rejected);
        QTest::addRow("%s, close box", format) << f << "close box" << int(QDialog::Rejected);
        QTest::addRow("%s, Beenden", format) << f << "Beenden" << int(QDialog::Accepted);
        QTest::addRow("%s, Enter in the list", format)
            << f << "Enter in the list" << int(QDialog::Accepted);
    }
}

void ExportRunTest::closingDuringARunEndsAfterTheTablesInFlight() {
    QFETCH(QString, format);
    QFETCH(QString, how);
    QFETCH(int, result);
    const auto dialog = openDialog(format);
    QVERIFY(dialog);
    const std::string sqliteFile = outDir() + "z.sqlite";
    const std::string earlier = writeEarlierExport(ExportFormat::sqlite, sqliteFile);
    const auto openGate = qScopeGuard([this] { gate_->open(); });
    selectFirstRows(*dialog);
    auto* list = child<QTableWidget>(*dialog, "ctlList");
    QSignalSpy finished(dialog.get(), &CExportDlg::exportFinished);
    MessageBoxSpy box;
    QVERIFY(startAndHold(*dialog));

    if (how == QLatin1String("Escape")) {
        QTest::keyClick(list, Qt::Key_Escape);
    } else if (how == QLatin1String("close box")) {
        QVERIFY(!dialog->close());  // the close waits for the run
    } else if (how == QLatin1String("Beenden")) {
        QTest::mouseClick(child<QPushButton>(*dialog, "ctlBeenden"), Qt::LeftButton);
    } else {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
    }
    // Nothing is asked; the window waits for the table in flight.
    QVERIFY(!box.seen());
    QVERIFY(dialog->isVisible());
    gate_->open();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 60000);

    QCOMPARE(dialog->result(), result);
    QVERIFY(!dialog->running());
    QVERIFY(finished.isEmpty());  // closed: nothing more is shown
    QVERIFY(!box.seen());
    QCOMPARE(readFile(sqliteFile), earlier);
    // Reports: the first and the one in flight; SQLite: nothing beside the file.
    QCOMPARE(QDir(QString::fromStdString(outDir())).entryList(QDir::Files, QDir::Name),
             format == QLatin1String("report")
                 ? QStringList({"tbAlias.log", "tbBildformate.log", "z.sqlite"})
                 : QStringList{"z.sqlite"});
}

QTEST_MAIN(ExportRunTest)
// Another exporter holds the report folder's lock: the status line says
// whom the run waits for and how long at most, and Abbrechen ends the wait
// with nothing written and nothing failed.
void ExportRunTest::waitForAnotherExporterIsSaidAndEndedByCancel() {
    const auto dialog = openDialog(QStringLiteral("report"));
    QVERIFY(dialog);
    const FolderLockHolder lock(outDir());
    const pid_t holder = lock.pid();
    QVERIFY(holder > 0);
    child<QTableWidget>(*dialog, "ctlList")->selectRow(0);
    QSignalSpy finished(dialog.get(), &CExportDlg::exportFinished);
    MessageBoxSpy box;
    QTest::mouseClick(child<QPushButton>(*dialog, "ctlExport"), Qt::LeftButton);
    auto* status = child<QLabel>(*dialog, "ctlStatus");
    const QString waiting = QStringLiteral("Warte auf Prozess %1 (").arg(holder);
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(waiting), 60000);
    QVERIFY2(status->text().contains(QString::fromStdString(outDir()).chopped(1)) &&
                 status->text().endsWith(QStringLiteral("; höchstens 60 s")),
             qPrintable(status->text()));
    QVERIFY(dialog->running());
    QTest::mouseClick(child<QPushButton>(*dialog, "ctlAbbrechen"), Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QVERIFY(!box.seen());  // a cancel is no failure
    QVERIFY(!fileExists(outDir() + "tbAlias.log"));
    QCOMPARE(child<QLabel>(*dialog, "ctlErgebnis")->toolTip(),
             QStringLiteral("Abgebrochen: 0 von 1 Tabelle nach %1 geschrieben, die übrigen nicht")
                 .arg(QString::fromStdString(outDir()).chopped(1)));
}

#include "export_run_test.moc"
