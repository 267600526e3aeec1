// What became of an export: one value per table and one for the run, made by
// the pipeline alone. Both programs turn them into words through
// export/outcome_words.h and nowhere else.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/catalogue.h"
#include "store/tabelle.h"

// What became of one table's export.
struct TableStatus {
    std::optional<ListedTable> table;  // none for a number outside the list
    std::string tableFile;             // its file in the data directory, such as "Genre.dat"
    // Several files that match tableFile in another case: the table was not
    // read, since none of them is more its file than the others.
    std::vector<std::string> variants;
    std::string path;         // where the output was meant to go
    bool hadEarlier = false;  // a file stood at path before the export
    int causeCode = 0;        // the table file's open failure; 0 when it was read
    bool written = false;     // the whole output reached path
    int writeErrno = 0;       // why it did not, when known
    int readErrno = 0;        // a read error that ended the table early; 0 when read whole
    std::size_t records = 0;  // rows written
    // A table file that ends inside a record: its whole records, and the
    // bytes of the cut one, which are not exported (0 when none are cut).
    std::uint64_t fileRecords = 0;
    std::size_t trailingBytes = 0;
    // The output of a table that failed is not written: the file at path,
    // if there is one (hadEarlier), stays as it was.
    bool kept = false;
    // The run was cancelled before this table began: nothing was tried, and
    // the file at path, if there is one, stays as it was.
    bool notStarted = false;
    // A workbook's table whose rows did not fit one sheet: how many sheets it
    // took, each of at most rowsPerSheet rows.
    std::size_t sheets = 1;
    std::size_t rowsPerSheet = 0;
    // The film catalogue's outcome, not a table's: table and tableFile then
    // name the table it is made of that the notes and failures are about (the
    // first that failed, else the first missing or cut short; none when all
    // were read whole), and records counts its rows.
    bool catalogue = false;

    // A missing table file gives an output without rows and is no error.
    bool tableMissing() const { return causeCode == kCauseFileNotFound; }
    // The table file ends inside a record; the rest is exported, no error.
    bool cutShort() const { return trailingBytes != 0; }
    // The table file could not be opened, or not be read to its end (a
    // report or a one-file export written with partial then holds the
    // records read before the error).
    bool tableFailed() const { return (causeCode != 0 && !tableMissing()) || readErrno != 0; }
    bool outOfMemory() const { return writeErrno == ENOMEM; }
    bool ok() const { return written && !tableFailed(); }
};

// Why a one-file export put nothing in place.
enum class RunFailure {
    none,
    folder,        // its folder could not be made (errorCode)
    tablesFailed,  // tables could not be read, and the export was not partial
    cancelled,     // stopped by the cancel flag
    outOfMemory,
    writer,          // the writer failed (errorCode when it knows one, detail its words)
    notOurs,         // a file that no export wrote stands at the target
    foreignContent,  // an earlier export stands there, with more in it (foreign)
};

// What became of a run.
struct RunStatus {
    std::vector<TableStatus> tables;  // one per chosen table, in order
    // A one-file format: the file, whether one stood there before, and
    // whether the new one was put in place; failure says why not.
    std::string file;
    bool hadEarlier = false;
    bool databaseWritten = false;
    RunFailure failure = RunFailure::none;
    int errorCode = 0;                 // an errno, when known
    std::string folder;                // RunFailure::folder: the folder
    std::string detail;                // RunFailure::writer: the library's own words
    std::vector<std::string> foreign;  // RunFailure::foreignContent: what no export wrote
    bool tablesFailed = false;
    // Stopped by the cancel flag: a one-file export wrote nothing; a format
    // with a file per table left the tables notStarted unwritten.
    bool cancelled = false;

    bool ok() const;
};
