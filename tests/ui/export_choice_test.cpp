// The main dialog beyond its template: the format and destination below the
// list and their memory in ZELVOExport.conf, exports in every format (the
// same files as zelvo-export writes), what a run wrote, an unwritable
// destination, and the installation not found with its details and the
// chooser of the installation folder.
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "export/own_settings_writer.h"
#include "export/ui/export_app.h"
#include "export/ui/export_dlg.h"
#include "shell/applikation.h"
#include "shell/installation.h"
#include "shell/own_settings.h"
#include "store/datenbank.h"
#include "tests/support/fixture_db.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_support.h"

namespace {

// The program objects, in the order the program defines them.
extern Datenbank theDatenbank;
// Objects of one file are constructed in the order of their definitions, so theDatenbank is not
// yet constructed when theApp's constructor receives the reference to it. The extern declaration
// above makes the name usable here. At exit they are destroyed in reverse, theDatenbank first.
CExportApp theApp(theDatenbank);
Datenbank theDatenbank;

// Reads the environment at each call, so the path follows the settings directory in force at that
// moment. With XDG_CONFIG_HOME=/tmp/c, the name TOLVANE gives /tmp/c/Halvik/TOLVANE.conf.
QString settingsFile(const QString& name) {
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Halvik/") + name +
           QStringLiteral(".conf");
}

// Replaces the program's own settings with values (key=value lines).
void writeOwnSettings(const QStringList& values) {
    // Removing the whole file also drops keys the caller does not name, such as a window geometry
    // saved by an earlier dialog. An empty list therefore leaves no settings file at all.
    QFile::remove(settingsFile(QStringLiteral("ZELVOExport")));
    for (const QString& line : values) {
        // Cuts at the first equals sign, so a value may hold further ones: Export/Format=csv
        // becomes the key Export/Format and the value csv. A line must contain at least one.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        writeOwnSetting(line.left(equals).toStdString(), line.mid(equals + 1).toStdString());
    }
}

// A key that is not there gives an empty string, which the tests take as the sign that nothing was
// remembered.
QString ownSetting(const QString& key) {
    QSettings settings(settingsFile(QStringLiteral("ZELVOExport")), QSettings::IniFormat);
    return settings.value(key).toString();
}

// The files of a directory, sorted.
QStringList filesIn(const std::string& dir) {
    // Subfolders and hidden files are left out, and a folder that does not exist gives an empty
    // list.
    return QDir(QString::fromStdString(dir)).entryList(QDir::Files, QDir::Name);
}

// The tables, rows and views of a SQLite file, without what the file says
// about the program that wrote it.
QString sqliteDump(const std::string& file) {
    // Runs the sqlite3 command line tool, which must be found in the PATH of the test.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {QString::fromStdString(file), QStringLiteral(".dump")});
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0) {
        // Two failed dumps would compare equal, so the caller first looks for CREATE VIEW in the
        // dialog's dump.
        return QStringLiteral("sqlite3 failed");
    }
    QStringList lines = QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Takes out the rows of zelvo_export but leaves the statement that creates the table, so its
    // columns are still compared.
    lines.removeIf([](const QString& line) {
        return line.startsWith(QLatin1String("INSERT INTO zelvo_export"));
    });
    // Tables written at once enter the schema in the order they are done:
    // each table with its rows (in rowid order), and each index and view,
    // in the order of their names.
    QStringList blocks;
    // An INSERT line joins the block before it. CREATE b, INSERT b1, INSERT b2, CREATE a becomes
    // two blocks, the first of three lines, and sorting then puts a before b. Rows keep their
    // order within a block, so a difference in row order still shows.
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("INSERT INTO ")) && !blocks.isEmpty()) {
            blocks.back() += QLatin1Char('\n') + line;
        } else {
            blocks.push_back(line);
        }
    }
    blocks.sort();
    return blocks.join(QLatin1Char('\n'));
}

}  // namespace

// Drives the real export dialog through its controls and checks labels, files and settings
// afterwards. init() gives each test row a fresh installation and scratch folder, while the
// settings directory and the replaced choosers, process exit and folder opener last for the whole
// run. Those replacements write into the members below, which init() empties, so one row does not
// see the calls of another.
class ExportChoiceTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void choiceFromTheSettingsFile_data();
    void choiceFromTheSettingsFile();
    void choiceIsRemembered();
    void windowGrowsAndTheListTakesTheRoom();
    void exportsLikeTheCommandLine_data();
    void exportsLikeTheCommandLine();
    void saysWhatItWroteAndOpensTheFolder();
    void unwritableDestinationOffersTheChooser();
    void folderThatCannotBeWrittenIsRefusedUpFront_data();
    void folderThatCannotBeWrittenIsRefusedUpFront();
    void failuresNameTheirCauseAndPath();
    void longFailureListFitsTheScreen();
    void choosersStartInTheNearestFolder_data();
    void choosersStartInTheNearestFolder();
    void openFolderFailureIsSaid();
    void longPathIsShortenedInTheMiddle();
    void windowPlaceIsKept_data();
    void windowPlaceIsKept();
    void notFoundBoxTellsWhereItLooked();
    void chosenInstallationIsUsedAndRemembered();
    void chosenFolderWithoutDatabase();

  private:
    // Usable between init() and cleanup(); outside them install_ is null. Both folder names end in
    // a separator, so a file name can be appended directly.
    std::string dataDir() const { return install_->path() + "Daten/"; }
    std::string messageDir() const { return install_->path() + "Meldungen/"; }
    // The installation without its closing separator, as /tmp/zelvo_test_ab for
    // /tmp/zelvo_test_ab/. The choosers' start folders are compared in this form.
    std::string installDir() const {
        const std::string& path = install_->path();
        return path.substr(0, path.size() - 1);
    }
    // Sets or removes the installation path in the settings file of the main application. An empty
    // dir removes the key, which is how the tests bring about an installation that is not found.
    // QSettings writes its changes when key is destroyed, so the file is up to date on return.
    void setBinaryPath(const QString& dir) const {
        QSettings key(settingsFile(QStringLiteral("TOLVANE")), QSettings::IniFormat);
        if (dir.isEmpty()) {
            key.remove(QStringLiteral("BinaryPath"));
        } else {
            key.setValue(QStringLiteral("BinaryPath"), dir);
        }
    }
    std::unique_ptr<CExportDlg> openDialog();
    // Searches at any depth by object name. The result is null when there is no such control or
    // when its class is not T.
    template <typename T>
    T* child(const CExportDlg& dialog, const char* name) const {
        return dialog.findChild<T*>(QString::fromLatin1(name));
    }
    // Ctrl+A in the list, then Export; when the export is to run, waits for
    // its end (false when it did not come).
    bool exportAll(CExportDlg& dialog, bool runs = true) const;
    // Export, and the wait for the end of the run.
    bool exportAndWait(CExportDlg& dialog) const {
        // Files and the result line can be checked only after exportFinished, since the run may go
        // on after the click.
        return clickAndWait(child<QPushButton>(dialog, "ctlExport"), &dialog,
                            &CExportDlg::exportFinished);
    }

    std::unique_ptr<PrivateConfigHome> configHome_;
    // Replaced in init() and removed with its files in cleanup(), so no export finds the output of
    // the row before.
    std::unique_ptr<TempDir> install_;
    std::unique_ptr<TempDir> scratch_;
    // The codes with which the dialog would have ended the process: a single 0 after a refused
    // start, nothing after a good one.
    std::vector<int> exitCodes_;
    QStringList chooserCalls_;  // caption | start of each chooser opened
    // What the next chooser returns; an empty string stands for a cancelled one.
    QString chooserAnswer_;
    QList<QUrl> opened_;
};

