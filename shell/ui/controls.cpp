#include "shell/ui/controls.h"

#include <QLabel>

#include "shell/clip/animation_player.h"

QLabel* createPlainLabel(QWidget* parent, const QString& objectName, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

AnimationPlayer* createAnimation(QWidget* frame, const QString& clip) {
    auto* player = new AnimationPlayer(frame);
    player->setObjectName(QStringLiteral("ctlAnimation"));
    player->setGeometry(frame->rect());
    player->show();
    if (player->open(clip)) {
        player->play();
    }
    return player;
}
