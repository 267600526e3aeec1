// The report of each listed table as data: ruler length, banner, column
// header and record-line format side by side, and the function that reads
// the table and formats its record lines.
#pragma once

#include <cstddef>
#include <string>

class TableExporter;

struct RecordLines {
    std::size_t records = 0;
    int causeCode = 0;    // the table file's open failure, 0 when it was read
    bool written = true;  // the lines reached the report file
    int writeErrno = 0;
};

struct ReportFormat {
    const char* entry;  // list entry, also the report's file name
    int rulerLength;    // a ruler is this many hyphens
    const char* banner;
    const char* header;      // column labels
    const char* lineFormat;  // one record line, printf conventions
    // Selects every live record of the table, appends one line per record to
    // the current log file in one write, and frees the result list.
    RecordLines (*writeRecordLines)(TableExporter&, const char* lineFormat);
};

// The report of table number 1 to 30.
const ReportFormat& reportFormat(int number);
