// zelvo-export: exports tables of a ZELVO database into report files, for
// scripts and machines without a display.
#include <sched.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/output.h"
#include "export/sqlite_export.h"
#include "export/table_exporter.h"
#include "export/version_check.h"
#include "shell/applikation.h"
#include "shell/case_match.h"
#include "shell/installation.h"
#include "shell/paths.h"
#include "store/datenbank.h"

namespace {

// The program objects, constructed in this order before main runs.
CApplikation theApp;
Datenbank theDatenbank;

// The file version of the program's version data.
std::string programVersion() {
    std::string fileVersion, productVersion, comments, copyright;
    theApp.getVersionInfo(fileVersion, productVersion, comments, copyright);
    return fileVersion;
}

enum ExitCode {
    kExitDone = 0,
    kExitUsage = 1,
    kExitNotFound = 2,
    kExitVersion = 3,
    kExitFailed = 4,
};

const char* causeText(int cause) {
    switch (cause) {
        case 2:
            return "file not found";
        case 3:
            return "invalid path";
        case 4:
            return "too many open files";
        case 5:
            return "access denied";
        case 11:
            return "held by another process";
        case 13:
            return "disk full";
        default:
            return "error";
    }
}

// Turns the message box's line breaks into ones a terminal shows.
std::string forTerminal(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

class Progress {
  public:
    explicit Progress(bool show) : show_(show) {}
    ~Progress() { clear(); }
    void table(int i, int n, const char* entry) {
        if (show_) {
            std::fprintf(stderr, "\r[%2d/%2d] %-20s", i, n, entry);
            std::fflush(stderr);
            shown_ = true;
        }
    }
    void clear() {
        if (shown_) {
            std::fprintf(stderr, "\r%30s\r", "");
            shown_ = false;
        }
    }

  private:
    bool show_;
    bool shown_ = false;
};

// Why a table file that several files match in another case was not read.
std::string caseVariants(const std::string& file) {
    const NameMatch match = matchNameIgnoringCase(getApp()->getDataDir(), file);
    return match.ambiguous()
               ? "; several files match it in another case: " + joinNames(match.variants)
               : std::string();
}

std::string validTables() {
    std::string text;
    for (int i = 0; i < kTableCount; ++i) {
        text +=
            "  " + std::to_string(i + 1) + "\t" + kTableEntries[static_cast<std::size_t>(i)] + "\n";
    }
    return text;
}

// The table numbers to export, in list order, or an empty list after an error.
std::vector<int> chooseTables(bool all, const std::vector<std::string>& names) {
    std::vector<bool> chosen(kTableCount + 1, all);
    for (const std::string& name : names) {
        int number = tableNumberOf(name);
        if (number == 0 && !name.empty() &&
            name.find_first_not_of("0123456789") == std::string::npos && name.size() <= 2) {
            number = std::stoi(name);
            number = number >= 1 && number <= kTableCount ? number : 0;
        }
        if (number == 0) {
            std::fprintf(stderr, "zelvo-export: unknown table '%s'; the tables are:\n%s",
                         name.c_str(), validTables().c_str());
            return {};
        }
        chosen[static_cast<std::size_t>(number)] = true;
    }
    std::vector<int> numbers;
    for (int n = 1; n <= kTableCount; ++n) {
        if (chosen[static_cast<std::size_t>(n)]) {
            numbers.push_back(n);
        }
    }
    return numbers;
}

void listTables(TableExporter& exporter) {
    std::printf("%-3s %-20s %-22s %10s %10s\n", "No", "Table", "File", "Live", "Free");
    for (int n = 1; n <= kTableCount; ++n) {
        Tabelle& table = *exporter.table(n);
        table.strError.clear();
        table.init();
        const std::string file = exporter.tableFile(n);
        if (!table.strError.empty()) {
            const int cause = std::atoi(table.strError.c_str());
            std::printf("%-3d %-20s %-22s %10s %10s  (%s)\n", n,
                        kTableEntries[static_cast<std::size_t>(n - 1)], file.c_str(), "-", "-",
                        (causeText(cause) + caseVariants(file)).c_str());
            continue;
        }
        std::printf("%-3d %-20s %-22s %10d %10zu\n", n,
                    kTableEntries[static_cast<std::size_t>(n - 1)], file.c_str(), table.nCount,
                    table.aFreeIds.size());
    }
}

// Why a table could not be read whole, or an empty text when it was.
std::string tableFailure(TableExporter& exporter, int number, const ExportOutcome& outcome) {
    const std::string table =
        kTableEntries[static_cast<std::size_t>(number - 1)] + (": " + exporter.tableFile(number));
    if (outcome.readErrno != 0) {
        return table + " could not be read to its end (" + std::strerror(outcome.readErrno) +
               "); written are the " + std::to_string(outcome.records) +
               " records read before the error";
    }
    if (outcome.tableFailed()) {
        return table + " could not be opened (cause " + std::to_string(outcome.causeCode) + ", " +
               causeText(outcome.causeCode) + ")" + caseVariants(exporter.tableFile(number));
    }
    return {};
}

// What went wrong with one table's export into a file of its own (what names
// it: report or file), one message each.
std::vector<std::string> failuresOf(TableExporter& exporter, int number, const char* what,
                                    const ExportOutcome& outcome) {
    std::vector<std::string> failures;
    if (std::string failure = tableFailure(exporter, number, outcome); !failure.empty()) {
        failures.push_back(std::move(failure));
    }
    if (!outcome.reportWritten) {
        failures.push_back(std::string(kTableEntries[static_cast<std::size_t>(number - 1)]) + ": " +
                           what + " not written to " + outcome.reportPath + ": " +
                           std::strerror(outcome.writeErrno));
    }
    return failures;
}

// Creates an output directory that is missing; false after saying why it
// could not be.
bool makeOutputDirectory(const std::string& dir) {
    const int made = createDirectory(dir);
    if (made != 0 && made != EEXIST) {
        std::fprintf(stderr, "zelvo-export: cannot create %s: %s\n", dir.c_str(),
                     std::strerror(made));
        return false;
    }
    return true;
}

// How many tables are written at once by default: one for each processor
// this process may run on, at most four (each holds its own buffers).
unsigned defaultJobs() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int count = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return static_cast<unsigned>(std::clamp(count, 1, 4));
}

// Set by SIGINT, SIGTERM and SIGHUP while the database is written.
volatile std::sig_atomic_t gStopSignal = 0;

void noteStop(int signal) {
    gStopSignal = signal;
}

// Writes the tables into one SQLite file at target, whole or not at all.
int exportDatabase(TableExporter& exporter, const std::vector<int>& numbers,
                   const std::string& dataVersion, const std::string& installDir,
                   const std::string& target, bool targetGiven, bool quiet) {
    if (!targetGiven && !makeOutputDirectory(splitPath(target).dir)) {
        return kExitFailed;
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, noteStop);
    }
    Progress progress(!quiet && ::isatty(STDERR_FILENO));
    std::vector<std::string> failures;
    bool written = false;
    {
        SqliteExport database(target, &gStopSignal);
        bool ok = database.begin();
        int i = 0;
        for (const int number : numbers) {
            if (!ok) {
                break;
            }
            const char* entry = kTableEntries[static_cast<std::size_t>(number - 1)];
            progress.table(++i, static_cast<int>(numbers.size()), entry);
            const TableScan scan = database.addTable(number, *exporter.table(number), ok);
            ExportOutcome outcome;
            outcome.causeCode = scan.causeCode;
            outcome.readErrno = scan.readErrno;
            outcome.records = scan.records;
            if (std::string failure = tableFailure(exporter, number, outcome); !failure.empty()) {
                failures.push_back(std::move(failure));
            }
        }
        written = ok && database.finish({dataVersion, installDir, programVersion()});
        progress.clear();
        if (!written && gStopSignal == 0) {
            failures.push_back("nothing written to " + target + ": " + database.error());
        }
    }  // the temporary file is gone here unless it became the target
    if (gStopSignal != 0) {
        const int signal = gStopSignal;
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    for (const std::string& failure : failures) {
        std::fprintf(stderr, "zelvo-export: %s\n", failure.c_str());
    }
    if (written && !quiet) {
        std::printf("%zu tables written to %s\n", numbers.size(), target.c_str());
    }
    return failures.empty() ? kExitDone : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    theApp.startUp(1, argv);  // log beside the program; our own options are parsed below

    CLI::App cli{
        "Exports tables of a ZELVO DVD-collection database into report files, CSV, JSON or "
        "SQLite."};
    cli.set_version_flag("--version", [] { return "zelvo-export " + programVersion(); });
    std::string installDir;
    std::string outputDir;
    bool all = false;
    bool list = false;
    bool quiet = false;
    std::vector<std::string> names;
    std::string winePrefix;
    cli.add_option("--install", installDir,
                   "installation directory holding Daten/ (default: BinaryPath of "
                   "~/.config/Halvik/TOLVANE.conf, else of the Wine prefix)");
    cli.add_option("--wine-prefix", winePrefix,
                   "Wine prefix whose user.reg is asked for BinaryPath (default: $WINEPREFIX, "
                   "else ~/.wine)");
    std::string format = "report";
    std::string encoding;
    cli.add_option("--output", outputDir,
                   "directory for the output files (default: <install>/Meldungen/), created if "
                   "missing; - writes the one table named to standard output");
    cli.add_option("--format", format,
                   "report (default), csv, json, or sqlite: all chosen tables in one SQLite "
                   "file, --output FILE (default <install>/Meldungen/zelvo.sqlite)")
        ->check(CLI::IsMember({"report", "csv", "json", "sqlite"}));
    cli.add_option("--encoding", encoding,
                   "how texts are written: utf-8 (default for csv; json is always utf-8) or "
                   "windows-1252 (as stored; default for report)")
        ->check(CLI::IsMember({"utf-8", "windows-1252"}));
    cli.add_flag("--all", all, "export all 30 tables");
    cli.add_flag("--list", list, "list the tables with their record counts and export nothing");
    cli.add_flag("-q,--quiet", quiet, "no progress line");
    unsigned jobs = defaultJobs();
    cli.add_option("-j,--jobs", jobs,
                   "tables written at once into reports, CSV or JSON files (default: the "
                   "processors this program may use, at most 4)")
        ->check(CLI::Range(1, 64));
    cli.add_option("tables", names, "tables to export, by list entry (tbAlias) or number (1-30)");
    cli.footer(
        "Each table is written as <entry>.log, <entry>.csv or <entry>.json, several at once (see "
        "--jobs); messages come in list order.\n\n"
        "Exit codes:\n"
        "  0  done\n"
        "  1  bad usage\n"
        "  2  installation not found\n"
        "  3  the database has another data version, or none could be read; nothing exported\n"
        "  4  a table file could not be opened or read, or a report could not be written");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e) == 0 ? kExitDone : kExitUsage;
    }
    if (!list && !all && names.empty()) {
        std::fprintf(stderr, "zelvo-export: name the tables to export, or --all\n%s",
                     cli.help().c_str());
        return kExitUsage;
    }
    const std::vector<int> numbers = chooseTables(all, names);
    if (!list && numbers.empty()) {
        return kExitUsage;
    }
    const ExportFormat exportFormat = format == "csv"    ? ExportFormat::csv
                                      : format == "json" ? ExportFormat::json
                                                         : ExportFormat::report;
    if (exportFormat == ExportFormat::json && encoding == "windows-1252") {
        std::fprintf(stderr,
                     "zelvo-export: JSON is always UTF-8; --encoding windows-1252 does "
                     "not go with --format json\n");
        return kExitUsage;
    }
    const TextEncoding textEncoding =
        encoding == "utf-8" || (encoding.empty() && exportFormat != ExportFormat::report)
            ? TextEncoding::utf8
            : TextEncoding::windows1252;
    const bool toStandardOutput = outputDir == "-";
    if (format == "sqlite" && (toStandardOutput || !encoding.empty())) {
        std::fprintf(stderr,
                     "zelvo-export: --format sqlite writes a file of UTF-8 texts; "
                     "--output - and --encoding do not go with it\n");
        return kExitUsage;
    }
    if (toStandardOutput && !list && numbers.size() != 1) {
        std::fprintf(stderr, "zelvo-export: --output - writes one table; name exactly one\n");
        return kExitUsage;
    }

    const Installation installation = findInstallation({installDir, winePrefix});
    for (const std::string& problem : installation.problems) {
        std::fprintf(stderr, "zelvo-export: %s\n", problem.c_str());
    }
    if (!installation.found() || !isDirectory(installation.installDir)) {
        const std::string why = installation.found()
                                    ? installation.installDir + " is no directory"
                                    : installation.foundWhere() + "; use --install";
        std::fprintf(stderr, "zelvo-export: %s %s: %s\n", kNotFoundCaption, kNotFoundText,
                     why.c_str());
        return kExitNotFound;
    }
    theApp.setDataDir(installation.dataDir);
    const std::string outputArgument = outputDir;
    if (outputDir.empty()) {
        outputDir = installation.messageDir;
    }
    if (!toStandardOutput) {
        addBackslash(outputDir);
        theApp.setMessageDir(outputDir);
    }

    TableExporter exporter;
    if (list) {
        std::printf("Installation %s (from %s)\n", installation.installDir.c_str(),
                    installation.foundWhere().c_str());
        listTables(exporter);
        return kExitDone;
    }

    const VersionCheck version = checkDataVersion(theDatenbank);
    if (!version.compatible) {
        std::fprintf(stderr, "zelvo-export: %s\n%s\n", kVersionCaption,
                     forTerminal(version.message()).c_str());
        if (version.storedText.empty()) {
            // Say why the stored version is empty: a missing, locked or
            // unreadable file, or one that needed a record and is read-only.
            const std::string& cause = theDatenbank.tbDatenVersion.strError;
            if (cause.empty()) {
                std::fprintf(stderr, "zelvo-export: no data version could be read from %s\n",
                             "DatenVersion.dat");
            } else {
                std::fprintf(
                    stderr, "zelvo-export: no data version could be read from %s (cause %s, %s)\n",
                    "DatenVersion.dat", cause.c_str(), causeText(std::atoi(cause.c_str())));
            }
        }
        return kExitVersion;
    }

    if (format == "sqlite") {
        return exportDatabase(exporter, numbers, theDatenbank.getStoredVersionText(),
                              installation.installDir,
                              outputArgument.empty() ? outputDir + "zelvo.sqlite" : outputArgument,
                              !outputArgument.empty(), quiet);
    }
    if (toStandardOutput) {
        const int number = numbers.front();
        StandardOutput out;
        const ExportOutcome outcome =
            exporter.writeTable(number, exportFormat, textEncoding, out, "standard output");
        const std::vector<std::string> failures = failuresOf(exporter, number, "output", outcome);
        for (const std::string& failure : failures) {
            std::fprintf(stderr, "zelvo-export: %s\n", failure.c_str());
        }
        return failures.empty() ? kExitDone : kExitFailed;
    }
    if (exportFormat != ExportFormat::report && !makeOutputDirectory(outputDir)) {
        return kExitFailed;
    }

    Progress progress(!quiet && ::isatty(STDERR_FILENO));
    std::vector<std::string> failures;
    std::size_t written = 0;
    exporter.exportTables(
        numbers, exportFormat, textEncoding, jobs,
        [&](std::size_t i, const ExportOutcome& outcome) {
            const int number = numbers[i];
            progress.table(static_cast<int>(i + 1), static_cast<int>(numbers.size()),
                           kTableEntries[static_cast<std::size_t>(number - 1)]);
            written += outcome.reportWritten ? 1 : 0;
            const std::vector<std::string> more =
                failuresOf(exporter, number,
                           exportFormat == ExportFormat::report ? "report" : "file", outcome);
            failures.insert(failures.end(), more.begin(), more.end());
        });
    progress.clear();
    for (const std::string& failure : failures) {
        std::fprintf(stderr, "zelvo-export: %s\n", failure.c_str());
    }
    if (!quiet) {
        std::printf("%zu of %zu %s written to %s\n", written, numbers.size(),
                    exportFormat == ExportFormat::report ? "reports"
                    : exportFormat == ExportFormat::csv  ? "CSV files"
                                                         : "JSON files",
                    outputDir.c_str());
    }
    return failures.empty() ? kExitDone : kExitFailed;
}
