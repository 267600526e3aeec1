/*
 * Fixes font and size in the base constructor, before a derived class places its controls, and
 * puts initDialog ahead of each modal run.
 */
#include "shell/ui/template_dialog.h"

TemplateDialog::TemplateDialog(int width, int height, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      units_(dialogFont()) {
    setFont(dialogFont());
    setFixedSize(units_.size(width, height));
}

int TemplateDialog::exec() {
    if (!initDialog()) {
        return Rejected;
    }
    return QDialog::exec();
}
