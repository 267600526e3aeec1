// The main dialog: start-up checks (the installation from the settings file or
// a Wine prefix), the table list, its keys, the export run with its progress
// and failure report, the context menu and the about box.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "export/table_exporter.h"
#include "export/ui/export_app.h"
#include "export/ui/export_dlg.h"
#include "shell/ui/about_dlg.h"
#include "store/datenbank.h"
#include "store/table_file.h"
#include "tests/support/fixture_db.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine_prefix_fixture.h"
#include "tests/ui/ui_test_support.h"

namespace {

// The program objects, in the order the program defines them.
extern Datenbank theDatenbank;
// Globals of one source file are constructed in the order of their definitions, so the application
// object receives a reference to a Datenbank that is not constructed yet. Its constructor can keep
// that reference, but the object behind it is usable only after the next line has run.
CExportApp theApp(theDatenbank);
Datenbank theDatenbank;

// Writes the installation directory to the per-user settings, exactly as spelled by the caller,
// with or without a final separator. sync() puts it on disk at once; init() looks for the
// resulting file right after this call.
void setBinaryPath(const std::string& dir) {
    QSettings key(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                  QStringLiteral("TOLVANE"));
    key.setValue(QStringLiteral("BinaryPath"), QString::fromStdString(dir));
    key.sync();
}

// Takes away only the one key and leaves the settings file in place. Tests that call this need no
// clean-up of their own, because init() writes the key again before the next test or data row.
void removeBinaryPath() {
    QSettings key(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                  QStringLiteral("TOLVANE"));
    key.remove(QStringLiteral("BinaryPath"));
    key.sync();
}

// Writes down what the status text, the list and the progress bar show each
// time one of them is painted while it records.
class RunRecorder : public QObject {
  public:
    // The filter for the list sits on its viewport, since a scroll area's contents are painted
    // there and the paint events go to that widget. messageDir must end with a separator, because
    // report names are appended to it directly.
    RunRecorder(QLabel* status, QTableWidget* list, QProgressBar* progress, std::string messageDir)
        : status_(status), list_(list), progress_(progress), messageDir_(std::move(messageDir)) {
        status_->installEventFilter(this);
        list_->viewport()->installEventFilter(this);
        progress_->installEventFilter(this);
    }

    // Paints what is pending, then records changes from what is shown now.
    void start() {
        // Paints left over from opening the dialog and clicking rows are handled here, while
        // recording_ is still false, so they do not reach the log.
        QCoreApplication::processEvents();
        for (QObject* control :
             {static_cast<QObject*>(status_), static_cast<QObject*>(list_->viewport()),
              static_cast<QObject*>(progress_)}) {
            // The present state becomes the baseline of each control. A later repaint that shows
            // the same thing equals its baseline and adds no line. The status text comes first, so
            // that entry_ is set before the list is described.
            lastLine_[control] = describe(control);
        }
        recording_ = true;
    }
    // The event filters stay installed and merely pass events on, so start() could be called again
    // on the same recorder.
    void stop() { recording_ = false; }

    // One line per change of what a control shows, in painting order.
    QStringList log;

  protected:
    // Runs before the watched control handles the event, so it describes the state that is about
    // to be painted. Each path returns false: returning true would swallow the paint and the
    // control would no longer be drawn.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!recording_ || event->type() != QEvent::Paint) {
            return false;
        }
        // A repaint also paints whatever else is pending: keep changes only.
        const QString line = describe(watched);
        // The reference points into the hash, so assigning to it below updates the stored line.
        // start() has already made an entry for all three controls.
        QString& last = lastLine_[watched];
        if (line != last) {
            log << line;
            last = line;
        }
        return false;
    }

  private:
    // Builds the line for one control, and for the status text also remembers the shown name. A
    // list line therefore reports on the table whose name was painted last, which ties the
    // clearing of a row to the report of that same table.
    QString describe(QObject* control) {
        if (control == status_) {
            entry_ = status_->text();
            return QStringLiteral("status %1 | selected %2 | progress %3")
                .arg(entry_, selectedRows(list_), progressText());
        }
        if (control == progress_) {
            return QStringLiteral("progress %1").arg(progressText());
        }
        return QStringLiteral("list | selected %1 | report %2")
            .arg(selectedRows(list_), reportState());
    }
    // Gives value and range together, for example "1 of 0..3" after the first of three tables, so
    // a change of the range alone is recorded as well.
    QString progressText() const {
        return QStringLiteral("%1 of %2..%3")
            .arg(progress_->value())
            .arg(progress_->minimum())
            .arg(progress_->maximum());
    }
    // Looks on disk at the moment of the paint: with entry_ "tbAlias" it tests for tbAlias.log in
    // the message directory. "written" in a list line thus proves that the file existed before the
    // row was shown as cleared.
    QString reportState() const {
        const bool written = fileExists(messageDir_ + entry_.toStdString() + ".log");
        return written ? QStringLiteral("written") : QStringLiteral("none");
    }

    // The three controls belong to the dialog. The tests declare the recorder after the dialog, so
    // it is destroyed first and its filters go with it.
    QLabel* status_;
    QTableWidget* list_;
    QProgressBar* progress_;
    std::string messageDir_;
    // The name last painted in the status text, which may lag behind the label's current text.
    QString entry_;
    bool recording_ = false;
    // Keyed by the object that receives the paint events, so the list is found under its viewport
    // and not under the table widget.
    QHash<QObject*, QString> lastLine_;
};

}  // namespace

