/*
 * Runs the main dialog of the export: it finds the installation, lists the tables, takes a format
 * and a destination, and hands the selected rows to an ExportWorker. initDialog must come first,
 * because the table list, the default folder and the application's data folder are set there. An
 * export goes from onExport, which checks selection and folder, to startRun, which freezes format,
 * destination and rows for the run; the worker's callbacks then refer to a table by its index into
 * those lists. onRunFinished turns the collected outcomes into the result line, the folder to open
 * and a warning. Closing during a run only cancels it; the close itself is made up for when the
 * run has ended.
 */
#include "export/ui/export_dlg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionProgressBar>
#include <QTableWidget>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "export/destination.h"
#include "export/open_files.h"
#include "export/outcome_words.h"
#include "export/own_settings_writer.h"
#include "export/ui/export_worker.h"
#include "export/version_check.h"
#include "resources/resources.h"
#include "shell/applikation.h"
#include "shell/installation.h"
#include "shell/own_settings.h"
#include "shell/paths.h"
#include "shell/ui/about_dlg.h"
#include "shell/ui/controls.h"
#include "store/datenbank.h"

namespace {

const QString kCaption = QStringLiteral("ZELVOExport");

// A smooth bar without text whose empty range (0..0) shows as an empty bar,
// not as a busy indicator.
class ProgressBar : public QProgressBar {
  public:
    explicit ProgressBar(QWidget* parent) : QProgressBar(parent) { setTextVisible(false); }

  protected:
    void initStyleOption(QStyleOptionProgressBar* option) const override {
        QProgressBar::initStyleOption(option);
        // Only the option used for painting changes; minimum(), maximum() and value() still return
        // what setProgress gave. The range 0..0, set by an Export with nothing selected, is thus
        // painted as 0 of 1.
        if (option->minimum == option->maximum) {
            option->maximum = option->minimum + 1;
            option->progress = option->minimum;
        }
    }
};

// A message box with the exclamation icon and an OK button, run modally.
void showWarning(QWidget* parent, const QString& caption, const QString& text,
                 const QString& informative = QString()) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    // The default, Qt::AutoText, would render a text that looks like HTML as markup, and these
    // texts carry paths and version texts read from outside the program.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
    box.exec();
}

// Failed tables listed in the warning itself; a longer list goes into its
// details.
constexpr qsizetype kFailuresShown = 5;

// The keys of the program's own settings file.
constexpr const char* kFormatKey = "Export/Format";
// Stored without the final separator; usablePath puts it back on reading.
constexpr const char* kFolderKey = "Export/Folder";
// One key for all one-file formats: chosenDestination fits the file's extension to the format when
// the path is used.
constexpr const char* kFileKey = "Export/File";
constexpr const char* kWindowKey = "Window/Geometry";  // QWidget::saveGeometry, base64

