// zelvo-export: exports tables of a ZELVO database into report files, for
// scripts and machines without a display.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/destination.h"
#include "export/film_catalogue.h"
#include "export/open_files.h"
#include "export/outcome_words.h"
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

// Why name names no table, with the names it may have meant.
std::string unknownTable(const std::string& name) {
    std::string message = "unknown table '" + escaped(name) + "'; ";
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        return message + "the tables are numbered 1 to " + std::to_string(kExportedTableCount);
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

// Whether format writes the film catalogue: CSV and JSON do, and the
// workbook as its first sheet (the SQLite file holds it as its view
// film_catalogue).
bool writesCatalogue(const FormatInfo& format) {
    return format.format == ExportFormat::csv || format.format == ExportFormat::json ||
           format.format == ExportFormat::xlsx;
}

// The tables to export (or list), in number order, and whether the film
// catalogue is chosen (by its name, or by all where format writes it); false
// after an error, which is said.
bool chooseTables(bool all, const std::vector<std::string>& names, const FormatInfo& format,
                  bool list, std::vector<ListedTable>& tables, bool& catalogue) {
    tables.clear();
    catalogue = all && !list && writesCatalogue(format);
    if (all) {
        const std::span<const ListedTable> written = tablesWritten(format);
        tables.assign(written.begin(), written.end());
    }
    for (const std::string& name : names) {
        if (name == kCatalogueName) {
            if (list || !writesCatalogue(format)) {
                std::fprintf(stderr,
                             "zelvo-export: %s is the film catalogue, no table; --format csv, "
                             "json or xlsx writes it (the SQLite file holds it as the view "
                             "film_catalogue)%s\n",
                             kCatalogueName, list ? ", and --list lists tables" : "");
                return false;
            }
            catalogue = true;
            continue;
        }
        const std::optional<ListedTable> table = tableNamed(name);
        if (!table) {
            std::fprintf(stderr, "zelvo-export: %s\n", unknownTable(name).c_str());
            return false;
        }
        if (!list && format.listedOnly && !hasReport(*table)) {
            std::fprintf(stderr,
                         "zelvo-export: %s has no report; --format csv, json, sqlite or xlsx "
                         "writes it\n",
                         listEntry(*table));
            return false;
        }
        tables.push_back(*table);
    }
    std::sort(tables.begin(), tables.end());
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    return true;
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
            std::string why = words::causeWords(table.causeCode);
            if (!table.variants.empty()) {
                why += "; several files match it in another case: " + joinNames(table.variants);
            }
            std::printf("%-3d %-20s %-22s %10s %10s  (%s)\n", tableNumber(table.table),
                        listEntry(table.table), table.file.c_str(), "-", "-", escaped(why).c_str());
            continue;
        }
        std::printf("%-3d %-20s %-22s %10d %10zu\n", tableNumber(table.table),
                    listEntry(table.table), table.file.c_str(), table.live, table.free);
    }
    const std::vector<DanglingLink> dangling = exporter.danglingLinks(chosen);
    if (!dangling.empty()) {
        std::printf("\nLinks to no record:\n");
    }
    for (const DanglingLink& link : dangling) {
        std::printf("%s.%s: %zu row%s no %s", listEntry(link.table), link.column, link.rows,
                    link.rows == 1 ? " names" : "s name", listEntry(link.target));
        if (link.zero > 0) {
            std::printf(" (%zu of them 0)", link.zero);
        }
        std::printf("\n");
    }
}

// The names of the formats, as --format takes them.
std::vector<std::string> formatNames() {
    std::vector<std::string> names;
    for (const FormatInfo& info : exportFormats()) {
        names.emplace_back(info.name);
    }
    return names;
}

// Set by SIGINT, SIGTERM and SIGHUP while an export is written.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void noteStop(int signal) {
    gStopSignal = signal;
}

void say(const std::string& message) {
    std::fprintf(stderr, "zelvo-export: %s\n", escaped(message).c_str());
}

// How long an export waits for another one writing into the same folder
// by default: far longer than any export of reports takes, far shorter
// than a stopped one would keep it.
constexpr unsigned kDefaultWaitSeconds = 60;

