#include "export/ui/export_dlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyleOptionProgressBar>
#include <QTableWidget>
#include <cstdlib>
#include <cstring>

#include "export/version_check.h"
#include "resources/resources.h"
#include "shell/applikation.h"
#include "shell/case_match.h"
#include "shell/installation.h"
#include "shell/ui/about_dlg.h"
#include "shell/ui/controls.h"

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
void showWarning(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

std::function<void(int)> CExportDlg::exitProcess = [](int code) { std::exit(code); };

CExportDlg::CExportDlg(Datenbank& database, QWidget* parent)
    : TemplateDialog(383, 207, parent), database(database), hIcon(loadIcon(kIdrMainFrame)) {
    createControls();
    connect(ctlExport, &QPushButton::clicked, this, &CExportDlg::onExport);
    connect(ctlBeenden, &QPushButton::clicked, this, &CExportDlg::accept);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { onCommand(kIdHelp); });
    ctlList->installEventFilter(this);
    setWindowTitle(kCaption);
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

    ctlExport = place(new QPushButton(QStringLiteral("Export"), this), 133, 190, 50, 14);
    ctlExport->setObjectName(QStringLiteral("ctlExport"));
    ctlBeenden = place(new QPushButton(QStringLiteral("&Beenden"), this), 199, 190, 50, 14);
    ctlBeenden->setObjectName(QStringLiteral("ctlBeenden"));
    // No default button: Enter on a button presses that button, elsewhere
    // it ends the dialog (keyPressEvent).
    for (QPushButton* button : {ctlExport, ctlBeenden}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    ctlAuswahl = place(
        createPlainLabel(this, QStringLiteral("ctlAuswahl"), QStringLiteral("Tabelle(n)-Auswahl")),
        5, 3, 76, 8);
    ctlProgress = place(new ProgressBar(this), 2, 176, 378, 6);
    ctlProgress->setObjectName(QStringLiteral("ctlProgress"));
    ctlStatus = place(createPlainLabel(this, QStringLiteral("ctlStatus")), 2, 183, 99, 8);
}

bool CExportDlg::initDialog() {
    const QString aboutItem = loadString(kIdsAboutBox);
    if (!aboutItem.isEmpty() && pSysMenu == nullptr) {
        pSysMenu = new QMenu(this);
        pSysMenu->addSeparator();
        pSysMenu->addAction(aboutItem)->setData(kIdmAboutBox);
    }

    setWindowIcon(hIcon);

    ctlList->setColumnCount(1);
    auto* heading = new QTableWidgetItem(QStringLiteral("Datentabellen"));
    heading->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ctlList->setHorizontalHeaderItem(0, heading);
    ctlList->setColumnWidth(0, ctlList->contentsRect().width());

    ctlList->setShowGrid(true);
    ctlList->setSelectionBehavior(QAbstractItemView::SelectRows);

    astrTables.assign(kTableEntries.begin(), kTableEntries.end());

    const Installation installation = findInstallation();
    if (!installation.found()) {
        showWarning(this, QString::fromUtf8(kNotFoundCaption), QString::fromUtf8(kNotFoundText));
        exitProcess(0);
        return false;
    }
    strInstallDir = installation.installDir;
    getApp()->setDataDir(installation.dataDir);
    getApp()->setMessageDir(installation.messageDir);

    const VersionCheck version = checkDataVersion(database);
    if (!version.compatible) {
        QString message = QString::fromStdString(version.message());
        message.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        showWarning(this, QString::fromUtf8(kVersionCaption), message);
        exitProcess(0);
        return false;
    }
    fillTableList();
    return true;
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
    aOutcomes.clear();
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
    reportFailures();
}

void CExportDlg::exportTable(int number, std::string entry) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TableStatus outcome = exporter.exportTable(number, entry);
    QApplication::restoreOverrideCursor();
    aOutcomes.emplace_back(std::move(entry), std::move(outcome));
}

void CExportDlg::reportFailures() {
    QStringList lines;
    for (const auto& [entry, outcome] : aOutcomes) {
        const QString name = QString::fromStdString(entry);
        if (!outcome.written) {
            lines << name + QStringLiteral(": Bericht nicht geschrieben");
        } else if (outcome.readErrno != 0) {
            lines << name + QStringLiteral(": Lesefehler (%1)")
                                .arg(QString::fromLocal8Bit(std::strerror(outcome.readErrno)));
        } else if (outcome.tableFailed()) {
            QString line = name + QStringLiteral(": Fehler %1").arg(outcome.causeCode);
            const NameMatch match =
                matchNameIgnoringCase(getApp()->getDataDir(), exporter.tableFile(*outcome.table));
            if (match.ambiguous()) {
                QStringList files;
                for (const std::string& file : match.variants) {
                    files << QString::fromStdString(file);
                }
                line +=
                    QString::fromUtf8(" (mehrdeutig: %1)").arg(files.join(QStringLiteral(", ")));
            }
            lines << line;
        }
    }
    if (lines.isEmpty()) {
        return;
    }
    lines.prepend(QString::fromUtf8("Folgende Tabellen wurden nicht vollständig exportiert:"));
    showWarning(this, kCaption, lines.join(QLatin1Char('\n')));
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
