// Fuzz target: the reader of Wine's registry files (user.reg), and the
// reader of the settings file (TOLVANE.conf: QSettings and our own checks of
// its lines).
//
// Input: one byte of flags, then the rest.
//   bit 2 set: the rest is the settings file, asked for BinaryPath. A value
//     read is valid UTF-8 without NUL, shorter than 256 bytes and one line;
//     any other outcome gives no text.
//   else bit 0 clear: the rest is a registry file (after the signature line when
//     bit 1 is set), asked for BinaryPath of Software\Halvik\TOLVANE. Any
//     string it yields is valid UTF-8 without NUL.
//   bit 0 set: two bytes, little endian, a count n (modulo what is left);
//     n UTF-16 units, two bytes each, little endian, are a value that the
//     writer escapes as Wine does; the rest is text placed between the
//     signature and the key holding that value. A value that is valid UTF-16
//     up to its first NUL reads back as exactly that text, whatever precedes.
#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/registry.h"
#include "shell/wine_registry.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/wine_registry_text.h"

namespace {

constexpr const char* kKey = "Software\\Halvik\\TOLVANE";

void checkUtf8WithoutNul(const std::string& text) {
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    FUZZ_CHECK(!decoder.hasError());
}

void checkText(const WineRegistryValue& value) {
    if (value.kind != WineRegistryValue::Kind::string) {
        FUZZ_CHECK(value.text.empty());
        return;
    }
    checkUtf8WithoutNul(value.text);
}

// The settings file, in a configuration directory of the fuzzer's own.
const std::string& settingsFile() {
    static const std::string file = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/zelvo-settings-fuzz-XXXXXX";
        if (::mkdtemp(dir.data()) == nullptr) {
            std::abort();
        }
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        std::filesystem::create_directories(dir + "/Halvik");
        return dir + "/Halvik/TOLVANE.conf";
    }();
    return file;
}

void checkSettings(std::string_view text) {
    std::ofstream(settingsFile(), std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    const SettingsValue value = readSettingsValue("BinaryPath");
    FUZZ_CHECK(value.file == settingsFile());
    FUZZ_CHECK(value.problem.empty());
    if (value.status != SettingsValue::Status::read) {
        FUZZ_CHECK(value.text.empty());
        return;
    }
    checkUtf8WithoutNul(value.text);
    FUZZ_CHECK(value.text.size() < 256);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    const std::string signature = "WINE REGISTRY Version 2\n";
    if ((flags & 4) != 0) {
        checkSettings(asText(in.rest()));
        return 0;
    }
    if ((flags & 1) == 0) {
        const std::string file =
            ((flags & 2) != 0 ? signature : "") + std::string(asText(in.rest()));
        checkText(readWineRegistryValue(file, kKey, "BinaryPath"));
        return 0;
    }

    const std::size_t countField = in.byte() | static_cast<std::size_t>(in.byte()) << 8;
    const std::size_t count = countField % (in.rest().size() / 2 + 1);
    std::u16string units;
    for (std::size_t i = 0; i < count; ++i) {
        units += static_cast<char16_t>(in.byte() | in.byte() << 8);
    }
    const std::string file = signature + std::string(asText(in.rest())) + "\n" +
                             wineKeyLine(u"Software\\Halvik\\TOLVANE") +
                             wineStringLine(u"BinaryPath", units);
    const WineRegistryValue value = readWineRegistryValue(file, kKey, "BinaryPath");
    checkText(value);

    const std::u16string text = units.substr(0, units.find(u'\0'));
    const QString expected = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    if (expected.isValidUtf16()) {
        FUZZ_CHECK(value.kind == WineRegistryValue::Kind::string);
        FUZZ_CHECK(value.text == expected.toUtf8().toStdString());
    }
    return 0;
}
