// The application object of the dialog program: its start-up runs the main
// dialog modally, and that run is the whole life of the program.
#pragma once

#include <string>

#include "shell/applikation.h"

class Datenbank;

// Installs the English translation when the user's first UI language is
// English (QLocale::system()); removes it otherwise, leaving the German texts.
// Qt's own translation of the same language (qtbase_en or qtbase_de) comes
// with it when it is installed.
void installUserLanguage();

class CExportApp : public CApplikation {
  public:
    // database: the program's database object, which may be constructed
    // after this one; it is used only once startUp runs.
    explicit CExportApp(Datenbank& database);

    // The shell's start-up, then the main dialog run modally. Returns false:
    // no event loop is to follow.
    // Before the dialog: the desktop entry's name for the window system, and
    // the English texts when the user's first language is English.
    bool startUp(int argc, const char* const* argv) override;
    int shutDown(int exitCode) override;

    // What --help prints.
    static std::string usage();
    // The program's file version, as --version prints it.
    std::string version() const;

  private:
    Datenbank& database;
};