// Drives the real dialog against a fixture installation. Settings home and exit hook are set up
// once for the whole run, while the installation directory, its database and the settings key are
// made afresh for each test and each data row. The application and database objects are global and
// keep their state from one test to the next.
class ExportDlgTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsTheThirtyTablesUnselected();
    void installationDirectories_data();
    void installationDirectories();
    void fatalStarts_data();
    void fatalStarts();
    void versionWithAnotherDatePasses();
    void findsAWineInstallation();
    void layoutFollowsTheTemplate_data();
    void layoutFollowsTheTemplate();
    void tabOrder();
    void keysThatEndTheDialog_data();
    void keysThatEndTheDialog();
    void ctrlASelectsAllRows_data();
    void ctrlASelectsAllRows();
    void plainASelectsNothingNew();

    void exportsSelectedRowsInListOrder();
    void secondExportExportsNothing();
    void allTablesExportLikeTheReportWriter();
    void reportsTablesNotFullyExported();

    void contextMenuOpensTheAboutBox_data();
    void contextMenuOpensTheAboutBox();
    void aboutBoxOpensOnlyOnce();
    void startUpRunsTheDialogModally_data();
    void startUpRunsTheDialogModally();

  private:
    // Depends on the temporary directory's path ending with a separator, as does messageDir().
    // Both follow install_, so they are valid only between init() and cleanup().
    std::string dataDir() const { return install_->path() + "Daten/"; }
    std::string messageDir() const { return install_->path() + "Meldungen/"; }
    // The installation directory as the settings key gives it: no separator.
    std::string installDir() const {
        const std::string& path = install_->path();
        // Drops exactly one character, the final separator: "/tmp/x/" becomes "/tmp/x".
        return path.substr(0, path.size() - 1);
    }
    // A dialog after a successful initialisation, shown and active.
    std::unique_ptr<CExportDlg> openDialog();
    // Finds the control by object name. The dialog keeps ownership, and the result is null if no
    // child has that name and type.
    QTableWidget* list(const CExportDlg& dialog) const {
        return dialog.findChild<QTableWidget*>(QStringLiteral("ctlList"));
    }
    QPushButton* button(const CExportDlg& dialog, const char* name) const {
        return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Adds a row to the selection as a Ctrl+click does.
    void ctrlClickRow(QTableWidget* table, int row) const;
    // Presses Export and waits for the end of the run.
    bool exportAndWait(CExportDlg& dialog) const {
        // The run goes on after the click has returned, so the wait ends with the dialog's
        // exportFinished signal and not with the click.
        return clickAndWait(button(dialog, "ctlExport"), &dialog, &CExportDlg::exportFinished);
    }

    // Lives as long as the test object, so every settings access of the tests goes to a private
    // directory and not to the user's own configuration.
    std::unique_ptr<PrivateConfigHome> configHome_;
    // Replaced by init() and removed by cleanup(), so no report or altered table file reaches the
    // next test.
    std::unique_ptr<TempDir> install_;
    // The codes handed to the exit hook since the last init(), in order. An empty vector means
    // that the dialog did not ask to end the process.
    std::vector<int> exitCodes_;
};

// The private configuration directory has to exist before the first QSettings object is made,
// which happens in init().
void ExportDlgTest::initTestCase() {
    configHome_ = std::make_unique<PrivateConfigHome>();
    // Replaces the real process exit, which would end the test program as well. The hook returns
    // to its caller, so the code after a fatal message goes on running and initDialog() can be
    // seen to return false.
    CExportDlg::exitProcess = [this](int code) { exitCodes_.push_back(code); };
}

// Runs before each test function and each data row. Only the data directory is created; the
// directory for the reports is left to the program, or to a test that needs something in it
// beforehand.
void ExportDlgTest::init() {
    install_ = std::make_unique<TempDir>();
    QVERIFY(QDir().mkpath(QString::fromStdString(dataDir())));
    writeFixtureDatabase(dataDir());
    setBinaryPath(installDir());
    // Proves that the key landed in the private configuration directory. If the redirection did
    // not work, the tests would be changing the user's own settings, so the test stops here.
    QVERIFY(QFile::exists(configHome_->path() + QStringLiteral("/Halvik/TOLVANE.conf")));
    exitCodes_.clear();
}

void ExportDlgTest::cleanup() {
    install_.reset();
}

std::unique_ptr<CExportDlg> ExportDlgTest::openDialog() {
    return openInitialisedDialog<CExportDlg>(theDatenbank);
}

// Control toggles a row in an extended selection: a row already selected would be taken out again,
// so each row must be clicked once only.
void ExportDlgTest::ctrlClickRow(QTableWidget* table, int row) const {
    QTableWidgetItem* item = table->item(row, 0);
    // visualItemRect() gives viewport coordinates, and for a row scrolled out of sight these lie
    // outside the visible area, where the click would miss. Scrolling first makes the centre of
    // the row a real target.
    table->scrollToItem(item);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualItemRect(item).center());
}

