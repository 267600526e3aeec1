// The files an export keeps open at once, against the limit on open files
// (RLIMIT_NOFILE, ulimit -n): how many tables may be written at once.
#pragma once

#include <cstddef>

// What the export of tables in a format needs at once with that many jobs:
// the program's own files, and for each job its table file and output; an
// export of a file per table keeps each finished file open and locked until
// the run puts them all in place, and a one-file export written at once each
// finished part until it is copied in, and SQLite's own files for each
// connection.
std::size_t openFilesNeeded(unsigned jobs, std::size_t tables, bool oneFile);

struct OpenFilesFit {
    unsigned jobs = 1;       // the jobs that fit, at least 1
    std::size_t limit = 0;   // the limit on open files, after raising it
    std::size_t needed = 0;  // what the jobs asked for need
};

// Raises the soft limit on open files towards the hard one as far as the
// jobs need, and returns how many of them fit under it (at least one: a
// single job too many fails with "too many open files", which is said).
OpenFilesFit fitOpenFiles(unsigned jobs, std::size_t tables, bool oneFile);
