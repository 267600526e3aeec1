// The headless report writer: the 30 listed tables and the export of one
// table into its report file in the message directory. The main dialog and
// the command-line exporter both export through it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/output.h"
#include "export/report_formats.h"
#include "export/table_writers.h"
#include "store/tabelle.h"

// What became of one table's export.
struct ExportOutcome {
    std::string reportPath;      // where the report (or other output) was meant to go
    int causeCode = 0;           // the table file's open failure; 0 when it was read
    bool reportWritten = false;  // the whole report reached reportPath
    int writeErrno = 0;          // why it did not, when known
    int readErrno = 0;           // a read error that cut the table short; 0 when read whole
    std::size_t records = 0;     // record lines written

    // A missing table file gives a report of headings only and is no error.
    bool tableMissing() const { return causeCode == kCauseFileNotFound; }
    // The table file could not be opened, or not be read to its end (the
    // report then holds the records read before the error).
    bool tableFailed() const { return (causeCode != 0 && !tableMissing()) || readErrno != 0; }
    bool ok() const { return reportWritten && !tableFailed(); }
};

class TableExporter {
  public:
    // Makes one object of each listed table, in list order.
    TableExporter();
    TableExporter(const TableExporter&) = delete;
    TableExporter& operator=(const TableExporter&) = delete;

    // Writes the report of table number into the message directory as
    // <entry>.log, replacing an earlier one; the log stays pointed at it.
    // A number outside 1 to 30 deletes the old report and writes nothing.
    // Holds an exclusive lock (flock) on the message directory meanwhile,
    // waiting for another exporter's report to be finished first.
    // Texts are written as stored, or converted to UTF-8.
    ExportOutcome exportTable(int number, const std::string& entry,
                              TextEncoding encoding = TextEncoding::windows1252);

    // Writes table number in format to out (a file of its own or standard
    // output; path names it in the outcome), the report in text mode. The
    // outcome's reportWritten says whether all of it was written.
    ExportOutcome writeTable(int number, ExportFormat format, TextEncoding encoding, Output& out,
                             std::string path);

    // Writes the tables numbers in format into files of their own in the
    // message directory (<entry>.log, .csv or .json), on up to jobs threads
    // at once, the largest table files first. done(i, outcome) is called on
    // the calling thread for numbers[i] in list order, as soon as that table
    // and all before it are written. A report batch holds the message
    // directory's lock throughout; the log stays pointed at the last report.
    // With one job, with a table named twice, or while the log mask traces
    // anything (whose lines go into the report being written), the tables
    // are written one after the other, reports through exportTable. A
    // number outside 1 to 30 writes nothing.
    void exportTables(const std::vector<int>& numbers, ExportFormat format, TextEncoding encoding,
                      unsigned jobs,
                      const std::function<void(std::size_t, const ExportOutcome&)>& done);

    // The named table object of a listed table number (1 to 30), or null.
    Tabelle* table(int number);
    // Its file name in the data directory, such as "Alias.dat".
    std::string tableFile(int number);

  private:
    ExportOutcome exportFile(int number, ExportFormat format, TextEncoding encoding);
    ExportOutcome writeRows(int number, ExportFormat format, TextEncoding encoding, Output& out,
                            ExportOutcome outcome);

    std::array<std::unique_ptr<Tabelle>, kTableCount> tables_;
};