void ExportChoiceTest::initTestCase() {
    configHome_ = std::make_unique<PrivateConfigHome>();
    // The hooks are static members of CExportDlg, so setting them once serves the dialogs of all
    // tests. This one returns, where a real exit would end the test program, so initDialog() can
    // go on to return false and the test can check the code.
    CExportDlg::exitProcess = [this](int code) { exitCodes_.push_back(code); };
    // Serves for folders and files alike. Caption and start go into one string with a separator
    // between them, which lets a test compare both at once or cut out the start.
    const auto chooser = [this](QWidget*, const QString& caption, const QString& start) {
        chooserCalls_ << caption + QStringLiteral(" | ") + start;
        return chooserAnswer_;
    };
    CExportDlg::chooseFolder = chooser;
    CExportDlg::chooseSaveFile = chooser;
    CExportDlg::openUrl = [this](const QUrl& url) {
        opened_ << url;
        return true;
    };
}

// The data folder must be there before writeFixtureDatabase() fills it. Meldungen/ is not created,
// so the tests also cover a report export that has to make its folder.
void ExportChoiceTest::init() {
    install_ = std::make_unique<TempDir>();
    scratch_ = std::make_unique<TempDir>();
    QVERIFY(QDir().mkpath(QString::fromStdString(dataDir())));
    writeFixtureDatabase(dataDir());
    setBinaryPath(QString::fromStdString(installDir()));
    // Leaves no settings file of the exporter: a dialog then starts with reports into the
    // installation.
    writeOwnSettings({});
    exitCodes_.clear();
    chooserCalls_.clear();
    chooserAnswer_.clear();
    opened_.clear();
}

// Qt Test calls this after a failed row as well, so the temporary folders do not pile up.
void ExportChoiceTest::cleanup() {
    install_.reset();
    scratch_.reset();
}

std::unique_ptr<CExportDlg> ExportChoiceTest::openDialog() {
    return openInitialisedDialog<CExportDlg>(theDatenbank);
}

bool ExportChoiceTest::exportAll(CExportDlg& dialog, bool runs) const {
    auto* list = child<QTableWidget>(dialog, "ctlList");
    // The key press goes to the list, where Ctrl+A selects the rows of all thirty tables.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    // An export refused up front sends no exportFinished, and waiting for it would end in a
    // timeout. The click returns once the message box is answered; after that no run may be under
    // way.
    if (!runs) {
        QTest::mouseClick(child<QPushButton>(dialog, "ctlExport"), Qt::LeftButton);
        return !dialog.running();
    }
    return exportAndWait(dialog);
}

void ExportChoiceTest::choiceFromTheSettingsFile_data() {
    QTest::addColumn<QStringList>("settings");  // "scratch/" stands for the scratch folder
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("destination");  // "meldungen/" for the installation's
    QTest::newRow("none") << QStringList{} << "report"
                          << "meldungen/";
    // In the rows below, format and destination are judged separately: a value that cannot be used
    // falls back on its own and leaves the other in force.
    QTest::newRow("csv into a folder")
        << QStringList{"Export/Format=csv", "Export/Folder=scratch/"} << "csv"
        << "scratch/";
    QTest::newRow("json, the folder without separator")
        << QStringList{"Export/Format=json", "Export/Folder=scratch"} << "json"
        << "scratch/";
    QTest::newRow("sqlite into a file")
        << QStringList{"Export/Format=sqlite", "Export/File=scratch/a.sqlite"} << "sqlite"
        << "scratch/a.sqlite";
    // Both one-file formats share the setting Export/File. The extension follows the format, so
    // a.sqlite becomes a.xlsx.
    QTest::newRow("xlsx into the file of sqlite")
        << QStringList{"Export/Format=xlsx", "Export/File=scratch/a.sqlite"} << "xlsx"
        << "scratch/a.xlsx";
    // Export/Folder has no say for a format that writes one file; without Export/File the default
    // name in Meldungen/ is used.
    QTest::newRow("xlsx without a file")
        << QStringList{"Export/Format=xlsx", "Export/Folder=scratch/"} << "xlsx"
        << "meldungen/zelvo.xlsx";
    QTest::newRow("sqlite without a file")
        << QStringList{"Export/Format=sqlite", "Export/Folder=scratch/"} << "sqlite"
        << "meldungen/zelvo.sqlite";
    // The unknown name gives way to report, yet the folder beside it is still taken.
    QTest::newRow("unknown format")
        << QStringList{"Export/Format=xml", "Export/Folder=scratch/"} << "report"
        << "scratch/";
    // Format names are compared with their case, so CSV is as unknown as xml.
    QTest::newRow("format in another case") << QStringList{"Export/Format=CSV"} << "report"
                                            << "meldungen/";
    // The name is not looked up from the working directory of the program; the destination is the
    // absolute default.
    QTest::newRow("relative folder")
        << QStringList{"Export/Format=csv", "Export/Folder=Meldungen"} << "csv"
        << "meldungen/";
    // A remembered folder has to exist when the dialog opens. The next rows do the same for a
    // plain file in the folder's place, for a file whose folder is gone, and for a folder in the
    // file's place.
    QTest::newRow("folder gone") << QStringList{"Export/Format=csv", "Export/Folder=scratch/gone"}
                                 << "csv"
                                 << "meldungen/";
    QTest::newRow("folder is a file")
        << QStringList{"Export/Format=csv", "Export/Folder=scratch/file"} << "csv"
        << "meldungen/";
    QTest::newRow("file in a folder gone")
        << QStringList{"Export/Format=sqlite", "Export/File=scratch/gone/a.sqlite"} << "sqlite"
        << "meldungen/zelvo.sqlite";
    QTest::newRow("file is a folder")
        << QStringList{"Export/Format=sqlite", "Export/File=scratch"} << "sqlite"
        << "meldungen/zelvo.sqlite";
}

