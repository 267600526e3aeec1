#include "export/open_files.h"

#include <sys/resource.h>

#include <algorithm>

namespace {

// Standard input, output and error, the log, the folders locked or read,
// and a few more for the libraries.
constexpr std::size_t kProgramFiles = 8;
// A job of a file per table: its table file and its output.
constexpr std::size_t kFilesPerJob = 2;
// A SQLite connection: its file, a part attached, temporary files of its
// sorter.
constexpr std::size_t kFilesPerConnection = 4;

}  // namespace

std::size_t openFilesNeeded(unsigned jobs, std::size_t tables, bool oneFile) {
    if (!oneFile) {
        // Each finished file stays open, locked, until the run puts all of
        // them in place together.
        return kProgramFiles + tables + kFilesPerJob * jobs;
    }
    // One job writes into the file alone (and a temporary file of SQLite's
    // sorter); more write parts, and the finished ones wait, open, until the
    // file's connection copies them in.
    return kProgramFiles + 2 + (jobs > 1 ? kFilesPerConnection * (jobs - 1) + tables : 0);
}

OpenFilesFit fitOpenFiles(unsigned jobs, std::size_t tables, bool oneFile) {
    OpenFilesFit fit;
    fit.jobs = std::max(jobs, 1u);
    fit.needed = openFilesNeeded(fit.jobs, tables, oneFile);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        fit.limit = fit.needed;
        return fit;
    }
    if (limit.rlim_cur < fit.needed) {
        const rlimit raised{std::min<rlim_t>(fit.needed, limit.rlim_max), limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    fit.limit = static_cast<std::size_t>(limit.rlim_cur);
    while (fit.jobs > 1 && openFilesNeeded(fit.jobs, tables, oneFile) > fit.limit) {
        --fit.jobs;
    }
    return fit;
}
