// Texts from outside on a terminal: every control and direction override
// escaped, everything else as stored; and Qt's own messages as the
// program's, escaped alike.
#include "shell/terminal_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>

#include "shell/qt_messages.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(TerminalText, ControlsAndOverridesAreEscapedTheRestKept) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text", "Komödie / Drama 1999", "Komödie / Drama 1999"},
        {"empty", "", ""},
        {"C0 controls and DEL", std::string("a\x00\x07\x1b[31m\x7f\n\t", 11),
         "a\\x00\\x07\\x1B[31m\\x7F\\x0A\\x09"},
        // As stored in Windows-1252: an 8-bit terminal takes 0x9B for CSI,
        // 0x9D for OSC.
        {"C1 bytes of a stored text",
         "\x9b"
         "31m\x9d"
         "0;x\x80\x9f",
         "\\x9B31m\\x9D0;x\\x80\\x9F"},
        {"Windows-1252 letters as stored",
         "Kom\xf6"
         "die \xe9t\xe9",
         "Kom\xf6"
         "die \xe9t\xe9"},
        {"C1 code points in UTF-8",
         "\xc2\x9b"
         "31m\xc2\x85",
         "\\u009B31m\\u0085"},
        {"no-break space and umlauts in UTF-8 stay", "\xc2\xa0\xc3\xa4", "\xc2\xa0\xc3\xa4"},
        {"bidirectional overrides and isolates",
         "a\xe2\x80\xaa"
         "b\xe2\x80\xae"
         "c\xe2\x81\xa6"
         "d\xe2\x81\xa9",
         "a\\u202Ab\\u202Ec\\u2066d\\u2069"},
        {"their neighbours stay", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"a path with a right-to-left override", "/srv/\xe2\x80\xaegpj.exe/",
         "/srv/\\u202Egpj.exe/"},
        // Not UTF-8: the bytes are kept as stored, the C1 ones among them escaped.
        {"a sequence cut short", "\xe2\x80", "\xe2\\x80"},
        {"an overlong form of ESC", "\xc0\x9b", "\xc0\\x9B"},
        {"an encoded surrogate", "\xed\xa0\x80", "\xed\xa0\\x80"},
        {"a four-byte character", "\xf0\x9f\x8e\xac", "\xf0\x9f\x8e\xac"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapedForTerminal(c.text), c.shown) << c.what;
    }
}

// What Qt itself says reaches stderr as the program's message, escaped;
// what says nothing to a user does not.
TEST(QtMessages, GoThroughTheProgramsPrefixEscaped) {
    const TempDir dir;
    const std::string file = dir.path() + "stderr";
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_NE(std::freopen(file.c_str(), "w", stderr), nullptr);
    routeQtMessages("zelvo-export");
    qWarning("QSettings: cannot read \x1b[31mred");
    qCritical("broken \xe2\x80\xae");
    qDebug("debugging");
    qInfo("for your information");
    qWarning("QVariant::load: unknown user type with name Evil\x1b[31m.");
    qInstallMessageHandler(nullptr);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(readFile(file),
              "zelvo-export: QSettings: cannot read \\x1B[31mred\n"
              "zelvo-export: broken \\u202E\n");
}

}  // namespace
