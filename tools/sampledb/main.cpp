// zelvo-sample-db: writes a sample ZELVO database for trying the exporter.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "tools/sampledb/sample_db.h"

namespace {

constexpr int kExitFailure = 1;  // the database could not be written
constexpr int kExitUsage = 2;    // bad command line

// Prints the rows in the order of summary.tables, then the sum of the live records; the total row
// leaves the free column out. The casts make the counters match %llu whatever their own integer
// type is.
void printSummary(const SampleSummary& summary) {
    std::printf("%-16s %10s %10s\n", "table", "live", "free");
    for (const TableSummary& t : summary.tables) {
        std::printf("%-16s %10llu %10llu\n", t.name.c_str(),
                    static_cast<unsigned long long>(t.live),
                    static_cast<unsigned long long>(t.freeSlots()));
    }
    std::printf("%-16s %10llu\n", "total", static_cast<unsigned long long>(summary.totalLive()));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Writes a sample ZELVO DVD-collection database into INSTALL_DIR/Daten/ and prints\n"
        "the live records and free slots per table.\n"
        "Exit status: 0 written, 1 the database could not be written, 2 bad usage."};
    app.set_version_flag("--version", std::string("zelvo-sample-db ") + ZELVO_VERSION_TEXT);
    SampleOptions options;
    std::string installDir;
    app.add_option("-n,--records", options.records,
                   "approximate number of live records over all tables")
        ->capture_default_str();
    app.add_option("-s,--seed", options.seed, "seed of the generated content")
        ->capture_default_str();
    app.add_option("INSTALL_DIR", installDir, "installation directory (Daten/ is created in it)")
        ->required();
    // CLI11 reports --help and --version by throwing CLI::Success. That class derives from
    // CLI::ParseError, so it has to be caught first, or asking for help would end as bad usage.
    // exit() prints the text and returns 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // exit() prints the message. Its result, CLI11's own code for the kind of error, is
        // dropped so that a bad command line ends with status 2, as the help text promises.
        app.exit(e);
        return kExitUsage;
    }

    try {
        printSummary(writeSampleInstallation(installDir, options));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelvo-sample-db: %s\n", e.what());
        return kExitFailure;
    }
    return 0;
}
