// The program's version data, read the way a version resource is read: the
// fixed file and product versions, then items of the string block.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "shell/applikation.h"
#include "shell/log.h"
#include "version_data.h"

namespace {

std::string formatVersion(const std::uint16_t (&v)[4]) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    return text;
}

const char* findString(const char* name) {
    for (const auto& item : version_data::kStrings) {
        if (std::strcmp(item.name, name) == 0) {
            return item.value;
        }
    }
    return nullptr;
}

}  // namespace

bool CApplikation::getVersionInfo(std::string& fileVersion, std::string& productVersion,
                                  std::string& comments, std::string& copyright) const {
    // The block the version data is read through, as large as the data it holds.
    const int size =
        static_cast<int>(sizeof version_data::kFileVersion + sizeof version_data::kProductVersion);
    char* buffer = new (std::nothrow) char[static_cast<std::size_t>(size) + 1];
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    writeLog(kLevelMemory, "new char[%d] = %08" PRIxPTR, size, address);
    if (buffer == nullptr) {
        return false;
    }
    fileVersion = formatVersion(version_data::kFileVersion);
    productVersion = formatVersion(version_data::kProductVersion);
    if (const char* text = findString("Comments")) {
        comments = text;
    }
    if (const char* text = findString("LegalCopyright")) {
        copyright = text;
    }
    delete[] buffer;
    writeLog(kLevelMemory, "delete %08" PRIxPTR, address);
    return true;
}