void ExportChoiceTest::choiceFromTheSettingsFile() {
    QFETCH(QStringList, settings);
    QFETCH(QString, format);
    QFETCH(QString, destination);
    // The plain file that the row "folder is a file" names as its folder.
    writeFile(scratch_->path() + "file", "x");
    const QString scratch = QString::fromStdString(scratch_->path());
    // Two forms are filled in: scratch/ followed by more, and a bare scratch at the end of a line,
    // which becomes the path without its separator. With the folder /tmp/t/, Export/Folder=scratch
    // turns into Export/Folder=/tmp/t, while scratch/gone turns into /tmp/t/gone.
    writeOwnSettings(settings.replaceInStrings(QStringLiteral("scratch/"), scratch)
                         .replaceInStrings(QRegularExpression(QStringLiteral("=scratch$")),
                                           QStringLiteral("=") + scratch.chopped(1)));
    const auto dialog = openDialog();
    QVERIFY(dialog);
    const QString expected =
        QString(destination)
            .replace(QStringLiteral("meldungen/"), QString::fromStdString(messageDir()))
            .replace(QStringLiteral("scratch/"), scratch);
    QCOMPARE(QString::fromLatin1(formatInfo(dialog->chosenFormat()).name), format);
    QCOMPARE(QString::fromStdString(dialog->chosenDestination()), expected);
    auto* shown = child<QLineEdit>(*dialog, "ctlZiel");
    // The field shows a folder without the closing separator that chosenDestination() keeps, so
    // the check puts it back: /x/Meldungen on display belongs to /x/Meldungen/. A file is shown as
    // it is.
    QCOMPARE(shown->text() + (expected.endsWith(QLatin1Char('/')) ? "/" : ""), expected);
    QVERIFY(shown->isReadOnly());
    // Nothing is said about a value not taken.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// The first dialog makes the choices and is destroyed at the end of its block. What the settings
// file then holds is checked, and a second dialog has to start from it.
void ExportChoiceTest::choiceIsRemembered() {
    // Kept for the comparison at the end. The check there that it is not empty matters, because a
    // missing file would read as empty both times and pass as unchanged.
    const std::string tolvaneBefore = readFile(settingsFile("TOLVANE").toStdString());
    {
        const auto dialog = openDialog();
        QVERIFY(dialog);
        auto* combo = child<QComboBox>(*dialog, "ctlFormat");
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
        }
        // The order counts for the rest of the test, which moves through the list with the arrow
        // keys: reports are 0, CSV 1, JSON 2, SQLite 3 and the workbook 4.
        QCOMPARE(items, QStringList({"Berichte (.log)", "CSV (.csv)", "JSON (.json)",
                                     QString::fromUtf8("SQLite (eine Datei)"),
                                     QStringLiteral("Tabellendokument (.xlsx)")}));
        QCOMPARE(combo->currentIndex(), 0);

        // CSV, chosen with the keyboard, into a folder from the chooser.
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(dialog->chosenFormat(), ExportFormat::csv);
        chooserAnswer_ = QString::fromStdString(scratch_->path() + "csv");
        // Made beforehand, because the second dialog takes a remembered folder only when it
        // exists.
        QVERIFY(QDir().mkpath(chooserAnswer_));
        QTest::mouseClick(child<QPushButton>(*dialog, "ctlWaehlen"), Qt::LeftButton);
        // Meldungen/ is not there yet: the chooser starts in the installation.
        QCOMPARE(chooserCalls_, QStringList{QString::fromUtf8("Zielordner wählen | ") +
                                            QString::fromStdString(installDir())});
        QCOMPARE(child<QLineEdit>(*dialog, "ctlZiel")->text(), chooserAnswer_);

        // SQLite keeps its own file.
        QTest::keyClick(combo, Qt::Key_Down);
        // The second step: from CSV (1) over JSON (2) to SQLite (3).
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(dialog->chosenFormat(), ExportFormat::sqlite);
        QCOMPARE(child<QLineEdit>(*dialog, "ctlZiel")->text(),
                 QString::fromStdString(messageDir() + "zelvo.sqlite"));
        chooserAnswer_ = QString::fromStdString(scratch_->path() + "all.sqlite");
        QTest::mouseClick(child<QPushButton>(*dialog, "ctlWaehlen"), Qt::LeftButton);
        QCOMPARE(QString::fromStdString(dialog->chosenDestination()), chooserAnswer_);
        // The workbook takes the same file with its own extension.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(dialog->chosenFormat(), ExportFormat::xlsx);
        QCOMPARE(QString::fromStdString(dialog->chosenDestination()),
                 QString::fromStdString(scratch_->path() + "all.xlsx"));
        // Two steps up from the workbook (4) lead to JSON (2), which shares the folder chosen for
        // CSV.
        QTest::keyClick(combo, Qt::Key_Up);
        QTest::keyClick(combo, Qt::Key_Up);
        QCOMPARE(QString::fromStdString(dialog->chosenDestination()),
                 QString::fromStdString(scratch_->path() + "csv/"));
        // Back on SQLite, the format that the cancelled chooser must leave alone and that is
        // remembered in the end.
        QTest::keyClick(combo, Qt::Key_Down);

        // A cancelled chooser changes nothing.
        chooserAnswer_.clear();
        QTest::mouseClick(child<QPushButton>(*dialog, "ctlWaehlen"), Qt::LeftButton);
        QCOMPARE(QString::fromStdString(dialog->chosenDestination()),
                 QString::fromStdString(scratch_->path() + "all.sqlite"));
    }
    // Folder and file are kept side by side, whichever format is current. The folder is stored as
    // the chooser gave it, without a separator, and the file has its .sqlite name again although
    // the workbook was chosen in between.
    QCOMPARE(ownSetting("Export/Format"), QStringLiteral("sqlite"));
    QCOMPARE(ownSetting("Export/Folder"), QString::fromStdString(scratch_->path() + "csv"));
    QCOMPARE(ownSetting("Export/File"), QString::fromStdString(scratch_->path() + "all.sqlite"));

    const auto again = openDialog();
    QVERIFY(again);
    QCOMPARE(again->chosenFormat(), ExportFormat::sqlite);
    QCOMPARE(QString::fromStdString(again->chosenDestination()),
             QString::fromStdString(scratch_->path() + "all.sqlite"));
    // The main application's settings file is only read.
    QVERIFY(!tolvaneBefore.empty());
    QCOMPARE(readFile(settingsFile("TOLVANE").toStdString()), tolvaneBefore);
}

