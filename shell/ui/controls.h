// Controls shared by the dialogs.
#pragma once

#include <QString>

class AnimationPlayer;
class QLabel;
class QWidget;

// A static text: plain text shown as it stands (an ampersand is no
// mnemonic), without word wrap.
QLabel* createPlainLabel(QWidget* parent, const QString& objectName,
                         const QString& text = QString());

// An animation filling frame, as its child, playing clip (a resource path)
// from the first frame to the last without end. The picture is centred and
// its background transparent. A clip that cannot be read leaves it empty.
AnimationPlayer* createAnimation(QWidget* frame, const QString& clip);
