/*
 * Makes the labels and animation players that the dialogs place, and fits a line naming a path
 * into its label. PathLabel keeps the full line and works out the shown text from it again on
 * showText and on every resize, so a widened label gets back what a narrow one had cut.
 */
#include "shell/ui/controls.h"

#include <QLabel>
#include <QResizeEvent>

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
    // A player whose clip does not open is still returned, so callers need no null check.
    if (player->open(clip)) {
        player->play();
    }
    return player;
}

PathLabel::PathLabel(QWidget* parent, const QString& objectName) : QLabel(parent) {
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
}

void PathLabel::showText(const QString& text, const QString& path) {
    text_ = text;
    // A path that does not occur in text is dropped, and fit then shortens the line at its end.
    path_ = text.contains(path) ? path : QString();
    setToolTip(text);
    fit();
}

void PathLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void PathLabel::fit() {
    const QFontMetrics metrics = fontMetrics();
    const int room = contentsRect().width();
    if (metrics.horizontalAdvance(text_) <= room) {
        setText(text_);
        return;
    }
    const qsizetype at = path_.isEmpty() ? -1 : text_.indexOf(path_);
    if (at < 0) {
        setText(metrics.elidedText(text_, Qt::ElideRight, room));
        return;
    }
    QString words = text_;
    words.remove(at, path_.size());
    // The words around the path and the shortened path, measured apart,
    // may take a pixel more together: then the path gives it up.
    for (int pathRoom = room - metrics.horizontalAdvance(words);
         pathRoom > metrics.horizontalAdvance(QStringLiteral("…")); --pathRoom) {
        QString shown = text_;
        shown.replace(at, path_.size(), metrics.elidedText(path_, Qt::ElideMiddle, pathRoom));
        if (metrics.horizontalAdvance(shown) <= room) {
            setText(shown);
            return;
        }
    }
    setText(metrics.elidedText(text_, Qt::ElideRight, room));
}
