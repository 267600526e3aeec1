/*
 * Reads the stored and the expected data version from the database, compares their numbers and
 * builds the German text that reports a mismatch.
 */
#include "export/version_check.h"

#include <cstdint>

#include "store/datenbank.h"

std::string VersionCheck::message() const {
    // "Die Datenversion ist inkompatibel\rIST\t: %s\rSOLL\t: %s\rBitte schauen Sie bzgl.
    // dieses Problems\rauf den Internetseiten der ZELVO nach."
    return "Die Datenversion ist inkompatibel\rIST\t: " + storedText + "\rSOLL\t: " + expectedText +
           "\rBitte schauen Sie bzgl. dieses Problems\rauf den Internetseiten der ZELVO nach.";
}

VersionCheck checkDataVersion(Datenbank& database) {
    std::int32_t stored[4] = {0, 0, 0, 0};
    std::int32_t expected[4] = {0, 0, 0, 0};
    char storedDate[9] = {};
    char expectedDate[9] = {};
    database.getStoredVersion(&stored[0], &stored[1], &stored[2], &stored[3], storedDate);
    database.getExpectedVersion(&expected[0], &expected[1], &expected[2], &expected[3],
                                expectedDate);
    VersionCheck check;
    // Taken after getStoredVersion, since that call is the one that may create the record.
    check.recordWritten = database.versionRecordWritten;
    check.compatible = stored[0] == expected[0] && stored[1] == expected[1] &&
                       stored[2] == expected[2] && stored[3] == expected[3];
    if (!check.compatible) {
        // The texts stay empty when the versions match, so message() makes sense only after a
        // mismatch.
        check.storedText = database.getStoredVersionText();
        check.expectedText = database.getExpectedVersionText();
    }
    return check;
}