void ExportChoiceTest::windowGrowsAndTheListTakesTheRoom() {
    const auto dialog = openDialog();
    QVERIFY(dialog);
    auto* list = child<QTableWidget>(*dialog, "ctlList");
    const QSize first = dialog->size();
    const QRect listBefore = list->geometry();
    const QRect beendenBefore = child<QPushButton>(*dialog, "ctlBeenden")->geometry();
    // A window of fixed size would have its first size as the maximum too.
    QVERIFY(dialog->maximumSize().width() > first.width());
    dialog->resize(first + QSize(100, 60));
    // The upper left corner stays and the right and lower edges take the whole growth of 100 x 60.
    QCOMPARE(list->geometry(), listBefore.adjusted(0, 0, 100, 60));
    // The button moves by half the added width, 100 / 2 = 50, and by the full added height, so it
    // keeps its place in the middle of its row.
    QCOMPARE(child<QPushButton>(*dialog, "ctlBeenden")->geometry(),
             beendenBefore.translated(50, 60));
    const QRect choose = child<QPushButton>(*dialog, "ctlWaehlen")->geometry();
    // QRect::right() is the last pixel inside, hence width() - 1 for the window's own edge. The
    // button ends 383 - 380 = 3 dialog units before it.
    QCOMPARE(choose.right(), dialog->width() - 1 - dialog->units().x(383 - 380));
    // Every new control lies inside the window, below the template's room.
    for (const char* name : {"ctlFormatLabel", "ctlFormat", "ctlZielLabel", "ctlZiel", "ctlWaehlen",
                             "ctlErgebnis", "ctlOeffnen"}) {
        const QWidget* control = child<QWidget>(*dialog, name);
        QVERIFY2(dialog->rect().contains(control->geometry()), name);
        // beendenBefore was taken before the window grew, so the 60 pixels are added to get the
        // button's present lower edge.
        QVERIFY2(control->geometry().top() >= beendenBefore.bottom() + 60, name);
    }
    dialog->resize(first - QSize(50, 50));  // not smaller than its first size
    QCOMPARE(dialog->size(), first);
}

void ExportChoiceTest::exportsLikeTheCommandLine_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("json") << "json";
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("xlsx") << "xlsx";
}

// Exports the same tables once through the dialog and once through zelvo-export, then compares the
// results in the way each format allows: text files byte by byte, databases by their dumps,
// workbooks by their cells.
void ExportChoiceTest::exportsLikeTheCommandLine() {
    QFETCH(QString, format);
    const bool sqlite = format == QLatin1String("sqlite");
    const bool oneFile = sqlite || format == QLatin1String("xlsx");
    const std::string file = "z." + format.toStdString();
    const std::string dialogOut = scratch_->path() + "dialog/";
    const std::string cliOut = scratch_->path() + "cli/";
    // Only the dialog's folder is made here, since a remembered folder that is missing would be
    // replaced by the default. The command line creates its own.
    QVERIFY(QDir().mkpath(QString::fromStdString(dialogOut)));
    writeOwnSettings({"Export/Format=" + format,
                      QString::fromStdString(oneFile ? "Export/File=" + dialogOut + file
                                                     : "Export/Folder=" + dialogOut)});
    const auto dialog = openDialog();
    QVERIFY(dialog);
    // In place before the export starts, so that a box shown during the run is noticed.
    MessageBoxSpy box;
    QVERIFY(exportAll(*dialog));
    QVERIFY(!box.seen());
    // A complete export takes the selection away.
    QCOMPARE(child<QTableWidget>(*dialog, "ctlList")->selectionModel()->selectedRows().size(), 0);

    QProcess cli;
    // The dialog lists the thirty tables of the list, without tbVormerk.
    QStringList args{"--install", QString::fromStdString(installDir()),
                     "--format",  format,
                     "--output",  QString::fromStdString(oneFile ? cliOut + file : cliOut)};
    // The tables are named one by one, so the command line exports the same thirty as the dialog.
    for (const char* entry : kTableEntries) {
        args << QString::fromLatin1(entry);
    }
    cli.start(QStringLiteral(ZELVO_EXPORT_PATH), args);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);

    // Equal name lists come first; the comparisons below can then rely on a counterpart for each
    // file.
    QCOMPARE(filesIn(dialogOut), filesIn(cliOut));
    if (sqlite) {
        QCOMPARE(filesIn(dialogOut), QStringList{"z.sqlite"});
        // Compared as dumps, because the order in which the tables were finished and the rows
        // about the writing program may differ between two equal exports.
        const QString dump = sqliteDump(dialogOut + "z.sqlite");
        QVERIFY(dump.contains(QLatin1String("CREATE VIEW")));
        QCOMPARE(dump, sqliteDump(cliOut + "z.sqlite"));
    } else if (oneFile) {
        // The dialog's workbook, read back by openpyxl, holds the command
        // line's CSV export cell for cell, every number a number.
        QCOMPARE(filesIn(dialogOut), QStringList{"z.xlsx"});
        // Reuses the argument list: index 3 is the value of --format and index 5 that of --output.
        // The two runs write into cli/csv and cli/json, which the check script then reads beside
        // the workbook.
        for (const QString& rows : {QStringLiteral("csv"), QStringLiteral("json")}) {
            args[3] = rows;
            args[5] = QString::fromStdString(cliOut) + rows;
            cli.start(QStringLiteral(ZELVO_EXPORT_PATH), args);
            QVERIFY(cli.waitForFinished(60000));
            QCOMPARE(cli.exitCode(), 0);
        }
        QStringList check{QStringLiteral(ZELVO_CHECK_WORKBOOK),
                          QString::fromStdString(dialogOut + file),
                          QString::fromStdString(cliOut + "csv"),
                          QString::fromStdString(cliOut + "json"), QStringLiteral("1048576")};
        for (const char* entry : kTableEntries) {
            check << QLatin1String(entry);
        }
        QProcess python;
        python.start(QStringLiteral(ZELVO_TEST_PYTHON), check);
        QVERIFY(python.waitForFinished(60000));
        // Compared before the exit code, so that a failed check shows what the script printed.
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()),
                 QStringLiteral("33 sheets checked\n"));
        QCOMPARE(python.exitCode(), 0);
    } else {
        // One file for each of the thirty tables.
        QCOMPARE(filesIn(dialogOut).size(), 30);
        for (const QString& name : filesIn(dialogOut)) {
            QCOMPARE(readFile(dialogOut + name.toStdString()),
                     readFile(cliOut + name.toStdString()));
        }
    }
    QVERIFY(!fileExists(messageDir() + "tbAlias.log"));  // nothing went to the reports
}