// What the command line asks for.
struct Options {
    std::string installDir;
    std::string winePrefix;
    std::string output;
    std::string format = "report";
    std::string encoding;
    bool all = false;
    bool list = false;
    bool quiet = false;
    bool partial = false;
    bool force = false;
    bool noSync = false;
    unsigned jobs = defaultJobs();
    unsigned wait = kDefaultWaitSeconds;
    std::vector<std::string> names;
    // Given on the command line, even when empty.
    bool installGiven = false;
    bool winePrefixGiven = false;
    bool outputGiven = false;
    bool formatGiven = false;
};

// The option of the command line nearest to name, or empty when none is near.
std::string nearestOption(const CLI::App& cli, const std::string& name) {
    std::string nearest;
    std::size_t best = std::max<std::size_t>(2, name.size() / 3) + 1;
    for (const CLI::Option* option : cli.get_options()) {
        for (const std::string& longName : option->get_lnames()) {
            const std::string candidate = "--" + longName;
            if (const std::size_t d = editDistance(name, candidate); d < best) {
                best = d;
                nearest = candidate;
            }
        }
    }
    return nearest;
}

// The option parser's complaint in the program's own words.
std::string parseProblem(const CLI::App& cli, const CLI::ParseError& e) {
    if (const auto* extras = dynamic_cast<const CLI::ExtrasError*>(&e)) {
        (void)extras;
        // The first argument it did not expect; an option, or a table name
        // after --list's tables, which takes none of its own.
        std::string what = e.what();
        const std::size_t colon = what.find(':');
        std::string argument = colon == std::string::npos ? what : what.substr(colon + 1);
        argument.erase(0, argument.find_first_not_of(' '));
        argument = argument.substr(0, argument.find(' '));
        if (argument.rfind("-", 0) == 0) {
            const std::string near = nearestOption(cli, argument.substr(0, argument.find('=')));
            return "unknown option " + argument +
                   (near.empty() ? "; --help shows the options" : "; did you mean " + near + "?");
        }
        return "unexpected argument " + argument + "; --help shows the options";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        std::string what = e.what();
        const std::size_t dash = what.find("--");
        const std::string option = dash == std::string::npos
                                       ? std::string("an option")
                                       : what.substr(dash, what.find_first_of(" :", dash) - dash);
        return option + " takes one value; give it once";
    }
    std::string what = e.what();
    if (!what.empty()) {
        what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    }
    return what + "; --help shows the options";
}

// A check of an option's value that says, in the program's words, what it takes.
CLI::Validator oneOf(const char* option, std::vector<std::string> values) {
    std::string listed;
    for (std::size_t i = 0; i < values.size(); ++i) {
        listed += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + values[i];
    }
    return CLI::Validator(
        [option, values, listed](std::string& value) -> std::string {
            for (const std::string& known : values) {
                if (sameNameIgnoringCase(value, known)) {
                    value = known;
                    return {};
                }
            }
            return std::string(option) + " takes " + listed + ", not '" + escaped(value) + "'";
        },
        "");
}