void ExportDlgTest::listsTheThirtyTablesUnselected() {
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("ZELVOExport"));
    const QTableWidget* table = list(*dialog);
    QCOMPARE(table->columnCount(), 1);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Datentabellen"));
    QVERIFY(table->showGrid());
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(!table->horizontalHeader()->sectionsClickable());

    // A wrong count ends the test here, before the loop asks for items that do not exist and uses
    // a null pointer.
    QCOMPARE(table->rowCount(), 30);
    for (int row = 0; row < 30; ++row) {
        QCOMPARE(table->item(row, 0)->text(), QString::fromLatin1(kTableEntries[row]));
        // Each item carries its table number, which counts from 1 while rows count from 0: row 0
        // holds 1 and row 29 holds 30.
        QCOMPARE(table->item(row, 0)->data(Qt::UserRole).toInt(), row + 1);
    }
    // Fixed names check the order independently of kTableEntries. It is not alphabetical:
    // tbDVD_Box stands before tbDVD, so sorting the list would break the link between row and
    // table number.
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("tbAlias"));
    QCOMPARE(table->item(4, 0)->text(), QStringLiteral("tbDVD_Box"));
    QCOMPARE(table->item(5, 0)->text(), QStringLiteral("tbDVD"));
    QCOMPARE(table->item(29, 0)->text(), QStringLiteral("tbVormerkName"));
    QCOMPARE(selectedRows(table), QStringLiteral("-"));
    QCOMPARE(dialog->countSelected(), 0);
    QVERIFY(!dialog->windowIcon().isNull());
}

void ExportDlgTest::installationDirectories_data() {
    QTest::addColumn<bool>("trailingSeparator");
    QTest::newRow("without separator") << false;
    QTest::newRow("with separator") << true;
}

// Both spellings of the setting must lead to the same directories with exactly one separator:
// "/tmp/x" and "/tmp/x/" both give "/tmp/x/Daten/".
void ExportDlgTest::installationDirectories() {
    QFETCH(bool, trailingSeparator);
    setBinaryPath(trailingSeparator ? install_->path() : installDir());
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(getApp()->getDataDir(), dataDir());
    QCOMPARE(getApp()->getMessageDir(), messageDir());
}

// The first column selects the preparation in fatalStarts(). A value not named there falls into
// the last branch, which deletes the version file; the "no version file" row relies on this.
void ExportDlgTest::fatalStarts_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("informative");
    const QString mismatch = QString::fromUtf8(
        "Die Datenversion ist inkompatibel\nIST\t: %1\nSOLL\t: 4.0.0.1 - 20070406\n"
        "Bitte schauen Sie bzgl. dieses Problems\nauf den Internetseiten der ZELVO nach.");
    QTest::newRow("no BinaryPath")
        << "no BinaryPath" << QString::fromUtf8("ZELVO wurde nicht gefunden...") << "Fehler"
        << QString();
    QTest::newRow("data version 4.0.0.2")
        << "4.0.0.2" << QStringLiteral("### Falsche Datenversion ###")
        << mismatch.arg(QStringLiteral("4.0.0.2 - 20070406")) << QString();
    QTest::newRow("no version file, read as 0.0.0.0")
        << "no version file" << QStringLiteral("### Falsche Datenversion ###") << mismatch.arg("")
        << QString();
    // A link is never written through: the box says why no version was read.
    QTest::newRow("a linked version file without a record")
        << "linked" << QStringLiteral("### Falsche Datenversion ###") << mismatch.arg("")
        << QString::fromUtf8(
               "DatenVersion.dat enthält keinen Versionsdatensatz und bekommt "
               "keinen: es ist ein symbolischer Link, und durch einen Link wird "
               "nie geschrieben");
}

void ExportDlgTest::fatalStarts() {
    QFETCH(QString, setting);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QString, informative);
    // A directory apart from the installation, so that the link test has a target which the dialog
    // could reach only through the link.
    const TempDir outside;
    if (setting == QLatin1String("no BinaryPath")) {
        removeBinaryPath();
    } else if (setting == QLatin1String("4.0.0.2")) {
        writeFile(dataDir() + "DatenVersion.dat", versionRecord(4, 0, 0, 2));
    } else if (setting == QLatin1String("linked")) {
        writeFile(outside.path() + "leer.dat", "");
        // symlink() fails if the name is already taken, so the fixture's version file has to go
        // first.
        QVERIFY(::unlink((dataDir() + "DatenVersion.dat").c_str()) == 0);
        QVERIFY(::symlink((outside.path() + "leer.dat").c_str(),
                          (dataDir() + "DatenVersion.dat").c_str()) == 0);
    } else {
        QVERIFY(::unlink((dataDir() + "DatenVersion.dat").c_str()) == 0);
    }
    // A marker in the global application object. Without it the data directory of an earlier test
    // would still be there, and the check below could not tell whether the failed start had
    // changed it.
    getApp()->setDataDir("unchanged/");

    // Built directly and not through openDialog(), because initDialog() is expected to fail here
    // and its return value is what is tested.
    CExportDlg dialog(theDatenbank);
    MessageBoxSpy box;
    QVERIFY(!dialog.initDialog());

    QVERIFY(box.seen());
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, text);
    QCOMPARE(box.informative, informative);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Compares the whole vector, so the exit must be requested exactly once and with code 0.
    QCOMPARE(exitCodes_, std::vector<int>{0});
    QVERIFY(!dialog.isVisible());
    // The list stays empty after a failed check, so no table can be chosen from an installation
    // that was refused.
    QCOMPARE(list(dialog)->rowCount(), 0);
    if (setting == QLatin1String("no BinaryPath")) {
        QCOMPARE(getApp()->getDataDir(), std::string("unchanged/"));
    }
    if (setting == QLatin1String("linked")) {
        // The target was created empty and must still be empty: no version record has been written
        // through the link.
        QCOMPARE(readFile(outside.path() + "leer.dat"), std::string());
    }
}

