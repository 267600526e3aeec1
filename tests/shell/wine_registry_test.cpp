// The reader of Wine's registry files, on text written the way Wine writes it.
#include "shell/wine_registry.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "tests/support/wine_registry_text.h"

namespace {

using Kind = WineRegistryValue::Kind;
// This is the key as callers name it, with single backslashes once C++ has read the literal. The
// registry text itself doubles them.
constexpr const char* kKey = "Software\\Halvik\\TOLVANE";

// Takes the contents of a registry file, not its path.
WineRegistryValue binaryPath(const std::string& file) {
    return readWineRegistryValue(file, kKey, "BinaryPath");
}

// The valueLines are raw file text, so a backslash in the file is written twice here and an
// escaped one four times. For the kinds notString and missing the text has to be empty.
struct ValueCase {
    const char* name;
    std::string valueLines;  // in the key, between its other values
    Kind kind;
    std::string text;  // UTF-8
};

}  // namespace

// A hex escape takes at most four digits: "\x00dfe" is U+00DF followed by the letter e, where a
// shorter "\xdfe" would swallow the e. Octal takes at most three, so "\0017" is character 1
// followed by "7". The pair d83d, de00 joins to U+1F600, but half a pair makes the line
// unreadable. Such a line counts as absent, so an earlier good value stays, or the result is
// missing. Numbers, binary data and string lists are found but reported as notString.
TEST(WineRegistry, ReadsTheValueOfItsKey) {
    const std::vector<ValueCase> cases = {
        {"plain", "\"BinaryPath\"=\"C:\\\\Programme\\\\ZELVO\"\n", Kind::string,
         "C:\\Programme\\ZELVO"},
        {"str: form", "\"BinaryPath\"=str:\"C:\\\\Z\"\n", Kind::string, "C:\\Z"},
        {"str(2): form", "\"BinaryPath\"=str(2):\"%ProgramFiles%\\\\Z\"\n", Kind::string,
         "%ProgramFiles%\\Z"},
        {"umlauts: four digits before a hex digit", "\"BinaryPath\"=\"D:\\\\Gr\\xf6\\x00dfe\"\n",
         Kind::string, "D:\\Größe"},
        {"hex escape of a letter in upper case", "\"BinaryPath\"=\"\\x00C4\\xE9\"\n", Kind::string,
         "Äé"},
        {"x without digits is the letter", "\"BinaryPath\"=\"\\xyz\"\n", Kind::string, "xyz"},
        {"quote and backslash", "\"BinaryPath\"=\"C:\\\\\\\"q\\\"\"\n", Kind::string, "C:\\\"q\""},
        {"C escapes and octal", "\"BinaryPath\"=\"a\\tb\\nc\\ed\\0017\\1\"\n", Kind::string,
         "a\tb\nc\x1b"
         "d\x01"
         "7\x01"},
        {"other escaped characters stand for themselves", "\"BinaryPath\"=\"\\[\\]\\q\"\n",
         Kind::string, "[]q"},
        {"a NUL ends the text", "\"BinaryPath\"=\"C:\\\\Z\\0rest\"\n", Kind::string, "C:\\Z"},
        {"surrogate pair", "\"BinaryPath\"=\"\\xd83d\\xde00\"\n", Kind::string, "\xF0\x9F\x98\x80"},
        {"value name in another case, blanks around =", "\"binarypath\" = \"C:\\\\Z\"\n",
         Kind::string, "C:\\Z"},
        {"the last of two counts", "\"BinaryPath\"=\"C:\\\\A\"\n\"BinaryPath\"=\"C:\\\\B\"\n",
         Kind::string, "C:\\B"},
        {"an unreadable line keeps the value before it",
         "\"BinaryPath\"=\"C:\\\\A\"\n\"BinaryPath\"=\"C:\\\\B\n", Kind::string, "C:\\A"},
        {"CR LF line ends", "\"BinaryPath\"=\"C:\\\\Z\"\r\n", Kind::string, "C:\\Z"},
        {"dword", "\"BinaryPath\"=dword:00000001\n", Kind::notString, ""},
        {"binary", "\"BinaryPath\"=hex:43,00,3a,00\n", Kind::notString, ""},
        {"typed binary", "\"BinaryPath\"=hex(2):43,00,00,00\n", Kind::notString, ""},
        {"string list", "\"BinaryPath\"=str(7):\"C:\\\\A\\0C:\\\\B\\0\"\n", Kind::notString, ""},
        {"no value", "", Kind::missing, ""},
        {"the default value is another", "@=\"C:\\\\Z\"\n", Kind::missing, ""},
        {"unterminated string", "\"BinaryPath\"=\"C:\\\\Z\n", Kind::missing, ""},
        {"backslash at the end", "\"BinaryPath\"=\"C:\\\n", Kind::missing, ""},
        {"lone surrogate", "\"BinaryPath\"=\"\\xd83d\"\n", Kind::missing, ""},
        {"a byte outside ASCII",
         "\"BinaryPath\"=\"D:\\\\Gr\xc3\xb6\xc3\x9f"
         "e\"\n",
         Kind::missing, ""},
        {"no =", "\"BinaryPath\" \"C:\\\\Z\"\n", Kind::missing, ""},
        {"unknown data", "\"BinaryPath\"=C:\\\\Z\n", Kind::missing, ""},
    };
    for (const ValueCase& c : cases) {
        const WineRegistryValue value = binaryPath(wineUserReg(c.valueLines));
        EXPECT_EQ(value.kind, c.kind) << c.name;
        EXPECT_EQ(value.text, c.text) << c.name;
    }
}