// Parses the command line into options: an exit code when the program ends
// here (--help, --version, a usage error).
std::optional<int> parseOptions(int argc, char** argv, Options& o) {
    CLI::App cli{
        "Exports tables of a ZELVO DVD-collection database into report files, CSV, JSON, "
        "SQLite or a spreadsheet workbook."};
    cli.set_version_flag("--version", [] { return "zelvo-export " + programVersion(); });
    CLI::Option* install =
        cli.add_option("--install", o.installDir,
                       "installation directory holding Daten/ (default: BinaryPath of "
                       "~/.config/Halvik/TOLVANE.conf, else of the Wine prefix)");
    CLI::Option* winePrefix =
        cli.add_option("--wine-prefix", o.winePrefix,
                       "Wine prefix whose user.reg is asked for BinaryPath (default: $WINEPREFIX, "
                       "else ~/.wine)");
    CLI::Option* output = cli.add_option(
        "--output", o.output,
        "where to write (default: <install>/Meldungen/): a folder, created if missing (a path "
        "ending in / is always one); a path ending in a format's extension names a file: the one "
        "file of sqlite, or, with one table named, that table's file; - writes the one table "
        "named to standard output");
    CLI::Option* format =
        cli.add_option("--format", o.format,
                       "report (default), csv, json, sqlite or xlsx, in any case; sqlite and xlsx "
                       "write all chosen tables into one file (a SQLite database, a workbook with "
                       "a sheet per table; default <install>/Meldungen/zelvo.sqlite or "
                       "zelvo.xlsx); with --list, json prints the list as JSON")
            ->transform(oneOf("--format", formatNames()));
    cli.add_option("--encoding", o.encoding,
                   "how texts are written: utf-8 (default for csv; json, sqlite and xlsx are "
                   "always utf-8) or "
                   "windows-1252 (as stored; default for report)")
        ->transform(oneOf("--encoding", {"utf-8", "windows-1252"}));
    cli.add_flag("--all", o.all,
                 "export every table: the 30 of the list, and with csv, json, sqlite and xlsx "
                 "also tbVormerk, which has no report");
    cli.add_flag("--list", o.list,
                 "list the tables (those named, else all) with their record counts and export "
                 "nothing");
    cli.add_flag("-q,--quiet", o.quiet,
                 "no progress line and no summary; what was skipped and every error are "
                 "still said");
    cli.add_flag("--partial", o.partial,
                 "write the SQLite file or the workbook also when tables could not be read "
                 "(zelvo_tables says which); without it such an export keeps the earlier file");
    cli.add_flag("--force", o.force,
                 "replace the SQLite file or the workbook at the target even when it is not an "
                 "earlier export of this program, or holds tables an export does not write");
    cli.add_flag("--no-sync", o.noSync,
                 "do not wait until the files are on the disk: faster, but a crash of the "
                 "system soon after the export may leave a file empty or cut short in place "
                 "of the earlier one");
    cli.add_option("-j,--jobs", o.jobs,
                   "tables written at once (default: the processors this program may use, at "
                   "most 4)")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                const bool number = !value.empty() && value.size() <= 2 &&
                                    value.find_first_not_of("0123456789") == std::string::npos;
                return number && std::stoi(value) >= 1 && std::stoi(value) <= 64
                           ? std::string()
                           : "--jobs takes a whole number from 1 to 64, not '" + escaped(value) +
                                 "'";
            },
            ""));
    cli.add_option("--wait", o.wait,
                   "seconds to wait at most for another export writing reports into the same "
                   "folder (default " +
                       std::to_string(kDefaultWaitSeconds) +
                       "); then the reports not written end the export with exit code 4")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                const bool number = !value.empty() && value.size() <= 5 &&
                                    value.find_first_not_of("0123456789") == std::string::npos;
                return number && std::stoi(value) <= 86400
                           ? std::string()
                           : "--wait takes a whole number of seconds from 0 to 86400, not '" +
                                 escaped(value) + "'";
            },
            ""));
    cli.add_option(
        "tables", o.names,
        "tables to export, by list entry in any case, with or without tb (tbAlias, alias) "
        "or number (1-30); catalogue: the film catalogue (csv, json, xlsx)");
    cli.footer(
        "Each table is written as <entry>.log, <entry>.csv or <entry>.json, several at once (see "
        "--jobs); sqlite and xlsx write all tables into one file; messages come in list "
        "order. The film catalogue, a row per film with its titles, people, languages and "
        "DVDs, is written as catalogue.csv or catalogue.json and as the workbook's first sheet "
        "(named catalogue, or with --all); the SQLite file holds it as the view "
        "film_catalogue.\n\n"
        "Exit codes:\n"
        "  0  done\n"
        "  1  bad usage, or a file at the target that this program did not write\n"
        "  2  installation not found, or it holds no Daten/ folder\n"
        "  3  the database has another data version, or none could be read; nothing exported\n"
        "  4  a table file could not be opened or read, or an output could not be written\n\n"
        "A missing table file or a table file cut short inside a record is said on stderr and is "
        "no error. A closed pipe (| head) ends the program quietly.");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e) == 0 ? kExitDone : kExitUsage;
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e) == 0 ? kExitDone : kExitUsage;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return cli.exit(e) == 0 ? kExitDone : kExitUsage;
        }
        if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) {
            // "--jobs: <the validator's words>": the words say the option.
            const std::string what = e.what();
            const std::size_t colon = what.find(": ");
            say(colon == std::string::npos ? what : what.substr(colon + 2));
        } else {
            say(parseProblem(cli, e));
        }
        return kExitUsage;
    }
    o.installGiven = install->count() > 0;
    o.winePrefixGiven = winePrefix->count() > 0;
    o.outputGiven = output->count() > 0;
    o.formatGiven = format->count() > 0;
    return std::nullopt;
}

