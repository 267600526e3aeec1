// The about box: version, copyright line, comment and feedback address of the
// program beside a looping animation. A right-button double-click on its free
// area opens the dedication dialog; F1 is handed on through helpRequested.
#pragma once

#include "shell/ui/template_dialog.h"

class AnimationPlayer;
class QLabel;
class QMouseEvent;
class QPushButton;

class CAboutDlg : public TemplateDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // Fills the texts from the version data, sets the caption "Info über
    // <application name>" and starts clip 153 in control 1012. Always true.
    bool initDialog() override;

  signals:
    // The help key was pressed in the about box.
    void helpRequested();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void createControls();
    // Widens the text column and the box when a text would come nearer its
    // right edge than a dialog's margin (a long copyright line or feedback
    // address, or a text in another language).
    void fitTexts();
    // Runs the dedication dialog modally.
    void onRButtonDblClk();

    QLabel* ctlIcon;       // 1004
    QPushButton* ctlOk;    // 1
    QLabel* ctlVersion;    // 1011
    QLabel* ctlCopyright;  // 1022
    QLabel* ctlFeedback;   // 1023
    QLabel* ctlComments;   // 1009
    QLabel* ctlFrame;      // 1012, holds the animation
    AnimationPlayer* ctlAnimation = nullptr;
};
