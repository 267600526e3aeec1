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
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
    box.exec();
}

// Failed tables listed in the warning itself; a longer list goes into its
// details.
constexpr qsizetype kFailuresShown = 5;

// The keys of the program's own settings file.
constexpr const char* kFormatKey = "Export/Format";
constexpr const char* kFolderKey = "Export/Folder";
constexpr const char* kFileKey = "Export/File";

// A path as it is shown: a folder without its final separator.
QString shownPath(std::string path) {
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

// The usable value of a settings key: an absolute path that still names a
// folder (asFolder) or a file in an existing folder; otherwise empty.
std::string usablePath(const char* key, bool asFolder) {
    std::string path = readOwnSetting(key);
    if (path.empty() || path.front() != '/') {
        return {};
    }
    if (asFolder) {
        if (!isDirectory(path)) {
            return {};
        }
        addBackslash(path);
        return path;
    }
    const PathParts parts = splitPath(path);
    if ((parts.base.empty() && parts.ext.empty()) || isDirectory(path) || !isDirectory(parts.dir)) {
        return {};
    }
    return path;
}

}  // namespace

std::function<void(int)> CExportDlg::exitProcess = [](int code) { std::exit(code); };

CExportDlg::Chooser CExportDlg::chooseFolder = [](QWidget* parent, const QString& caption,
                                                  const QString& start) {
    return QFileDialog::getExistingDirectory(parent, caption, start);
};

CExportDlg::Chooser CExportDlg::chooseSaveFile = [](QWidget* parent, const QString& caption,
                                                    const QString& start) {
    const QString filter = start.endsWith(QLatin1String(".xlsx"))
                               ? CExportDlg::tr("Tabellendokumente (*.xlsx)")
                               : CExportDlg::tr("SQLite-Datenbanken (*.sqlite *.db)");
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
};

std::function<bool(const QUrl&)> CExportDlg::openUrl = [](const QUrl& url) {
    return QDesktopServices::openUrl(url);
};

CExportDlg::CExportDlg(Datenbank& database, QWidget* parent)
    : TemplateDialog(383, 207, parent), database(database), hIcon(loadIcon(kIdrMainFrame)) {
    createControls();
    connect(ctlExport, &QPushButton::clicked, this, &CExportDlg::onExport);
    connect(ctlBeenden, &QPushButton::clicked, this, &CExportDlg::accept);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { onCommand(kIdHelp); });
    ctlList->installEventFilter(this);
    setWindowTitle(kCaption);
    createChoiceControls();
}