// Only the four version numbers decide. The date 20991231 differs from the 20070406 named in the
// mismatch text, yet the start succeeds without a message.
void ExportDlgTest::versionWithAnotherDatePasses() {
    writeFile(dataDir() + "DatenVersion.dat", versionRecord(4, 0, 0, 1, "20991231"));
    MessageBoxSpy box;
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(!box.seen());
    QVERIFY(exitCodes_.empty());
    QCOMPARE(list(*dialog)->rowCount(), 30);
}

void ExportDlgTest::findsAWineInstallation() {
    // init() has just set the key to its own installation. With the key gone, the Wine prefix is
    // the place left to find one.
    removeBinaryPath();
    const WinePrefixFixture prefix(
        wineUserReg(wineStringLine(u"BinaryPath", u"C:\\Programme\\Größe ZELVO")));
    prefix.linkDrive("c:", "../drive_c");
    // On disk the directories are in lower case and the data directory is DATEN, while the
    // registry value says "Programme\Größe ZELVO". Windows names ignore case and this file system
    // may not, so each part has to be matched without regard to case.
    const std::string installation = prefix.path() + "drive_c/programme/größe zelvo/";
    QVERIFY(QDir().mkpath(QString::fromStdString(installation + "DATEN")));
    writeFixtureDatabase(installation + "DATEN/");
    const QByteArray ownPrefix = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", QByteArray::fromStdString(prefix.path()));
    const auto dialog = openDialog();
    // Put back before the first check, because a failing QVERIFY returns from the function and
    // would leave the fixture's prefix set for the tests that follow.
    qputenv("WINEPREFIX", ownPrefix);
    QVERIFY(dialog);
    QVERIFY(exitCodes_.empty());

    // The drive is a link and the temporary directory may lie behind another one, so the expected
    // path starts from the resolved directory, as the program's own does.
    const std::string mapped =
        QDir(QString::fromStdString(prefix.path() + "drive_c")).canonicalPath().toStdString() +
        "/programme/größe zelvo/";
    QCOMPARE(getApp()->getDataDir(), mapped + "DATEN/");
    // DATEN exists and keeps its spelling on disk. No message directory has been made, so its name
    // appears in the program's own spelling.
    QCOMPARE(getApp()->getMessageDir(), mapped + "Meldungen/");
    QTableWidget* table = list(*dialog);
    QCOMPARE(table->rowCount(), 30);
    // Row numbers and the indices of fixtureReports() agree, so row 9 is compared with report 9.
    ctrlClickRow(table, 9);  // tbFilm
    QVERIFY(exportAndWait(*dialog));
    QCOMPARE(readFile(mapped + "Meldungen/tbFilm.log"), reportText(fixtureReports()[9].lines));
}

void ExportDlgTest::layoutFollowsTheTemplate_data() {
    QTest::addColumn<int>("pointSize");  // of the desktop's font; 0: as it is
    QTest::newRow("the desktop's font") << 0;
    QTest::newRow("16 points") << 16;
}