// What is to be done, from options that go together.
struct Request {
    std::vector<ListedTable> tables;
    bool catalogue = false;  // the film catalogue too (CSV, JSON)
    const FormatInfo* format = nullptr;
    TextEncoding encoding = TextEncoding::windows1252;
};

// The outputs chosen: the tables, and the catalogue.
std::size_t outputsOf(const Request& request) {
    return request.tables.size() + (request.catalogue ? 1 : 0);
}

// Why the options do not go together; empty when they do.
std::string conflictOf(const Options& o, const FormatInfo& format) {
    const bool oneFile = format.databaseWriter != nullptr;
    if ((o.installGiven && o.installDir.empty()) || (o.outputGiven && o.output.empty())) {
        return std::string(o.installGiven && o.installDir.empty() ? "--install" : "--output") +
               " was given an empty path; name one, or leave the option out";
    }
    if (o.installGiven && o.winePrefixGiven) {
        return "--install names the installation, so no Wine prefix is asked; give one of "
               "--install and --wine-prefix";
    }
    if (o.list) {
        for (const auto& [given, option] :
             {std::pair{o.outputGiven, "--output"}, std::pair{o.partial, "--partial"},
              std::pair{o.force, "--force"}, std::pair{o.noSync, "--no-sync"}}) {
            if (given) {
                return std::string("--list writes nothing; ") + option + " does not go with it";
            }
        }
        if (o.formatGiven && format.format != ExportFormat::json) {
            return std::string("--list prints a table, or JSON with --format json; --format ") +
                   format.name + " does not go with it";
        }
        return {};
    }
    if (o.all && !o.names.empty()) {
        return "--all exports every table; name tables or give --all, not both";
    }
    if (!oneFile && (o.partial || o.force)) {
        return std::string(o.partial ? "--partial" : "--force") +
               " is for a format that writes one file (--format sqlite or xlsx); --format " +
               format.name + " writes a file per table";
    }
    if (format.utf8Only && o.encoding == "windows-1252") {
        return std::string("--format ") + format.name +
               " writes UTF-8 only; --encoding windows-1252 does not go with it";
    }
    return {};
}

// Why named cannot be the destination; empty when it can.
std::string destinationProblem(DestinationProblem problem, const Options& o,
                               const FormatInfo& format) {
    switch (problem) {
        case DestinationProblem::none:
            return {};
        case DestinationProblem::oneFileToStandardOutput:
            return std::string("--format ") + format.name +
                   " writes a file; --output - does not go with it";
        case DestinationProblem::severalToStandardOutput:
            return "--output - writes one table; name exactly one";
        case DestinationProblem::folderForOneFile: {
            std::string inside = o.output;
            addBackslash(inside);
            return "--output " + o.output + " is a folder; --format " + format.name +
                   " writes one file, such as " + databaseFileIn(inside, format);
        }
        case DestinationProblem::fileForFolder:
            return "--output " + o.output + " is a file; --format " + format.name +
                   " writes its files into a folder";
        case DestinationProblem::otherFormatsFile:
            return "--output " + o.output + " names a " + formatOfFileName(o.output)->name +
                   " file; --format " + format.name + " writes " + format.extension +
                   " files (a path ending in / names a folder)";
        case DestinationProblem::fileForSeveral:
            return "--output " + o.output + " names one file; --format " + format.name +
                   " writes a file per table: name one table, or a folder (ending in /)";
    }
    return {};
}