void CExportDlg::createControls() {
    // Template order: the order of creation and of the Tab key.
    ctlList = place(new QTableWidget(this), 2, 14, 378, 162);
    ctlList->setObjectName(QStringLiteral("ctlList"));
    ctlList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ctlList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ctlList->setTabKeyNavigation(false);
    ctlList->setWordWrap(false);
    ctlList->setSortingEnabled(false);
    ctlList->verticalHeader()->hide();
    ctlList->verticalHeader()->setMinimumSectionSize(1);
    ctlList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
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
    const QSize grown = units().size(383, 256);
    setMinimumSize(grown);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);

    ctlFormatLabel = createPlainLabel(this, QStringLiteral("ctlFormatLabel"), tr("&Format:"));
    ctlFormat = new QComboBox(this);
    ctlFormat->setObjectName(QStringLiteral("ctlFormat"));
    for (const FormatInfo& info : exportFormats()) {
        const QString texts[] = {tr("Berichte (.log)"), tr("CSV (.csv)"), tr("JSON (.json)"),
                                 tr("SQLite (eine Datei)"), tr("Tabellendokument (.xlsx)")};
        ctlFormat->addItem(texts[static_cast<int>(info.format)], static_cast<int>(info.format));
    }
    ctlFormatLabel->setBuddy(ctlFormat);
    ctlZielLabel = createPlainLabel(this, QStringLiteral("ctlZielLabel"), tr("&Ziel:"));
    ctlZiel = new QLineEdit(this);
    ctlZiel->setObjectName(QStringLiteral("ctlZiel"));
    ctlZiel->setReadOnly(true);
    ctlZielLabel->setBuddy(ctlZiel);
    ctlWaehlen = new QPushButton(tr("&Wählen..."), this);
    ctlWaehlen->setObjectName(QStringLiteral("ctlWaehlen"));
    ctlErgebnis = createPlainLabel(this, QStringLiteral("ctlErgebnis"));
    ctlOeffnen = new QPushButton(tr("&Ordner öffnen"), this);
    ctlOeffnen->setObjectName(QStringLiteral("ctlOeffnen"));
    ctlOeffnen->setEnabled(false);
    for (QPushButton* button : {ctlWaehlen, ctlOeffnen}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The label's mnemonics show their text with the ampersand taken as one.
    for (QLabel* label : {ctlFormatLabel, ctlZielLabel}) {
        label->setTextFormat(Qt::PlainText);
    }
    setTabOrder(ctlBeenden, ctlFormat);
    setTabOrder(ctlFormat, ctlZiel);
    setTabOrder(ctlZiel, ctlWaehlen);
    setTabOrder(ctlWaehlen, ctlOeffnen);

    connect(ctlFormat, &QComboBox::activated, this, &CExportDlg::onFormatChosen);
    connect(ctlWaehlen, &QPushButton::clicked, this, [this] { chooseDestination(); });
    connect(ctlOeffnen, &QPushButton::clicked, this, &CExportDlg::onOpenFolder);
    resize(grown);
    layoutControls();
}

