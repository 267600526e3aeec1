// The application object of the dialog program: its start-up runs the main
// dialog modally, and that run is the whole life of the program.
#pragma once

#include "shell/applikation.h"

class Datenbank;

class CExportApp : public CApplikation {
  public:
    // database: the program's database object, which may be constructed
    // after this one; it is used only once startUp runs.
    explicit CExportApp(Datenbank& database);

    // The shell's start-up, then the main dialog run modally. Returns false:
    // no event loop is to follow.
    bool startUp(int argc, const char* const* argv) override;
    int shutDown(int exitCode) override;

  private:
    Datenbank& database;
};