void ExportChoiceTest::saysWhatItWroteAndOpensTheFolder() {
    const auto dialog = openDialog();
    QVERIFY(dialog);
    auto* result = child<QLabel>(*dialog, "ctlErgebnis");
    auto* open = child<QPushButton>(*dialog, "ctlOeffnen");
    QCOMPARE(result->text(), QString());
    QVERIFY(!open->isEnabled());

    QVERIFY(exportAll(*dialog));  // the reports, into the installation
    // Without the closing separator, as the result line and the opened address show the folder.
    const QString meldungen = QString::fromStdString(messageDir()).chopped(1);
    QCOMPARE(result->text(), QStringLiteral("30 Tabellen nach %1 geschrieben").arg(meldungen));
    QVERIFY(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(meldungen)});

    // One table as CSV elsewhere.
    writeOwnSetting("Export/Folder", scratch_->path() + "csv");
    QVERIFY(QDir().mkpath(QString::fromStdString(scratch_->path() + "csv")));
    auto* combo = child<QComboBox>(*dialog, "ctlFormat");
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    chooserAnswer_ = QString::fromStdString(scratch_->path() + "csv");
    QTest::mouseClick(child<QPushButton>(*dialog, "ctlWaehlen"), Qt::LeftButton);
    // A single table, which also checks the singular: 1 Tabelle instead of 30 Tabellen.
    child<QTableWidget>(*dialog, "ctlList")->selectRow(9);
    QVERIFY(exportAndWait(*dialog));
    QCOMPARE(result->text(), QStringLiteral("1 Tabelle nach %1 geschrieben").arg(chooserAnswer_));
    QTest::mouseClick(open, Qt::LeftButton);
    // The button has to follow the latest export: the second click opens the CSV folder and not
    // Meldungen/ again.
    QCOMPARE(opened_.size(), 2);
    QCOMPARE(opened_.back(), QUrl::fromLocalFile(chooserAnswer_));
}

void ExportChoiceTest::unwritableDestinationOffersTheChooser() {
    // A folder that cannot be made: a plain file stands where its parent should.
    writeFile(scratch_->path() + "plain", "x");
    const auto dialog = openDialog();
    QVERIFY(dialog);
    auto* combo = child<QComboBox>(*dialog, "ctlFormat");
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);  // CSV
    // The choice itself is accepted although plain is a file; the refusal comes when the export is
    // started.
    chooserAnswer_ = QString::fromStdString(scratch_->path() + "plain/out");
    QTest::mouseClick(child<QPushButton>(*dialog, "ctlWaehlen"), Qt::LeftButton);

    QStringList texts;
    const QString good = QString::fromStdString(scratch_->path() + "good");
    // Handles the box while the click on Export is still waiting for it. The texts are copied for
    // the checks after the run, as the box may no longer exist by then.
    OnModal<QMessageBox> box([&](QMessageBox* shown) {
        texts << shown->windowTitle() << shown->text() << shown->informativeText();
        for (QAbstractButton* b : shown->buttons()) {
            texts << b->text();
        }
        // Must be set before the click below, which opens the chooser again: that call reads
        // chooserAnswer_ and would otherwise return the folder just refused.
        chooserAnswer_ = good;
        // The wanted button is found by its role and not by its caption, so a changed caption
        // fails in the check of the texts and does not leave the box open.
        QAbstractButton* choose = shown->buttons().first();
        for (QAbstractButton* b : shown->buttons()) {
            if (shown->buttonRole(b) == QMessageBox::AcceptRole) {
                choose = b;
            }
        }
        choose->click();
    });
    // One click on Export covers the refusal, the new choice and the run, since exportFinished
    // comes after the box is answered.
    QVERIFY(exportAll(*dialog));
    QVERIFY(box.seen());
    QCOMPARE(texts.mid(0, 3),
             QStringList({"ZELVOExport",
                          QString::fromUtf8("In %1 kann nicht geschrieben werden: der Ordner "
                                            "fehlt und kann nicht angelegt werden")
                              .arg(QString::fromStdString(scratch_->path() + "plain/out")),
                          QString::fromUtf8("Wählen Sie ein anderes Ziel.")}));
    QVERIFY(texts.contains(QString::fromUtf8("Ziel &wählen...")));
    // The export then went into the folder chosen, all 30 tables.
    QCOMPARE(filesIn(good.toStdString()).size(), 30);
    QCOMPARE(child<QLabel>(*dialog, "ctlErgebnis")->text(),
             QStringLiteral("30 Tabellen nach %1 geschrieben").arg(good));
    QCOMPARE(ownSetting("Export/Folder"), good);
}

void ExportChoiceTest::folderThatCannotBeWrittenIsRefusedUpFront_data() {
    QTest::addColumn<bool>("locked");  // a folder of the scratch area without write permission
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("cause");
    QTest::newRow("without write permission") << true << QString() << "Keine Berechtigung";
    // /proc is a folder that anyone may look into, and root may write to by
    // its rights; it takes no files all the same.
    QTest::newRow("/proc") << false << "/proc"
                           << QString::fromUtf8(
                                  "in diesem Ordner können keine Dateien angelegt werden");
}

