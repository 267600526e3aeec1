// The dialog program's language: the German texts unless the user's first
// UI language is English, then the English translation compiled into the
// program. Run once per environment (LANG, LANGUAGE); ZELVO_EXPECTED_LANGUAGE
// says which texts that environment must give, "de" or "en".
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "export/ui/export_app.h"
#include "export/ui/export_dlg.h"
#include "shell/ui/about_dlg.h"
#include "shell/ui/widmung_dlg.h"
#include "store/datenbank.h"
#include "store/table_file.h"
#include "tests/support/fixture_db.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_support.h"

namespace {

// Runs the export program's dialogs without a user and compares their texts with the German or
// English ones the environment asks for. Qt Test calls the slots in declared order, after
// initTestCase has set up the settings folder and the exit hook they share. The dialogs block in
// their own event loops, so a spy, a timer or an OnModal callback is made first; it collects the
// strings and closes the dialog from inside that loop. The comparisons follow once the call has
// returned. The BinaryPath setting carries over between slots, so a slot that depends on it sets
// or removes it itself.
extern Datenbank theDatenbank;
// Objects in one source file are initialised in the order of their definitions, so theApp gets a
// reference to a theDatenbank that is still to be initialised. The extern line above makes the
// name known this early.
CExportApp theApp(theDatenbank);
Datenbank theDatenbank;

// Any value but "en" counts as German, an unset variable too; initTestCase therefore insists that
// it is set.
bool english() {
    return qgetenv("ZELVO_EXPECTED_LANGUAGE") == "en";
}

// The German text, or the English one where English is expected.
QString expected(const char* german, const char* inEnglish) {
    // The literals hold umlauts in UTF-8. A %1 in them stays in place, so callers can apply arg()
    // to whichever language was picked.
    return QString::fromUtf8(english() ? inEnglish : german);
}

// The QSettings object is local: its destructor writes the value out, so it is stored by the time
// the function returns and a dialog can be started.
void setBinaryPath(const QString& dir) {
    QSettings key(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                  QStringLiteral("TOLVANE"));
    key.setValue(QStringLiteral("BinaryPath"), dir);
}

}  // namespace

class ExportLanguageTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void notFoundBox();
    void qtOwnTexts();
    void aboutBoxTexts();
    void dialogTexts();
    void failureTexts();

  private:
    // Held as a member so that it lasts through all the slots, not only initTestCase.
    std::unique_ptr<PrivateConfigHome> configHome_;
    // Codes pile up over the whole run and are not reset between slots; notFoundBox compares the
    // full list, so no slot before it may cause an exit.
    std::vector<int> exitCodes_;
};

void ExportLanguageTest::initTestCase() {
    // A failure here makes Qt Test skip all the test slots, so no texts are compared against a
    // language nobody chose.
    QVERIFY(qEnvironmentVariableIsSet("ZELVO_EXPECTED_LANGUAGE"));
    configHome_ = std::make_unique<PrivateConfigHome>();
    // With this hook the dialog's exit call returns to its caller, and the test can go on and look
    // at the code.
    CExportDlg::exitProcess = [this](int code) { exitCodes_.push_back(code); };
}

void ExportLanguageTest::notFoundBox() {
    MessageBoxSpy box;
    const char* argv[] = {"ZELVOExport", nullptr};
    // BinaryPath has not been set yet, which is what brings up the box. The false result alone
    // proves little: dialogTexts gets the same from a dialog that opened and was quit normally.
    QVERIFY(!theApp.startUp(1, argv));
    QVERIFY(box.seen());
    QCOMPARE(box.caption, expected("ZELVO wurde nicht gefunden...", "ZELVO was not found..."));
    QCOMPARE(box.text, expected("Fehler", "Error"));
    // The whole list is compared, so this also shows that the exit was asked for exactly once.
    QCOMPARE(exitCodes_, std::vector<int>{0});
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(ZELVO_EXPECTED_APP_ID));
}

