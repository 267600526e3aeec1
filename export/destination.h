// Where an export writes, from what the user named: the rules that both
// programs follow for a destination, each stated once.
#pragma once

#include <cstddef>
#include <string>

#include "export/formats.h"

// The file that a one-file format writes into folder (ending in a
// separator) when no file is named: zelvo<extension>.
std::string databaseFileIn(const std::string& folder, const FormatInfo& format);

// Where the run writes.
struct Destination {
    // A file per table: the folder, ending in a separator. A one-file format:
    // the file.
    std::string path;
    // A file per table with one table chosen: that table's file, named by
    // the user, inside the folder path.
    std::string singleFile;
    bool standardOutput = false;  // the one table to standard output
};

// Why what the user named cannot be a destination.
enum class DestinationProblem {
    none,
    folderForOneFile,  // a folder named for a format that writes one file
    fileForFolder,     // a file named for a format that writes a folder of files
    oneFileToStandardOutput,
    severalToStandardOutput,  // standard output takes one table
};

// The destination for tables in format, from named: empty for the default
// (defaultFolder, or the one-file format's file in it), "-" for standard
// output, else a path. A format with a file per table takes a folder, or,
// with one table, a path ending in the format's extension that names no
// folder: that file.
DestinationProblem chooseDestination(const FormatInfo& format, std::size_t tables,
                                     const std::string& named, const std::string& defaultFolder,
                                     Destination& destination);

// Whether files can be made in dir, or in the nearest folder above it that
// exists when dir is still to be made, tried by making one and removing it:
// 0, or why not (an errno; ENOTDIR when a file stands where a folder of the
// path should be, EOPNOTSUPP for a folder that takes no files, as /proc).
int folderUnwritable(const std::string& dir);
