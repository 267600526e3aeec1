// zelvo-make-icons, run as the build runs it: the sizes of the pixel drawings
// are those drawings, every other size is rendered from the scalable drawing;
// and the dialog's window icon holds the same pictures as the theme.
#include <gtest/gtest.h>

#include <algorithm>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

#include "resources/resources.h"
#include "tests/support/temp_dir.h"

namespace {

const QString kSvg = QStringLiteral(ZELVO_ICON_DIR "/icon128.svg");
// Every size of the icon, and those of them that are drawn by hand.
const QList<int> kSizes{ZELVO_ICON_SIZES};
const QList<int> kDrawnSizes{ZELVO_ICON_DRAWN_SIZES};

QString drawingFile(int size) {
    return QStringLiteral(ZELVO_ICON_DIR "/icon128_%1.xpm").arg(size);
}

QStringList drawingFiles() {
    QStringList files;
    for (const int size : kDrawnSizes) {
        files << drawingFile(size);
    }
    return files;
}

QString sizeList(const QList<int>& sizes) {
    QStringList texts;
    for (const int size : sizes) {
        texts << QString::number(size);
    }
    return texts.join(QLatin1Char(','));
}

int makeIcons(const std::string& dir, const QString& sizes, const QStringList& images) {
    return QProcess::execute(
        QStringLiteral(ZELVO_MAKE_ICONS),
        QStringList{QString::fromStdString(dir), QStringLiteral("app"), sizes} + images);
}

QImage icon(const QString& dir, const QString& name, int size) {
    return QImage(QStringLiteral("%1/%2x%2/apps/%3.png").arg(dir).arg(size).arg(name))
        .convertToFormat(QImage::Format_ARGB32);
}

QImage icon(const std::string& dir, int size) {
    return icon(QString::fromStdString(dir), QStringLiteral("app"), size);
}

int differingPixels(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return differing;
}

// The pixel under a point of the scalable drawing's 256 x 256 canvas.
QRgb at(const QImage& image, int x, int y) {
    return image.pixel(x * image.width() / 256, y * image.height() / 256);
}

}  // namespace

// The pixels that are neither opaque nor clear: the smoothed edges of a
// rendering, which a drawing by hand has none of.
int smoothedPixels(const QImage& image) {
    int smoothed = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            smoothed += qAlpha(image.pixel(x, y)) != 0 && qAlpha(image.pixel(x, y)) != 255;
        }
    }
    return smoothed;
}

TEST(MakeIcons, DrawnSizesAreTheDrawingsOthersAreRenderedFromTheScalableDrawing) {
    ASSERT_FALSE(kDrawnSizes.isEmpty());
    TempDir dir;
    ASSERT_EQ(makeIcons(dir.path(), sizeList(kSizes), QStringList{kSvg} + drawingFiles()), 0);
    for (const int size : kDrawnSizes) {
        SCOPED_TRACE(size);
        const QImage drawing = QImage(drawingFile(size)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawing.size(), QSize(size, size));
        // Sharp: each pixel opaque or clear, and the picture of the others.
        EXPECT_EQ(smoothedPixels(drawing), 0);
        EXPECT_EQ(qAlpha(at(drawing, 0, 0)), 0);
        EXPECT_EQ(qAlpha(at(drawing, 250, 4)), 0);
        EXPECT_EQ(qAlpha(at(drawing, 92, 92)), 0);
        EXPECT_EQ(qAlpha(at(drawing, 180, 232)), 255);
        const QImage image = icon(dir.path(), size);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(differingPixels(image, drawing), 0);
    }
    const QImage largestDrawing =
        QImage(drawingFile(*std::max_element(kDrawnSizes.begin(), kDrawnSizes.end())))
            .convertToFormat(QImage::Format_ARGB32);
    for (const int size : kSizes) {
        if (kDrawnSizes.contains(size)) {
            continue;
        }
        SCOPED_TRACE(size);
        const QImage image = icon(dir.path(), size);
        ASSERT_EQ(image.size(), QSize(size, size));
        // Not the pixel drawing enlarged: most pixels differ from it, and the
        // edges are smoothed, which a drawing of opaque and clear pixels is not.
        EXPECT_GT(differingPixels(image, largestDrawing.scaled(size, size)), size * size / 4);
        EXPECT_GT(smoothedPixels(image), size / 2);
        // The picture: clear corners, the disc's hole, its grey rim, the white sheet.
        EXPECT_EQ(qAlpha(at(image, 0, 0)), 0);
        EXPECT_EQ(qAlpha(at(image, 250, 4)), 0);
        EXPECT_EQ(qAlpha(at(image, 92, 92)), 0);
        if (size >= 48) {
            const QRgb rim = at(image, 92, 9);
            EXPECT_GT(qAlpha(rim), 0x80);
            EXPECT_NEAR(qRed(rim), 0x80, 0x10);
            EXPECT_NEAR(qGreen(rim), 0x80, 0x10);
            EXPECT_NEAR(qBlue(rim), 0x80, 0x10);
            const QRgb paper = at(image, 180, 232);
            EXPECT_GT(qGray(paper), 0xd0);
            EXPECT_EQ(qAlpha(paper), 255);
        }
    }
}

TEST(MakeIcons, RefusesAMissingScalableDrawingANonSquareImageAndANonSize) {
    TempDir dir;
    EXPECT_EQ(makeIcons(dir.path(), QStringLiteral("48"),
                        {QString::fromStdString(dir.path() + "none.svg")}),
              1);
    EXPECT_TRUE(icon(dir.path(), 48).isNull());

    const std::string wide = dir.path() + "wide.xpm";
    writeFile(wide,
              "/* XPM */\nstatic const char* const wide[] = {\n\"2 1 1 1\",\n\". c #000000\",\n"
              "\"..\"\n};\n");
    ASSERT_FALSE(QImage(QString::fromStdString(wide)).isNull());
    EXPECT_EQ(makeIcons(dir.path(), QStringLiteral("16"), {kSvg, QString::fromStdString(wide)}), 1);
    EXPECT_EQ(makeIcons(dir.path(), QStringLiteral("16,x"), {kSvg}), 1);
    EXPECT_EQ(makeIcons(dir.path(), QStringLiteral("0"), {kSvg}), 1);
}

TEST(WindowIcon, HasEveryThemeSizeWithTheThemesPicture) {
    static int argc = 1;
    static char name[] = "dist_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);  // pixmaps need it
    const QIcon window = loadIcon(kIdrMainFrame);
    QList<QSize> sizes = window.availableSizes();
    std::sort(sizes.begin(), sizes.end(),
              [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    QList<QSize> expected;
    for (const int size : kSizes) {
        expected << QSize(size, size);
    }
    ASSERT_EQ(sizes, expected);
    for (const QSize& size : expected) {
        const QImage theme =
            icon(QStringLiteral(ZELVO_THEME_ICON_DIR), QStringLiteral(ZELVO_APP_ID), size.width());
        ASSERT_FALSE(theme.isNull()) << size.width();
        const QImage image = window.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), size);
        EXPECT_EQ(differingPixels(image, theme), 0) << size.width();
    }
}
