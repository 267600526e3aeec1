// ZELVOExport: the dialog program.
#include <QApplication>

#include "export/ui/export_app.h"
#include "store/datenbank.h"

namespace {

// The program objects, constructed in this order before main runs; the
// application object keeps a reference to the database for its start-up.
extern Datenbank theDatenbank;
CExportApp theApp(theDatenbank);
Datenbank theDatenbank;

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool runEventLoop = theApp.startUp(argc, argv);
    return theApp.shutDown(runEventLoop ? QApplication::exec() : 0);
}