void ExportChoiceTest::folderThatCannotBeWrittenIsRefusedUpFront() {
    QFETCH(bool, locked);
    QFETCH(QString, folder);
    QFETCH(QString, cause);
    if (locked) {
        // Permission bits do not hold root back, so the folder would accept files and the expected
        // box would not come.
        if (::geteuid() == 0) {
            QSKIP("root writes into any folder; the folder without a parent is tested above");
        }
        folder = QString::fromStdString(scratch_->path() + "locked");
        QVERIFY(QDir().mkpath(folder));
        // Read and enter, but no write: the folder can be listed, yet nothing can be created in
        // it. TempDir gives the owner the rights back before it removes the folder.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    // The folder exists, so the dialog takes it over when it opens; the refusal is expected at the
    // export.
    writeOwnSettings({"Export/Format=report", "Export/Folder=" + folder});
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QString text;
    OnModal<QMessageBox> box([&](QMessageBox* shown) {
        text = shown->text();
        shown->button(QMessageBox::Cancel)->click();
    });
    // No run may follow the cancelled box, hence false: there is no end to wait for.
    QVERIFY(exportAll(*dialog, false));
    QVERIFY(box.seen());
    QCOMPARE(text, QStringLiteral("In %1 kann nicht geschrieben werden: %2").arg(folder, cause));
    if (locked) {
        // The attempt to find out whether the folder takes files must leave nothing behind.
        QVERIFY(filesIn(folder.toStdString()).isEmpty());
    }
    QCOMPARE(child<QLabel>(*dialog, "ctlErgebnis")->text(), QString());
}

// Runs the same failure through both ways of writing, a CSV file and a report, and expects one
// pattern: table, kind of output, full path, cause.
void ExportChoiceTest::failuresNameTheirCauseAndPath() {
    // CSV: tbAlias.csv cannot be written, a folder stands in its place.
    const std::string out = scratch_->path() + "out/";
    // Creates out/ as well. The folder keep inside makes tbAlias.csv a folder with contents, which
    // cannot be removed as an empty one could.
    QVERIFY(QDir().mkpath(QString::fromStdString(out + "tbAlias.csv/keep")));
    writeOwnSettings({"Export/Format=csv", QString::fromStdString("Export/Folder=" + out)});
    {
        const auto dialog = openDialog();
        QVERIFY(dialog);
        child<QTableWidget>(*dialog, "ctlList")->selectRow(0);
        MessageBoxSpy box;
        QVERIFY(exportAndWait(*dialog));
        QVERIFY(box.seen());
        QCOMPARE(box.text,
                 QString::fromUtf8("Folgende Tabellen wurden nicht vollständig exportiert:\n"
                                   "tbAlias: Datei nicht nach %1tbAlias.csv geschrieben: Ein "
                                   "Ordner steht an seiner Stelle")
                     .arg(QString::fromStdString(out)));
        // Nothing was written, so the line that tells of a success stays empty.
        QCOMPARE(child<QLabel>(*dialog, "ctlErgebnis")->text(), QString());
    }
    // Reports: the same sentence.
    QVERIFY(QDir().mkpath(QString::fromStdString(messageDir() + "tbAlias.log/keep")));
    // Without settings the dialog is back at reports into Meldungen/, where tbAlias.log is now a
    // folder.
    writeOwnSettings({});
    const auto dialog = openDialog();
    QVERIFY(dialog);
    child<QTableWidget>(*dialog, "ctlList")->selectRow(0);
    QString informative;
    OnModal<QMessageBox> box([&](QMessageBox* shown) {
        // The bar separates the two texts. The expected string ends in it, which means that the
        // informative text must be empty.
        informative = shown->text() + QLatin1Char('|') + shown->informativeText();
        shown->accept();
    });
    QVERIFY(exportAndWait(*dialog));
    QVERIFY(box.seen());
    QCOMPARE(informative,
             QString::fromUtf8("Folgende Tabellen wurden nicht vollständig exportiert:\n"
                               "tbAlias: Bericht nicht nach %1tbAlias.log geschrieben: Ein Ordner "
                               "steht an seiner Stelle|")
                 .arg(QString::fromStdString(messageDir())));
}

void ExportChoiceTest::longFailureListFitsTheScreen() {
    // Every report fails: a folder stands at each one's name.
    for (const char* entry : kTableEntries) {
        QVERIFY(QDir().mkpath(QString::fromStdString(messageDir() + entry + ".log/keep")));
    }
    writeOwnSettings({});
    const auto dialog = openDialog();
    QVERIFY(dialog);
    QString text;
    QString details;
    int height = 0;
    bool okInside = false;
    // Size and button position are read while the box is open, when its layout has been made.
    OnModal<QMessageBox> box([&](QMessageBox* shown) {
        text = shown->text();
        details = shown->detailedText();
        height = shown->sizeHint().height();
        QAbstractButton* ok = shown->button(QMessageBox::Ok);
        okInside = ok != nullptr && shown->rect().contains(ok->geometry());
        ok->click();
    });
    QVERIFY(exportAll(*dialog));
    QVERIFY(box.seen());
    // Each with its path and cause: the first five of the list in the box,
    // with how many more there are, and all of them in the details.
    QStringList all;
    // Built in the order of kTableEntries, which both the box and its details must keep, whatever
    // order the tables are finished in.
    for (const char* entry : kTableEntries) {
        all << QString::fromUtf8(
                   "%1: Bericht nicht nach %2.log geschrieben: Ein Ordner steht an "
                   "seiner Stelle")
                   .arg(QString::fromLatin1(entry), QString::fromStdString(messageDir() + entry));
    }
    // Of 30 failures the box shows 5, which leaves 30 - 5 = 25 for the closing line.
    QCOMPARE(text, QString::fromUtf8("Folgende Tabellen wurden nicht vollständig exportiert:\n") +
                       all.mid(0, 5).join(QLatin1Char('\n')) +
                       "\n... und 25 weitere (siehe Details)");
    QCOMPARE(details, all.join(QLatin1Char('\n')));
    // It fits a screen of 1024 x 768, OK included.
    QVERIFY2(height < 768, qPrintable(QString::number(height)));
    QVERIFY(okInside);
}

// The column start holds the place expected in the chooser, with install and scratch filled in by
// the test. For a folder format it is a folder, for a one-file format the nearest folder with the
// file's name.
void ExportChoiceTest::choosersStartInTheNearestFolder_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("settings");  // "scratch/" stands for the scratch folder
    QTest::addColumn<bool>("meldungen");        // the installation's Meldungen/ is there
    QTest::addColumn<QString>("start");         // "install" for the installation folder
    QTest::newRow("reports, Meldungen/ not yet there")
        << "report" << QStringList{} << false << "install";
    QTest::newRow("reports, Meldungen/ there")
        << "report" << QStringList{} << true << "install/Meldungen";
    QTest::newRow("csv into a folder there")
        << "csv" << QStringList{"Export/Folder=scratch/"} << false << "scratch";
    // The destination is Meldungen/zelvo.sqlite, but that folder is missing. The chooser goes up
    // to the installation and keeps the file name.
    QTest::newRow("sqlite, Meldungen/ not yet there")
        << "sqlite" << QStringList{} << false << "install/zelvo.sqlite";
    QTest::newRow("sqlite, the file's folder there")
        << "sqlite" << QStringList{"Export/File=scratch/a.sqlite"} << false << "scratch/a.sqlite";
}

// A chooser starts in the destination's nearest folder that is there, so
// that it opens beside the destination and never refuses it.
void ExportChoiceTest::choosersStartInTheNearestFolder() {
    QFETCH(QString, format);
    QFETCH(QStringList, settings);
    QFETCH(bool, meldungen);
    QFETCH(QString, start);
    const QString scratch = QString::fromStdString(scratch_->path());
    writeOwnSettings(settings.replaceInStrings(QStringLiteral("scratch/"), scratch)
                     << QStringLiteral("Export/Format=") + format);
    if (meldungen) {
        QVERIFY(QDir().mkpath(QString::fromStdString(messageDir())));
    }
    const auto dialog = openDialog();
    QVERIFY(dialog);
    // init() has left chooserAnswer_ empty, so the chooser below counts as cancelled and the
    // destination must stay as it is here.
    const QString before = QString::fromStdString(dialog->chosenDestination());
    QTest::mouseClick(child<QPushButton>(*dialog, "ctlWaehlen"), Qt::LeftButton);
    QCOMPARE(chooserCalls_.size(), 1);
    // Takes what follows the first separator of the recorded call, which is the start; the caption
    // is checked in choiceIsRemembered().
    QCOMPARE(chooserCalls_.front().section(QStringLiteral(" | "), 1),
             start.replace(QStringLiteral("install"), QString::fromStdString(installDir()))
                 .replace(QStringLiteral("scratch"), scratch.chopped(1)));
    QCOMPARE(QString::fromStdString(dialog->chosenDestination()), before);  // cancelled
}