// Checks that the options go together and names the tables: an exit code
// when they do not.
std::optional<int> checkRequest(const Options& o, Request& request) {
    if (!o.list && !o.all && o.names.empty()) {
        say("name the tables to export, or --all; --help shows the options");
        return kExitUsage;
    }
    request.format = &formatInfo(*formatNamed(o.format));
    const FormatInfo& format = *request.format;
    if (const std::string conflict = conflictOf(o, format); !conflict.empty()) {
        say(conflict);
        return kExitUsage;
    }
    if (!chooseTables(o.all, o.names, format, o.list, request.tables, request.catalogue)) {
        return kExitUsage;
    }
    request.encoding = o.encoding == "utf-8"          ? TextEncoding::utf8
                       : o.encoding == "windows-1252" ? TextEncoding::windows1252
                                                      : format.defaultEncoding;
    if (o.list) {
        return std::nullopt;
    }
    // The destination's rules, checked before anything is looked for; the
    // default folder is known once the installation is found.
    Destination destination;
    const std::string problem = destinationProblem(
        chooseDestination(format, outputsOf(request), o.output, "/", destination), o, format);
    if (!problem.empty()) {
        say(problem);
        return kExitUsage;
    }
    return std::nullopt;
}

// A path as the user gave it: without the separator added to a folder's name.
std::string asGiven(std::string path) {
    while (path.size() > 1 && path.back() == kPathSeparator) {
        path.pop_back();
    }
    return path;
}

