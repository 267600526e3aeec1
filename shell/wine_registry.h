// Reads one value from a registry file of a Wine prefix (user.reg holds the
// keys of HKEY_CURRENT_USER). Read only; the file is text, and damaged text
// is data: a line that cannot be read is passed over, and a value that
// cannot be read counts as missing.
//
// The format, as Wine writes it:
//   WINE REGISTRY Version 2          the first line; any other file is refused
//   ;; comment                        lines starting with ';'
//   #arch=win32                       options, lines starting with '#'
//   [Software\\Halvik\\TOLVANE] 1700000000
//                                     a key: its path from the file's root,
//                                     escaped (so its backslashes are doubled),
//                                     then an optional time stamp
//   #time=1d9a0b6c2e3f4a0             options of the key
//   "BinaryPath"="C:\\Programme\\ZELVO"
//   @="text"                          the key's values: "name" or @ (the
//                                     default value), '=', then the data
//   "Pfad"=str(2):"%ProgramFiles%\\Z" a string that may hold %variables%
//   "Zahl"=dword:00000001             data other than strings: dword:, hex:,
//   "Liste"=str(7):"a\0b\0"           hex(n):, str(7): (a string list); hex
//   "Roh"=hex:01,02,\                 data may go on over several lines, each
//     03,04                           one but the last ending in a backslash
// Leading blanks of a line are ignored, and so is a CR at its end.
//
// Names and string data are escaped: a backslash followed by
//   a b e f n r t v   the C control character (e: ESC)
//   0 to 7            an octal code of up to three digits
//   x                 a UTF-16 code unit in up to four hexadecimal digits, as
//                     many as follow ("\x00dfe" is "ße", "\xf6" is "ö"); an x
//                     without a digit after it is the letter x
//   anything else     that character ("\\", "\"", "\[", "\]")
// Every other character of the file is ASCII.
#pragma once

#include <string>
#include <string_view>

struct WineRegistryValue {
    enum class Kind {
        missing,    // no such key or value, or not readable
        notString,  // the value holds other data than one string
        string,
    };
    Kind kind = Kind::missing;
    std::string text;  // a string's text in UTF-8, up to a NUL character if any
};

// The value valueName of the key keyPath (key names joined by single
// backslashes, such as "Software\\Halvik\\TOLVANE" in C++ source) in the
// text of a registry file. Key and value names compare without regard to
// case; when the file holds the value more than once the last one counts.
WineRegistryValue readWineRegistryValue(std::string_view fileText, std::string_view keyPath,
                                        std::string_view valueName);
