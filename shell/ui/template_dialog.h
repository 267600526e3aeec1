// Base of the program's dialogs: a fixed-size dialog in the dialog font whose
// controls are placed at the rectangles of its template, in dialog units.
// Caption, close box and window menu; no minimise or maximise box.
#pragma once

#include <QDialog>

#include "shell/ui/dialog_units.h"

class TemplateDialog : public QDialog {
    Q_OBJECT

  public:
    // The modal run: initDialog, then the dialog's event loop. When
    // initDialog returns false the dialog is not shown and Rejected returned.
    int exec() override;

    // Set-up once the controls exist: texts, animations, data.
    virtual bool initDialog() = 0;

    const DialogUnits& units() const { return units_; }

  protected:
    // width, height: the client area in dialog units.
    TemplateDialog(int width, int height, QWidget* parent);

    // Gives control the template rectangle (dialog units) and returns it.
    template <typename Control>
    Control* place(Control* control, int x, int y, int width, int height) const {
        control->setGeometry(units_.rect(x, y, width, height));
        return control;
    }

  private:
    DialogUnits units_;
};