// Why an installation folder holds no database, or an empty text when it
// holds a Daten/ folder (or several in another case, which the store reports).
std::string withoutDatabase(const Installation& installation) {
    const std::string& dir = installation.installDir;
    struct stat st {};
    if (::stat(asGiven(dir).c_str(), &st) != 0) {
        return asGiven(dir) + (errno == ENOENT ? " does not exist"
                                               : " cannot be reached: " + words::errnoWords(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return asGiven(dir) + " is not a folder";
    }
    if (isDirectory(installation.dataDir) || matchNameIgnoringCase(dir, "Daten").ambiguous()) {
        return {};
    }
    std::string message = "no Daten/ folder in " + dir;
    const std::string path = asGiven(dir);
    const std::size_t slash = path.rfind(kPathSeparator);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (sameNameIgnoringCase(name, "Daten") || holdsTableFiles(dir)) {
        std::string above = std::filesystem::absolute(path).parent_path().string();
        addBackslash(above);
        message += " (the installation is the folder above: " + above + ")";
    }
    return message;
}

// Finds the installation and points the program at its database: an exit
// code when there is none.
std::optional<int> openInstallation(const Options& o, Installation& installation) {
    installation = findInstallation({o.installDir, o.winePrefix});
    for (const std::string& problem : installation.problems) {
        say(problem);
    }
    if (!installation.found()) {
        say("no installation found: looked in the settings file " + installation.settingsFile +
            " and the Wine prefix " + installation.winePrefix + "; use --install");
        return kExitNotFound;
    }
    if (const std::string why = withoutDatabase(installation); !why.empty()) {
        say(why);
        return kExitNotFound;
    }
    theApp.setDataDir(installation.dataDir);
    return std::nullopt;
}

// A text as a JSON string (UTF-8 from Windows-1252 for database texts is not
// needed here: the names are ours, the paths are passed through escaped).
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char code[7];
            std::snprintf(code, sizeof code, "\\u%04X", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The tables chosen (all when none is) with their counts, as one JSON document.
void listTablesAsJson(TableExporter& exporter, const Installation& installation,
                      const std::vector<ListedTable>& chosen) {
    std::printf("{\"installation\": %s, \"found_in\": %s, \"tables\": [",
                jsonString(installation.installDir).c_str(),
                jsonString(installation.foundWhere()).c_str());
    bool first = true;
    for (const TableSurvey& table : exporter.survey()) {
        if (!chosen.empty() &&
            std::find(chosen.begin(), chosen.end(), table.table) == chosen.end()) {
            continue;
        }
        const bool read = table.causeCode == kCauseNone;
        std::printf(
            "%s\n  {\"number\": %d, \"name\": %s, \"file\": %s, \"records\": %s, "
            "\"free\": %s, \"state\": %s}",
            first ? "" : ",", tableNumber(table.table), jsonString(listEntry(table.table)).c_str(),
            jsonString(table.file).c_str(), read ? std::to_string(table.live).c_str() : "null",
            read ? std::to_string(table.free).c_str() : "null",
            jsonString(read ? "ok" : words::causeWords(table.causeCode)).c_str());
        first = false;
    }
    std::printf("\n], \"dangling_links\": [");
    first = true;
    for (const DanglingLink& link : exporter.danglingLinks(chosen)) {
        std::printf(
            "%s\n  {\"table\": %s, \"column\": %s, \"target\": %s, \"rows\": %zu, "
            "\"zero\": %zu}",
            first ? "" : ",", jsonString(listEntry(link.table)).c_str(),
            jsonString(link.column).c_str(), jsonString(listEntry(link.target)).c_str(), link.rows,
            link.zero);
        first = false;
    }
    std::printf("\n]}\n");
}

int listInstallation(const Installation& installation, const Request& request) {
    TableExporter exporter;
    if (request.format->format == ExportFormat::json) {
        listTablesAsJson(exporter, installation, request.tables);
        return checkStandardOutput(kExitDone);
    }
    std::printf("Installation %s (from %s)\n", escaped(installation.installDir).c_str(),
                escaped(installation.foundWhere()).c_str());
    listTables(exporter, request.tables);
    return checkStandardOutput(kExitDone);
}

// Checks the database's data version: an exit code when it is not the one
// this program reads.
std::optional<int> checkVersion() {
    const VersionCheck version = checkDataVersion(theDatenbank);
    if (version.recordWritten) {
        say("DatenVersion.dat held no version; " + theDatenbank.getExpectedVersionText() +
            " was written into it, as ZELVO does for a new database");
    }
    if (version.compatible) {
        return std::nullopt;
    }
    if (!version.storedText.empty()) {
        say("data version " + version.storedText +
            " found in DatenVersion.dat, this program reads " + version.expectedText);
        return kExitVersion;
    }
    // Why the stored version is empty: a missing, locked or unreadable file,
    // one that is no regular file, or one that needed a record and is
    // read-only or may not be written (a link, a file of several names).
    const Tabelle& versionTable = theDatenbank.tbDatenVersion;
    if (const std::string why = words::versionFileRefused(versionTable.openRefusal); !why.empty()) {
        say(why);
    } else {
        say(versionTable.strError.empty()
                ? std::string("no data version could be read from DatenVersion.dat")
                : "no data version could be read from DatenVersion.dat (" +
                      words::causeWithCode(versionTable.openCause) + ")" +
                      (versionTable.openRefusal == Refusal::notRegular ? ": it is no regular file"
                                                                       : ""));
    }
    return kExitVersion;
}

// The jobs asked for, or as many of them as the limit on open files lets
// be written at once, which is said.
unsigned jobsWithinOpenFiles(const Options& o, const Request& request) {
    // The film catalogue reads its tables on the jobs too.
    const std::size_t work = std::max<std::size_t>(
        request.tables.size(), request.catalogue ? FilmCatalogue::tables().size() : 1);
    const unsigned jobs = std::min<unsigned>(o.jobs, static_cast<unsigned>(work));
    const bool oneFile = request.format->databaseWriter != nullptr;
    const OpenFilesFit fit = fitOpenFiles(jobs, request.tables.size(), oneFile);
    if (const std::size_t least = openFilesNeeded(1, request.tables.size(), oneFile);
        least > fit.limit) {
        say("only " + std::to_string(fit.limit) + " files may be open at once (ulimit -n), " +
            std::to_string(least) + " are needed for this export; what cannot be opened fails");
    } else if (fit.jobs < jobs) {
        say("only " + std::to_string(fit.limit) + " files may be open at once (ulimit -n), " +
            std::to_string(fit.needed) + " are needed for " + std::to_string(jobs) +
            " tables at a time; writing " + std::to_string(fit.jobs) + " at a time");
    }
    return fit.jobs;
}

// The export as the options and the installation ask for it.
ExportChoice makeChoice(const Options& o, const Request& request,
                        const Installation& installation) {
    Destination destination;
    chooseDestination(*request.format, outputsOf(request), o.output, installation.messageDir,
                      destination);
    ExportChoice choice;
    choice.tables = request.tables;
    choice.catalogue = request.catalogue;
    choice.format = request.format->format;
    choice.encoding = request.encoding;
    choice.standardOutput = destination.standardOutput;
    choice.destination = destination.path;
    choice.singleFile = destination.singleFile;
    choice.jobs = jobsWithinOpenFiles(o, request);
    choice.waitLimit = std::chrono::seconds(o.wait);
    // Said once: whom the export waits for, and how long at most.
    choice.waiting = [](const WaitNotice& notice) {
        if (notice.first) {
            say(words::waitingFor(notice));
        }
    };
    choice.partial = o.partial;
    choice.force = o.force;
    choice.sync = o.noSync ? Sync::none : Sync::toDisk;
    choice.database = databaseInfo(theDatenbank.getStoredVersionText(), installation.installDir,
                                   programVersion());
    if (!choice.standardOutput && request.format->databaseWriter == nullptr) {
        theApp.setMessageDir(choice.destination);
    }
    return choice;
}

// Checks, before any table is read, that the destination can take the
// export: an exit code when it cannot.
std::optional<int> checkDestination(const ExportChoice& choice) {
    if (choice.standardOutput) {
        return std::nullopt;
    }
    const FormatInfo& format = formatInfo(choice.format);
    const bool oneFile = format.databaseWriter != nullptr;
    if (oneFile && !choice.force) {
        if (const EarlierFile earlier = earlierFileAt(format, choice.destination);
            !earlier.replaceable) {
            say(words::notReplaced(choice.destination, earlier.foreign, earlier.export_) +
                " (--force replaces it)");
            return kExitUsage;
        }
    }
    std::string folder = oneFile ? splitPath(choice.destination).dir : choice.destination;
    if (folder.empty()) {
        folder = "./";
    }
    // The file made there to try the folder is removed before a stop signal
    // that came meanwhile ends the program.
    sigset_t stops;
    sigset_t before;
    ::sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaddset(&stops, signal);
    }
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    const int code = folderUnwritable(folder);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (code != 0) {
        say(words::unwritableFolder(asGiven(folder), code) + "; --output DIR writes elsewhere");
        return kExitFailed;
    }
    return std::nullopt;
}

// What a run said, in list order, and what it counted.
struct Summary {
    std::vector<std::string> messages;  // what was skipped, and the failures
    std::size_t failures = 0;
    std::size_t written = 0;
    std::size_t missing = 0;
    std::size_t cut = 0;
};

// The words for one table's outcome, added to summary.
void noteOutcome(const ExportChoice& choice, const TableStatus& status, Summary& summary) {
    summary.written += status.written ? 1 : 0;
    // Table files, counted once: a catalogue's notes are about the tables'.
    if (!status.catalogue) {
        summary.missing += status.tableMissing() ? 1 : 0;
        summary.cut += status.cutShort() ? 1 : 0;
    }
    if (std::string skipped = words::skipped(status); !skipped.empty()) {
        summary.messages.push_back(std::move(skipped));
    }
    if (std::string continued = words::continued(status); !continued.empty()) {
        summary.messages.push_back(std::move(continued));
    }
    const words::Output output = choice.standardOutput ? words::Output::standardOutput
                                 : formatInfo(choice.format).databaseWriter != nullptr
                                     ? words::Output::oneFile
                                 : choice.format == ExportFormat::report ? words::Output::report
                                                                         : words::Output::file;
    const std::vector<std::string> failures = words::failures(status, output);
    summary.messages.insert(summary.messages.end(), failures.begin(), failures.end());
    summary.failures += failures.size();
}

// Runs the export, with progress on a terminal as each table is done; a stop
// signal ends a one-file export early (and then the program, by that signal).
RunStatus runExport(ExportChoice& choice, bool quiet, Summary& summary) {
    const bool oneFile = formatInfo(choice.format).databaseWriter != nullptr;
    // A stop signal ends the export at the next row: what is not complete is
    // not put in place, and the program then ends by that signal.
    choice.cancel = &gStopSignal;
    choice.cancelEndsTables = true;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, noteStop);
    }
    Progress progress(!quiet && !choice.standardOutput && ::isatty(STDERR_FILENO));
    choice.done = [&](std::size_t i, const TableStatus& status) {
        progress.table(static_cast<int>(i + 1),
                       static_cast<int>(choice.tables.size() + (choice.catalogue ? 1 : 0)),
                       i < choice.tables.size() ? listEntry(choice.tables[i]) : kCatalogueName);
        noteOutcome(choice, status, summary);
    };
    TableExporter exporter;
    const RunStatus run = exporter.run(choice);
    progress.clear();
    if (const int signal = gStopSignal; signal != 0 && run.cancelled) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    } else if (signal != 0) {
        say(std::string("the export was done when a signal came (") + strsignal(signal) +
            "); all is written");
    }
    if (oneFile && !run.databaseWritten) {
        std::string why = words::runFailure(run);
        if (run.failure == RunFailure::tablesFailed) {
            why += " (--partial writes what could be read)";
        }
        summary.messages.push_back(std::move(why));
        ++summary.failures;
    }
    return run;
}

