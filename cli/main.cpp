// zelvo-export: exports tables of a ZELVO database into report files, for
// scripts and machines without a display.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/table_exporter.h"
#include "export/version_check.h"
#include "shell/applikation.h"
#include "shell/paths.h"
#include "store/datenbank.h"

namespace {

// The program objects, constructed in this order before main runs.
CApplikation theApp;
Datenbank theDatenbank;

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
                        causeText(cause));
            continue;
        }
        std::printf("%-3d %-20s %-22s %10d %10zu\n", n,
                    kTableEntries[static_cast<std::size_t>(n - 1)], file.c_str(), table.nCount,
                    table.aFreeIds.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    theApp.startUp(1, argv);  // log beside the program; our own options are parsed below

    CLI::App cli{"Exports tables of a ZELVO DVD-collection database into report files."};
    cli.set_version_flag("--version", [] {
        std::string fileVersion, productVersion, comments, copyright;
        theApp.getVersionInfo(fileVersion, productVersion, comments, copyright);
        return "zelvo-export " + fileVersion;
    });
    std::string installDir;
    std::string outputDir;
    bool all = false;
    bool list = false;
    bool quiet = false;
    std::vector<std::string> names;
    cli.add_option("--install", installDir,
                   "installation directory holding Daten/ (default: BinaryPath of "
                   "~/.config/Halvik/TOLVANE.conf)");
    cli.add_option("--output", outputDir,
                   "directory for the reports (default: <install>/Meldungen/), created if missing");
    cli.add_flag("--all", all, "export all 30 tables");
    cli.add_flag("--list", list, "list the tables with their record counts and export nothing");
    cli.add_flag("-q,--quiet", quiet, "no progress line");
    cli.add_option("tables", names, "tables to export, by list entry (tbAlias) or number (1-30)");
    cli.footer(
        "Reports are written in list order as <entry>.log.\n\n"
        "Exit codes:\n"
        "  0  done\n"
        "  1  bad usage\n"
        "  2  installation not found\n"
        "  3  the database has another data version, or none could be read; nothing exported\n"
        "  4  a table file could not be opened or a report could not be written");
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

    if (installDir.empty()) {
        char buffer[kRegistryBufferSize];
        if (!theApp.readRegistryValue("BinaryPath", buffer)) {
            std::fprintf(stderr,
                         "zelvo-export: %s %s: no BinaryPath in the settings; use --install\n",
                         kNotFoundCaption, kNotFoundText);
            return kExitNotFound;
        }
        installDir = buffer;
    }
    addBackslash(installDir);
    if (!isDirectory(installDir)) {
        std::fprintf(stderr, "zelvo-export: %s %s: %s is no directory\n", kNotFoundCaption,
                     kNotFoundText, installDir.c_str());
        return kExitNotFound;
    }
    theApp.setDataDir(installDir + "Daten/");
    if (outputDir.empty()) {
        outputDir = installDir + "Meldungen/";
    }
    addBackslash(outputDir);
    theApp.setMessageDir(outputDir);

    TableExporter exporter;
    if (list) {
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

    Progress progress(!quiet && ::isatty(STDERR_FILENO));
    std::vector<std::string> failures;
    std::size_t written = 0;
    int i = 0;
    for (const int number : numbers) {
        const char* entry = kTableEntries[static_cast<std::size_t>(number - 1)];
        progress.table(++i, static_cast<int>(numbers.size()), entry);
        const ExportOutcome outcome = exporter.exportTable(number, entry);
        if (outcome.tableFailed()) {
            failures.push_back(std::string(entry) + ": " + exporter.tableFile(number) +
                               " could not be opened (cause " + std::to_string(outcome.causeCode) +
                               ", " + causeText(outcome.causeCode) + ")");
        }
        if (outcome.reportWritten) {
            ++written;
        } else {
            failures.push_back(std::string(entry) + ": report not written to " +
                               outcome.reportPath + ": " + std::strerror(outcome.writeErrno));
        }
    }
    progress.clear();
    for (const std::string& failure : failures) {
        std::fprintf(stderr, "zelvo-export: %s\n", failure.c_str());
    }
    if (!quiet) {
        std::printf("%zu of %zu reports written to %s\n", written, numbers.size(),
                    outputDir.c_str());
    }
    return failures.empty() ? kExitDone : kExitFailed;
}
