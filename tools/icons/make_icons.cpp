// zelvo-make-icons: writes the program icon into an icon theme tree, as
// <dir>/<n>x<n>/apps/<name>.png for each size n. A size that one of the
// pixel drawings has is that drawing, pixel for pixel; every other size is
// the scalable drawing rendered at that size.
//   zelvo-make-icons DIR NAME SIZES SVG [DRAWING...]    SIZES: comma-separated, "16,32"
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QSvgRenderer>
#include <cstdio>
#include <vector>

namespace {

// The drawing of exactly size pixels, or nullptr.
const QImage* drawingOf(const std::vector<QImage>& drawings, int size) {
    for (const QImage& drawing : drawings) {
        if (drawing.width() == size) {
            return &drawing;
        }
    }
    return nullptr;
}

QImage render(QSvgRenderer& svg, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: zelvo-make-icons DIR NAME SIZES SVG [DRAWING...]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[4]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "zelvo-make-icons: %s is no SVG drawing\n", argv[4]);
        return 1;
    }
    std::vector<QImage> drawings;
    for (int i = 5; i < argc; ++i) {
        QImage image(QString::fromLocal8Bit(argv[i]));
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "zelvo-make-icons: %s is no square image\n", argv[i]);
            return 1;
        }
        drawings.push_back(image.convertToFormat(QImage::Format_ARGB32));
    }
    for (const QString& sizeText : QString::fromLocal8Bit(argv[3]).split(QLatin1Char(','))) {
        const int size = sizeText.toInt();
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "zelvo-make-icons: no icon size: '%s'\n", qPrintable(sizeText));
            return 1;
        }
        const QImage* drawing = drawingOf(drawings, size);
        const QImage icon = drawing != nullptr ? *drawing : render(svg, size);
        const QString sizeDir = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(size);
        const QString file = sizeDir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(sizeDir) || !icon.save(file, "PNG")) {
            std::fprintf(stderr, "zelvo-make-icons: %s could not be written\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
