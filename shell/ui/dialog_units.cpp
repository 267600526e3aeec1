/*
 * Converts template units to pixels from two base values measured once per font, so a DialogUnits
 * object does not follow a later change of font.
 */
#include "shell/ui/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kLetterPairs = 26;  // the 52 letters, halved for rounding

// value * numerator / denominator, rounded half away from zero.
int mulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

}  // namespace

QFont dialogFont() {
    return QApplication::font();
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // Letters 390 pixels wide in all give 390 / 26 = 15, and (15 + 1) / 2 = 8: the average of 7.5,
    // rounded up.
    baseX_ = (metrics.horizontalAdvance(QString::fromLatin1(kLetters)) / kLetterPairs + 1) / 2;
    baseY_ = metrics.height();
}

int DialogUnits::x(int units) const {
    return mulDiv(units, baseX_, 4);
}

int DialogUnits::y(int units) const {
    return mulDiv(units, baseY_, 8);
}

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    // QRect counts both corner points as inside, hence the - 1. With baseX 7, left 3 and width 66
    // the last column is 120, and a neighbour starting at unit 69 begins at 121.
    return QRect(QPoint(x(left), y(top)), QPoint(x(left + width) - 1, y(top + height) - 1));
}

QSize DialogUnits::size(int width, int height) const {
    return QSize(x(width), y(height));
}
