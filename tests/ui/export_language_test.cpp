// The dialog program's language: the German texts unless the user's first
// UI language is English, then the English translation compiled into the
// program. Run once per environment (LANG, LANGUAGE); ZELVO_EXPECTED_LANGUAGE
// says which texts that environment must give, "de" or "en".
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "export/ui/export_app.h"
#include "export/ui/export_dlg.h"
#include "store/datenbank.h"
#include "tests/support/fixture_db.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_support.h"

namespace {

extern Datenbank theDatenbank;
CExportApp theApp(theDatenbank);
Datenbank theDatenbank;

bool english() {
    return qgetenv("ZELVO_EXPECTED_LANGUAGE") == "en";
}

// The German text, or the English one where English is expected.
QString expected(const char* german, const char* inEnglish) {
    return QString::fromUtf8(english() ? inEnglish : german);
}

void setBinaryPath(const QString& dir) {
    QSettings key(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Halvik"),
                  QStringLiteral("TOLVANE"));
    key.setValue(QStringLiteral("BinaryPath"), dir);
}

}  // namespace

class ExportLanguageTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void notFoundBox();
    void dialogTexts();

  private:
    std::unique_ptr<PrivateConfigHome> configHome_;
    std::vector<int> exitCodes_;
};

void ExportLanguageTest::initTestCase() {
    QVERIFY(qEnvironmentVariableIsSet("ZELVO_EXPECTED_LANGUAGE"));
    configHome_ = std::make_unique<PrivateConfigHome>();
    CExportDlg::exitProcess = [this](int code) { exitCodes_.push_back(code); };
}

void ExportLanguageTest::notFoundBox() {
    MessageBoxSpy box;
    const char* argv[] = {"ZELVOExport", nullptr};
    QVERIFY(!theApp.startUp(1, argv));
    QVERIFY(box.seen());
    QCOMPARE(box.caption, expected("ZELVO wurde nicht gefunden...", "ZELVO was not found..."));
    QCOMPARE(box.text, expected("Fehler", "Error"));
    QCOMPARE(exitCodes_, std::vector<int>{0});
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(ZELVO_EXPECTED_APP_ID));
}

void ExportLanguageTest::dialogTexts() {
    const TempDir install;
    QVERIFY(QDir().mkpath(QString::fromStdString(install.path() + "Daten")));
    writeFixtureDatabase(install.path() + "Daten/");
    setBinaryPath(QString::fromStdString(install.path()));
    QStringList texts;
    OnModal<CExportDlg> dialog([&](CExportDlg* shown) {
        texts << shown->windowTitle()
              << shown->findChild<QTableWidget*>(QStringLiteral("ctlList"))
                     ->horizontalHeaderItem(0)
                     ->text();
        for (const char* name : {"ctlExport", "ctlBeenden", "ctlWaehlen", "ctlOeffnen"}) {
            texts << shown->findChild<QPushButton*>(QString::fromLatin1(name))->text();
        }
        texts << shown->findChild<QComboBox*>(QStringLiteral("ctlFormat"))->itemText(0);
        shown->findChild<QPushButton*>(QStringLiteral("ctlBeenden"))->click();
    });
    const char* argv[] = {"ZELVOExport", nullptr};
    QVERIFY(!theApp.startUp(1, argv));
    QVERIFY(dialog.seen());
    QCOMPARE(texts,
             QStringList({"ZELVOExport", expected("Datentabellen", "Data tables"), "Export",
                          expected("&Beenden", "&Quit"), expected("&Wählen...", "&Choose..."),
                          expected("&Ordner öffnen", "&Open folder"),
                          expected("Berichte (.log)", "Reports (.log)")}));
}

QTEST_MAIN(ExportLanguageTest)
#include "export_language_test.moc"
