/*
 * Builds the about box in two stages. The constructor creates every control at its template
 * rectangle, so initDialog, which TemplateDialog::exec runs before the event loop, can rely on the
 * labels being there. initDialog writes the version data into them, has fitTexts widen the box to
 * the longest text and starts the animation in ctlFrame.
 */
#include "shell/ui/about_dlg.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>

#include "resources/resources.h"
#include "shell/applikation.h"
#include "shell/clip/animation_player.h"
#include "shell/ui/controls.h"
#include "shell/ui/widmung_dlg.h"
#include "version_data.h"

namespace {
constexpr int kIconSize = 32;
constexpr int kMargin = 7;  // dialog units between a text and the box's right edge
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : TemplateDialog(178, 87, parent) {
    createControls();
    connect(ctlOk, &QPushButton::clicked, this, &CAboutDlg::accept);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &CAboutDlg::helpRequested);
}

void CAboutDlg::createControls() {
    ctlIcon = place(new QLabel(this), 106, 47, 20, 20);
    ctlIcon->setObjectName(QStringLiteral("ctlIcon"));
    ctlIcon->setPixmap(loadIcon(kIdrMainFrame).pixmap(kIconSize, kIconSize));
    // The 20 by 20 units of the template only settle the position; the label takes the icon's size
    // in pixels, whatever the dialog font.
    ctlIcon->resize(kIconSize, kIconSize);

    ctlOk = place(new QPushButton(tr("OK"), this), 88, 71, 50, 14);
    ctlOk->setObjectName(QStringLiteral("ctlOk"));
    ctlOk->setDefault(true);

    ctlVersion = place(createPlainLabel(this, QStringLiteral("ctlVersion")), 73, 4, 102, 8);
    ctlCopyright = place(createPlainLabel(this, QStringLiteral("ctlCopyright")), 73, 14, 102, 8);
    ctlFeedback = place(createPlainLabel(this, QStringLiteral("ctlFeedback")), 73, 34, 101, 8);
    ctlComments = place(createPlainLabel(this, QStringLiteral("ctlComments")), 73, 24, 102, 8);
    ctlFrame = place(createPlainLabel(this, QStringLiteral("ctlFrame")), 3, 4, 66, 79);
}

// The result of getVersionInfo is not looked at: when it returns false it has set none of the
// strings, and the box opens with empty texts in their place.
bool CAboutDlg::initDialog() {
    std::string fileVersion;
    std::string productVersion;
    std::string comments;
    std::string copyright;
    getApp()->getVersionInfo(fileVersion, productVersion, comments, copyright);

    ctlVersion->setText(tr("Version (%1)").arg(QString::fromStdString(fileVersion)));
    ctlCopyright->setText(QString::fromStdString(copyright));
    // The version data's comment is German; shown in the user's language.
    static const char* const builtInComments =
        QT_TRANSLATE_NOOP("CAboutDlg", "Tabelleninhalt => Log-Dateien");
    ctlComments->setText(comments == builtInComments ? tr(builtInComments)
                                                     : QString::fromStdString(comments));
    ctlFeedback->setText(QString::fromUtf8(version_data::kFeedbackAddress));
    setWindowTitle(tr("Info über %1").arg(QString::fromStdString(getApp()->getAppName())));
    // Must follow every setText above, as it measures the texts the labels hold now.
    fitTexts();

    // Each exec runs initDialog again, so the player of an earlier run goes first; on the first
    // run the pointer is null and the delete does nothing.
    delete ctlAnimation;
    ctlAnimation = createAnimation(ctlFrame, QStringLiteral(":/clips/153.avi"));
    return true;
}

void CAboutDlg::fitTexts() {
    QLabel* const texts[] = {ctlVersion, ctlCopyright, ctlFeedback, ctlComments};
    // A text ends at least a dialog's margin (7 units) before the box's edge.
    const int end = width() - units().x(kMargin);
    // Starting at 0 means the box never shrinks. With an average character width of 8 pixels the
    // box is 356 wide and end is 342; a text column at 146 with a text of 220 ends at 366, so
    // growth is 24 and the icon and OK move by 12. A second run with the same texts finds nothing
    // left to add.
    int growth = 0;
    for (const QLabel* text : texts) {
        growth = std::max(growth, text->x() + fontMetrics().horizontalAdvance(text->text()) - end);
    }
    if (growth <= 0) {
        return;
    }
    for (QLabel* text : texts) {
        text->resize(text->width() + growth, text->height());
    }
    // The icon and OK stay centred under the texts.
    ctlIcon->move(ctlIcon->x() + growth / 2, ctlIcon->y());
    ctlOk->move(ctlOk->x() + growth / 2, ctlOk->y());
    setFixedSize(width() + growth, height());
}

// A label hands mouse events it has no use for to its parent, so a double-click on a text arrives
// here as well; childAt tells it from one on the background.
void CAboutDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the free area counts, not a control or the animation.
    if (event->button() == Qt::RightButton && childAt(event->position().toPoint()) == nullptr) {
        onRButtonDblClk();
        return;
    }
    TemplateDialog::mouseDoubleClickEvent(event);
}

void CAboutDlg::onRButtonDblClk() {
    CWidmungDlg widmung(this);
    widmung.exec();
}
