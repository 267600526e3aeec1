// zelvo-export: exports tables of a ZELVO database into report files, for
// scripts and machines without a display.
#include <sys/stat.h>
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
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/output.h"
#include "export/table_exporter.h"
#include "export/table_rows.h"
#include "export/version_check.h"
#include "shell/applikation.h"
#include "shell/case_match.h"
#include "shell/installation.h"
#include "shell/paths.h"
#include "shell/qt_messages.h"
#include "shell/terminal_text.h"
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

// A text from the database or a file name as a message shows it: control
// characters and direction overrides escaped (\x1B, \u202E), so that no text
// can move the cursor, recolour the terminal or turn the line around.
std::string escaped(std::string_view text) {
    return escapedForTerminal(text);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Whether dir holds a file ending in .dat (in any case): a data folder.
bool holdsTableFiles(const std::string& dir) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= 4 &&
            sameNameIgnoringCase(std::string_view(name).substr(name.size() - 4), ".dat")) {
            return true;
        }
    }
    return false;
}

// Why an installation folder holds no database, or an empty text when it
// holds a Daten/ folder (or several in another case, which the store reports).
std::string withoutDatabase(const Installation& installation) {
    const std::string& dir = installation.installDir;
    if (!isDirectory(dir)) {
        return dir + " is no folder";
    }
    if (isDirectory(installation.dataDir) || matchNameIgnoringCase(dir, "Daten").ambiguous()) {
        return {};
    }
    std::string message = "no Daten/ folder in " + dir;
    std::string path = dir;
    while (path.size() > 1 && path.back() == kPathSeparator) {
        path.pop_back();
    }
    const std::size_t slash = path.rfind(kPathSeparator);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (sameNameIgnoringCase(name, "Daten") || holdsTableFiles(dir)) {
        std::string above = std::filesystem::absolute(path).parent_path().string();
        addBackslash(above);
        message += " (the installation is the folder above: " + above + ")";
    }
    return message;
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

// Why name names no table, with the names it may have meant.
std::string unknownTable(const std::string& name) {
    std::string message = "unknown table '" + escaped(name) + "'; ";
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        return message + "the tables are numbered 1 to " + std::to_string(kListedTableCount);
    }
    const std::vector<const char*> near = tablesNear(name);
    if (near.empty()) {
        return message + "--list names the tables";
    }
    message += "did you mean ";
    for (std::size_t i = 0; i < near.size(); ++i) {
        message += (i == 0 ? "" : " or ") + std::string(near[i]);
    }
    return message + "?";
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
            std::fprintf(stderr, "zelvo-export: %s\n", unknownTable(name).c_str());
            return {};
        }
        tables.push_back(*table);
    }
    std::sort(tables.begin(), tables.end());
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    return tables;
}

