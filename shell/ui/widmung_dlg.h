// The dedication dialog: the line "Für alle ZELVO-User" over a tall looping
// animation. Opened from the about box.
#pragma once

#include "shell/ui/template_dialog.h"

class AnimationPlayer;
class QLabel;
class QPushButton;

class CWidmungDlg : public TemplateDialog {
    Q_OBJECT

  public:
    explicit CWidmungDlg(QWidget* parent = nullptr);

    // Starts clip 136 in control 1043. Always true.
    bool initDialog() override;

  private:
    void createControls();

    QPushButton* ctlOk;  // 1
    QLabel* ctlFrame;    // 1043, holds the animation
    QLabel* ctlText;     // the dedication line
    AnimationPlayer* ctlAnimation = nullptr;
};