// The signature line must come first, and a value counts only between its own key line and the
// next one. The number after the closing bracket is optional. With single backslashes the file
// holds "\H" and "\T", which are escapes and not separators, so the path is a different one.
TEST(WineRegistry, FindsTheKeyByItsWholePathInAnyCase) {
    const std::string value = "\"BinaryPath\"=\"C:\\\\Z\"\n";
    // Each case adds its own key line to this signature, so the last three can leave it out or
    // replace it.
    const std::string head = "WINE REGISTRY Version 2\n";
    struct KeyCase {
        const char* name;
        std::string file;
        Kind kind;
    };
    const std::vector<KeyCase> cases = {
        {"key in another case, no time stamp", head + "[software\\\\halvik\\\\tolvane]\n" + value,
         Kind::string},
        {"indented lines", head + "  [Software\\\\Halvik\\\\TOLVANE] 1\n\t" + value, Kind::string},
        {"single backslashes name another key", head + "[Software\\Halvik\\TOLVANE]\n" + value,
         Kind::missing},
        {"a subkey is another key", head + "[Software\\\\Halvik\\\\TOLVANE\\\\Sub]\n" + value,
         Kind::missing},
        {"a value before any key", head + value, Kind::missing},
        {"a later key ends the key", head + "[Software\\\\Halvik\\\\TOLVANE]\n[Other]\n" + value,
         Kind::missing},
        {"no signature", "[Software\\\\Halvik\\\\TOLVANE]\n" + value, Kind::missing},
        {"another signature", "REGEDIT4\n[Software\\\\Halvik\\\\TOLVANE]\n" + value, Kind::missing},
        {"empty file", "", Kind::missing},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(binaryPath(c.file).kind, c.kind) << c.name;
    }
    // Comments, options and continued binary data between the key and its value.
    EXPECT_EQ(binaryPath(head +
                         "[Software\\\\Halvik\\\\TOLVANE]\n;; x\n#time=1\n\"B\"=hex:01,\\\n"
                         "  02\n" +
                         value)
                  .text,
              "C:\\Z");
    // The default value, written as @ in the file, is asked for with an empty name.
    EXPECT_EQ(readWineRegistryValue(wineUserReg("@=\"C:\\\\D\"\n"), kKey, "").text, "C:\\D");
}

// Every text that Wine can write comes back as written: the reader against
// the writer's escaping, and its UTF-8 against Qt's conversion.
TEST(WineRegistry, ReadsBackWhatWineWrites) {
    // Several texts put a digit or hex letter right behind a character that needs an escape, such
    // as U+00E4 before f or character 1 before 7. There the writer must pad the escape, and the
    // reader must stop in time. The 255 umlauts become 510 bytes of UTF-8, so the result is twice
    // as long as the text counted in characters.
    const std::vector<std::u16string> texts = {
        u"C:\\Programme\\ZELVO",
        u"D:\\Größe\\ßeta\\Öl",
        u"C:\\a\"b\\[c]",
        std::u16string(u"tab\there\x01"
                       u"7\x1b\x7f"),
        u"\u00e4f\u00e4g\u20ac1",
        u"\U0001F600 \u4e2d\u6587",
        std::u16string(255, u'\u00fc'),
    };
    for (const std::u16string& text : texts) {
        // The full way round: the text is escaped into a value line, placed in a registry file and
        // read back through the same helper as the handwritten cases.
        const WineRegistryValue value =
            binaryPath(wineUserReg(wineStringLine(u"BinaryPath", text)));
        // Without a string there is no text worth comparing, so the test stops here. The message
        // shows the escaped form.
        ASSERT_EQ(value.kind, Kind::string) << wineEscaped(text, "\"\"");
        // Qt converts the same UTF-16 on its own, so an error in the reader's UTF-8 cannot hide in
        // the expected value. The length is passed along instead of searching for a terminator.
        const QByteArray expected =
            QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
        EXPECT_EQ(value.text, expected.toStdString()) << wineEscaped(text, "\"\"");
    }
    // Names are escaped too.
    const std::string file = "WINE REGISTRY Version 2\n" + wineKeyLine(u"Software\\Hälvik [1]") +
                             wineStringLine(u"Pfad \"ä\"", u"C:\\Z");
    // The caller gives plain UTF-8 names, with the brackets and quotes unescaped, while the file
    // holds them escaped. Case is ignored beyond ASCII too: "Ä" finds "ä" in both the key and the
    // value name.
    EXPECT_EQ(readWineRegistryValue(file, "software\\HÄLVIK [1]", "pfad \"Ä\"").text, "C:\\Z");
}