// The template's places in dialog units of the desktop's font, at any size;
// no text is cut.
void ExportDlgTest::layoutFollowsTheTemplate() {
    QFETCH(int, pointSize);
    const QFont desktop = QApplication::font();
    // The application font is shared by all tests. The guard restores it even if a check returns
    // early, and being declared before the dialog it runs after the dialog has been destroyed.
    const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
    // Measured with the unchanged font, as a yardstick for the 16-point row.
    const int defaultHeight = DialogUnits(desktop).size(383, 256).height();
    if (pointSize != 0) {
        QFont font = desktop;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
    }
    const auto dialog = openDialog();
    QVERIFY(dialog);
    const DialogUnits& du = dialog->units();
    // The template's 207 units high, and below them the format and destination.
    QCOMPARE(dialog->size(), du.size(383, 256));
    QCOMPARE(dialog->font(), QApplication::font());  // the desktop's
    // Growth can be expected only if the row's font really is larger; on a desktop already set to
    // 16 points the comparison is left out.
    if (pointSize > desktop.pointSize()) {
        QVERIFY(dialog->height() > defaultHeight);
    }

    struct Control {
        const char* name;
        QRect rect;  // dialog units
    };
    // The places fit together: the list ends at 14 + 162 = 176, where the progress bar begins, and
    // the bar ends at 182, one unit above the status text. Export ends at 133 + 50 = 183, which
    // leaves 16 units before Beenden.
    const Control controls[] = {
        {"ctlList", {2, 14, 378, 162}},     {"ctlExport", {133, 190, 50, 14}},
        {"ctlBeenden", {199, 190, 50, 14}}, {"ctlAuswahl", {5, 3, 76, 8}},
        {"ctlProgress", {2, 176, 378, 6}},  {"ctlStatus", {2, 183, 99, 8}},
    };
    // Created in template order, which is also the order of the Tab key.
    QList<QWidget*> children;
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Dialogs and menus can be direct children too, but they are windows of their own and
        // would shift the index by which the controls are compared.
        if (!child->isWindow()) {
            children << child;
        }
    }
    // More children than the six above must exist, since the format and destination follow them.
    // The check also keeps the index in the loop within the list.
    QVERIFY(children.size() > qsizetype(std::size(controls)));
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        const Control& c = controls[i];
        QCOMPARE(children[int(i)]->objectName(), QString::fromLatin1(c.name));
        QCOMPARE(children[int(i)]->geometry(),
                 du.rect(c.rect.x(), c.rect.y(), c.rect.width(), c.rect.height()));
    }

    // Every text fits its control.
    for (const char* name : {"ctlExport", "ctlBeenden"}) {
        QPushButton* b = button(*dialog, name);
        // The size hint includes the style's margins around the text, so it may exceed the button
        // by up to 16 pixels. The next check measures the bare text without that allowance.
        QVERIFY2(b->sizeHint().width() <= b->width() + 16, name);
        // The ampersand marks the mnemonic and is not drawn, so it must not count towards the
        // width.
        QVERIFY(b->fontMetrics().horizontalAdvance(b->text().remove('&')) < b->width());
    }
    const auto* label = dialog->findChild<QLabel*>(QStringLiteral("ctlAuswahl"));
    QCOMPARE(label->text(), QStringLiteral("Tabelle(n)-Auswahl"));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    const auto* status = dialog->findChild<QLabel*>(QStringLiteral("ctlStatus"));
    // During a run the label shows one table name after another, so each of them is measured and
    // not just the text it holds now.
    for (const char* entry : kTableEntries) {
        QVERIFY2(
            status->fontMetrics().horizontalAdvance(QString::fromLatin1(entry)) <= status->width(),
            entry);
    }
    // Every text of the window fits its control, the run's Abbrechen too.
    for (const QLabel* text : dialog->findChildren<QLabel*>()) {
        QVERIFY2(text->fontMetrics().horizontalAdvance(text->text().remove('&')) <= text->width(),
                 qPrintable(text->objectName()));
        QVERIFY2(text->fontMetrics().height() <= text->height(), qPrintable(text->objectName()));
    }
    for (const QPushButton* b : dialog->findChildren<QPushButton*>()) {
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text().remove('&')) < b->width(),
                 qPrintable(b->objectName()));
        QVERIFY2(b->fontMetrics().height() < b->height(), qPrintable(b->objectName()));
    }
    const auto* format = dialog->findChild<QComboBox*>(QStringLiteral("ctlFormat"));
    QVERIFY(format->sizeHint().width() <= format->width());
    QVERIFY(format->fontMetrics().height() < format->height());
    QVERIFY(list(*dialog)->verticalHeader()->defaultSectionSize() >
            list(*dialog)->fontMetrics().height());
    // No button is the default one.
    QVERIFY(!button(*dialog, "ctlExport")->isDefault());
    QVERIFY(!button(*dialog, "ctlBeenden")->isDefault());
    QVERIFY(!button(*dialog, "ctlExport")->autoDefault());
    QVERIFY(!button(*dialog, "ctlBeenden")->autoDefault());
    QCOMPARE(button(*dialog, "ctlBeenden")->text(), QStringLiteral("&Beenden"));
}

void ExportDlgTest::tabOrder() {
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QTableWidget* table = list(*dialog);
    table->setFocus();
    // The window system may activate the dialog with a delay, so the focus is awaited before the
    // first key is sent.
    QTRY_COMPARE(QApplication::focusWidget(), table);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button(*dialog, "ctlExport"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button(*dialog, "ctlBeenden"));
    // The format and destination come after the template's controls; the
    // button that opens the last run's folder is off before a run.
    for (const char* name : {"ctlFormat", "ctlZiel", "ctlWaehlen"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
    }
    // The sixth Tab closes the circle. Disabled widgets are left out of the focus chain; once a
    // run has enabled the folder button, there is one stop more before the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), table);
}

// The result column is compared only in rows where the dialog ends; the 0 in the Export row is a
// filler. The two Enter keys have different key codes, so both need a row.
void ExportDlgTest::keysThatEndTheDialog_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("result");
    const Qt::KeyboardModifiers none;
    QTest::newRow("Enter in the list")
        << "ctlList" << Qt::Key_Return << none << true << int(QDialog::Accepted);
    QTest::newRow("keypad Enter in the list")
        << "ctlList" << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << true
        << int(QDialog::Accepted);
    QTest::newRow("Enter on Beenden")
        << "ctlBeenden" << Qt::Key_Return << none << true << int(QDialog::Accepted);
    QTest::newRow("Enter on Export runs the export")
        << "ctlExport" << Qt::Key_Return << none << false << 0;
    QTest::newRow("Escape") << "ctlList" << Qt::Key_Escape << none << true
                            << int(QDialog::Rejected);
    QTest::newRow("Alt+B") << "ctlList" << Qt::Key_B << Qt::KeyboardModifiers(Qt::AltModifier)
                           << true << int(QDialog::Accepted);
}

void ExportDlgTest::keysThatEndTheDialog() {
    QFETCH(QString, focus);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, ends);
    QFETCH(int, result);
    const auto dialog = openDialog();
    QVERIFY(dialog);
    auto* target = dialog->findChild<QWidget*>(focus);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // The selected row makes either outcome visible on disk: with the report absent the key only
    // closed the dialog, with it present the key started an export.
    list(*dialog)->selectRow(0);  // an export would write tbAlias.log
    // Has to listen before the key is sent, as the run may finish before the test gets to wait for
    // it.
    QSignalSpy exported(dialog.get(), &CExportDlg::exportFinished);

    QTest::keyClick(target, key, modifiers);

    // A mnemonic presses its button with a short animation.
    QTRY_COMPARE(dialog->isVisible(), !ends);
    if (ends) {
        QCOMPARE(dialog->result(), result);
        QVERIFY(!fileExists(messageDir() + "tbAlias.log"));
    } else {
        // wait() notices only signals that arrive after it is called. If the run has already
        // ended, the first condition is true and the wait is skipped; otherwise it would use up
        // the full minute and fail.
        QVERIFY(!exported.isEmpty() || exported.wait(60000));
        QVERIFY(fileExists(messageDir() + "tbAlias.log"));
    }
}

