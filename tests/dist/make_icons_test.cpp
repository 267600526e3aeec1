// zelvo-make-icons, run as the build runs it: each theme size is one of the
// icon's drawings, enlarged pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

const QString kImage32 = QStringLiteral(ZELVO_ICON_DIR "/icon128_32.xpm");
const QString kImage16 = QStringLiteral(ZELVO_ICON_DIR "/icon128_16.xpm");

int makeIcons(const std::string& dir, const QString& sizes, const QStringList& images) {
    return QProcess::execute(
        QStringLiteral(ZELVO_MAKE_ICONS),
        QStringList{QString::fromStdString(dir), QStringLiteral("app"), sizes} + images);
}

QImage icon(const std::string& dir, int size) {
    return QImage(QStringLiteral("%1%2x%2/apps/app.png").arg(QString::fromStdString(dir)).arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(MakeIcons, EachSizeIsTheLargestDrawingThatDividesItEnlarged) {
    TempDir dir;
    ASSERT_EQ(makeIcons(dir.path(), QStringLiteral("16,32,48,64,128"), {kImage32, kImage16}), 0);
    const QImage drawing32 = QImage(kImage32).convertToFormat(QImage::Format_ARGB32);
    const QImage drawing16 = QImage(kImage16).convertToFormat(QImage::Format_ARGB32);
    ASSERT_NE(drawing32, drawing16.scaled(32, 32));  // two drawings, not one scaled

    const struct {
        int size;
        const QImage& drawing;
    } cases[] = {
        {16, drawing16}, {32, drawing32}, {48, drawing16}, {64, drawing32}, {128, drawing32}};
    for (const auto& c : cases) {
        const QImage image = icon(dir.path(), c.size);
        ASSERT_EQ(image.size(), QSize(c.size, c.size)) << c.size;
        const int factor = c.size / c.drawing.width();
        int differing = 0;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                differing += image.pixel(x, y) != c.drawing.pixel(x / factor, y / factor);
            }
        }
        EXPECT_EQ(differing, 0) << "size " << c.size;
    }
    // The transparent corner stays transparent.
    EXPECT_EQ(qAlpha(icon(dir.path(), 128).pixel(0, 0)), 0);
}

TEST(MakeIcons, RefusesASizeNoDrawingDividesAndANonSquareImage) {
    TempDir dir;
    EXPECT_EQ(makeIcons(dir.path(), QStringLiteral("16,24"), {kImage32, kImage16}), 1);
    EXPECT_TRUE(icon(dir.path(), 24).isNull());

    const std::string wide = dir.path() + "wide.xpm";
    writeFile(wide,
              "/* XPM */\nstatic const char* const wide[] = {\n\"2 1 1 1\",\n\". c #000000\",\n"
              "\"..\"\n};\n");
    ASSERT_FALSE(QImage(QString::fromStdString(wide)).isNull());
    EXPECT_EQ(makeIcons(dir.path(), QStringLiteral("16"), {QString::fromStdString(wide)}), 1);
}