void CExportDlg::layoutControls() {
    if (ctlFormat == nullptr) {
        return;
    }
    const DialogUnits& du = units();
    const int dx = std::max(0, width() - du.x(383));
    const int dy = std::max(0, height() - du.y(256));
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
    at(ctlFormatLabel, 2, 212, 40, 8, 0, 0);
    at(ctlFormat, 44, 209, 100, 13, 0, 0);
    at(ctlZielLabel, 2, 227, 40, 8, 0, 0);
    at(ctlZiel, 44, 225, 281, 12, dx, 0);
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
    const QString aboutItem =
        storedItem == QString::fromUtf8(aboutItemSource) ? tr(aboutItemSource) : storedItem;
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
    if (chosen) {
        // Where the search looks last, next time.
        writeOwnSetting(kInstallationFolderKey, shownPath(installation.installDir).toStdString());
    }
    strDefaultDir = installation.messageDir;
    loadChoice();
    fillTableList();
    return true;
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
    for (;;) {
        QMessageBox box(QMessageBox::Warning, tr("ZELVO wurde nicht gefunden..."), tr("Fehler"),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.setDetailedText(looked);
        QPushButton* choose = box.addButton(tr("Ordner &wählen..."), QMessageBox::ActionRole);
        choose->setObjectName(QStringLiteral("chooseInstallation"));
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
    const int index = ctlFormat->findData(static_cast<int>(format.value_or(ExportFormat::report)));
    ctlFormat->setCurrentIndex(std::max(index, 0));
    showDestination();
}

ExportFormat CExportDlg::chosenFormat() const {
    return static_cast<ExportFormat>(ctlFormat->currentData().toInt());
}

std::string CExportDlg::chosenDestination() const {
    const FormatInfo& info = formatInfo(chosenFormat());
    if (info.databaseWriter == nullptr) {
        return strFolder;
    }
    // One file for the one-file formats: a name that ends in another
    // format's extension takes this one's (zelvo.sqlite, zelvo.xlsx).
    const PathParts parts = splitPath(strFile);
    for (const FormatInfo& other : exportFormats()) {
        if (&other != &info && parts.ext == other.extension) {
            return parts.dir + parts.base + info.extension;
        }
    }
    return strFile;
}

void CExportDlg::showDestination() {
    ctlZiel->setText(shownPath(chosenDestination()));
    ctlZiel->setCursorPosition(0);
}

void CExportDlg::onFormatChosen(int) {
    writeOwnSetting(kFormatKey, formatInfo(chosenFormat()).name);
    showDestination();
}

bool CExportDlg::chooseDestination() {
    const bool oneFile = formatInfo(chosenFormat()).databaseWriter != nullptr;
    const QString start = shownPath(chosenDestination());
    const QString path = oneFile ? chooseSaveFile(this, tr("Zieldatei wählen"), start)
                                 : chooseFolder(this, tr("Zielordner wählen"), start);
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
    if (!strLastFolder.empty()) {
        openUrl(QUrl::fromLocalFile(shownPath(strLastFolder)));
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
        item->setData(Qt::UserRole, static_cast<int>(i) + 1);
        ctlList->setItem(row, 0, item);
    }
}

void CExportDlg::onExport() {
    if (bRunning) {
        return;  // a press while a run goes on
    }
    const ExportFormat format = chosenFormat();
    const std::string destination = chosenDestination();
    const bool oneFile = formatInfo(format).databaseWriter != nullptr;
    const std::string folder = oneFile ? splitPath(destination).dir : destination;
    if (countSelected() > 0) {
        if (const int code = unwritable(folder); code != 0) {
            QMessageBox box(
                QMessageBox::Warning, kCaption,
                sentence(words::unwritableFolder(shownPath(folder).toStdString(), code)),
                QMessageBox::Cancel, this);
            box.setTextFormat(Qt::PlainText);
            box.setInformativeText(tr("Wählen Sie ein anderes Ziel."));
            QPushButton* choose = box.addButton(tr("Ziel &wählen..."), QMessageBox::AcceptRole);
            box.setDefaultButton(choose);
            box.exec();
            if (box.clickedButton() == choose && chooseDestination()) {
                onExport();
            }
            return;
        }
    }
    bRunning = true;
    nCancel = 0;
    ctlErgebnis->clear();
    ctlOeffnen->setEnabled(false);
    aOutcomes.clear();
    strRunFailure.clear();
    if (format == ExportFormat::report) {
        getApp()->setMessageDir(destination);
        setProgress(0, countSelected(), 1);
        int row = nextSelected(-1);
        while (row >= 0) {
            const int next = nextSelected(row);
            const QTableWidgetItem* item = ctlList->item(row, 0);
            const QString text = item != nullptr ? item->text() : QString();
            const int number = item != nullptr ? item->data(Qt::UserRole).toInt() : 0;

            ctlStatus->setText(text);
            ctlStatus->repaint();
            exportTable(number, text.toStdString());
            ctlList->selectionModel()->select(
                ctlList->model()->index(row, 0),
                QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            ctlList->viewport()->repaint();  // the rows; a repaint of the frame leaves them
            stepProgress();
            ctlProgress->repaint();
            row = next;
        }
        ctlStatus->setText(QString());
    } else {
        runPipeline(format);
    }
    bRunning = false;
    if (nCloseResult >= 0) {
        TemplateDialog::done(nCloseResult);  // closed during the run
        return;
    }
    std::size_t written = 0;
    for (const auto& outcome : aOutcomes) {
        written += outcome.second.written ? 1 : 0;
    }
    if (written > 0) {
        strLastFolder = folder;
        showResult(written, shownPath(oneFile ? destination : folder));
    }
    reportFailures();
}

void CExportDlg::runPipeline(ExportFormat format) {
    std::vector<int> rows;
    ExportChoice choice;
    for (int row = nextSelected(-1); row >= 0; row = nextSelected(row)) {
        const QTableWidgetItem* item = ctlList->item(row, 0);
        const std::optional<ListedTable> table =
            listedTable(item != nullptr ? item->data(Qt::UserRole).toInt() : 0);
        if (table) {
            rows.push_back(row);
            choice.tables.push_back(*table);
        }
    }
    setProgress(0, static_cast<int>(rows.size()), 1);
    if (rows.empty()) {
        ctlStatus->setText(QString());
        return;
    }
    const FormatInfo& info = formatInfo(format);
    choice.format = format;
    choice.encoding = info.defaultEncoding;
    choice.destination = chosenDestination();
    choice.jobs =
        fitOpenFiles(defaultJobs(), choice.tables.size(), info.databaseWriter != nullptr).jobs;
    choice.cancel = &nCancel;
    std::string fileVersion, productVersion, comments, copyright;
    getApp()->getVersionInfo(fileVersion, productVersion, comments, copyright);
    choice.database = databaseInfo(database.getStoredVersionText(), strInstallDir, fileVersion);
    // Events are handled between the tables, so that a close cancels the run;
    // a second Export is turned away meanwhile.
    choice.starting = [&](std::size_t i) {
        ctlStatus->setText(QString::fromLatin1(listEntry(choice.tables[i])));
        ctlStatus->repaint();
        QCoreApplication::processEvents();
    };
    // Waiting for another exporter is said in the status line, and a close
    // ends the wait.
    choice.waiting = [&](const WaitNotice& notice) {
        ctlStatus->setText(QString::fromStdString(words::waitingFor(notice)));
        ctlStatus->repaint();
        QCoreApplication::processEvents();
    };
    choice.done = [&](std::size_t i, const TableStatus& status) {
        aOutcomes.emplace_back(listEntry(choice.tables[i]), status);
        ctlList->selectionModel()->select(
            ctlList->model()->index(rows[i], 0),
            QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        ctlList->viewport()->repaint();
        stepProgress();
        ctlProgress->repaint();
        QCoreApplication::processEvents();
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const RunStatus run = exporter.run(choice);
    QApplication::restoreOverrideCursor();
    ctlStatus->setText(QString());
    if (info.databaseWriter != nullptr && !run.databaseWritten) {
        for (auto& outcome : aOutcomes) {
            outcome.second.written = false;  // nothing reached the file
        }
        if (!run.cancelled) {
            strRunFailure = words::runFailure(run);
        }
    }
}

void CExportDlg::showResult(std::size_t written, const QString& where) {
    ctlErgebnis->setText(written == 1 ? tr("1 Tabelle nach %1 geschrieben").arg(where)
                                      : tr("%1 Tabellen nach %2 geschrieben")
                                            .arg(static_cast<qulonglong>(written))
                                            .arg(where));
    ctlErgebnis->setToolTip(ctlErgebnis->text());
    ctlOeffnen->setEnabled(true);
}

void CExportDlg::exportTable(int number, std::string entry) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TableStatus outcome = exporter.exportTable(number, entry);
    QApplication::restoreOverrideCursor();
    aOutcomes.emplace_back(std::move(entry), std::move(outcome));
}

void CExportDlg::reportFailures() {
    if (nCloseResult >= 0) {
        return;  // closed during the run: nobody to tell
    }
    const ExportFormat format = chosenFormat();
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
    shown << tr("... und %1 weitere (siehe Details)").arg(lines.size() - kFailuresShown);
    QMessageBox box(QMessageBox::Warning, kCaption, headed(shown), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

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
    ctlProgress->setValue(ctlProgress->value() + nProgressStep);
}

void CExportDlg::showAbout() {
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
    return TemplateDialog::eventFilter(watched, event);
}

void CExportDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (pSysMenu == nullptr) {
        event->ignore();
        return;
    }
    if (const QAction* chosen = pSysMenu->exec(event->globalPos())) {
        onSysCommand(chosen->data().toUInt());
    }
}

void CExportDlg::done(int result) {
    if (bRunning) {
        nCancel = 1;
        nCloseResult = result;
        return;
    }
    TemplateDialog::done(result);
}

void CExportDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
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
