#include "resources/resources.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

struct StringEntry {
    int id;
    const char* text;  // UTF-8
};

constexpr StringEntry kStringTable[] = {
    {kIdsAboutBox, "Inf&o über ZELVOExport..."},
};

}  // namespace

QString loadString(int id) {
    for (const StringEntry& entry : kStringTable) {
        if (entry.id == id) {
            return QString::fromUtf8(entry.text);
        }
    }
    return {};
}

QIcon loadIcon(int id) {
    if (id != kIdrMainFrame) {
        return {};
    }
    // Every picture the build put into the resources, each at its own size:
    // the pixel drawings and the renderings of the scalable drawing.
    QIcon icon;
    const QDir pictures(QStringLiteral(":/icons"));
    for (const QFileInfo& picture : pictures.entryInfoList(QDir::Files, QDir::Name)) {
        icon.addFile(picture.filePath(), QImageReader(picture.filePath()).size());
    }
    return icon;
}
