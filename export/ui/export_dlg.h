// The main dialog: finds the installation (shell/installation.h), checks
// the database's data version, lists the 30 exportable tables and exports the
// selected ones in list order: into report files in the installation's
// Meldungen/ folder unless the user chose another format (CSV, JSON, SQLite)
// or destination below the list, which the program's own settings file keeps.
// The export runs on a thread of its own (ExportWorker) and can be cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>

#include "export/table_exporter.h"
#include "shell/ui/template_dialog.h"

class Datenbank;
class ExportWorker;
struct Installation;
class PathLabel;
class QComboBox;
class QContextMenuEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QResizeEvent;
class QShowEvent;
class QPushButton;
class QTableWidget;
class QUrl;

inline constexpr std::uint32_t kIdmAboutBox = 16;  // context-menu command: about box
inline constexpr std::uint32_t kIdHelp = 0xE146;   // the help command (F1)

class CExportDlg : public TemplateDialog {
    Q_OBJECT

  public:
    // database: the program's database object, asked for the data version.
    explicit CExportDlg(Datenbank& database, QWidget* parent = nullptr);
    // Cancels a run that still goes on and waits for the tables in flight.
    ~CExportDlg() override;

    // Context menu, icons, list column and entries, then the installation
    // (settings file, else Wine prefix) and the data-version check. On either failure a
    // message box is shown and exitProcess(0) called; false if that returns.
    bool initDialog() override;

    // Ends the process after a fatal message box; std::exit unless replaced.
    static std::function<void(int)> exitProcess;
    // The desktop's choosers (QFileDialog) for a folder and for a file to
    // save, given a caption and where to start; an empty text when cancelled.
    using Chooser = std::function<QString(QWidget*, const QString&, const QString&)>;
    static Chooser chooseFolder;
    static Chooser chooseSaveFile;
    // Opens a folder in the desktop's file manager (QDesktopServices);
    // false when none could be started.
    static std::function<bool(const QUrl&)> openUrl;

    // The format and destination chosen below the list (a folder ending in a
    // separator, or the SQLite file).
    ExportFormat chosenFormat() const;
    std::string chosenDestination() const;

    void fillTableList();
    // Starts the export of every selected row, top to bottom, on the run's
    // thread; the list, bar and status text follow each table as it is done.
    // At its end the result line says what was written (exportFinished), and
    // a message box names the tables that could not be exported completely.
    void onExport();
    // During a run: starts no further table; the run ends once the tables
    // being written are done, saying what was written and what not.
    void onCancel();
    bool running() const;
    int countSelected() const;
    void setProgress(int low, int high, int step);
    void stepProgress();
    void showAbout();

    // The command-id handlers of the context menu and of the help command.
    void onSysCommand(std::uint32_t id);
    bool onCommand(std::uint32_t id);
    // A key pressed in the list (Qt::Key; a letter's code is its virtual-key
    // code): A with Ctrl held down at this moment selects every row.
    void onListKeyDown(int key);

    // Closing during a run cancels it (a one-file export leaves the earlier
    // file as it was) and closes the dialog once the run has stopped. The
    // window's size and place are kept in the settings file.
    void done(int result) override;

  signals:
    // A run started by onExport has ended and what it did is shown.
    void exportFinished();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    void createChoiceControls();
    // The controls at their template places, moved and stretched by what the
    // window has grown beyond its first size; the list takes the room.
    void layoutControls();
    // The installation not found: the box with where it was looked for,
    // and the chooser of the installation folder. True with found filled in
    // from the folder chosen.
    bool askForInstallation(Installation& found);
    // The chosen format and destination from the settings file, each
    // falling back to the default when missing or no longer usable.
    void loadChoice();
    void showDestination();
    void onFormatChosen(int index);
    // Opens the chooser for the destination; false when cancelled.
    bool chooseDestination();
    void onOpenFolder();
    // The errno why nothing can be written into folder dir, 0 when it can.
    static int unwritable(const std::string& dir);
    // Starts the run of the selected rows in format: reports through the
    // report loop, the other formats through the export pipeline.
    void startRun(ExportFormat format);
    // The run's callbacks, on this thread: the status text names the table
    // being written; a table written loses its row's selection and steps
    // the bar; at the end, what the run did is said.
    void onTableStarting(std::size_t i);
    void onTableWritten(std::size_t i);
    void onRunFinished(const RunStatus& run);
    // Export off and Abbrechen on while a run goes on; the choice of format
    // and destination and the list's selection held meanwhile.
    void setRunning(bool on);
    // The line below the list: what the last run wrote and where (path is
    // shortened in the middle when the line is too long).
    void showResult(const QString& text, const QString& path = QString());
    // Every row selected, wherever the focus is in the window (Ctrl+A).
    void selectAllTables();
    // The window's size and place from the settings file; once shown, it is
    // kept within its screen's free area (keepOnScreen).
    void restoreWindow();
    void keepOnScreen();
    // The next selected row after row (-1: from the top), or -1.
    int nextSelected(int row) const;
    // The message box of the tables that failed in the last run, if any.
    void reportFailures();

    Datenbank& database;
    QProgressBar* ctlProgress;  // 1004
    QTableWidget* ctlList;      // 1002
    QPushButton* ctlExport;     // 1003
    QPushButton* ctlBeenden;    // 1, the OK command
    QPushButton* ctlAbbrechen;  // cancels a run; shown while one goes on
    QLabel* ctlAuswahl;         // "Tabelle(n)-Auswahl"
    QLabel* ctlStatus;          // 1005
    QMenu* pSysMenu = nullptr;  // stands in for the window menu
    QIcon hIcon;
    std::string strInstallDir;
    std::vector<std::string> astrTables;
    bool bAboutOpen = false;
    int nProgressStep = 1;
    TableExporter exporter;  // the listed tables, read by the export
    // The run on its own thread, which has the exporter while it goes on;
    // ended before the exporter.
    std::unique_ptr<ExportWorker> worker;
    // The run going on or last ended: its format and destination, and the
    // list row and entry of each of its tables.
    ExportFormat runFormat = ExportFormat::report;
    std::string strRunDestination;
    std::vector<int> anRunRows;
    std::vector<std::string> astrRunEntries;
    std::vector<std::pair<std::string, TableStatus>> aOutcomes;  // of the last run
    std::string strRunFailure;  // why the last run's one file was not written; empty when it was

    QLabel* ctlFormatLabel;          // "&Format:"
    QComboBox* ctlFormat = nullptr;  // the formats, in the order of exportFormats()
    QLabel* ctlZielLabel;            // "&Ziel:"
    QLineEdit* ctlZiel;              // the destination, read-only
    QPushButton* ctlWaehlen;         // opens the chooser of the destination
    PathLabel* ctlErgebnis;          // what the last run wrote
    QPushButton* ctlOeffnen;         // opens the folder of the last run
    QSize baseSize;                  // the window's first size
    std::string strDefaultDir;       // the installation's message directory
    std::string strFolder;           // reports, CSV, JSON: a folder ending in a separator
    std::string strFile;             // SQLite: the file
    std::string strLastFolder;       // of the last run, for ctlOeffnen
    int nCloseResult = -1;           // a close asked for during the run
    bool bPlaceRestored = false;     // restoreWindow set the place; checked when shown
};