// The tables chosen (all when none is), with their counts.
void listTables(TableExporter& exporter, const std::vector<ListedTable>& chosen) {
    std::printf("%-3s %-20s %-22s %10s %10s\n", "No", "Table", "File", "Live", "Free");
    for (const TableSurvey& table : exporter.survey()) {
        if (!chosen.empty() &&
            std::find(chosen.begin(), chosen.end(), table.table) == chosen.end()) {
            continue;
        }
        if (table.causeCode != kCauseNone) {
            std::printf("%-3d %-20s %-22s %10s %10s  (%s%s)\n", tableNumber(table.table),
                        listEntry(table.table), table.file.c_str(), "-", "-",
                        causeWords(table.causeCode), escaped(caseVariants(table.variants)).c_str());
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

// What of a table's data was not exported, though no error: a missing file,
// the bytes of a cut last record. Empty when it was read whole.
std::string skippedOf(TableExporter& exporter, const TableStatus& status) {
    const ListedTable listed = *status.table;
    const std::string table = listEntry(listed) + (": " + exporter.tableFile(listed));
    if (status.tableMissing()) {
        return table + " not found; exported with no rows";
    }
    if (status.cutShort()) {
        return table + " ends " + std::to_string(status.trailingBytes) + " bytes into record " +
               std::to_string(status.fileRecords + 1) + "; those bytes are not exported";
    }
    return {};
}

// Why a data-version file without a version record was not given one, or
// null when its write was not refused for what stands at its name.
const char* unwritableVersionFile(Refusal refusal) {
    switch (refusal) {
        case Refusal::symbolicLink:
            return "it is a symbolic link, and no write follows one";
        case Refusal::severalNames:
            return "it has other names (hard links), and such a file is never written";
        case Refusal::none:
        case Refusal::notRegular:
            break;
    }
    return nullptr;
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
    // A closed pipe (| head) ends the program quietly, as it ends any filter,
    // even when the parent ignored SIGPIPE.
    std::signal(SIGPIPE, SIG_DFL);
    routeQtMessages("zelvo-export");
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
                   "folder for the output files (default: <install>/Meldungen/), created if "
                   "missing; with one table named, a path ending in .csv or .json (of the "
                   "format) names the file; - writes the one table named to standard output");
    cli.add_option("--format", format,
                   "report (default), csv, json, or sqlite: all chosen tables in one SQLite "
                   "file, --output FILE (default <install>/Meldungen/zelvo.sqlite)")
        ->check(CLI::IsMember(formatNames()));
    cli.add_option("--encoding", encoding,
                   "how texts are written: utf-8 (default for csv; json and sqlite are always "
                   "utf-8) or "
                   "windows-1252 (as stored; default for report)")
        ->check(CLI::IsMember({"utf-8", "windows-1252"}));
    cli.add_flag("--all", all, "export all 30 tables");
    cli.add_flag("--list", list,
                 "list the tables (those named, else all) with their record counts and export "
                 "nothing");
    cli.add_flag("-q,--quiet", quiet,
                 "no progress line and no summary; what was skipped and every error are "
                 "still said");
    cli.add_flag("--partial", partial,
                 "write the SQLite file also when tables could not be read (zelvo_tables says "
                 "which); without it such an export keeps the earlier file");
    unsigned jobs = defaultJobs();
    cli.add_option("-j,--jobs", jobs,
                   "tables written at once (default: the processors this program may use, at "
                   "most 4)")
        ->check(CLI::Range(1, 64));
    cli.add_option(
        "tables", names,
        "tables to export, by list entry in any case, with or without tb (tbAlias, alias) "
        "or number (1-30)");
    cli.footer(
        "Each table is written as <entry>.log, <entry>.csv or <entry>.json, several at once (see "
        "--jobs); messages come in list order.\n\n"
        "Exit codes:\n"
        "  0  done\n"
        "  1  bad usage\n"
        "  2  installation not found, or it holds no Daten/ folder\n"
        "  3  the database has another data version, or none could be read; nothing exported\n"
        "  4  a table file could not be opened or read, or a report could not be written\n\n"
        "A missing table file or a cut last record is said on stderr and is no error. A closed "
        "pipe (| head) ends the program quietly.");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return cli.exit(e) == 0 ? kExitDone : kExitUsage;  // --help, --version
        }
        std::fprintf(stderr, "zelvo-export: %s\n", escaped(e.what()).c_str());
        return kExitUsage;
    }
    if (!list && !all && names.empty()) {
        std::fprintf(stderr,
                     "zelvo-export: name the tables to export, or --all; --help shows the "
                     "options\n");
        return kExitUsage;
    }
    const std::vector<ListedTable> tables = chooseTables(all, names);
    if (tables.empty() && (all || !names.empty())) {
        return kExitUsage;
    }
    const FormatInfo& chosenFormat = formatInfo(*formatNamed(format));
    const bool oneFile = chosenFormat.databaseWriter != nullptr;
    const bool toStandardOutput = outputDir == "-";
    if (oneFile && toStandardOutput) {
        std::fprintf(stderr,
                     "zelvo-export: --format %s writes a file; --output - does not go with it\n",
                     chosenFormat.name);
        return kExitUsage;
    }
    if (chosenFormat.utf8Only && encoding == "windows-1252") {
        std::fprintf(stderr,
                     "zelvo-export: --format %s writes UTF-8 only; --encoding windows-1252 does "
                     "not go with it\n",
                     chosenFormat.name);
        return kExitUsage;
    }
    const TextEncoding textEncoding = encoding == "utf-8"          ? TextEncoding::utf8
                                      : encoding == "windows-1252" ? TextEncoding::windows1252
                                                                   : chosenFormat.defaultEncoding;
    if (toStandardOutput && !list && tables.size() != 1) {
        std::fprintf(stderr, "zelvo-export: --output - writes one table; name exactly one\n");
        return kExitUsage;
    }
    // --output: a folder for a file per table (or, one table named, a path
    // ending in the format's extension: the file itself), a file for a
    // one-file format.
    std::string singleFile;
    if (!list && !outputDir.empty() && !toStandardOutput) {
        if (oneFile && isDirectory(outputDir)) {
            std::string inside = outputDir;
            addBackslash(inside);
            std::fprintf(stderr,
                         "zelvo-export: --output %s is a folder; --format %s writes one file, "
                         "such as %szelvo%s\n",
                         escaped(outputDir).c_str(), chosenFormat.name, escaped(inside).c_str(),
                         chosenFormat.extension);
            return kExitUsage;
        }
        if (!oneFile && tables.size() == 1 && chosenFormat.format != ExportFormat::report &&
            endsWith(outputDir, chosenFormat.extension) && !isDirectory(outputDir)) {
            singleFile = outputDir;
            outputDir = splitPath(singleFile).dir;
            if (outputDir.empty()) {
                outputDir = ".";
            }
        } else if (!oneFile && exists(outputDir) && !isDirectory(outputDir)) {
            std::fprintf(stderr,
                         "zelvo-export: --output %s is a file; --format %s writes its files "
                         "into a folder\n",
                         escaped(outputDir).c_str(), chosenFormat.name);
            return kExitUsage;
        }
    }

    const Installation installation = findInstallation({installDir, winePrefix});
    for (const std::string& problem : installation.problems) {
        std::fprintf(stderr, "zelvo-export: %s\n", escaped(problem).c_str());
    }
    if (!installation.found()) {
        std::fprintf(stderr,
                     "zelvo-export: no installation found: looked in the settings file %s and "
                     "the Wine prefix %s; use --install\n",
                     escaped(installation.settingsFile).c_str(),
                     escaped(installation.winePrefix).c_str());
        return kExitNotFound;
    }
    if (const std::string why = withoutDatabase(installation); !why.empty()) {
        std::fprintf(stderr, "zelvo-export: %s\n", escaped(why).c_str());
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
        listTables(exporter, tables);
        return checkStandardOutput(kExitDone);
    }

    const VersionCheck version = checkDataVersion(theDatenbank);
    if (!version.compatible) {
        if (!version.storedText.empty()) {
            std::fprintf(stderr,
                         "zelvo-export: data version %s found in DatenVersion.dat, this program "
                         "reads %s\n",
                         escaped(version.storedText).c_str(), version.expectedText.c_str());
        } else {
            // Say why the stored version is empty: a missing, locked or
            // unreadable file, or one that needed a record and is read-only.
            const Tabelle& versionTable = theDatenbank.tbDatenVersion;
            if (versionTable.strError.empty()) {
                std::fprintf(stderr, "zelvo-export: no data version could be read from %s\n",
                             "DatenVersion.dat");
            } else if (const char* why = unwritableVersionFile(versionTable.openRefusal)) {
                std::fprintf(stderr,
                             "zelvo-export: DatenVersion.dat holds no version record and is not "
                             "given one: %s\n",
                             why);
            } else {
                std::fprintf(
                    stderr,
                    "zelvo-export: no data version could be read from %s (cause %d, %s)%s\n",
                    "DatenVersion.dat", versionTable.openCause, causeWords(versionTable.openCause),
                    versionTable.openRefusal == Refusal::notRegular ? ": it is no regular file"
                                                                    : "");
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
    choice.singleFile = singleFile;
    choice.jobs = jobs;
    choice.database = databaseInfo(theDatenbank.getStoredVersionText(), installation.installDir,
                                   programVersion());
    choice.partial = partial;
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
    // Messages in list order: what was skipped, and the failures.
    std::vector<std::string> messages;
    std::size_t failures = 0;
    std::size_t written = 0;
    std::size_t missing = 0;
    std::size_t cut = 0;
    if (oneFile) {
        choice.starting = progressAt;  // a one-file export writes one table after the other
    }
    choice.done = [&](std::size_t i, const TableStatus& status) {
        if (!oneFile) {
            progressAt(i);
        }
        written += status.written ? 1 : 0;
        missing += status.tableMissing() ? 1 : 0;
        cut += status.cutShort() ? 1 : 0;
        if (std::string skipped = skippedOf(exporter, status); !skipped.empty()) {
            messages.push_back(std::move(skipped));
        }
        if (oneFile) {
            if (std::string failure = tableFailure(exporter, status); !failure.empty()) {
                messages.push_back(std::move(failure));
                ++failures;
            }
            return;
        }
        const std::vector<std::string> more =
            failuresOf(exporter,
                       toStandardOutput                              ? "output"
                       : chosenFormat.format == ExportFormat::report ? "report"
                                                                     : "file",
                       status);
        messages.insert(messages.end(), more.begin(), more.end());
        failures += more.size();
    };
    const RunStatus run = exporter.run(choice);
    progress.clear();
    if (run.cancelled && gStopSignal != 0) {
        const int signal = gStopSignal;
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    if (oneFile && !run.databaseWritten) {
        messages.push_back("nothing written to " + choice.destination + ": " + run.error);
        ++failures;
    }
    for (const std::string& message : messages) {
        std::fprintf(stderr, "zelvo-export: %s\n", escaped(message).c_str());
    }
    if (!quiet && !toStandardOutput) {
        std::string skipped;
        if (missing != 0) {
            skipped += ", " + std::to_string(missing) + " missing";
        }
        if (cut != 0) {
            skipped += ", " + std::to_string(cut) + " cut short";
        }
        if (oneFile) {
            if (run.databaseWritten) {
                std::printf("%zu tables written to %s%s\n", tables.size(),
                            escaped(choice.destination).c_str(), skipped.c_str());
            }
        } else {
            std::printf(
                "%zu of %zu %s written to %s%s\n", written, tables.size(), chosenFormat.files,
                escaped(singleFile.empty() ? outputDir : singleFile).c_str(), skipped.c_str());
        }
    }
    return checkStandardOutput(failures == 0 ? kExitDone : kExitFailed);
}
