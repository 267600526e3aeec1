#include "shell/qt_messages.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <string>

#include "shell/terminal_text.h"

namespace {

const char* gProgram = "";

// Warnings that tell a user nothing the program does not say in its own
// words: a settings value of a type this program does not know is reported
// as a value that is not one path.
bool saysNothingToAUser(const QString& message) {
    return message.startsWith(QLatin1String("QVariant::load:"));
}

void printQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || saysNothingToAUser(message)) {
        return;
    }
    const std::string text = escapedForTerminal(message.toStdString());
    std::fprintf(stderr, "%s: %s\n", gProgram, text.c_str());
}

}  // namespace

void routeQtMessages(const char* program) {
    gProgram = program;
    qInstallMessageHandler(printQtMessage);
}
