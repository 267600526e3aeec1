// Fuzz target: the dialog's own settings file, ZELVOExport.conf, read the
// bounded way and written whole through the program's safe writer.
//
// Input: one byte choosing the key (its low two bits: Export/Format,
// Export/Folder, Export/File or Installation/Folder), one byte n, then n
// bytes of the value to set (fewer when the input ends), then the rest, the
// settings file as it stands before.
// Checks: reading never fails but as "no value", and a key read alone reads
// as it does among all keys; a value set reads back as set (as UTF-8 makes
// it), and every other key keeps a value it had; no file but the settings
// file is left in its folder.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/own_settings_writer.h"
#include "shell/own_settings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kKeys[] = {"Export/Format", "Export/Folder", "Export/File",
                                 kInstallationFolderKey};

// The settings file, in a configuration folder of the fuzzer's own.
const std::string& settingsFile() {
    static const std::string file = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/zelvo-own-settings-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(dir.data()) != nullptr);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        std::filesystem::create_directories(dir + "/Halvik");
        return ownSettingsFile();
    }();
    return file;
}

// A text as it comes back from QSettings: UTF-8, any invalid sequence made
// the replacement character.
std::string asUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::size_t chosen = in.byte() & 3;
    const char* key = kKeys[chosen];
    const std::string value = asUtf8(asText(in.bytes(in.byte())));
    const std::string_view text = asText(in.rest());
    const std::string& file = settingsFile();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));

    const std::vector<std::string> keys(std::begin(kKeys), std::end(kKeys));
    std::string problem;
    const std::vector<std::string> before = readOwnSettings(keys, &problem);
    FUZZ_CHECK(problem.empty());  // a regular file far below the limit is always read
    for (std::size_t k = 0; k < keys.size(); ++k) {
        FUZZ_CHECK(before[k] == asUtf8(before[k]));
    }
    FUZZ_CHECK(readOwnSetting(key) == before[chosen]);  // one key alone reads the same
    FUZZ_CHECK(writeOwnSetting(key, value));
    // Every other key keeps a value it had. One it had none of may gain
    // one: QSettings reads some keys only under a name that it puts right
    // when it writes the file (those of a section [\Export] are read as
    // /Export/File, and written as Export/File).
    const std::vector<std::string> after = readOwnSettings(keys);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        FUZZ_CHECK(keys[k] == key ? after[k] == value : after[k] == before[k] || before[k].empty());
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
        ++entries;
    }
    FUZZ_CHECK(entries == 1);
    return 0;
}