// "1 report", "3 reports": a format's files counted.
std::string countedFiles(std::size_t n, const FormatInfo& format) {
    std::string files = format.files;
    if (n == 1 && !files.empty() && files.back() == 's') {
        files.pop_back();
    }
    return std::to_string(n) + " " + files;
}

// Says what was skipped and what failed, then what was written: the exit code.
int printSummary(const ExportChoice& choice, const RunStatus& run, const Summary& summary,
                 bool quiet) {
    for (const std::string& message : summary.messages) {
        say(message);
    }
    if (!quiet && !choice.standardOutput) {
        std::string skipped;
        if (summary.missing != 0) {
            skipped += ", " + std::to_string(summary.missing) + " missing";
        }
        if (summary.cut != 0) {
            skipped += ", " + std::to_string(summary.cut) + " cut short";
        }
        const FormatInfo& format = formatInfo(choice.format);
        if (format.databaseWriter != nullptr) {
            if (run.databaseWritten) {
                std::printf("%s written to %s%s\n",
                            words::counted(choice.tables.size(), "%1 table", "%1 tables").c_str(),
                            escaped(choice.destination).c_str(), skipped.c_str());
            }
        } else {
            std::printf(
                "%zu of %s written to %s%s\n", summary.written,
                countedFiles(choice.tables.size() + (choice.catalogue ? 1 : 0), format).c_str(),
                escaped(choice.singleFile.empty() ? choice.destination : choice.singleFile).c_str(),
                skipped.c_str());
        }
    }
    return checkStandardOutput(summary.failures == 0 ? kExitDone : kExitFailed);
}

