// Dialog templates give positions and sizes in dialog units: a horizontal
// unit is a quarter of the dialog font's average character width, a vertical
// unit an eighth of its line height. The average character width is that of
// the 52 letters A-Z and a-z, as dialog templates have always measured it.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// The font of every dialog: the application's, which is the desktop's
// general font (its family and size) unless the program was told otherwise;
// the dialog units grow with it.
QFont dialogFont();

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    int baseX() const { return baseX_; }  // average character width, pixels
    int baseY() const { return baseY_; }  // line height, pixels

    int x(int units) const;
    int y(int units) const;
    // Both corners are converted, so neighbouring rectangles stay flush.
    QRect rect(int left, int top, int width, int height) const;
    QSize size(int width, int height) const;

  private:
    int baseX_;
    int baseY_;
};
