/*
 * Builds the dedication dialog's controls and caption in the constructor and leaves the animation
 * to initDialog, so that it starts afresh with each exec.
 */
#include "shell/ui/widmung_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "shell/clip/animation_player.h"
#include "shell/ui/controls.h"

CWidmungDlg::CWidmungDlg(QWidget* parent) : TemplateDialog(91, 190, parent) {
    createControls();
    connect(ctlOk, &QPushButton::clicked, this, &CWidmungDlg::accept);
    setWindowTitle(tr("Widmung"));
}

void CWidmungDlg::createControls() {
    ctlOk = place(new QPushButton(tr("&OK"), this), 20, 176, 50, 14);
    ctlOk->setObjectName(QStringLiteral("ctlOk"));
    ctlOk->setDefault(true);

    ctlFrame = place(createPlainLabel(this, QStringLiteral("ctlFrame")), 1, 14, 89, 159);
    ctlText = place(createPlainLabel(this, QStringLiteral("ctlText"), tr("Für alle ZELVO-User")), 1,
                    4, 89, 8);
    // Text and frame share left edge and width (1 and 89 units), so centring the line here centres
    // it over the animation.
    ctlText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

bool CWidmungDlg::initDialog() {
    // Without this a repeated exec would stack a second player on the first.
    delete ctlAnimation;
    ctlAnimation = createAnimation(ctlFrame, QStringLiteral(":/clips/136.avi"));
    return true;
}
