// A small hand-built database: a few records in each listed table (free
// slots, edge values, Windows-1252 texts), one table file missing, and the
// exact report each table must give.
#pragma once

#include <string>
#include <vector>

struct ExpectedReport {
    int number;
    const char* entry;
    std::vector<std::string> lines;  // the whole report, without line ends
};

// Writes the table files and a valid version record into dataDir (which
// must exist and end in a separator).
void writeFixtureDatabase(const std::string& dataDir);

// The 30 reports of the fixture database, in list order.
const std::vector<ExpectedReport>& fixtureReports();

// The lines joined with CR LF line ends, as a report file holds them.
std::string reportText(const std::vector<std::string>& lines);

// The 28-byte version record of data version 4.0.0.1 of "20070406".
std::string versionRecord(int major = 4, int minor = 0, int release = 0, int build = 1,
                          const std::string& date = "20070406");