void ExportChoiceTest::openFolderFailureIsSaid() {
    const auto opens = CExportDlg::openUrl;
    // The hook is shared by all tests. The guard puts the recording version back even when a check
    // fails and leaves the function early.
    const auto restore = qScopeGuard([&] { CExportDlg::openUrl = opens; });
    CExportDlg::openUrl = [this](const QUrl& url) {
        opened_ << url;
        return false;  // no file manager
    };
    const auto dialog = openDialog();
    QVERIFY(dialog);
    child<QTableWidget>(*dialog, "ctlList")->selectRow(0);
    QVERIFY(exportAndWait(*dialog));
    QTest::mouseClick(child<QPushButton>(*dialog, "ctlOeffnen"), Qt::LeftButton);
    const QString meldungen = QString::fromStdString(messageDir()).chopped(1);
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(meldungen)});
    // The failure is told in the tool tip of the result line, which otherwise holds the whole
    // result.
    QCOMPARE(child<QLabel>(*dialog, "ctlErgebnis")->toolTip(),
             QString::fromUtf8("Der Ordner %1 konnte nicht geöffnet werden: kein Dateimanager "
                               "gefunden")
                 .arg(meldungen));
}

void ExportChoiceTest::longPathIsShortenedInTheMiddle() {
    std::string folder = scratch_->path();
    // Each name adds 30 characters with its separator, so eight of them and the last folder make 8
    // x 30 + 4 = 244 on top of the scratch path. That is too wide for the label, while a single
    // name stays far below what a file system allows.
    for (int i = 0; i < 8; ++i) {
        folder += "ein-recht-langer-ordnername-" + std::to_string(i) + "/";
    }
    folder += "ende";
    QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
    writeOwnSettings({"Export/Format=csv", QString::fromStdString("Export/Folder=" + folder)});
    const auto dialog = openDialog();
    QVERIFY(dialog);
    child<QTableWidget>(*dialog, "ctlList")->selectRow(0);
    QVERIFY(exportAndWait(*dialog));
    const auto* result = child<QLabel>(*dialog, "ctlErgebnis");
    const QString whole =
        QStringLiteral("1 Tabelle nach %1 geschrieben").arg(QString::fromStdString(folder));
    QCOMPARE(result->toolTip(), whole);
    // Looks at the label anew on each call, before and after the resize. The text must differ from
    // the whole one, keep its start and the last folder, carry the ellipsis and fit the label's
    // width.
    const auto shown = [&] {
        const QString text = result->text();
        return text != whole && text.contains(QStringLiteral("…")) &&
               text.startsWith(QStringLiteral("1 Tabelle nach /")) &&
               text.endsWith(QStringLiteral("/ende geschrieben")) &&
               result->fontMetrics().horizontalAdvance(text) <= result->width();
    };
    QVERIFY2(shown(), qPrintable(result->text()));
    // A wider window shows more of the path.
    const qsizetype before = result->text().size();
    dialog->resize(dialog->size() + QSize(dialog->units().x(80), 0));
    QVERIFY2(shown(), qPrintable(result->text()));
    // Counts characters: the 80 dialog units gained must go to the path and not stay empty.
    QVERIFY(result->text().size() > before);
}

// The three rows stand for a place that can be restored exactly, one that lies off the screen and
// a size that no longer fits.
void ExportChoiceTest::windowPlaceIsKept_data() {
    QTest::addColumn<QPoint>("place");  // relative to the screen's free area
    QTest::addColumn<QSize>("growth");  // beyond the first size
    QTest::newRow("on the screen") << QPoint(30, 40) << QSize(60, 50);
    QTest::newRow("beyond the screen's corner") << QPoint(5000, 4000) << QSize(0, 0);
    QTest::newRow("larger than the screen") << QPoint(0, 0) << QSize(5000, 5000);
}

