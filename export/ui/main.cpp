// ZELVOExport: the dialog program.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "export/ui/export_app.h"
#include "shell/qt_messages.h"
#include "store/datenbank.h"

namespace {

// The program objects, constructed in this order before main runs; the
// application object keeps a reference to the database for its start-up.
extern Datenbank theDatenbank;
CExportApp theApp(theDatenbank);
Datenbank theDatenbank;

}  // namespace

int main(int argc, char** argv) {
    // Answered on standard output before anything needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(CExportApp::usage().c_str(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("ZELVOExport %s\n", theApp.version().c_str());
            return 0;
        }
    }
    routeQtMessages("ZELVOExport");
    QApplication application(argc, argv);
    const bool runEventLoop = theApp.startUp(argc, argv);
    return theApp.shutDown(runEventLoop ? QApplication::exec() : 0);
}