// Qt's own texts in the same language: the details button of the not-found
// box and the folder chooser it opens, where Qt's translations are installed.
void ExportLanguageTest::qtOwnTexts() {
    // The German file stands for the whole translation package, also where English is expected;
    // without it both languages skip this slot.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                       QStringLiteral("/qtbase_de.qm"))) {
        QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
    }
    QSettings key(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                  QStringLiteral("TOLVANE"));
    key.remove(QStringLiteral("BinaryPath"));
    // The object lives to the end of the slot, so its destructor would write the removal only
    // after the dialog has run.
    key.sync();
    // This slot builds the dialog directly instead of going through theApp.startUp, so it installs
    // the language itself, before any text is created.
    installUserLanguage();
    QStringList boxButtons;
    QStringList chooser;
    int boxes = 0;
    QTimer poll;
    // Timer events are also delivered in the event loops of modal dialogs, so this runs while
    // initDialog below is still waiting. Each tick looks at whichever modal widget is active and
    // answers it.
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget* active = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(active)) {
            // These object names belong to the inside of Qt's own widget file dialog, not to this
            // program; the lookup depends on Qt keeping them.
            chooser << files->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text()
                    << files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                           ->button(QDialogButtonBox::Cancel)
                           ->text();
            files->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(active); box && box->isVisible()) {
            // The first box gives its button texts and leads to the chooser; cancelling that
            // brings the box back, and the second time OK ends it. Without the count the two would
            // alternate forever.
            if (++boxes == 1) {
                for (const QPushButton* b : box->findChildren<QPushButton*>()) {
                    boxButtons << b->text();
                }
                box->findChild<QPushButton*>(QStringLiteral("chooseInstallation"))->click();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    poll.start(5);
    CExportDlg dialog(theDatenbank);
    QVERIFY(!dialog.initDialog());
    poll.stop();
    QCOMPARE(boxes, 2);  // the box again after the chooser was cancelled
    QVERIFY2(boxButtons.contains(expected("Details einblenden...", "Show Details...")),
             qPrintable(boxButtons.join(QLatin1String(" | "))));
    // Comparing the whole list also shows that the chooser was met once: a second visit would have
    // added two more texts.
    QCOMPARE(chooser,
             QStringList({expected("Suchen in:", "Look in:"), expected("Abbrechen", "Cancel")}));
}

// The about box and the dedication dialog: every text in the language.
void ExportLanguageTest::aboutBoxTexts() {
    installUserLanguage();
    CAboutDlg about;
    about.initDialog();
    QStringList texts{about.windowTitle()};
    for (const char* name : {"ctlVersion", "ctlComments"}) {
        texts << about.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    texts << about.findChild<QPushButton*>(QStringLiteral("ctlOk"))->text();
    CWidmungDlg widmung;
    widmung.initDialog();
    texts << widmung.windowTitle() << widmung.findChild<QLabel*>(QStringLiteral("ctlText"))->text()
          << widmung.findChild<QPushButton*>(QStringLiteral("ctlOk"))->text();
    // The order is that of collection: title, version, comment and button of the about box, then
    // title, text and button of the dedication. The title names this test's own program, and only
    // the second OK has a mnemonic mark.
    QCOMPARE(texts,
             QStringList({expected("Info über export_language_test", "About export_language_test"),
                          "Version (1.0.3.1)",
                          expected("Tabelleninhalt => Log-Dateien", "Table contents => log files"),
                          "OK", expected("Widmung", "Dedication"),
                          expected("Für alle ZELVO-User", "For all ZELVO users"), "&OK"}));
}

void ExportLanguageTest::dialogTexts() {
    const TempDir install;
    // The folder name is appended straight to path(), which therefore has to end in a slash.
    QVERIFY(QDir().mkpath(QString::fromStdString(install.path() + "Daten")));
    writeFixtureDatabase(install.path() + "Daten/");
    setBinaryPath(QString::fromStdString(install.path()));
    QStringList texts;
    QStringList cut;
    // Must exist before startUp, which returns only when the dialog is closed; the click on
    // ctlBeenden at the end of the callback does that.
    OnModal<CExportDlg> dialog([&](CExportDlg* shown) {
        texts << shown->windowTitle()
              << shown->findChild<QTableWidget*>(QStringLiteral("ctlList"))
                     ->horizontalHeaderItem(0)
                     ->text();
        for (const char* name : {"ctlExport", "ctlBeenden", "ctlWaehlen", "ctlOeffnen"}) {
            texts << shown->findChild<QPushButton*>(QString::fromLatin1(name))->text();
        }
        texts << shown->findChild<QComboBox*>(QStringLiteral("ctlFormat"))->itemText(0);
        // No text of the language is cut by its control.
        for (const QLabel* label : shown->findChildren<QLabel*>()) {
            // The & only marks the mnemonic and is not drawn, so it is taken out before measuring.
            // A label may be filled exactly: 80 pixels of text fit a width of 80.
            if (label->fontMetrics().horizontalAdvance(label->text().remove('&')) >
                label->width()) {
                cut << label->objectName();
            }
        }
        for (const QPushButton* button : shown->findChildren<QPushButton*>()) {
            // Stricter than for labels, since a button also draws a frame: 80 pixels of text in a
            // button 80 wide count as cut.
            if (button->fontMetrics().horizontalAdvance(button->text().remove('&')) >=
                button->width()) {
                cut << button->objectName();
            }
        }
        const auto* format = shown->findChild<QComboBox*>(QStringLiteral("ctlFormat"));
        // The size hint allows for the widest entry and the arrow, so entries not shown at the
        // moment are checked as well.
        if (format->sizeHint().width() > format->width()) {
            cut << format->objectName();
        }
        shown->findChild<QPushButton*>(QStringLiteral("ctlBeenden"))->click();
    });
    const char* argv[] = {"ZELVOExport", nullptr};
    QVERIFY(!theApp.startUp(1, argv));
    QVERIFY(dialog.seen());
    QCOMPARE(texts,
             QStringList({"ZELVOExport", expected("Datentabellen", "Data tables"), "Export",
                          expected("&Beenden", "&Quit"), expected("&Wählen...", "&Choose..."),
                          expected("&Ordner öffnen", "&Open folder"),
                          expected("Berichte (.log)", "Reports (.log)")}));
    // Names are gathered instead of failing at the first, so a failure lists every control that is
    // too narrow.
    QCOMPARE(cut, QStringList());
}

// What the dialog says of failed tables, in its language: each line names
// the table, the file and the cause; a one-file export also says that the
// earlier file is kept, and no line names a command-line option.
void ExportLanguageTest::failureTexts() {
    const TempDir install;
    const std::string data = install.path() + "Daten/";
    const std::string messages = install.path() + "Meldungen/";
    QVERIFY(QDir().mkpath(QString::fromStdString(data)));
    writeFixtureDatabase(data);
    setBinaryPath(QString::fromStdString(install.path()));
    // tbAlias's report cannot be written: a folder stands in its place.
    QVERIFY(QDir().mkpath(QString::fromStdString(messages + "tbAlias.log/keep")));
    // A file no export wrote stands where the SQLite file goes.
    writeFile(messages + "zelvo.sqlite", "not an export");
    // Opened inside the callback but closed only after startUp has returned, because the lock on
    // Genre.dat has to last through both failing runs.
    int fd = -1;
    QStringList said;
    std::string earlier;
    OnModal<CExportDlg> dialog([&](CExportDlg* shown) {
        auto* list = shown->findChild<QTableWidget*>(QStringLiteral("ctlList"));
        auto* exportButton = shown->findChild<QPushButton*>(QStringLiteral("ctlExport"));
        auto* format = shown->findChild<QComboBox*>(QStringLiteral("ctlFormat"));
        // Adds exactly one entry to said per call, whether the run hangs, shows a box or stays
        // silent. The four calls below thus match said[0] to said[3].
        const auto exportRows = [&](ExportFormat chosen) {
            // Looks the format up by its stored value, so the order of the entries in the combo
            // box does not matter.
            format->setCurrentIndex(format->findData(static_cast<int>(chosen)));
            list->clearSelection();
            for (const int row : {0, 9, 21}) {  // tbAlias, tbFilm, tbGenre
                // Select without Clear adds to the selection, so the three rows build up; that is
                // why the old selection is cleared first.
                list->selectionModel()->select(
                    list->model()->index(row, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            // A new spy for each run, so that a box from an earlier run cannot be taken for this
            // one's.
            MessageBoxSpy box;
            if (!clickAndWait(exportButton, shown, &CExportDlg::exportFinished)) {
                said << QStringLiteral("the run did not end");
                return;
            }
            said << (box.seen() ? box.text : QStringLiteral("no message"));
        };
        // The file that is no export is refused; then an earlier export is
        // made, and the failures come: tbGenre's table file is held by
        // another process, tbFilm's fails to read after its first record.
        exportRows(ExportFormat::sqlite);
        // With the foreign file gone the next run can create the target, and its bytes become the
        // reference for the last check.
        std::filesystem::remove(messages + "zelvo.sqlite");
        exportRows(ExportFormat::sqlite);
        earlier = readFile(messages + "zelvo.sqlite");
        // An flock belongs to the open file description, not to the process, so this lock also
        // conflicts with one requested through another open in this same program.
        fd = ::open((data + "Genre.dat").c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        // Stays in force for both runs that follow; EIO is the source of the "Input/output error"
        // wording expected below.
        tablefiletest::failReadsAfter("/Film.dat", 9, EIO);
        exportRows(ExportFormat::report);
        exportRows(ExportFormat::sqlite);
        shown->findChild<QPushButton*>(QStringLiteral("ctlBeenden"))->click();
    });
    const char* argv[] = {"ZELVOExport", nullptr};
    QVERIFY(!theApp.startUp(1, argv));
    ::close(fd);
    tablefiletest::failReadsAfter("", 0, 0);
    QVERIFY(dialog.seen());

    const QString md = QString::fromStdString(messages);
    const QString header = expected("Folgende Tabellen wurden nicht vollständig exportiert:\n",
                                    "These tables were not exported completely:\n");
    // Kept without a line break because it ends the report message, while in the SQLite message a
    // closing sentence follows it.
    const QString genre = expected(
        "tbGenre: Genre.dat konnte nicht geöffnet werden (Ursache 11, von einem anderen Prozess "
        "belegt)",
        "tbGenre: Genre.dat could not be opened (cause 11, held by another process)");
    // Checked before the entries are indexed, as a missing run would make said[3] read past the
    // end.
    QCOMPARE(said.size(), 4);
    QCOMPARE(
        said[0],
        expected("%1zelvo.sqlite ist keine Datei, die zelvo-export geschrieben hat; wählen Sie "
                 "einen anderen Namen oder entfernen Sie sie",
                 "%1zelvo.sqlite is not a file zelvo-export wrote; choose another name or "
                 "remove it")
            .arg(md));
    QCOMPARE(said[1], QStringLiteral("no message"));
    // The lines follow the rows 0, 9 and 21. Reports are written table by table, so tbFilm still
    // yields the one record read before the error.
    QCOMPARE(said[2],
             header +
                 expected("tbAlias: Bericht nicht nach %1tbAlias.log geschrieben: Ein Ordner steht "
                          "an seiner Stelle\n"
                          "tbFilm: Film.dat konnte nicht bis zum Ende gelesen werden "
                          "(Ein-/Ausgabefehler); vor dem Fehler gelesen und geschrieben: 1 "
                          "Datensatz\n",
                          "tbAlias: report not written to %1tbAlias.log: Is a directory\n"
                          "tbFilm: Film.dat could not be read to its end (Input/output error); "
                          "written are the 1 record read before the error\n")
                     .arg(md) +
                 genre);
    // tbAlias is absent here: only its report file was blocked, and its data reads normally. The
    // two unreadable tables are enough to stop the single file from being replaced.
    QCOMPARE(said[3],
             header +
                 expected("tbFilm: Film.dat konnte nicht bis zum Ende gelesen werden "
                          "(Ein-/Ausgabefehler)\n",
                          "tbFilm: Film.dat could not be read to its end (Input/output error)\n") +
                 genre + QLatin1Char('\n') +
                 expected("Nichts nach %1zelvo.sqlite geschrieben: Tabellen konnten nicht gelesen "
                          "werden; die frühere Datei bleibt erhalten",
                          "Nothing written to %1zelvo.sqlite: tables could not be read; the "
                          "earlier file is kept")
                     .arg(md));
    // Makes sure a real export was captured; otherwise two empty strings could pass the comparison
    // that follows.
    QVERIFY(earlier.size() > 1000);
    QCOMPARE(readFile(messages + "zelvo.sqlite"), earlier);
}

QTEST_MAIN(ExportLanguageTest)
#include "export_language_test.moc"
