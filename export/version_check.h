// The check made before anything is exported: the data version stored in the
// database must have the four numbers of the version this program reads. The
// date texts are not compared.
#pragma once

#include <string>

class Datenbank;

struct VersionCheck {
    bool compatible = false;
    std::string storedText;  // "%ld.%ld.%ld.%ld - %s", empty when none could be read
    std::string expectedText;
    // The database held no version and was given the expected one.
    bool recordWritten = false;

    // The text of the "### Falsche Datenversion ###" message box; \r breaks
    // its lines and \t aligns the two versions.
    std::string message() const;
};

inline constexpr const char* kVersionCaption = "### Falsche Datenversion ###";
inline constexpr const char* kNotFoundCaption = "ZELVO wurde nicht gefunden...";
inline constexpr const char* kNotFoundText = "Fehler";

// Reads the stored version (which creates the version record when the table
// file holds none) and compares it with the expected one. A stored version
// that cannot be read counts as 0.0.0.0.
VersionCheck checkDataVersion(Datenbank& database);
