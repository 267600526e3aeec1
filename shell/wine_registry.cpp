/*
 * Scans the text of a registry file once, line by line, and keeps the last readable value that
 * matches the wanted key and name. The first line must be the signature; after it, a key line
 * switches matching on or off for the value lines that follow. Names, keys and string data all go
 * through the same unescaping, which takes the line by reference and consumes what it decoded, so
 * the caller goes on right behind the closing character. Failures travel up as an empty optional
 * and make the scan pass over that line.
 */
#include "shell/wine_registry.h"

#include <QString>
#include <algorithm>
#include <optional>

#include "shell/case_match.h"

namespace {

constexpr std::string_view kSignature = "WINE REGISTRY Version 2";
constexpr std::string_view kBlanks = " \t";

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// Returns 0 for a character that names no control character; unescape then takes the character
// literally. This works because no escape listed here stands for NUL.
char16_t controlCharacter(char escape) {
    switch (escape) {
        case 'a':
            return u'\a';
        case 'b':
            return u'\b';
        case 'e':
            return 0x1b;
        case 'f':
            return u'\f';
        case 'n':
            return u'\n';
        case 'r':
            return u'\r';
        case 't':
            return u'\t';
        case 'v':
            return u'\v';
        default:
            return 0;
    }
}

// Decodes escaped text from the start of line up to the first unescaped end
// character and moves line past that character. Nothing when the end
// character is missing or the text holds a byte outside ASCII.
std::optional<std::u16string> unescape(std::string_view& line, char end) {
    std::u16string units;
    std::size_t i = 0;
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    while (i < line.size() && line[i] != end) {
        const char c = line[i++];
        if (!ascii(c)) {
            return std::nullopt;
        }
        if (c != '\\') {
            units += static_cast<char16_t>(c);
            continue;
        }
        if (i == line.size() || !ascii(line[i])) {
            return std::nullopt;
        }
        const char escape = line[i++];
        if (escape == 'x') {
            unsigned unit = 0;
            int digits = 0;
            // Stops after four digits, so the unit cannot overflow 16 bits: in "\x20acd" the unit
            // is 0x20ac and the d stays ordinary text.
            for (; digits < 4 && i < line.size() && hexDigitValue(line[i]) >= 0; ++digits) {
                unit = unit * 16 + static_cast<unsigned>(hexDigitValue(line[i++]));
            }
            units += digits == 0 ? u'x' : static_cast<char16_t>(unit);
        } else if (isOctalDigit(escape)) {
            unsigned unit = static_cast<unsigned>(escape - '0');
            // Counts from 1 because the first digit is already in unit: "\101" gives (1 * 8 + 0) *
            // 8 + 1 = 65, the letter A.
            for (int digits = 1; digits < 3 && i < line.size() && isOctalDigit(line[i]); ++digits) {
                unit = unit * 8 + static_cast<unsigned>(line[i++] - '0');
            }
            units += static_cast<char16_t>(unit);
        } else if (const char16_t control = controlCharacter(escape); control != 0) {
            units += control;
        } else {
            units += static_cast<char16_t>(escape);
        }
    }
    // The loop ran off the text without meeting end; line is left as it was.
    if (i == line.size()) {
        return std::nullopt;
    }
    line.remove_prefix(i + 1);
    return units;
}

// The UTF-8 text of UTF-16 units up to the first NUL; nothing when they hold
// a lone surrogate.
std::optional<std::string> utf8Of(std::u16string units) {
    units = units.substr(0, units.find(u'\0'));
    const QString text = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    if (!text.isValidUtf16()) {
        return std::nullopt;
    }
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<std::string> unescapeToUtf8(std::string_view& line, char end) {
    const auto units = unescape(line, end);
    return units ? utf8Of(*units) : std::nullopt;
}

void skipBlanks(std::string_view& text) {
    // With nothing but blanks the search returns npos, and min turns that into the whole length;
    // remove_prefix must not be given more than the size.
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(kBlanks)));
}

// The data after a value's '='; nothing when it cannot be read.
std::optional<WineRegistryValue> valueData(std::string_view data) {
    // The string forms must be tried before the general "str(" below, which would otherwise claim
    // str(2) data as notString.
    for (const std::string_view stringStart : {"\"", "str:\"", "str(2):\""}) {
        if (data.starts_with(stringStart)) {
            data.remove_prefix(stringStart.size());
            const auto text = unescapeToUtf8(data, '"');
            if (!text) {
                return std::nullopt;
            }
            return WineRegistryValue{WineRegistryValue::Kind::string, *text};
        }
    }
    for (const std::string_view otherStart : {"dword:", "hex:", "hex(", "str("}) {
        if (data.starts_with(otherStart)) {
            return WineRegistryValue{WineRegistryValue::Kind::notString, {}};
        }
    }
    return std::nullopt;
}

}  // namespace

WineRegistryValue readWineRegistryValue(std::string_view fileText, std::string_view keyPath,
                                        std::string_view valueName) {
    WineRegistryValue result;
    bool signature = false;
    bool inKey = false;
    while (!fileText.empty()) {
        const std::size_t lineEnd = fileText.find('\n');
        std::string_view line = fileText.substr(0, lineEnd);
        fileText.remove_prefix(lineEnd == std::string_view::npos ? fileText.size() : lineEnd + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!signature) {
            if (line != kSignature) {
                return result;
            }
            signature = true;
            continue;
        }
        skipBlanks(line);
        if (line.starts_with('[')) {
            line.remove_prefix(1);
            const auto key = unescapeToUtf8(line, ']');
            // A key that cannot be decoded also clears inKey, so its values are not credited to
            // the key before it.
            inKey = key && sameNameIgnoringCase(*key, keyPath);
            continue;
        }
        if (!inKey || line.empty() || (line[0] != '"' && line[0] != '@')) {
            continue;
        }
        std::optional<std::string> name;
        if (line[0] == '@') {
            line.remove_prefix(1);
            // The default value gets an empty name, so a caller finds it by passing an empty
            // valueName.
            name.emplace();
        } else {
            line.remove_prefix(1);
            name = unescapeToUtf8(line, '"');
        }
        if (!name || !sameNameIgnoringCase(*name, valueName)) {
            continue;
        }
        skipBlanks(line);
        if (!line.starts_with('=')) {
            continue;
        }
        line.remove_prefix(1);
        skipBlanks(line);
        // The scan goes on after a match, so a later readable duplicate replaces this one, even
        // under a repeated key line; an unreadable one leaves the earlier result standing.
        if (auto data = valueData(line)) {
            result = std::move(*data);
        }
    }
    return result;
}