// The window's size and place are kept in the settings file and come back
// within the screen.
void ExportChoiceTest::windowPlaceIsKept() {
    QFETCH(QPoint, place);
    QFETCH(QSize, growth);
    QRect left;
    QRect room;
    {
        const auto dialog = openDialog();
        QVERIFY(dialog);
        room = dialog->screen()->availableGeometry();
        // The place counts from the free area's corner, because a panel can move that corner away
        // from (0, 0).
        dialog->setGeometry(QRect(room.topLeft() + place, dialog->size() + growth));
        // Read back instead of computed, since the window system may have changed what was asked
        // for.
        left = dialog->geometry();
        QTest::mouseClick(child<QPushButton>(*dialog, "ctlBeenden"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }
    QVERIFY(!ownSetting("Window/Geometry").isEmpty());
    const auto again = openDialog();
    QVERIFY(again);
    // Decided by where the window really was and not by the row: on a small screen even the first
    // row may reach beyond the edge, and then the looser rule applies.
    if (room.contains(left)) {
        QCOMPARE(again->geometry(), left);
    } else {
        // Tried repeatedly, because the frame around the window may get its final size only after
        // the window has appeared. The frame counts here, so the title bar must be on the screen
        // too.
        QTRY_VERIFY2(room.contains(again->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(again->frameGeometry().x())
                                    .arg(again->frameGeometry().y())
                                    .arg(again->frameGeometry().width())
                                    .arg(again->frameGeometry().height())));
        // Fitting the window to the screen must not squeeze it below its minimum width.
        QVERIFY(again->width() >= again->minimumWidth());
    }
}

void ExportChoiceTest::notFoundBoxTellsWhereItLooked() {
    // With this key gone and no settings of the exporter, the places searched hold no
    // installation.
    setBinaryPath(QString());
    QString caption, text, details, defaultText;
    QStringList buttons;
    OnModal<QMessageBox> box([&](QMessageBox* shown) {
        caption = shown->windowTitle();
        text = shown->text();
        details = shown->detailedText();
        defaultText = shown->defaultButton() != nullptr ? shown->defaultButton()->text() : "";
        for (QAbstractButton* b : shown->buttons()) {
            buttons << b->text();
        }
        QTest::keyClick(shown, Qt::Key_Return);  // Enter: OK, the default button
    });
    // Built directly, as the test needs the result of initDialog() itself, here false.
    CExportDlg dialog(theDatenbank);
    QVERIFY(!dialog.initDialog());
    QVERIFY(box.seen());
    QCOMPARE(caption, QStringLiteral("ZELVO wurde nicht gefunden..."));
    QCOMPARE(text, QStringLiteral("Fehler"));
    QCOMPARE(defaultText, QStringLiteral("OK"));
    QVERIFY(buttons.contains(QString::fromUtf8("Ordner &wählen...")));
    // The details must name the three places searched: the main application's settings file, the
    // Wine prefix and the exporter's own settings file.
    QVERIFY2(details.contains(settingsFile(QStringLiteral("TOLVANE"))), qPrintable(details));
    QVERIFY2(details.contains(QString::fromLocal8Bit(qgetenv("WINEPREFIX"))), qPrintable(details));
    QVERIFY2(details.contains(settingsFile(QStringLiteral("ZELVOExport"))), qPrintable(details));
    // Enter on OK ends the program with code 0, once, and without opening a chooser.
    QCOMPARE(exitCodes_, std::vector<int>{0});
    QVERIFY(chooserCalls_.isEmpty());
}

// Goes through the life of a chosen installation: taken from the chooser and used at once, found
// again by the search and by the command line, outranked by the main application's setting, and
// not remembered when its data version is refused.
void ExportChoiceTest::chosenInstallationIsUsedAndRemembered() {
    setBinaryPath(QString());
    chooserAnswer_ = QString::fromStdString(installDir());
    OnModal<QMessageBox> box([](QMessageBox* shown) {
        // Found by object name, which does not depend on the caption. The click opens the chooser,
        // and that returns the fixture installation.
        shown->findChild<QPushButton*>(QStringLiteral("chooseInstallation"))->click();
    });
    const auto dialog = openDialog();
    QVERIFY(box.seen());
    QVERIFY(dialog);
    QVERIFY(exitCodes_.empty());
    QCOMPARE(chooserCalls_.size(), 1);
    QCOMPARE(getApp()->getDataDir(), dataDir());
    QCOMPARE(child<QTableWidget>(*dialog, "ctlList")->rowCount(), 30);
    QCOMPARE(ownSetting("Installation/Folder"), chooserAnswer_);
    QVERIFY(exportAll(*dialog));
    QCOMPARE(filesIn(messageDir()).size(), 30);

    // The search finds it there next time, after the settings file and the Wine prefix.
    const Installation found = findInstallation();
    QCOMPARE(found.source, InstallationSource::ownSettings);
    QCOMPARE(found.installDir, install_->path());
    QCOMPARE(found.foundWhere(), "ZELVOExport's settings file " +
                                     settingsFile(QStringLiteral("ZELVOExport")).toStdString());
    // zelvo-export finds it there too, and says so.
    QProcess cli;
    // The child process inherits the environment, so it reads the same private settings file as
    // this test.
    cli.start(QStringLiteral(ZELVO_EXPORT_PATH), {QStringLiteral("--list")});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QString firstLine =
        QString::fromUtf8(cli.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(firstLine, QStringLiteral("Installation %1 (from ZELVOExport's settings file %2)")
                            .arg(QString::fromStdString(install_->path()),
                                 settingsFile(QStringLiteral("ZELVOExport"))));
    // It comes after the places the main application keeps: the settings file first.
    const TempDir other;
    setBinaryPath(QString::fromStdString(other.path()));
    QCOMPARE(findInstallation().source, InstallationSource::settingsFile);
    QCOMPARE(findInstallation().installDir, other.path());
    // With the key gone the remembered folder counts again, and the next dialog must open without
    // asking.
    setBinaryPath(QString());
    {
        MessageBoxSpy none;
        const auto again = openDialog();
        QVERIFY(again);
        QVERIFY(!none.seen());
    }

    // A version that does not fit is refused as ever, and not remembered.
    writeOwnSettings({});
    writeFile(dataDir() + "DatenVersion.dat", versionRecord(4, 0, 0, 2));
    QStringList captions;
    // Two boxes follow one another inside a single call of initDialog(). The timer keeps firing in
    // their event loops and answers whichever is active: the one with the chooser button by
    // choosing, the other by OK.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box that is not yet visible is left for the next tick.
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        captions << box->windowTitle();
        if (auto* choose = box->findChild<QPushButton*>(QStringLiteral("chooseInstallation"))) {
            choose->click();
        } else {
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(5);
    CExportDlg refused(theDatenbank);
    QVERIFY(!refused.initDialog());
    poll.stop();
    QCOMPARE(captions, QStringList({QStringLiteral("ZELVO wurde nicht gefunden..."),
                                    QStringLiteral("### Falsche Datenversion ###")}));
    // The earlier stages ended no process, so this single 0 belongs to the refused version.
    QCOMPARE(exitCodes_, std::vector<int>{0});
    QCOMPARE(ownSetting("Installation/Folder"), QString());
}

void ExportChoiceTest::chosenFolderWithoutDatabase() {
    setBinaryPath(QString());
    // The scratch folder has no Daten/ in it, so it cannot serve as an installation.
    chooserAnswer_ = QString::fromStdString(scratch_->path()).chopped(1);
    QStringList details;
    int shown = 0;
    OnModal<QMessageBox> first([&](QMessageBox* box) {
        ++shown;
        box->findChild<QPushButton*>(QStringLiteral("chooseInstallation"))->click();
    });
    // The box again, now saying why the folder was not taken; OK ends.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Waits until the first box has been handled, so that OK answers the second one and does
        // not end the test before the chooser has been used.
        if (first.seen() && box != nullptr) {
            details << box->detailedText();
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(5);
    CExportDlg dialog(theDatenbank);
    QVERIFY(!dialog.initDialog());
    poll.stop();
    // The handler of the first box ran once; the second was left to the timer.
    QCOMPARE(shown, 1);
    QVERIFY(!details.isEmpty());
    // The reason for the refusal has to come first in the details, before anything else they say.
    QVERIFY2(details.front().startsWith(
                 QStringLiteral("In %1 gibt es keinen Ordner Daten.").arg(chooserAnswer_)),
             qPrintable(details.front()));
    // The program still ends with code 0 and, as the next check shows, the useless folder is not
    // remembered.
    QCOMPARE(exitCodes_, std::vector<int>{0});
    QCOMPARE(ownSetting("Installation/Folder"), QString());
}

// Creates the QApplication and runs the slots. The .moc file is included below because the class
// with Q_OBJECT is defined in this source file and its generated code needs that definition.
QTEST_MAIN(ExportChoiceTest)
#include "export_choice_test.moc"