void ExportDlgTest::ctrlASelectsAllRows_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("in the list") << "ctlList";
    QTest::newRow("on Export") << "ctlExport";
    QTest::newRow("on Beenden") << "ctlBeenden";
    QTest::newRow("in the format") << "ctlFormat";
    QTest::newRow("in the destination") << "ctlZiel";
    QTest::newRow("on the chooser's button") << "ctlWaehlen";
}

// The shortcut belongs to the whole dialog: whichever control has the focus, it selects the rows
// of the list and leaves the focus where it was.
void ExportDlgTest::ctrlASelectsAllRows() {
    QFETCH(QString, focus);
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QTableWidget* table = list(*dialog);
    auto* target = dialog->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // Starts from a partial selection, so that the key has to extend it to all 30 rows and cannot
    // merely toggle something.
    table->selectRow(7);
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dialog->countSelected(), 30);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 30);
    QCOMPARE(QApplication::focusWidget(), target);
    // A line edit normally takes Ctrl+A for its own text, so here the dialog must get hold of the
    // key first. For other controls the cast gives null and the check is left out.
    if (auto* field = qobject_cast<QLineEdit*>(target)) {
        QVERIFY(!field->hasSelectedText());  // the tables, not the field's text
    }
}

// Without Control the key must change nothing, neither from an empty selection nor from a single
// selected row, and Shift does not turn it into the shortcut.
void ExportDlgTest::plainASelectsNothingNew() {
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QTableWidget* table = list(*dialog);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_A);
    QCOMPARE(selectedRows(table), QStringLiteral("-"));
    ctrlClickRow(table, 7);
    QTest::keyClick(table, Qt::Key_A);
    QTest::keyClick(table, Qt::Key_A, Qt::ShiftModifier);
    QCOMPARE(selectedRows(table), QStringLiteral("7"));
}

void ExportDlgTest::exportsSelectedRowsInListOrder() {
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QTableWidget* table = list(*dialog);
    // Clicked as 29, 0, 5 on purpose: the run has to follow the order of the list, 0, 5, 29, and
    // not the order of the clicks.
    ctrlClickRow(table, 29);  // tbVormerkName, whose table file is missing
    ctrlClickRow(table, 0);   // tbAlias
    ctrlClickRow(table, 5);   // tbDVD
    QCOMPARE(selectedRows(table), QStringLiteral("0 5 29"));
    auto* status = dialog->findChild<QLabel*>(QStringLiteral("ctlStatus"));
    auto* progress = dialog->findChild<QProgressBar*>(QStringLiteral("ctlProgress"));
    RunRecorder run(status, table, progress, messageDir());

    MessageBoxSpy box;
    run.start();
    // Recording ends with the signal itself. Whatever is repainted while the wait returns, such as
    // the emptied status text, stays out of the log.
    connect(dialog.get(), &CExportDlg::exportFinished, this, [&run] { run.stop(); });
    QVERIFY(exportAndWait(*dialog));

    // The bar reset; then each table: status text shown, row cleared once
    // its report is written, bar stepped.
    const QStringList expected = {
        "progress 0 of 0..3",
        "status tbAlias | selected 0 5 29 | progress 0 of 0..3",
        "list | selected 5 29 | report written",
        "progress 1 of 0..3",
        "status tbDVD | selected 5 29 | progress 1 of 0..3",
        "list | selected 29 | report written",
        "progress 2 of 0..3",
        "status tbVormerkName | selected 29 | progress 2 of 0..3",
        "list | selected - | report written",
        "progress 3 of 0..3",
    };
    // Joined into one string, so that a failure prints both sequences in full and not just the
    // first differing element.
    QCOMPARE(run.log.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
    QCOMPARE(status->text(), QString());
    QCOMPARE(progress->value(), 3);
    QCOMPARE(progress->maximum(), 3);
    // An override cursor applies to the whole application until it is taken back, so none may
    // remain after the run.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!box.seen());  // a missing table file is no failure

    // Table numbers of the rows 0, 5 and 29; subtracting 1 gives the index of the expected report.
    for (const int number : {1, 6, 30}) {
        const ExpectedReport& report = fixtureReports()[std::size_t(number - 1)];
        QCOMPARE(readFile(messageDir() + report.entry + ".log"), reportText(report.lines));
    }
    // Exactly three files, so no report was written for a table that had not been selected.
    QCOMPARE(QDir(QString::fromStdString(messageDir())).entryList(QDir::Files).size(), 3);
}

void ExportDlgTest::secondExportExportsNothing() {
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QTableWidget* table = list(*dialog);
    ctrlClickRow(table, 9);
    QVERIFY(exportAndWait(*dialog));
    // The first run has cleared the selection. With its report deleted, a renewed export of the
    // same table would show up as a new file in the final count.
    QVERIFY(::unlink((messageDir() + "tbFilm.log").c_str()) == 0);

    auto* status = dialog->findChild<QLabel*>(QStringLiteral("ctlStatus"));
    auto* progress = dialog->findChild<QProgressBar*>(QStringLiteral("ctlProgress"));
    RunRecorder run(status, table, progress, messageDir());
    run.start();
    QTest::mouseClick(button(*dialog, "ctlExport"), Qt::LeftButton);
    QCoreApplication::processEvents();
    run.stop();

    // Only the bar is reset; no table is announced and no row touched; the
    // result line says why, and the last run's folder can still be opened.
    QVERIFY2(run.log.filter(QRegularExpression(QStringLiteral("^(status|list)"))).isEmpty(),
             qPrintable(run.log.join(QLatin1Char('\n'))));
    QVERIFY(!dialog->running());
    QCOMPARE(progress->minimum(), 0);
    // The upper end of the range is the number of selected tables, which is 0 here.
    QCOMPARE(progress->maximum(), 0);
    QCOMPARE(progress->value(), 0);
    QCOMPARE(status->text(), QString());
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("ctlErgebnis"))->text(),
             QString::fromUtf8("Keine Tabelle gewählt"));
    QVERIFY(button(*dialog, "ctlOeffnen")->isEnabled());
    QCOMPARE(QDir(QString::fromStdString(messageDir())).entryList(QDir::Files).size(), 0);
}

