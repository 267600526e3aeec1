#include "export/ui/export_app.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "export/ui/export_dlg.h"

namespace {

// The translations compiled into the program, by language.
constexpr const char* kTranslationDir = ":/translations";

}  // namespace

// German is the language of the texts themselves; English is loaded when it
// is the user's first language. Any other leaves the German texts. Qt's own
// texts (the buttons of message boxes, the file chooser) follow in the same
// language, from Qt's translations where they are installed.
void installUserLanguage() {
    static QTranslator translator;
    static QTranslator qtTranslator;
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::removeTranslator(&qtTranslator);
    const QStringList languages = QLocale::system().uiLanguages();
    const bool english =
        !languages.isEmpty() && QLocale(languages.front()).language() == QLocale::English;
    if (qtTranslator.load(QStringLiteral("qtbase_") + (english ? "en" : "de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTranslator);
    }
    if (english &&
        translator.load(QStringLiteral("zelvoexport_en"), QString::fromLatin1(kTranslationDir))) {
        QCoreApplication::installTranslator(&translator);
    }
}

CExportApp::CExportApp(Datenbank& database) : database(database) {}

bool CExportApp::startUp(int argc, const char* const* argv) {
    CApplikation::startUp(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(ZELVO_APP_ID));
    installUserLanguage();
    CExportDlg dialog(database);
    dialog.exec();
    return false;
}

int CExportApp::shutDown(int exitCode) {
    return CApplikation::shutDown(exitCode);
}

std::string CExportApp::usage() {
    return "Usage: ZELVOExport [--help | --version]\n"
           "\n"
           "Opens the dialog that exports the tables of the ZELVO installation as reports,\n"
           "CSV, JSON or one SQLite file. The installation is found through BinaryPath of\n"
           "~/.config/Halvik/TOLVANE.conf, else of the Wine prefix, else the folder chosen\n"
           "in the dialog. For scripts and machines without a display: zelvo-export.\n"
           "\n"
           "  -h, --help  this text\n"
           "  --version   the program's version\n";
}

std::string CExportApp::version() const {
    std::string fileVersion, productVersion, comments, copyright;
    getVersionInfo(fileVersion, productVersion, comments, copyright);
    return fileVersion;
}
