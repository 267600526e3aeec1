// Controls shared by the dialogs.
#pragma once

#include <QLabel>
#include <QString>

class AnimationPlayer;
class QResizeEvent;
class QWidget;

// A static text: plain text shown as it stands (an ampersand is no
// mnemonic), without word wrap.
QLabel* createPlainLabel(QWidget* parent, const QString& objectName,
                         const QString& text = QString());

// An animation filling frame, as its child, playing clip (a resource path)
// from the first frame to the last without end. The picture is centred and
// its background transparent. A clip that cannot be read leaves it empty.
AnimationPlayer* createAnimation(QWidget* frame, const QString& clip);

// A static line that names a path: when the line is wider than the label,
// the path is shortened in the middle, so that the line keeps its words and
// both ends of the path. The whole line is the tooltip.
class PathLabel : public QLabel {
  public:
    PathLabel(QWidget* parent, const QString& objectName);

    // text holds path (or path is empty: text is shortened at its end).
    void showText(const QString& text, const QString& path = QString());
    // The line as given, before it was shortened.
    const QString& fullText() const { return text_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fit();

    QString text_;
    QString path_;
};
