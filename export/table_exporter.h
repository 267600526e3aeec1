// The headless report writer: the 30 listed tables and the export of one
// table into its report file in the message directory. The main dialog and
// the command-line exporter both export through it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "store/datenbank.h"

inline constexpr int kTableCount = 30;

// The list entries in list order; entry i has the table number i + 1.
extern const std::array<const char*, kTableCount> kTableEntries;

// The table number (1 to 30) of a list entry, or 0 when there is none.
int tableNumberOf(std::string_view entry);

// What became of one table's export.
struct ExportOutcome {
    std::string reportPath;      // where the report was meant to go
    int causeCode = 0;           // the table file's open failure; 0 when it was read
    bool reportWritten = false;  // the whole report reached reportPath
    int writeErrno = 0;          // why it did not, when known
    std::size_t records = 0;     // record lines written

    // A missing table file gives a report of headings only and is no error.
    bool tableMissing() const { return causeCode == kCauseFileNotFound; }
    bool tableFailed() const { return causeCode != 0 && !tableMissing(); }
    bool ok() const { return reportWritten && !tableFailed(); }
};

class TableExporter {
  public:
    // Also keeps freed heap memory in the process: every report builds and
    // frees a result list of its whole table, and memory handed back to the
    // system after one table would be faulted in again, page by page, for
    // the next.
    TableExporter();
    TableExporter(const TableExporter&) = delete;
    TableExporter& operator=(const TableExporter&) = delete;

    // Writes the report of table number into the message directory as
    // <entry>.log, replacing an earlier one; the log stays pointed at it.
    // A number outside 1 to 30 deletes the old report and writes nothing.
    // Holds an exclusive lock (flock) on the message directory meanwhile,
    // waiting for another exporter's report to be finished first.
    ExportOutcome exportTable(int number, const std::string& entry);

    // The named table object of a listed table number (1 to 30), or null.
    Tabelle* table(int number);
    // Its file name in the data directory, such as "Alias.dat".
    std::string tableFile(int number);

    // One object of each listed table, in list order, and the version table.
    tbAlias alias;
    tbBildformate bildformate;
    tbBox box;
    tbBox_Extras boxExtras;
    tbDVD_Box dvdBox;
    tbDVD dvd;
    tbDVD_Extras dvdExtras;
    tbDVD_Film dvdFilm;
    tbExtras extras;
    tbFilm film;
    tbFilm_Alias filmAlias;
    tbFilm_Bildformat filmBildformat;
    tbFilm_Fkt filmFkt;
    tbFilm_Genre filmGenre;
    tbFilm_Person filmPerson;
    tbFilm_Sprachen filmSprachen;
    tbFilm_Untertitel filmUntertitel;
    tbFilter filter;
    tbFilterName filterName;
    tbFormate formate;
    tbFunktion funktion;
    tbGenre genre;
    tbPerson person;
    tbSprachen sprachen;
    tbTagStempel tagStempel;
    tbTitel titel;
    tbTonformate tonformate;
    tbVerpackung verpackung;
    tbVormerk2 vormerk2;
    tbVormerkName vormerkName;
    tbDatenVersion datenVersion;
};