// Starts from Ctrl+A and compares all reports with the expected lines, so every table definition
// passes through the dialog once.
void ExportDlgTest::allTablesExportLikeTheReportWriter() {
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QTableWidget* table = list(*dialog);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(exportAndWait(*dialog));

    for (const ExpectedReport& report : fixtureReports()) {
        QCOMPARE(readFile(messageDir() + report.entry + ".log"), reportText(report.lines));
    }
    auto* progress = dialog->findChild<QProgressBar*>(QStringLiteral("ctlProgress"));
    QCOMPARE(progress->maximum(), 30);
    QCOMPARE(progress->value(), 30);
    QCOMPARE(selectedRows(table), QStringLiteral("-"));
}

void ExportDlgTest::reportsTablesNotFullyExported() {
    const auto dialog = openDialog();
    QVERIFY(dialog);
    // tbAlias's report cannot be written: a directory stands in its place.
    QVERIFY(QDir().mkpath(QString::fromStdString(messageDir() + "tbAlias.log")));
    // An empty directory could simply be removed to make way for the report; the file inside
    // prevents that.
    writeFile(messageDir() + "tbAlias.log/keep", "so that it cannot be removed");
    // tbGenre's table file is held by another process.
    const int fd = ::open((dataDir() + "Genre.dat").c_str(), O_RDONLY);
    QVERIFY(fd >= 0);
    // flock() locks belong to the open file description and not to the process. The dialog's own
    // open of the same file therefore meets a foreign lock, although both happen in this program.
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    // tbFilm's file fails to read after its first record.
    tablefiletest::failReadsAfter("/Film.dat", 9, EIO);

    // tbDVD's table file is there twice, in two other cases.
    QVERIFY(::rename((dataDir() + "DVD.dat").c_str(), (dataDir() + "DVD.DAT").c_str()) == 0);
    writeFile(dataDir() + "dvd.dat", readFile(dataDir() + "DVD.DAT"));

    QTableWidget* table = list(*dialog);
    for (const int row : {0, 5, 9, 21}) {  // tbAlias, tbDVD, tbFilm, tbGenre
        ctrlClickRow(table, row);
    }
    MessageBoxSpy box;
    QVERIFY(exportAndWait(*dialog));
    ::close(fd);
    // Undone before the checks below, which can return from the test early and would otherwise
    // leave the simulated read failure in force.
    tablefiletest::failReadsAfter("", 0, 0);

    QVERIFY(box.seen());
    QCOMPARE(box.caption, QStringLiteral("ZELVOExport"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    // The failures are gathered during the run and shown in one box at the end, in list order. A
    // table that fails does not stop those after it, since tbGenre, the last one, is still tried
    // and reported.
    QCOMPARE(box.text,
             QString::fromUtf8(
                 "Folgende Tabellen wurden nicht vollständig exportiert:\n"
                 "tbAlias: Bericht nicht nach %1tbAlias.log geschrieben: Ein Ordner "
                 "steht an seiner Stelle\n"
                 "tbDVD: DVD.dat konnte nicht geöffnet werden (Ursache 1, unbekannter Fehler); "
                 "mehrere Dateien passen in anderer Schreibung: DVD.DAT und dvd.dat\n"
                 "tbFilm: Film.dat konnte nicht bis zum Ende gelesen werden "
                 "(Ein-/Ausgabefehler); vor dem Fehler gelesen und geschrieben: 1 "
                 "Datensatz\n"
                 "tbGenre: Genre.dat konnte nicht geöffnet werden (Ursache 11, von "
                 "einem anderen Prozess belegt)")
                 .arg(QString::fromStdString(messageDir())));
    // The reports themselves are written as always.
    QCOMPARE(readFile(messageDir() + "tbGenre.log"),
             reportText({std::string(19, '-'), "### tbGenre     ###", "  ID   Beschreibung",
                         std::string(19, '-')}));
    // tbFilm's holds the headings and the one record read before the error.
    const std::vector<std::string>& film = fixtureReports()[9].lines;
    // The first five lines are four of heading, as in the tbGenre report above, and one record.
    // What was read before the error is kept in the file.
    QCOMPARE(readFile(messageDir() + "tbFilm.log"),
             reportText(std::vector<std::string>(film.begin(), film.begin() + 5)));
    // Rows are cleared for failed tables too, so a second press of Export does not repeat them by
    // itself.
    QCOMPARE(selectedRows(table), QStringLiteral("-"));
}

void ExportDlgTest::contextMenuOpensTheAboutBox_data() {
    QTest::addColumn<bool>("onList");
    QTest::newRow("on the dialog") << false;
    QTest::newRow("on the list") << true;
}

void ExportDlgTest::contextMenuOpensTheAboutBox() {
    QFETCH(bool, onList);
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QWidget* target = onList ? list(*dialog)->viewport() : dialog.get();
    // Four pixels in from the upper right corner lies bare dialog surface. The check below
    // confirms that no control covers it, as a real right click there would otherwise go to that
    // control.
    const QPoint point = onList ? QPoint(10, 10) : QPoint(dialog->width() - 4, 4);
    if (!onList) {
        QCOMPARE(dialog->childAt(point), nullptr);
    }

    QStringList items;
    QVariant command;
    // Both handlers must be in place before the event is sent, because the menu and then the about
    // box each run their own event loop inside that call. The key pressed in the first handler
    // leads to the second, and accepting the box lets the whole call return.
    OnModal<QMenu> menu([&](QMenu* popup) {
        for (const QAction* action : popup->actions()) {
            if (!action->isSeparator()) {
                items << action->text();
                // Keeps the value of the last real entry. The comparison of items below proves
                // that there is just one, so nothing is overwritten.
                command = action->data();
            }
        }
        QTest::keyClick(popup, Qt::Key_O);  // the item's mnemonic
    });
    QString aboutCaption;
    OnModal<CAboutDlg> about([&](CAboutDlg* box) {
        aboutCaption = box->windowTitle();
        box->accept();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, target->mapToGlobal(point));
    QApplication::sendEvent(target, &event);

    QVERIFY(menu.seen());
    QCOMPARE(items, QStringList{QString::fromUtf8("Inf&o über ZELVOExport...")});
    QCOMPARE(command.toUInt(), 16u);
    QVERIFY(about.seen());
    // The menu entry carries a fixed program name, whereas the caption here carries the name of
    // this test program.
    QCOMPARE(aboutCaption, QString::fromUtf8("Info über export_dlg_test"));
}

void ExportDlgTest::aboutBoxOpensOnlyOnce() {
    const auto dialog = openDialog();
    QVERIFY(dialog);
    int boxesWhileOpen = 0;
    // While the box is open, three more requests are made: F1 in the box itself, the system
    // command and the help command. The last two are called directly, since a modal box keeps user
    // input away from the main dialog.
    OnModal<CAboutDlg> first([&](CAboutDlg* box) {
        QTest::keyClick(box, Qt::Key_F1);  // handed to the main dialog
        dialog->onSysCommand(kIdmAboutBox);
        dialog->onCommand(kIdHelp);
        boxesWhileOpen = int(dialog->findChildren<CAboutDlg*>().size());
        box->accept();
    });
    QTest::keyClick(dialog.get(), Qt::Key_F1);
    QVERIFY(first.seen());
    QCOMPARE(boxesWhileOpen, 1);
    // A closed box must not stay behind as a hidden child, or the count would grow with each
    // opening.
    QCOMPARE(dialog->findChildren<CAboutDlg*>().size(), 0);

    // Closed, it opens again.
    dialog->activateWindow();
    // Activation returns to the main dialog with a delay after the box has closed, so it is
    // awaited before the next key.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    OnModal<CAboutDlg> second([](CAboutDlg* box) { box->reject(); });
    QTest::keyClick(dialog.get(), Qt::Key_F1);
    QVERIFY(second.seen());
}

void ExportDlgTest::startUpRunsTheDialogModally_data() {
    QTest::addColumn<bool>("installed");
    QTest::newRow("installation found") << true;
    QTest::newRow("installation not found") << false;
}

void ExportDlgTest::startUpRunsTheDialogModally() {
    QFETCH(bool, installed);
    if (!installed) {
        removeBinaryPath();
    }
    // Stays -1 if the handler below does not run, which sets a dialog that was not shown apart
    // from one with an empty list.
    int rows = -1;
    OnModal<CExportDlg> dialog([&](CExportDlg* shown) {
        rows = list(*shown)->rowCount();
        // Ends the dialog's modal loop from inside; without it startUp() would not return.
        button(*shown, "ctlBeenden")->click();
    });
    MessageBoxSpy box;
    const char* argv[] = {"export_dlg_test", nullptr};

    // The result is false in both rows. Whether the dialog ran or was refused shows only in what
    // the two watchers saw and in the exit codes.
    QVERIFY(!theApp.startUp(1, argv));

    QCOMPARE(dialog.seen(), installed);
    QCOMPARE(box.seen(), !installed);
    if (installed) {
        QCOMPARE(rows, 30);
        QVERIFY(exitCodes_.empty());
    } else {
        QCOMPARE(exitCodes_, std::vector<int>{0});
    }
}

// The generated main() creates the QApplication, and that happens after the global objects at the
// top have been constructed. Their constructors therefore cannot count on it.
QTEST_MAIN(ExportDlgTest)
#include "export_dlg_test.moc"
