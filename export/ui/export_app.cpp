#include "export/ui/export_app.h"

#include "export/ui/export_dlg.h"

CExportApp::CExportApp(Datenbank& database) : database(database) {}

bool CExportApp::startUp(int argc, const char* const* argv) {
    CApplikation::startUp(argc, argv);
    CExportDlg dialog(database);
    dialog.exec();
    return false;
}

int CExportApp::shutDown(int exitCode) {
    return CApplikation::shutDown(exitCode);
}
