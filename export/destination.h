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
    fileForFolder,     // an existing file named for a format that writes a folder of files
    otherFormatsFile,  // a file named by another format's extension
    fileForSeveral,    // a file named for several tables of a format with a file per table
    oneFileToStandardOutput,
    severalToStandardOutput,  // standard output takes one table
};

// The format whose extension path ends in (in any case), if any.
const FormatInfo* formatOfFileName(const std::string& path);

// The destination for tables in format, from named: empty for the default
// (defaultFolder, or the one-file format's file in it), "-" for standard
// output, else a path. A path ending in a separator names a folder (for a
// one-file format, its file in it). A path ending in a format's extension
// (in any case) that is no folder names a file: of this format, and for a
// format with a file per table, of its one table. Any other path is a
// folder for a format with a file per table and the file of a one-file
// format.
DestinationProblem chooseDestination(const FormatInfo& format, std::size_t tables,
                                     const std::string& named, const std::string& defaultFolder,
                                     Destination& destination);

// Whether files can be made in dir, or in the nearest folder above it that
// exists when dir is still to be made, tried by making one and removing it:
// 0, or why not (an errno; ENOTDIR when a file stands where a folder of the
// path should be, EOPNOTSUPP for a folder that takes no files, as /proc).
int folderUnwritable(const std::string& dir);

// What stands at path, the target of a one-file format: nothing, or a file
// that is no regular one (a link is replaced, never followed), may be
// replaced; a regular file only when it is an earlier export of the format
// holding nothing but what an export writes.
EarlierFile earlierFileAt(const FormatInfo& format, const std::string& path);