// A path as it is shown: a folder without its final separator.
QString shownPath(std::string path) {
    // The length check keeps the root folder: "/" stays "/", while "/home/x/" becomes "/home/x".
    if (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return QString::fromStdString(path);
}

// A sentence of the outcome's words as a line of its own: its first letter
// capitalised.
QString sentence(const std::string& words) {
    QString text = QString::fromStdString(words);
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

// Where a chooser starts: the folder dir, else the nearest folder above it
// that exists; the chooser would start elsewhere, or refuse a missing one.
QString nearestFolder(std::string dir) {
    // Each turn goes up one level. With only /a existing, "/a/b/c" becomes "/a/b/", then "/a/b"
    // and "/a/", which is shown as "/a". The separator must go before splitPath is called: the
    // folder part of "/a/b/" is "/a/b/" itself, and the loop would not end. It stops at "/" or at
    // an empty path, which the return below turns into "/".
    while (dir.size() > 1 && !isDirectory(dir)) {
        if (dir.back() == '/') {
            dir.pop_back();
        }
        dir = splitPath(dir).dir;
    }
    return shownPath(dir.empty() ? std::string("/") : dir);
}

// The usable value of a settings key: an absolute path that still names a
// folder (asFolder) or a file in an existing folder; otherwise empty.
std::string usablePath(const char* key, bool asFolder) {
    std::string path = readOwnSetting(key);
    // A relative path would depend on the folder the program was started from.
    if (path.empty() || path.front() != '/') {
        return {};
    }
    if (asFolder) {
        if (!isDirectory(path)) {
            return {};
        }
        // chooseDestination passes strFolder through the same call, so a folder read from the
        // settings has the same form as one just chosen.
        addBackslash(path);
        return path;
    }
    const PathParts parts = splitPath(path);
    // Refuses a path without a file name, one that names a folder, and one whose folder is gone.
    // The file itself need not exist, since the export may be what creates it.
    if ((parts.base.empty() && parts.ext.empty()) || isDirectory(path) || !isDirectory(parts.dir)) {
        return {};
    }
    return path;
}

}  // namespace

// Held in a variable, like the choosers and openUrl below, so that another function can be put in
// its place. Code after a call must therefore not rely on the process having ended; initDialog
// returns false right after each call.
std::function<void(int)> CExportDlg::exitProcess = [](int code) { std::exit(code); };

CExportDlg::Chooser CExportDlg::chooseFolder = [](QWidget* parent, const QString& caption,
                                                  const QString& start) {
    return QFileDialog::getExistingDirectory(parent, caption, start);
};

CExportDlg::Chooser CExportDlg::chooseSaveFile = [](QWidget* parent, const QString& caption,
                                                    const QString& start) {
    // The chooser is not told the format, so the filter follows the ending of the proposed name.
    // chooseDestination takes that name from chosenDestination, which has already fitted the
    // extension to the chosen format.
    const QString filter = start.endsWith(QLatin1String(".xlsx"))
                               ? CExportDlg::tr("Tabellendokumente (*.xlsx)")
                               : CExportDlg::tr("SQLite-Datenbanken (*.sqlite *.db)");
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
};

std::function<bool(const QUrl&)> CExportDlg::openUrl = [](const QUrl& url) {
    return QDesktopServices::openUrl(url);
};

CExportDlg::CExportDlg(Datenbank& database, QWidget* parent)
    : TemplateDialog(383, 207, parent),
      database(database),
      hIcon(loadIcon(kIdrMainFrame)),
      worker(std::make_unique<ExportWorker>(exporter)) {
    createControls();
    connect(ctlExport, &QPushButton::clicked, this, &CExportDlg::onExport);
    connect(ctlBeenden, &QPushButton::clicked, this, &CExportDlg::accept);
    // The help key takes the same way as the help request of the about dialog: onCommand, which
    // opens the about dialog.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { onCommand(kIdHelp); });
    // Ctrl+A anywhere in the window; in the list it reaches onListKeyDown.
    auto* selectAll = new QShortcut(QKeySequence::SelectAll, this);
    connect(selectAll, &QShortcut::activated, this, &CExportDlg::selectAllTables);
    ctlList->installEventFilter(this);
    setWindowTitle(kCaption);
    createChoiceControls();
    // This filter can only be installed now, because ctlZiel is made by createChoiceControls;
    // ctlList has existed since createControls.
    ctlZiel->installEventFilter(this);
}

// Defined here because destroying the unique_ptr to the worker needs the complete type
// ExportWorker, which this file includes.
CExportDlg::~CExportDlg() = default;

void CExportDlg::createControls() {
    // Template order: the order of creation and of the Tab key.
    ctlList = place(new QTableWidget(this), 2, 14, 378, 162);
    ctlList->setObjectName(QStringLiteral("ctlList"));
    ctlList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ctlList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next control instead of moving from cell to cell.
    ctlList->setTabKeyNavigation(false);
    ctlList->setWordWrap(false);
    // Rows must keep their places: startRun remembers row numbers, and onTableWritten uses them
    // later to deselect the finished tables.
    ctlList->setSortingEnabled(false);
    ctlList->verticalHeader()->hide();
    // A style's larger minimum height would otherwise override the row height set in the next
    // line, which is the font's height plus 4 pixels.
    ctlList->verticalHeader()->setMinimumSectionSize(1);
    ctlList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // A click on the heading would otherwise select the whole column, that is, every table.
    ctlList->horizontalHeader()->setSectionsClickable(false);
    ctlList->horizontalHeader()->setHighlightSections(false);
    ctlList->horizontalHeader()->setStretchLastSection(true);

    ctlExport = place(new QPushButton(tr("Export"), this), 133, 190, 50, 14);
    ctlExport->setObjectName(QStringLiteral("ctlExport"));
    ctlBeenden = place(new QPushButton(tr("&Beenden"), this), 199, 190, 50, 14);
    ctlBeenden->setObjectName(QStringLiteral("ctlBeenden"));
    // No default button: Enter on a button presses that button, elsewhere
    // it ends the dialog (keyPressEvent).
    for (QPushButton* button : {ctlExport, ctlBeenden}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    ctlAuswahl =
        place(createPlainLabel(this, QStringLiteral("ctlAuswahl"), tr("Tabelle(n)-Auswahl")), 5, 3,
              76, 8);
    ctlProgress = place(new ProgressBar(this), 2, 176, 378, 6);
    ctlProgress->setObjectName(QStringLiteral("ctlProgress"));
    ctlStatus = place(createPlainLabel(this, QStringLiteral("ctlStatus")), 2, 183, 99, 8);
}

// Below the template's controls, in the room the window grows by: format,
// destination, what the last run wrote. After the template's controls in
// the order of the Tab key.
void CExportDlg::createChoiceControls() {
    baseSize = size();
    // The template is 207 dialog units high; the 49 added below it hold the choice controls. The
    // grown size is also the minimum, so layoutControls only has surplus to distribute.
    const QSize grown = units().size(383, 256);
    setMinimumSize(grown);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);

    ctlFormatLabel = createPlainLabel(this, QStringLiteral("ctlFormatLabel"), tr("&Format:"));
    ctlFormat = new QComboBox(this);
    ctlFormat->setObjectName(QStringLiteral("ctlFormat"));
    for (const FormatInfo& info : exportFormats()) {
        // The array is indexed by the enum's value, so its texts must stay in the order of
        // ExportFormat, while the order in the box is that of exportFormats(). The value is also
        // stored as the item's data, by which chosenFormat and loadChoice find the format
        // independently of its position.
        const QString texts[] = {tr("Berichte (.log)"), tr("CSV (.csv)"), tr("JSON (.json)"),
                                 tr("SQLite (eine Datei)"), tr("Tabellendokument (.xlsx)")};
        ctlFormat->addItem(texts[static_cast<int>(info.format)], static_cast<int>(info.format));
    }
    ctlFormatLabel->setBuddy(ctlFormat);
    ctlZielLabel = createPlainLabel(this, QStringLiteral("ctlZielLabel"), tr("&Ziel:"));
    ctlZiel = new QLineEdit(this);
    ctlZiel->setObjectName(QStringLiteral("ctlZiel"));
    // The destination changes only through the chooser or the format, so the field never holds an
    // unchecked typed path; its text can still be selected and copied.
    ctlZiel->setReadOnly(true);
    ctlZielLabel->setBuddy(ctlZiel);
    ctlWaehlen = new QPushButton(tr("&Wählen..."), this);
    ctlWaehlen->setObjectName(QStringLiteral("ctlWaehlen"));
    ctlErgebnis = new PathLabel(this, QStringLiteral("ctlErgebnis"));
    ctlOeffnen = new QPushButton(tr("&Ordner öffnen"), this);
    ctlOeffnen->setObjectName(QStringLiteral("ctlOeffnen"));
    // Stays disabled until a run has written something; onRunFinished decides that after each run.
    ctlOeffnen->setEnabled(false);
    ctlAbbrechen = new QPushButton(tr("Abbrechen"), this);
    ctlAbbrechen->setObjectName(QStringLiteral("ctlAbbrechen"));
    ctlAbbrechen->hide();
    for (QPushButton* button : {ctlWaehlen, ctlOeffnen, ctlAbbrechen}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The label's mnemonics show their text with the ampersand taken as one.
    for (QLabel* label : {ctlFormatLabel, ctlZielLabel}) {
        label->setTextFormat(Qt::PlainText);
    }
    // The chain is set by hand because ctlAbbrechen is created last but belongs next to Export,
    // whose place it takes during a run. While hidden, it is skipped by Tab.
    setTabOrder(ctlExport, ctlAbbrechen);
    setTabOrder(ctlAbbrechen, ctlBeenden);
    setTabOrder(ctlBeenden, ctlFormat);
    setTabOrder(ctlFormat, ctlZiel);
    setTabOrder(ctlZiel, ctlWaehlen);
    setTabOrder(ctlWaehlen, ctlOeffnen);

    // activated is sent only for a choice made by the user, so setting the index in loadChoice
    // does not write the setting back.
    connect(ctlFormat, &QComboBox::activated, this, &CExportDlg::onFormatChosen);
    connect(ctlWaehlen, &QPushButton::clicked, this, [this] { chooseDestination(); });
    connect(ctlOeffnen, &QPushButton::clicked, this, &CExportDlg::onOpenFolder);
    connect(ctlAbbrechen, &QPushButton::clicked, this, &CExportDlg::onCancel);
    resize(grown);
    // A window not yet shown gets its resize event only when it is shown, so the controls are
    // given their places here at once.
    layoutControls();
}

void CExportDlg::layoutControls() {
    // A resize event that arrives before createChoiceControls has made its controls finds nothing
    // to arrange yet.
    if (ctlFormat == nullptr) {
        return;
    }
    const DialogUnits& du = units();
    // The pixels by which the window exceeds the size the coordinates below were drawn for; never
    // negative, so no control shrinks below its template size.
    const int dx = std::max(0, width() - du.x(383));
    const int dy = std::max(0, height() - du.y(256));
    // The list takes all the extra height, so everything placed by this helper moves down by dy.
    // Across, growX widens a control and moveX shifts it. In a window 100 pixels wider and 40
    // higher, the list grows by 100 x 40, the progress bar gets 100 wider, the Export button moves
    // right by 50 and the button for choosing the destination by 100, and all but the list go down
    // by 40.
    const auto at = [&](QWidget* control, int x, int y, int w, int h, int growX, int moveX) {
        QRect rect = du.rect(x, y, w, h);
        rect.translate(moveX, dy);
        rect.setWidth(rect.width() + growX);
        control->setGeometry(rect);
    };
    QRect list = du.rect(2, 14, 378, 162);
    list.setSize(list.size() + QSize(dx, dy));
    ctlList->setGeometry(list);
    at(ctlProgress, 2, 176, 378, 6, dx, 0);
    at(ctlStatus, 2, 183, 99, 8, 0, 0);
    at(ctlExport, 133, 190, 50, 14, 0, dx / 2);
    at(ctlBeenden, 199, 190, 50, 14, 0, dx / 2);
    at(ctlAbbrechen, 265, 190, 50, 14, 0, dx / 2);
    at(ctlFormatLabel, 2, 212, 50, 8, 0, 0);
    at(ctlFormat, 54, 209, 120, 13, 0, 0);
    at(ctlZielLabel, 2, 227, 50, 8, 0, 0);
    at(ctlZiel, 54, 225, 271, 12, dx, 0);
    at(ctlWaehlen, 330, 224, 50, 14, 0, dx);
    at(ctlErgebnis, 2, 241, 323, 8, dx, 0);
    at(ctlOeffnen, 330, 238, 50, 14, 0, dx);
}

void CExportDlg::resizeEvent(QResizeEvent* event) {
    TemplateDialog::resizeEvent(event);
    layoutControls();
}

bool CExportDlg::initDialog() {
    // The string table's item, in the user's language.
    static const char* const aboutItemSource =
        QT_TRANSLATE_NOOP("CExportDlg", "Inf&o über ZELVOExport...");
    const QString storedItem = loadString(kIdsAboutBox);
    // tr only knows the text in this source. If the string table holds a different one, that text
    // is shown as it is instead of being replaced by the translation of the old one.
    const QString aboutItem =
        storedItem == QString::fromUtf8(aboutItemSource) ? tr(aboutItemSource) : storedItem;
    // An empty text gives no menu at all, and contextMenuEvent then ignores the event. The null
    // check keeps a second call from building another menu.
    if (!aboutItem.isEmpty() && pSysMenu == nullptr) {
        pSysMenu = new QMenu(this);
        pSysMenu->addSeparator();
        pSysMenu->addAction(aboutItem)->setData(kIdmAboutBox);
    }

    setWindowIcon(hIcon);

    ctlList->setColumnCount(1);
    auto* heading = new QTableWidgetItem(tr("Datentabellen"));
    heading->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ctlList->setHorizontalHeaderItem(0, heading);
    ctlList->setColumnWidth(0, ctlList->contentsRect().width());

    ctlList->setShowGrid(true);
    ctlList->setSelectionBehavior(QAbstractItemView::SelectRows);

    astrTables.assign(kTableEntries.begin(), kTableEntries.end());

    Installation installation = findInstallation();
    const bool chosen = !installation.found();
    if (chosen && !askForInstallation(installation)) {
        exitProcess(0);
        return false;
    }
    strInstallDir = installation.installDir;
    getApp()->setDataDir(installation.dataDir);
    getApp()->setMessageDir(installation.messageDir);

    const VersionCheck version = checkDataVersion(database);
    if (!version.compatible) {
        const QString message =
            tr("Die Datenversion ist inkompatibel\nIST\t: %1\nSOLL\t: %2\n"
               "Bitte schauen Sie bzgl. dieses Problems\nauf den Internetseiten der ZELVO nach.")
                .arg(QString::fromStdString(version.storedText),
                     QString::fromStdString(version.expectedText));
        // Why none could be read, when a link or a file of several names
        // was not given the version record.
        showWarning(
            this, tr("### Falsche Datenversion ###"), message,
            QString::fromStdString(words::versionFileRefused(database.tbDatenVersion.openRefusal)));
        exitProcess(0);
        return false;
    }
    // Written only after the version check, so a folder with incompatible data is not remembered.
    // An installation found without asking is not written either.
    if (chosen) {
        // Where the search looks last, next time.
        writeOwnSetting(kInstallationFolderKey, shownPath(installation.installDir).toStdString());
    }
    // Must be set before loadChoice, which falls back on it when no usable folder or file is
    // stored.
    strDefaultDir = installation.messageDir;
    loadChoice();
    fillTableList();
    restoreWindow();
    return true;
}

void CExportDlg::restoreWindow() {
    // restoreGeometry returns false for empty or damaged data. The window then keeps the size
    // given by createChoiceControls, and showEvent has nothing to correct.
    bPlaceRestored = restoreGeometry(
        QByteArray::fromBase64(QByteArray::fromStdString(readOwnSetting(kWindowKey))));
}

void CExportDlg::showEvent(QShowEvent* event) {
    TemplateDialog::showEvent(event);
    // The check waits for the window to be shown, since the frame around it is not known before.
    // Clearing the flag makes it happen once, so a later show does not move a window the user has
    // placed.
    if (bPlaceRestored) {
        bPlaceRestored = false;
        keepOnScreen();
    }
}

void CExportDlg::keepOnScreen() {
    const QScreen* on = screen();
    if (on == nullptr) {
        return;
    }
    const QRect room = on->availableGeometry();
    const QRect frame = frameGeometry();
    if (room.contains(frame)) {
        return;
    }
    // resize() takes the size without the frame, move() the position with it, so the frame's share
    // is taken off the room here and added again for the move.
    const QSize border = frame.size() - size();
    // The minimum size wins over the fit: on a very small screen the window stays larger than the
    // room rather than cutting off controls.
    const QSize fitted = size().boundedTo(room.size() - border).expandedTo(minimumSize());
    resize(fitted);
    const QSize outer = fitted + border;
    // QRect::right() is left + width - 1, hence the + 1. In a room from 0 to 1279, a frame 400
    // wide may start at 880 at most, so one stored at 1100 moves to 880. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp does not allow; a window
    // larger than the room is put at its left or top edge.
    move(
        std::clamp(frame.x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())),
        std::clamp(frame.y(), room.top(),
                   std::max(room.top(), room.bottom() + 1 - outer.height())));
}

bool CExportDlg::askForInstallation(Installation& found) {
    QString looked =
        tr("Gesucht wurde:\n"
           "- BinaryPath in der Einstellungsdatei %1\n"
           "- BinaryPath im Wine-Präfix %2 (Schlüssel Software\\Halvik\\TOLVANE in user.reg)\n"
           "- [Installation] Folder in %3")
            .arg(QString::fromStdString(found.settingsFile),
                 QString::fromStdString(found.winePrefix),
                 QString::fromStdString(ownSettingsFile()));
    for (const std::string& problem : found.problems) {
        looked += QLatin1Char('\n') + QString::fromStdString(problem);
    }
    // Repeats until a folder with data is chosen or the box is left by OK, which gives up and
    // returns false. Cancelling the folder chooser leads back to the box. found is overwritten
    // only on success.
    for (;;) {
        QMessageBox box(QMessageBox::Warning, tr("ZELVO wurde nicht gefunden..."), tr("Fehler"),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.setDetailedText(looked);
        QPushButton* choose = box.addButton(tr("Ordner &wählen..."), QMessageBox::ActionRole);
        choose->setObjectName(QStringLiteral("chooseInstallation"));
        // Enter and Escape both mean OK here, so choosing a folder always takes a deliberate press
        // of the other button.
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
        if (box.clickedButton() != choose) {
            return false;
        }
        const QString dir =
            chooseFolder(this, tr("Installationsordner von ZELVO wählen"), QDir::homePath());
        if (dir.isEmpty()) {
            continue;
        }
        Installation chosen = findInstallation({dir.toStdString(), {}});
        if (!isDirectory(chosen.dataDir)) {
            // The newest refusal goes on top; the earlier ones and the places searched at first
            // stay below it in the details.
            looked = tr("In %1 gibt es keinen Ordner Daten.").arg(dir) + QLatin1Char('\n') + looked;
            continue;
        }
        chosen.source = InstallationSource::ownSettings;
        chosen.ownSettings = ownSettingsFile();
        found = std::move(chosen);
        return true;
    }
}

void CExportDlg::loadChoice() {
    const std::optional<ExportFormat> format = formatNamed(readOwnSetting(kFormatKey));
    strFolder = usablePath(kFolderKey, true);
    if (strFolder.empty()) {
        strFolder = strDefaultDir;
    }
    strFile = usablePath(kFileKey, false);
    if (strFile.empty()) {
        strFile = databaseFileIn(strDefaultDir, formatInfo(ExportFormat::sqlite));
    }
    // An unknown or missing format name becomes the report format, and if the box has no such
    // entry (findData returns -1) its first item is taken. The index must be set before
    // showDestination, which reads the format from the box.
    const int index = ctlFormat->findData(static_cast<int>(format.value_or(ExportFormat::report)));
    ctlFormat->setCurrentIndex(std::max(index, 0));
    showDestination();
}

ExportFormat CExportDlg::chosenFormat() const {
    return static_cast<ExportFormat>(ctlFormat->currentData().toInt());
}

std::string CExportDlg::chosenDestination() const {
    const FormatInfo& info = formatInfo(chosenFormat());
    // A format with a databaseWriter puts all tables into one file; one without writes into a
    // folder. The same test separates the two kinds throughout the dialog.
    if (info.databaseWriter == nullptr) {
        return strFolder;
    }
    // One file for the one-file formats: a name that ends in another
    // format's extension takes this one's (zelvo.sqlite, zelvo.xlsx).
    const PathParts parts = splitPath(strFile);
    // With /d/zelvo.sqlite stored and the spreadsheet format chosen, the result is /d/zelvo.xlsx.
    // An ending that belongs to no other format is kept as the user gave it. strFile itself does
    // not change, so going back to the first format brings back its name.
    for (const FormatInfo& other : exportFormats()) {
        if (&other != &info && parts.ext == other.extension) {
            return parts.dir + parts.base + info.extension;
        }
    }
    return strFile;
}

void CExportDlg::showDestination() {
    ctlZiel->setText(shownPath(chosenDestination()));
    // Shows the beginning of a path too long for the field; setText leaves the cursor at the end.
    ctlZiel->setCursorPosition(0);
}

void CExportDlg::onFormatChosen(int) {
    writeOwnSetting(kFormatKey, formatInfo(chosenFormat()).name);
    showDestination();
}

bool CExportDlg::chooseDestination() {
    const bool oneFile = formatInfo(chosenFormat()).databaseWriter != nullptr;
    const PathParts file = splitPath(chosenDestination());
    const QString path =
        oneFile ? chooseSaveFile(this, tr("Zieldatei wählen"),
                                 nearestFolder(file.dir) + QLatin1Char('/') +
                                     QString::fromStdString(file.base + file.ext))
                : chooseFolder(this, tr("Zielordner wählen"), nearestFolder(chosenDestination()));
    // An empty path means the chooser was cancelled. False tells onExport that there is no new
    // destination to try.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    std::string chosen = QDir::cleanPath(path).toStdString();
    if (oneFile) {
        strFile = chosen;
        writeOwnSetting(kFileKey, strFile);
    } else {
        addBackslash(chosen);
        strFolder = chosen;
        writeOwnSetting(kFolderKey, shownPath(strFolder).toStdString());
    }
    showDestination();
    return true;
}

void CExportDlg::onOpenFolder() {
    // Empty before the first run and after one that wrote nothing.
    if (strLastFolder.empty()) {
        return;
    }
    const QString folder = shownPath(strLastFolder);
    if (!openUrl(QUrl::fromLocalFile(folder))) {
        showResult(tr("Der Ordner %1 konnte nicht geöffnet werden: kein Dateimanager gefunden")
                       .arg(folder),
                   folder);
    }
}

int CExportDlg::unwritable(const std::string& dir) {
    return folderUnwritable(dir);
}

void CExportDlg::fillTableList() {
    ctlList->setRowCount(0);
    for (std::size_t i = 0; i < astrTables.size(); ++i) {
        const int row = ctlList->rowCount();
        ctlList->insertRow(row);
        if (ctlList->rowCount() != row + 1) {
            continue;
        }
        auto* item = new QTableWidgetItem(QString::fromStdString(astrTables[i]));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // The table's number counts from 1 and is taken from the index in astrTables, not from the
        // row, so an entry skipped above does not shift the numbers after it. startRun reads it
        // back.
        item->setData(Qt::UserRole, static_cast<int>(i) + 1);
        ctlList->setItem(row, 0, item);
    }
}

void CExportDlg::onExport() {
    if (running()) {
        return;  // a press while a run goes on
    }
    const ExportFormat format = chosenFormat();
    const std::string destination = chosenDestination();
    const bool oneFile = formatInfo(format).databaseWriter != nullptr;
    const std::string folder = oneFile ? splitPath(destination).dir : destination;
    if (countSelected() == 0) {
        // The bar is reset as by a run; the last result stays usable.
        setProgress(0, 0, 1);
        ctlStatus->setText(QString());
        showResult(tr("Keine Tabelle gewählt"));
        return;
    }
    // 0 means the folder can be written to; any other code goes into the message as the reason.
    if (const int code = unwritable(folder); code != 0) {
        QMessageBox box(QMessageBox::Warning, kCaption,
                        sentence(words::unwritableFolder(shownPath(folder).toStdString(), code)),
                        QMessageBox::Cancel, this);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(tr("Wählen Sie ein anderes Ziel."));
        QPushButton* choose = box.addButton(tr("Ziel &wählen..."), QMessageBox::AcceptRole);
        box.setDefaultButton(choose);
        box.exec();
        if (box.clickedButton() == choose && chooseDestination()) {
            // Starts over with the new destination, so that folder is checked as well and the
            // question returns if it cannot be written to either.
            onExport();
        }
        return;
    }
    ctlErgebnis->showText(QString());
    startRun(format);
}

// Everything the callbacks need is copied into members here. anRunRows and astrRunEntries run
// parallel to the list given to the worker: index i means the same table in all three.
void CExportDlg::startRun(ExportFormat format) {
    runFormat = format;
    strRunDestination = chosenDestination();
    anRunRows.clear();
    astrRunEntries.clear();
    aOutcomes.clear();
    strRunFailure.clear();
    std::vector<ExportWorker::Report> reports;
    ExportChoice choice;
    for (int row = nextSelected(-1); row >= 0; row = nextSelected(row)) {
        const QTableWidgetItem* item = ctlList->item(row, 0);
        const int number = item != nullptr ? item->data(Qt::UserRole).toInt() : 0;
        const std::string entry = item != nullptr ? item->text().toStdString() : std::string();
        if (format == ExportFormat::report) {
            reports.push_back({number, entry});
        } else if (const std::optional<ListedTable> table = listedTable(number)) {
            choice.tables.push_back(*table);
        } else {
            // Skips the row before anything is recorded, so that the lists stay parallel. If rows
            // 2, 5 and 9 are selected and 5 has no listed table, the worker gets two tables,
            // anRunRows is {2, 9}, and index 1 stands for row 9.
            continue;
        }
        anRunRows.push_back(row);
        astrRunEntries.push_back(entry);
    }
    setProgress(0, static_cast<int>(anRunRows.size()), 1);
    const ExportWorker::Callbacks callbacks{
        [this](std::size_t i) { onTableStarting(i); }, [this](std::size_t i) { onTableWritten(i); },
        [this](std::size_t i, const TableStatus& status) {
            aOutcomes.emplace_back(astrRunEntries[i], status);
        },
        [this](const RunStatus& run) { onRunFinished(run); },
        // Waiting for another exporter is said in the
        // status line; Abbrechen ends the wait.
        [this](const WaitNotice& notice) {
            ctlStatus->setText(QString::fromStdString(words::waitingFor(notice)));
            ctlStatus->repaint();
        }};
    // Comes after the loop has read the selection and before the worker starts, so that the end of
    // the run, which calls setRunning(false), cannot be overtaken by it.
    setRunning(true);
    if (format == ExportFormat::report) {
        // startReports is given no destination; the reports' folder is set through the
        // application's message folder. strDefaultDir keeps the one found at the start.
        getApp()->setMessageDir(strRunDestination);
        worker->startReports(std::move(reports), callbacks);
        return;
    }
    const FormatInfo& info = formatInfo(format);
    choice.format = format;
    choice.encoding = info.defaultEncoding;
    choice.destination = strRunDestination;
    choice.jobs =
        fitOpenFiles(defaultJobs(), choice.tables.size(), info.databaseWriter != nullptr).jobs;
    std::string fileVersion, productVersion, comments, copyright;
    getApp()->getVersionInfo(fileVersion, productVersion, comments, copyright);
    choice.database = databaseInfo(database.getStoredVersionText(), strInstallDir, fileVersion);
    worker->start(std::move(choice), callbacks);
}

void CExportDlg::onTableStarting(std::size_t i) {
    ctlStatus->setText(QString::fromStdString(astrRunEntries[i]));
    ctlStatus->repaint();
}

void CExportDlg::onTableWritten(std::size_t i) {
    // Goes through the selection model because the list is in NoSelection mode during a run, which
    // bars the user's selecting but not the program's.
    ctlList->selectionModel()->select(ctlList->model()->index(anRunRows[i], 0),
                                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    ctlList->viewport()->repaint();  // the rows; a repaint of the frame leaves them
    stepProgress();
    ctlProgress->repaint();
}

void CExportDlg::onRunFinished(const RunStatus& run) {
    ctlStatus->setText(QString());
    setRunning(false);
    // done() left its result here when the window was closed during the run. The second call gets
    // through only because running() is false by now. No result or warning is shown, and
    // exportFinished is not sent.
    if (nCloseResult >= 0) {
        done(nCloseResult);  // closed during the run
        return;
    }
    const bool oneFile = formatInfo(runFormat).databaseWriter != nullptr;
    const std::string folder = oneFile ? splitPath(strRunDestination).dir : strRunDestination;
    const QString where = shownPath(oneFile ? strRunDestination : folder);
    if (oneFile && !run.databaseWritten) {
        // Tables may have been reported as written although the file was never completed. Clearing
        // the marks makes the count below 0, so no success is shown and there is no folder to
        // open.
        for (auto& outcome : aOutcomes) {
            outcome.second.written = false;  // nothing reached the file
        }
        // onTableWritten has already deselected the finished rows, so they are selected again. The
        // message set here stays, since neither branch further down applies to a cancelled
        // one-file run. Any other failure is left to reportFailures.
        if (run.cancelled) {
            // Nothing written: the rows stay chosen for the next Export.
            for (const int row : anRunRows) {
                ctlList->selectionModel()->select(
                    ctlList->model()->index(row, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            showResult(sentence(words::runFailure(run)), where);
        } else {
            strRunFailure = words::runFailure(run);
        }
    }
    std::size_t written = 0;
    for (const auto& outcome : aOutcomes) {
        written += outcome.second.written ? 1 : 0;
    }
    strLastFolder = written > 0 ? folder : std::string();
    if (run.cancelled && !oneFile) {
        showResult(sentence(words::cancelledRun(written, run.tables.size(), where.toStdString())),
                   where);
    } else if (written > 0) {
        // Each arg() fills the lowest place marker left, so the path goes in last: a %1 within a
        // folder's name is not taken for a marker.
        showResult(written == 1 ? tr("1 Tabelle nach %1 geschrieben").arg(where)
                                : tr("%1 Tabellen nach %2 geschrieben")
                                      .arg(static_cast<qulonglong>(written))
                                      .arg(where),
                   where);
    }
    ctlOeffnen->setEnabled(!strLastFolder.empty());
    reportFailures();
    // Sent only after the user has closed the warning, because reportFailures runs its box
    // modally.
    emit exportFinished();
}

void CExportDlg::onCancel() {
    if (running()) {
        // This only asks the worker to stop. The controls come back when onRunFinished is called,
        // and until then the disabled button shows that the request was taken.
        worker->cancel();
        ctlAbbrechen->setEnabled(false);
    }
}

bool CExportDlg::running() const {
    return worker->running();
}

void CExportDlg::setRunning(bool on) {
    // Must be read first: disabling or hiding a button takes the focus away from it. The focus
    // then passes between Export and Abbrechen, so the keyboard stays on the button that matters.
    const bool hadFocus = (on ? ctlExport : ctlAbbrechen)->hasFocus();
    ctlAbbrechen->setEnabled(on);
    ctlAbbrechen->setVisible(on);
    ctlExport->setEnabled(!on);
    ctlFormat->setEnabled(!on);
    ctlWaehlen->setEnabled(!on);
    // The rows left selected are the tables still to come.
    ctlList->setSelectionMode(on ? QAbstractItemView::NoSelection
                                 : QAbstractItemView::ExtendedSelection);
    if (on) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
    if (hadFocus) {
        (on ? ctlAbbrechen : ctlExport)->setFocus();
    }
}

void CExportDlg::showResult(const QString& text, const QString& path) {
    ctlErgebnis->showText(text, path);
}

void CExportDlg::reportFailures() {
    const ExportFormat format = runFormat;
    const words::Output output = formatInfo(format).databaseWriter != nullptr
                                     ? words::Output::oneFile
                                 : format == ExportFormat::report ? words::Output::report
                                                                  : words::Output::file;
    QStringList lines;
    for (const auto& outcome : aOutcomes) {
        for (const std::string& failure : words::failures(outcome.second, output)) {
            lines << QString::fromStdString(failure);
        }
    }
    // Taken before the failure of the whole run is added, so the heading about incomplete tables
    // appears only when a table has failed.
    const bool tables = !lines.isEmpty();
    if (!strRunFailure.empty()) {
        lines << sentence(strRunFailure);
    }
    if (lines.isEmpty()) {
        return;
    }
    const auto headed = [&](QStringList shown) {
        if (tables) {
            shown.prepend(tr("Folgende Tabellen wurden nicht vollständig exportiert:"));
        }
        return shown.join(QLatin1Char('\n'));
    };
    if (lines.size() <= kFailuresShown) {
        showWarning(this, kCaption, headed(lines));
        return;
    }
    // A long list fits no screen: the first lines in the box, all of them
    // in its scrollable details.
    QStringList shown = lines.mid(0, kFailuresShown);
    // With 8 lines, the box shows 5 and "3 weitere", and the details hold all 8.
    shown << tr("... und %1 weitere (siehe Details)").arg(lines.size() - kFailuresShown);
    QMessageBox box(QMessageBox::Warning, kCaption, headed(shown), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

// Start with -1 and pass each result back in to walk the selected rows from top to bottom; -1 is
// also the answer when no further row is selected.
int CExportDlg::nextSelected(int row) const {
    const QItemSelectionModel* selection = ctlList->selectionModel();
    for (int r = row + 1; r < ctlList->rowCount(); ++r) {
        if (selection->isRowSelected(r, QModelIndex())) {
            return r;
        }
    }
    return -1;
}

int CExportDlg::countSelected() const {
    int count = 0;
    for (int row = nextSelected(-1); row >= 0; row = nextSelected(row)) {
        ++count;
    }
    return count;
}

void CExportDlg::setProgress(int low, int high, int step) {
    ctlProgress->setRange(low, high);
    nProgressStep = step;
    ctlProgress->setValue(0);
}

void CExportDlg::stepProgress() {
    // QProgressBar ignores a value beyond its maximum, so one step too many leaves a full bar as
    // it is.
    ctlProgress->setValue(ctlProgress->value() + nProgressStep);
}

void CExportDlg::showAbout() {
    // The about dialog's own help request comes back here through onCommand while that dialog is
    // still open; the flag keeps a second one from opening on top of it.
    if (bAboutOpen) {
        return;
    }
    bAboutOpen = true;
    CAboutDlg about(this);
    connect(&about, &CAboutDlg::helpRequested, this, [this] { onCommand(kIdHelp); });
    about.exec();
    bAboutOpen = false;
}

void CExportDlg::onSysCommand(std::uint32_t id) {
    // The low four bits are masked out, as Windows programs do with system command numbers, so
    // kIdmAboutBox must have them at zero to match.
    if ((id & 0xFFF0) == kIdmAboutBox) {
        showAbout();
    }
}

bool CExportDlg::onCommand(std::uint32_t id) {
    if ((id & 0xFFFF) == kIdHelp) {
        showAbout();
        return true;
    }
    return false;
}

void CExportDlg::onListKeyDown(int key) {
    if (key == Qt::Key_A &&
        QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier)) {
        selectAllTables();
    }
}

void CExportDlg::selectAllTables() {
    // During a run the selection shows which tables are still to come and must not be changed.
    if (!running()) {
        ctlList->selectAll();
    }
}

bool CExportDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ctlList && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        onListKeyDown(key->key());
        // Select-all is onListKeyDown's; the list's own would bypass it.
        if (key->matches(QKeySequence::SelectAll)) {
            return true;
        }
    }
    // Qt sends this event before it looks for a shortcut. Accepted, the key arrives as an ordinary
    // key press; ignored, the window's shortcut runs selectAllTables. Returning true keeps the
    // line edit from seeing the event, which it would accept for its own select-all.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
        // Ctrl+A in the list is a key of the list (onListKeyDown); in the
        // destination's field it selects the tables, not the field's text.
        if (watched == ctlList) {
            event->accept();
            return true;
        }
        if (watched == ctlZiel) {
            event->ignore();
            return true;
        }
    }
    return TemplateDialog::eventFilter(watched, event);
}

void CExportDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (pSysMenu == nullptr) {
        event->ignore();
        return;
    }
    // exec returns null when the menu is closed without a choice. The action's data is the command
    // number set in initDialog.
    if (const QAction* chosen = pSysMenu->exec(event->globalPos())) {
        onSysCommand(chosen->data().toUInt());
    }
}

void CExportDlg::done(int result) {
    // The window must outlive the run, whose callbacks use it. The result is kept and
    // onRunFinished calls done again with it; results are 0 or more, so -1 stands for no close
    // pending.
    if (running()) {
        onCancel();
        nCloseResult = result;
        return;
    }
    nCloseResult = -1;
    // Must precede the base class's done, which hides the window. A dialog that was never shown
    // has no place worth storing.
    if (isVisible()) {
        writeOwnSetting(kWindowKey, saveGeometry().toBase64().toStdString());
    }
    TemplateDialog::done(result);
}

void CExportDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries KeypadModifier, which is therefore left out of the
    // test. Enter together with Shift, Ctrl or Alt goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            accept();
        }
        return;
    }
    TemplateDialog::keyPressEvent(event);
}
