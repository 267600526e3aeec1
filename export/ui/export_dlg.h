// The main dialog: finds the installation (shell/installation.h), checks
// the database's data version, lists the 30 exportable tables and exports the
// selected ones in list order: into report files in the installation's
// Meldungen/ folder unless the user chose another format (CSV, JSON, SQLite)
// or destination below the list, which the program's own settings file keeps.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QIcon>

#include "export/table_exporter.h"
#include "shell/ui/template_dialog.h"

class Datenbank;
struct Installation;
class QComboBox;
class QContextMenuEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QResizeEvent;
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
    // Opens a folder in the desktop's file manager (QDesktopServices).
    static std::function<bool(const QUrl&)> openUrl;

    // The format and destination chosen below the list (a folder ending in a
    // separator, or the SQLite file).
    ExportFormat chosenFormat() const;
    std::string chosenDestination() const;

    void fillTableList();
    // Exports every selected row, top to bottom; then reports the tables that
    // could not be exported completely.
    void onExport();
    // Writes the report of one table under the wait cursor.
    void exportTable(int number, std::string entry);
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
    // file as it was) and closes the dialog once the run has stopped.
    void done(int result) override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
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
    // Exports the selected rows through the export pipeline (CSV, JSON,
    // SQLite), driving the list, bar and status text as the report run does.
    void runPipeline(ExportFormat format);
    // The line below the list: what the last run wrote and where.
    void showResult(std::size_t written, const QString& where);
    // The next selected row after row (-1: from the top), or -1.
    int nextSelected(int row) const;
    // The message box of the tables that failed in the last run, if any.
    void reportFailures();

    Datenbank& database;
    QProgressBar* ctlProgress;  // 1004
    QTableWidget* ctlList;      // 1002
    QPushButton* ctlExport;     // 1003
    QPushButton* ctlBeenden;    // 1, the OK command
    QLabel* ctlAuswahl;         // "Tabelle(n)-Auswahl"
    QLabel* ctlStatus;          // 1005
    QMenu* pSysMenu = nullptr;  // stands in for the window menu
    QIcon hIcon;
    std::string strInstallDir;
    std::vector<std::string> astrTables;
    bool bAboutOpen = false;
    int nProgressStep = 1;
    TableExporter exporter;  // the listed tables, read by the export
    std::vector<std::pair<std::string, TableStatus>> aOutcomes;  // of the last run
    std::string strRunFailure;  // why the last run's one file was not written; empty when it was

    QLabel* ctlFormatLabel;          // "&Format:"
    QComboBox* ctlFormat = nullptr;  // the formats, in the order of exportFormats()
    QLabel* ctlZielLabel;            // "&Ziel:"
    QLineEdit* ctlZiel;              // the destination, read-only
    QPushButton* ctlWaehlen;         // opens the chooser of the destination
    QLabel* ctlErgebnis;             // what the last run wrote
    QPushButton* ctlOeffnen;         // opens the folder of the last run
    QSize baseSize;                  // the window's first size
    std::string strDefaultDir;       // the installation's message directory
    std::string strFolder;           // reports, CSV, JSON: a folder ending in a separator
    std::string strFile;             // SQLite: the file
    std::string strLastFolder;       // of the last run, for ctlOeffnen
    bool bRunning = false;
    int nCloseResult = -1;  // a close asked for during the run
    std::atomic<int> nCancel{0};
};
