/*
 * Checks how checkDataVersion judges the record in DatenVersion.dat. Each test points getApp() at
 * a fresh temporary folder before it builds the Datenbank. One test rewrites the file case by case
 * against the same Datenbank; the other leaves the file out.
 */
#include "export/version_check.h"

#include <gtest/gtest.h>

#include "shell/applikation.h"
#include "store/datenbank.h"
#include "tests/support/fixture_db.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

TEST(VersionCheck, ComparesTheFourNumbersOnly) {
    TempDir dir;
    getApp()->setDataDir(dir.path());
    Datenbank database;
    const std::string file = dir.path() + "DatenVersion.dat";
    struct Case {
        std::string bytes;
        bool compatible;
        std::string stored;
    } cases[] = {
        {versionRecord(), true, ""},
        {versionRecord(4, 0, 0, 1, "19991231"), true, ""},
        {versionRecord(4, 0, 0, 2), false, "4.0.0.2 - 20070406"},
        {versionRecord(3, 5, 0, 2, "2005"), false, "3.5.0.2 - 2005"},
        {"", true, ""},  // no record yet: the expected version is written
        {RecordBytes::freeSlot(1, 28), true, ""},
    };
    for (const auto& c : cases) {
        writeFile(file, c.bytes);
        const VersionCheck check = checkDataVersion(database);
        EXPECT_EQ(check.compatible, c.compatible) << c.stored;
        EXPECT_EQ(check.storedText, c.stored);
        if (!c.compatible) {
            EXPECT_EQ(check.expectedText, "4.0.0.1 - 20070406");
        }
    }
}

TEST(VersionCheck, MissingVersionFileCountsAsNoVersion) {
    TempDir dir;
    getApp()->setDataDir(dir.path());
    Datenbank database;
    const VersionCheck check = checkDataVersion(database);
    EXPECT_FALSE(check.compatible);
    // Compatible cases leave storedText empty too, so only the flag tells the two outcomes apart.
    EXPECT_EQ(check.storedText, "");
    // An empty file is given a record, but a missing one must not be created.
    EXPECT_FALSE(fileExists(dir.path() + "DatenVersion.dat"));
    EXPECT_EQ(check.message(),
              "Die Datenversion ist inkompatibel\rIST\t: \rSOLL\t: 4.0.0.1 - 20070406\r"
              "Bitte schauen Sie bzgl. dieses Problems\rauf den Internetseiten der ZELVO nach.");
}
