#include "resources/resources.h"

namespace {

struct StringEntry {
    int id;
    const char* text;  // UTF-8
};

// The sizes rendered from the scalable drawing at build time (resources/CMakeLists.txt).
constexpr int kRenderedIconSizes[] = {24, 48, 64, 128, 256};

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
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/icon128_32.xpm"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/icons/icon128_16.xpm"), QSize(16, 16));
    for (const int size : kRenderedIconSizes) {
        icon.addFile(QStringLiteral(":/icons/icon128_%1.png").arg(size), QSize(size, size));
    }
    return icon;
}
