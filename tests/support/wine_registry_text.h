// Registry text written the way Wine writes it, for tests and fuzz targets.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

// Text (UTF-16) escaped as Wine writes names and strings into its registry
// files: a character above 127 as \x and its hexadecimal code (four digits
// when a hexadecimal digit follows), a control character as its C escape or
// in octal (three digits when an octal digit follows), and a backslash before
// '\' and before the two characters of escape: "[]" in key names, "\"\"" in
// value names and strings.
inline std::string wineEscaped(std::u16string_view text, std::string_view escape) {
    static constexpr char kControlEscapes[] = ".......abtnvfr.............e....";
    std::string out;
    char code[16];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (c > 127) {
            const bool hexFollows = next != 0 && next < 128 && std::isxdigit(next) != 0;
            std::snprintf(code, sizeof code, hexFollows ? "\\x%04x" : "\\x%x",
                          static_cast<unsigned>(c));
            out += code;
        } else if (c < 32) {
            if (kControlEscapes[c] != '.') {
                out += '\\';
                out += kControlEscapes[c];
            } else {
                const bool octalFollows = next >= '0' && next <= '7';
                std::snprintf(code, sizeof code, octalFollows ? "\\%03o" : "\\%o",
                              static_cast<unsigned>(c));
                out += code;
            }
        } else {
            if (c == '\\' || c == escape[0] || c == escape[1]) {
                out += '\\';
            }
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The line of a string value, "name"="text", with its line end.
inline std::string wineStringLine(std::u16string_view name, std::u16string_view text) {
    return "\"" + wineEscaped(name, "\"\"") + "\"=\"" + wineEscaped(text, "\"\"") + "\"\n";
}

// A key's header line with a time stamp, [path] 1700000000.
inline std::string wineKeyLine(std::u16string_view path) {
    return "\n[" + wineEscaped(path, "[]") + "] 1700000000\n#time=1da1c0ffee00000\n";
}

// A user.reg as Wine writes it, with the key Software\Halvik\TOLVANE holding
// valueLines among other keys and values.
inline std::string wineUserReg(const std::string& valueLines) {
    return "WINE REGISTRY Version 2\n"
           ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n" +
           wineKeyLine(u"Software\\Halvik") + wineKeyLine(u"Software\\Halvik\\TOLVANE") +
           "\"Fenster\"=dword:00000001\n" + valueLines + "\"Farben\"=hex:00,ff,00,\\\n  ff,00\n" +
           wineKeyLine(u"Software\\Halvik\\TOLVANE\\Export") +
           wineStringLine(u"BinaryPath", u"C:\\Falsch") + wineKeyLine(u"Software\\Wine\\Drives") +
           "\"c:\"=\"hd\"\n";
}