// The program's steps, in order: an exit code.
int exportMain(int argc, char** argv) {
    routeQtMessages("zelvo-export");
    theApp.startUp(1, argv);  // log beside the program; our own options are parsed below
    words::useEnglish();

    Options options;
    if (const std::optional<int> exit = parseOptions(argc, argv, options)) {
        return *exit;
    }
    Request request;
    if (const std::optional<int> exit = checkRequest(options, request)) {
        return *exit;
    }
    Installation installation;
    if (const std::optional<int> exit = openInstallation(options, installation)) {
        return *exit;
    }
    if (options.list) {
        return listInstallation(installation, request);
    }
    if (const std::optional<int> exit = checkVersion()) {
        return *exit;
    }
    ExportChoice choice = makeChoice(options, request, installation);
    if (const std::optional<int> exit = checkDestination(choice)) {
        return *exit;
    }
    Summary summary;
    const RunStatus run = runExport(choice, options.quiet, summary);
    return printSummary(choice, run, summary, options.quiet);
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe (| head) ends the program quietly, as it ends any filter,
    // even when the parent ignored SIGPIPE.
    std::signal(SIGPIPE, SIG_DFL);
    // A file that grows beyond the limit on file sizes (ulimit -f) fails
    // its write with EFBIG, which is reported, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return exportMain(argc, argv);
    } catch (const std::bad_alloc&) {
        // Whatever ran out of memory, on whichever thread, ends here: every
        // unfinished file has been removed on the way.
        std::fputs("zelvo-export: out of memory\n", stderr);
        return kExitFailed;
    }
}
