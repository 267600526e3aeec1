// zelvo-make-icons: writes the program icon into an icon theme tree, as
// <dir>/<n>x<n>/apps/<name>.png for each size n. A size is drawn from the
// largest image whose width divides it, each pixel enlarged to a square, so
// that the small drawings keep their sharp edges.
//   zelvo-make-icons DIR NAME SIZES IMAGE...    SIZES: comma-separated, "16,32"
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <vector>

namespace {

// The image to enlarge to size, or nullptr when no image's width divides it.
const QImage* sourceFor(const std::vector<QImage>& images, int size) {
    const QImage* best = nullptr;
    for (const QImage& image : images) {
        if (size % image.width() == 0 && (best == nullptr || image.width() > best->width())) {
            best = &image;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: zelvo-make-icons DIR NAME SIZES IMAGE...\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    std::vector<QImage> images;
    for (int i = 4; i < argc; ++i) {
        QImage image(QString::fromLocal8Bit(argv[i]));
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "zelvo-make-icons: %s is no square image\n", argv[i]);
            return 1;
        }
        images.push_back(image.convertToFormat(QImage::Format_ARGB32));
    }
    for (const QString& sizeText : QString::fromLocal8Bit(argv[3]).split(QLatin1Char(','))) {
        const int size = sizeText.toInt();
        const QImage* source = size > 0 ? sourceFor(images, size) : nullptr;
        if (source == nullptr) {
            std::fprintf(stderr, "zelvo-make-icons: no image to draw size '%s' from\n",
                         qPrintable(sizeText));
            return 1;
        }
        const QString sizeDir = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(size);
        const QString file = sizeDir + QLatin1Char('/') + name + QStringLiteral(".png");
        const QImage icon =
            source->scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!QDir().mkpath(sizeDir) || !icon.save(file, "PNG")) {
            std::fprintf(stderr, "zelvo-make-icons: %s could not be written\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
