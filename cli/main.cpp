// zelvo-export: exports tables of a ZELVO database into report files, for
// scripts and machines without a display.
#include <sched.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/output.h"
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

// Turns the message box's line breaks into ones a terminal shows.
std::string forTerminal(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

// A text from the database or a file name as a message shows it: control
// bytes (and DEL) as \xNN, so that no text can move the cursor or recolour
// the terminal.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// Ends with exit code 4 when standard output could not be written.
int checkStandardOutput(int exitCode) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "zelvo-export: cannot write to standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return kExitFailed;
    }
    return exitCode;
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
std::string caseVariants(const std::vector<std::string>& variants) {
    return variants.empty() ? std::string()
                            : "; several files match it in another case: " + joinNames(variants);
}

std::string caseVariants(const std::string& file) {
    const NameMatch match = matchNameIgnoringCase(getApp()->getDataDir(), file);
    return match.ambiguous() ? caseVariants(match.variants) : std::string();
}

std::string validTables() {
    std::string text;
    for (const ListedTable table : kListedTables) {
        text += "  " + std::to_string(tableNumber(table)) + "\t" + listEntry(table) + "\n";
    }
    return text;
}

// The tables to export, in list order, or an empty list after an error.
std::vector<ListedTable> chooseTables(bool all, const std::vector<std::string>& names) {
    std::vector<ListedTable> tables;
    if (all) {
        tables.assign(kListedTables.begin(), kListedTables.end());
    }
    for (const std::string& name : names) {
        const std::optional<ListedTable> table = tableNamed(name);
        if (!table) {
            std::fprintf(stderr, "zelvo-export: unknown table '%s'; the tables are:\n%s",
                         name.c_str(), validTables().c_str());
            return {};
        }
        tables.push_back(*table);
    }
    std::sort(tables.begin(), tables.end());
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    return tables;
}

void listTables(TableExporter& exporter) {
    std::printf("%-3s %-20s %-22s %10s %10s\n", "No", "Table", "File", "Live", "Free");
    for (const TableSurvey& table : exporter.survey()) {
        if (table.causeCode != kCauseNone) {
            std::printf("%-3d %-20s %-22s %10s %10s  (%s%s)\n", tableNumber(table.table),
                        listEntry(table.table), table.file.c_str(), "-", "-",
                        causeWords(table.causeCode), caseVariants(table.variants).c_str());
            continue;
        }
        std::printf("%-3d %-20s %-22s %10d %10zu\n", tableNumber(table.table),
                    listEntry(table.table), table.file.c_str(), table.live, table.free);
    }
}

// Why a table could not be read whole, or an empty text when it was.
std::string tableFailure(TableExporter& exporter, const TableStatus& status) {
    const ListedTable listed = *status.table;
    const std::string table = listEntry(listed) + (": " + exporter.tableFile(listed));
    if (status.readErrno != 0) {
        return table + " could not be read to its end (" + std::strerror(status.readErrno) +
               (status.kept ? ")"
                            : "); written are the " + std::to_string(status.records) +
                                  " records read before the error");
    }
    if (status.tableFailed()) {
        return table + " could not be opened (cause " + std::to_string(status.causeCode) + ", " +
               causeWords(status.causeCode) + ")" + caseVariants(exporter.tableFile(listed));
    }
    return {};
}

// What went wrong with one table's export into a file of its own (what names
// it: report or file), one message each.
std::vector<std::string> failuresOf(TableExporter& exporter, const char* what,
                                    const TableStatus& status) {
    std::vector<std::string> failures;
    if (std::string failure = tableFailure(exporter, status); !failure.empty()) {
        failures.push_back(std::move(failure));
    }
    if (status.kept) {
        failures.push_back(std::string(listEntry(*status.table)) + ": no " + what + " written; " +
                           status.path + " is kept as it was");
    } else if (!status.written) {
        failures.push_back(
            std::string(listEntry(*status.table)) + ": " + what + " not written to " + status.path +
            ": " + (status.outOfMemory() ? "out of memory" : std::strerror(status.writeErrno)));
    }
    return failures;
}

// How many tables are written at once by default: one for each processor
// this process may run on, at most four (each holds its own buffers).
unsigned defaultJobs() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int count = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return static_cast<unsigned>(std::clamp(count, 1, 4));
}

// The names of the formats, as --format takes them.
std::vector<std::string> formatNames() {
    std::vector<std::string> names;
    for (const FormatInfo& info : exportFormats()) {
        names.emplace_back(info.name);
    }
    return names;
}

