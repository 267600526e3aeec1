// The main dialog: finds the installation (shell/installation.h), checks
// the database's data version, lists the 30 exportable tables and exports the
// selected ones into report files in list order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QIcon>

#include "export/table_exporter.h"
#include "shell/ui/template_dialog.h"

class Datenbank;
class QContextMenuEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;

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

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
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
};