// Set by SIGINT, SIGTERM and SIGHUP while a one-file export is written.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void noteStop(int signal) {
    gStopSignal = signal;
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
    bool partial = false;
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
        ->check(CLI::IsMember(formatNames()));
    cli.add_option("--encoding", encoding,
                   "how texts are written: utf-8 (default for csv; json is always utf-8) or "
                   "windows-1252 (as stored; default for report)")
        ->check(CLI::IsMember({"utf-8", "windows-1252"}));
    cli.add_flag("--all", all, "export all 30 tables");
    cli.add_flag("--list", list, "list the tables with their record counts and export nothing");
    cli.add_flag("-q,--quiet", quiet, "no progress line");
    cli.add_flag("--partial", partial,
                 "write the SQLite file also when tables could not be read (zelvo_tables says "
                 "which); without it such an export keeps the earlier file");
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
    const std::vector<ListedTable> tables = chooseTables(all, names);
    if (!list && tables.empty()) {
        return kExitUsage;
    }
    const FormatInfo& chosenFormat = formatInfo(*formatNamed(format));
    const bool oneFile = chosenFormat.databaseWriter != nullptr;
    const bool toStandardOutput = outputDir == "-";
    if (oneFile && (toStandardOutput || !encoding.empty())) {
        std::fprintf(stderr,
                     "zelvo-export: --format %s writes a file of UTF-8 texts; "
                     "--output - and --encoding do not go with it\n",
                     chosenFormat.name);
        return kExitUsage;
    }
    if (chosenFormat.utf8Only && encoding == "windows-1252") {
        std::fprintf(stderr,
                     "zelvo-export: JSON is always UTF-8; --encoding windows-1252 does "
                     "not go with --format json\n");
        return kExitUsage;
    }
    const TextEncoding textEncoding = encoding == "utf-8"          ? TextEncoding::utf8
                                      : encoding == "windows-1252" ? TextEncoding::windows1252
                                                                   : chosenFormat.defaultEncoding;
    if (toStandardOutput && !list && tables.size() != 1) {
        std::fprintf(stderr, "zelvo-export: --output - writes one table; name exactly one\n");
        return kExitUsage;
    }

    const Installation installation = findInstallation({installDir, winePrefix});
    for (const std::string& problem : installation.problems) {
        std::fprintf(stderr, "zelvo-export: %s\n", escaped(problem).c_str());
    }
    if (!installation.found() || !isDirectory(installation.installDir)) {
        const std::string why = installation.found()
                                    ? installation.installDir + " is no directory"
                                    : installation.foundWhere() + "; use --install";
        std::fprintf(stderr, "zelvo-export: %s %s: %s\n", kNotFoundCaption, kNotFoundText,
                     escaped(why).c_str());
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
        std::printf("Installation %s (from %s)\n", escaped(installation.installDir).c_str(),
                    escaped(installation.foundWhere()).c_str());
        listTables(exporter);
        return checkStandardOutput(kExitDone);
    }

    const VersionCheck version = checkDataVersion(theDatenbank);
    if (!version.compatible) {
        VersionCheck shown = version;  // the stored text as a message shows it
        shown.storedText = escaped(version.storedText);
        std::fprintf(stderr, "zelvo-export: %s\n%s\n", kVersionCaption,
                     forTerminal(shown.message()).c_str());
        if (version.storedText.empty()) {
            // Say why the stored version is empty: a missing, locked or
            // unreadable file, or one that needed a record and is read-only.
            const Tabelle& versionTable = theDatenbank.tbDatenVersion;
            if (versionTable.strError.empty()) {
                std::fprintf(stderr, "zelvo-export: no data version could be read from %s\n",
                             "DatenVersion.dat");
            } else {
                std::fprintf(
                    stderr, "zelvo-export: no data version could be read from %s (cause %d, %s)\n",
                    "DatenVersion.dat", versionTable.openCause, causeWords(versionTable.openCause));
            }
        }
        return kExitVersion;
    }

    ExportChoice choice;
    choice.tables = tables;
    choice.format = chosenFormat.format;
    choice.encoding = textEncoding;
    choice.standardOutput = toStandardOutput;
    choice.destination = oneFile && !outputArgument.empty() ? outputArgument
                         : oneFile ? outputDir + "zelvo" + chosenFormat.extension
                                   : outputDir;
    choice.jobs = jobs;
    choice.partial = partial;
    choice.database = {
        theDatenbank.getStoredVersionText(), installation.installDir, programVersion(), {}};
    if (oneFile) {
        choice.cancel = &gStopSignal;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal, noteStop);
        }
    }
    Progress progress(!quiet && !toStandardOutput && ::isatty(STDERR_FILENO));
    const auto progressAt = [&](std::size_t i) {
        progress.table(static_cast<int>(i + 1), static_cast<int>(tables.size()),
                       listEntry(tables[i]));
    };
    std::vector<std::string> failures;
    std::size_t written = 0;
    if (oneFile) {
        choice.starting = progressAt;  // a one-file export writes one table after the other
    }
    choice.done = [&](std::size_t i, const TableStatus& status) {
        if (!oneFile) {
            progressAt(i);
        }
        written += status.written ? 1 : 0;
        if (oneFile) {
            if (std::string failure = tableFailure(exporter, status); !failure.empty()) {
                failures.push_back(std::move(failure));
            }
            return;
        }
        const std::vector<std::string> more =
            failuresOf(exporter,
                       toStandardOutput                              ? "output"
                       : chosenFormat.format == ExportFormat::report ? "report"
                                                                     : "file",
                       status);
        failures.insert(failures.end(), more.begin(), more.end());
    };
    const RunStatus run = exporter.run(choice);
    progress.clear();
    if (run.cancelled && gStopSignal != 0) {
        const int signal = gStopSignal;
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    if (oneFile && !run.databaseWritten) {
        failures.push_back("nothing written to " + choice.destination + ": " + run.error);
    }
    for (const std::string& failure : failures) {
        std::fprintf(stderr, "zelvo-export: %s\n", escaped(failure).c_str());
    }
    if (!quiet && !toStandardOutput) {
        if (oneFile) {
            if (run.databaseWritten) {
                std::printf("%zu tables written to %s\n", tables.size(),
                            escaped(choice.destination).c_str());
            }
        } else {
            std::printf("%zu of %zu %s written to %s\n", written, tables.size(), chosenFormat.files,
                        escaped(outputDir).c_str());
        }
    }
    return checkStandardOutput(failures.empty() ? kExitDone : kExitFailed);
}
