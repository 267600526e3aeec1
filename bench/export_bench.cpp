// Benchmark of the command-line exporter on a large sample database.
//
// Generates (once, cached) a sample installation of about --records live
// records, optionally with one table (Film_Person) grown to --largest-table
// records, checks once that the streamed reports are byte for byte those of
// the traced path (select by example and delListe), then runs several
// interleaved rounds of
//   - `zelvo-export --all --quiet [--format F] [--jobs N]` as a whole process
//     for each format and --jobs value asked for (wall time, peak RSS, output
//     size), durable (the default) and with --no-sync,
//   - the reference: the 30 reports by plain C (ref_export), without syncing
//     anything, and the durable reference: the same followed by `sync -f` of
//     its folder,
//   - the copy floor: reading every table file and writing files of the
//     reports' sizes, with no formatting,
// and prints the medians, the ratios, the throughput and the peak memory.
// Besides the formats, --formats takes csv-tables and json-tables (the CSV
// or JSON files of all tables without the film catalogue, which --all of
// CSV and JSON adds) and catalogue (the film catalogue alone, as CSV), which
// is compared with csv-tables.
// Whatever a run leaves unsynced is synced after it, outside its time.
// --instructions also counts the instructions (callgrind) of the report
// export with one job and of the reference.
// --peers also times, in the same rounds, what a user would reach for
// instead: for SQLite the sqlite3 shell and Python's sqlite3 module, for the
// workbook Python's xlsxwriter and (when installed) LibreOffice, each fed
// from the CSV export.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "export/film_catalogue.h"
#include "export/report_test_seam.h"
#include "export/table_exporter.h"
#include "shell/applikation.h"
#include "tools/sampledb/sample_db.h"

namespace fs = std::filesystem;

namespace {

CApplikation theApp;

struct Options {
    std::uint64_t records = 2000000;
    std::uint64_t largestTable = 0;  // 0: the sample as generated
    int rounds = 5;
    std::string cacheDir = "bench-cache";
    std::vector<std::string> formats = {"report"};
    std::vector<std::string> jobs;  // --jobs values to compare; empty: the default
    bool verify = true;
    bool peers = false;         // also time the SQLite peers: the sqlite3 shell and Python
    bool instructions = false;  // also count instructions under callgrind
};

// One way of exporting that is timed: a format, with a --jobs value or the
// exporter's default.
struct Variant {
    std::string format;
    std::string jobs;  // empty: not given
    bool noSync = false;
    std::string name() const {
        return (jobs.empty() ? format : format + " -j" + jobs) + (noSync ? " --no-sync" : "");
    }
};

std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--records" && i + 1 < argc) {
            o.records = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--largest-table" && i + 1 < argc) {
            o.largestTable = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--rounds" && i + 1 < argc) {
            o.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--cache" && i + 1 < argc) {
            o.cacheDir = argv[++i];
        } else if (a == "--formats" && i + 1 < argc) {
            o.formats = splitCommas(argv[++i]);
        } else if (a == "--jobs" && i + 1 < argc) {
            o.jobs = splitCommas(argv[++i]);
        } else if (a == "--no-verify") {
            o.verify = false;
        } else if (a == "--peers") {
            o.peers = true;
        } else if (a == "--instructions") {
            o.instructions = true;
        } else {
            std::fprintf(stderr,
                         "usage: export_bench [--records N] [--largest-table N] [--rounds R]\n"
                         "                    [--cache DIR]\n"
                         "                    [--formats report,csv,json,sqlite,xlsx,csv-tables,"
                         "json-tables,catalogue]\n"
                         "                    [--jobs N,M...] [--no-verify] [--peers]\n"
                         "                    [--instructions]\n");
            std::exit(a == "--help" ? 0 : 1);
        }
    }
    return o;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rewrites Film_Person.dat (18-byte links of film, person and function)
// with `records` live records: the generated records' links repeated in
// turn under new IDs, so that every link still names a live record.
void growFilmPerson(const std::string& dataDir, std::uint64_t records) {
    constexpr std::size_t kSize = 18;
    const std::string path = dataDir + "Film_Person.dat";
    const std::string original = slurp(path);
    std::vector<std::string> live;
    for (std::size_t at = 0; at + kSize <= original.size(); at += kSize) {
        if ((static_cast<unsigned char>(original[at + 3]) & 0x80) != 0) {
            live.push_back(original.substr(at + 4, kSize - 4));
        }
    }
    if (live.empty()) {
        std::fprintf(stderr, "no live record in %s\n", path.c_str());
        std::exit(1);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block;
    for (std::uint64_t id = 1; id <= records; ++id) {
        const auto header = static_cast<std::uint32_t>(id) | 0x80000000u;
        for (int b = 0; b < 4; ++b) {
            block += static_cast<char>((header >> (8 * b)) & 0xff);
        }
        block += live[(id - 1) % live.size()];
        if (block.size() >= (1u << 20) || id == records) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    if (!out) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        std::exit(1);
    }
}

// Runs work in a child process and returns whether it succeeded: whatever
// memory it takes goes with the child. The peak memory the kernel reports for
// a child counts its parent's size at the fork, so the exports are only
// measured from a parent that stayed small.
template <class Work>
bool inChild(Work work) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::fflush(nullptr);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The installation for these options, generated once.
std::string installation(const Options& o) {
    std::string name = "records-" + std::to_string(o.records);
    if (o.largestTable > 0) {
        name += "-largest-" + std::to_string(o.largestTable);
    }
    const std::string dir = fs::absolute(o.cacheDir + "/" + name).string() + "/";
    if (!fs::exists(dir + ".complete")) {
        std::fprintf(stderr, "generating %s into %s ...\n", name.c_str(), dir.c_str());
        fs::remove_all(dir);
        const bool made = inChild([&] {
            SampleOptions sample;
            sample.records = o.records;
            writeSampleInstallation(dir, sample);
            if (o.largestTable > 0) {
                growFilmPerson(dir + "Daten/", o.largestTable);
            }
            return true;
        });
        if (!made) {
            std::fprintf(stderr, "could not generate %s\n", dir.c_str());
            std::exit(1);
        }
        std::ofstream(dir + ".complete").put('\n');
    }
    return dir;
}

struct ExportRun {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time: what a shared machine moves least
    long peakKiB = 0;
};

// Runs a command and waits for it; exits when it fails. Its standard error
// goes to errorFile when one is given.
ExportRun runCommand(std::vector<std::string> args, const std::string& errorFile = {}) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!errorFile.empty()) {
            const int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
                ::_exit(127);
            }
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ExportRun run;
    run.seconds = seconds(std::chrono::steady_clock::now() - start);
    run.peakKiB = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args.front().c_str(), status);
        std::exit(1);
    }
    return run;
}

// Whether format writes one file of all tables.
bool oneFile(const std::string& format) {
    const std::optional<ExportFormat> named = formatNamed(format);
    return named && formatInfo(*named).databaseWriter != nullptr;
}

// The command line of an export of variant into output.
std::vector<std::string> exportCommand(const std::string& install, const Variant& variant,
                                       const std::string& output) {
    const std::string& format = variant.format;
    // csv-tables, json-tables and catalogue name what they write.
    const bool tables = format == "csv-tables" || format == "json-tables";
    const bool named = tables || format == "catalogue";
    std::vector<std::string> args = {ZELVO_EXPORT_PATH, "--install", install, "--quiet"};
    if (!named) {
        args.push_back("--all");
    }
    if (format != "report") {
        args.insert(args.end(), {"--format", format == "json-tables" ? "json"
                                             : named                 ? "csv"
                                                                     : format});
    }
    if (tables) {
        for (const ListedTable table : kExportedTables) {
            args.emplace_back(listEntry(table));
        }
    } else if (format == "catalogue") {
        args.emplace_back(kCatalogueName);
    }
    if (!variant.jobs.empty()) {
        args.insert(args.end(), {"--jobs", variant.jobs});
    }
    if (variant.noSync) {
        args.push_back("--no-sync");
    }
    args.insert(args.end(),
                {"--output", oneFile(format)
                                 ? output + "/zelvo" + formatInfo(*formatNamed(format)).extension
                                 : output});
    return args;
}

// Runs an export into an emptied output; what it leaves unsynced is synced
// after its time is taken, so that it does not burden the next run.
ExportRun runExport(const std::string& install, const Variant& variant, const std::string& output) {
    fs::remove_all(output);
    if (oneFile(variant.format)) {
        fs::create_directories(output);
    }
    const ExportRun run = runCommand(exportCommand(install, variant, output));
    ::sync();
    return run;
}

// The reference into an emptied output, and with durable also `sync -f` of
// its folder (both timed, their times added).
ExportRun runReference(const std::string& install, const std::string& output, bool durable) {
    fs::remove_all(output);
    fs::create_directories(output);
    ExportRun run = runCommand({ZELVO_REF_EXPORT_PATH, install + "Daten/", output + "/"});
    if (durable) {
        const ExportRun sync = runCommand({"sync", "-f", output});
        run.seconds += sync.seconds;
        run.cpuSeconds += sync.cpuSeconds;
    }
    ::sync();
    return run;
}

// The instructions that command runs under callgrind, or 0 when valgrind
// cannot be run.
std::uint64_t instructions(std::vector<std::string> command, const std::string& scratch) {
    command.insert(command.begin(),
                   {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"});
    const std::string log = scratch + "/callgrind.txt";
    runCommand(std::move(command), log);
    const std::string text = slurp(log);
    const std::size_t at = text.find("Collected : ");
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 12, nullptr, 10);
}

// The peers of the SQLite export, each making one SQLite file of the
// tables from the CSV export in csvDir: the sqlite3 shell's .import (all
// columns TEXT, no index, one transaction, no journal) and Python's sqlite3
// module (executemany, one transaction, no journal).
struct Peer {
    std::string name;
    std::vector<std::string> command;
    std::string format;  // the export it is set beside
};

std::vector<Peer> sqlitePeers(const std::string& csvDir, const std::string& workDir) {
    fs::create_directories(workDir);
    std::string imports = "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\nBEGIN;\n";
    for (const ListedTable table : kListedTables) {
        imports += std::string(".import --csv ") + csvDir + "/" + listEntry(table) + ".csv " +
                   listEntry(table) + "\n";
    }
    imports += "COMMIT;\n";
    std::ofstream(workDir + "/import.sql") << imports;
    std::ofstream(workDir + "/import.py") <<
        R"py(import csv, glob, os, sqlite3, sys
csv_dir, target = sys.argv[1], sys.argv[2]
if os.path.exists(target):
    os.remove(target)
db = sqlite3.connect(target, isolation_level=None)
db.execute("PRAGMA journal_mode=OFF")
db.execute("PRAGMA synchronous=OFF")
db.execute("BEGIN")
for path in sorted(glob.glob(os.path.join(csv_dir, "*.csv"))):
    table = os.path.basename(path)[:-4]
    with open(path, newline="", encoding="utf-8") as f:
        rows = csv.reader(f)
        header = next(rows)
        db.execute("CREATE TABLE \"%s\" (%s)" % (table, ", ".join('"%s"' % c for c in header)))
        db.executemany("INSERT INTO \"%s\" VALUES (%s)" % (table, ", ".join("?" * len(header))),
                       rows)
db.execute("COMMIT")
db.close()
)py";
    const std::string shellTarget = workDir + "/shell.sqlite";
    return {
        {"sqlite3 shell",
         {"/bin/sh", "-c",
          "rm -f " + shellTarget + " && sqlite3 " + shellTarget + " <" + workDir + "/import.sql"},
         "sqlite"},
        {"python sqlite3",
         {"python3", workDir + "/import.py", csvDir, workDir + "/python.sqlite"},
         "sqlite"},
    };
}

// The peers of the workbook, each making workbooks of the tables from the
// CSV export in csvDir: Python's xlsxwriter in its constant-memory mode (one
// workbook, a sheet per table, integers as numbers, a bold frozen header and
// an autofilter, as the exporter writes them) and, when it is installed,
// LibreOffice converting each CSV file into a workbook of its own.
std::vector<Peer> workbookPeers(const std::string& csvDir, const std::string& workDir) {
    fs::create_directories(workDir);
    std::ofstream(workDir + "/workbook.py") <<
        R"py(import csv, os, re, sys, xlsxwriter
csv_dir, target, tables = sys.argv[1], sys.argv[2], sys.argv[3:]
number = re.compile(r"-?(0|[1-9][0-9]*)\Z")
wb = xlsxwriter.Workbook(target, {"constant_memory": True,
                                  "tmpdir": os.path.dirname(target)})
bold = wb.add_format({"bold": True})
for table in tables:
    ws = wb.add_worksheet(table)
    with open(os.path.join(csv_dir, table + ".csv"), newline="", encoding="utf-8") as f:
        rows = csv.reader(f)
        header = next(rows)
        ws.write_row(0, 0, header, bold)
        ws.freeze_panes(1, 0)
        r = 0
        for r, row in enumerate(rows, start=1):
            for c, value in enumerate(row):
                if number.match(value):
                    ws.write_number(r, c, int(value))
                elif value:
                    ws.write_string(r, c, value)
        ws.autofilter(0, 0, r, len(header) - 1)
wb.close()
)py";
    // Debian's Python, where python3-xlsxwriter installs its module.
    std::vector<std::string> python = {"/usr/bin/python3", workDir + "/workbook.py", csvDir,
                                       workDir + "/python.xlsx"};
    for (const ListedTable table : kListedTables) {
        python.emplace_back(listEntry(table));
    }
    std::vector<Peer> peers = {{"python xlsxwriter", python, "xlsx"}};
    if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
        peers.push_back({"libreoffice",
                         {"/bin/sh", "-c",
                          "rm -rf " + workDir + "/lo && soffice -env:UserInstallation=file://" +
                              workDir + "/lo-profile --headless --convert-to xlsx --outdir " +
                              workDir + "/lo " + csvDir + "/*.csv >/dev/null 2>&1"},
                         "xlsx"});
    }
    return peers;
}

std::vector<std::uintmax_t> outputSizes(const std::string& output, std::uintmax_t& total) {
    std::vector<std::uintmax_t> sizes;
    total = 0;
    for (const auto& e : fs::directory_iterator(output)) {
        sizes.push_back(e.file_size());
        total += sizes.back();
    }
    return sizes;
}

// Reads every table file and writes files of the given sizes: what any
// exporter must at least do, without selecting or formatting anything.
double copyFloor(const std::string& dataDir, const std::vector<std::uintmax_t>& sizes,
                 const std::string& output) {
    fs::remove_all(output);
    fs::create_directories(output);
    std::vector<char> buffer(1 << 20);
    const auto start = std::chrono::steady_clock::now();
    std::uintmax_t bytesRead = 0;
    for (const auto& e : fs::directory_iterator(dataDir)) {
        const int fd = ::open(e.path().c_str(), O_RDONLY);
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            bytesRead += static_cast<std::uintmax_t>(n);
        }
        ::close(fd);
    }
    int i = 0;
    for (std::uintmax_t size : sizes) {
        const std::string path = output + "/" + std::to_string(i++) + ".log";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        while (size > 0) {
            const std::size_t n = std::min<std::uintmax_t>(size, buffer.size());
            if (::write(fd, buffer.data(), n) != static_cast<ssize_t>(n)) {
                std::perror("write");
                std::exit(1);
            }
            size -= n;
        }
        ::close(fd);
    }
    const double elapsed = seconds(std::chrono::steady_clock::now() - start);
    if (bytesRead == 0) {
        std::fprintf(stderr, "copy floor read nothing from %s\n", dataDir.c_str());
        std::exit(1);
    }
    return elapsed;
}

// Writes the 30 reports through select by example and delListe, in this
// process, and compares them byte for byte with the exporter's.
bool sameAsTracedPath(const std::string& install, const std::string& reports) {
    const std::string traced = install + "bench-traced/";
    fs::remove_all(traced);
    theApp.setDataDir(install + "Daten/");
    theApp.setMessageDir(traced);
    reporttest::useResultLists(true);
    TableExporter exporter;
    bool same = true;
    for (const ListedTable table : kListedTables) {
        const char* entry = listEntry(table);
        exporter.exportTable(tableNumber(table), entry);
        if (slurp(traced + entry + ".log") != slurp(reports + "/" + entry + ".log")) {
            std::fprintf(stderr, "%s.log differs from the traced path's\n", entry);
            same = false;
        }
    }
    reporttest::useResultLists(false);
    fs::remove_all(traced);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    theApp.startUp(1, argv);
    const Options options = parse(argc, argv);
    const std::string install = installation(options);
    const std::string floorOutput = install + "bench-floor";
    auto outputOf = [&](const std::string& format) { return install + "bench-" + format; };

    std::uintmax_t databaseBytes = 0;
    for (const auto& e : fs::directory_iterator(install + "Daten")) {
        databaseBytes += e.file_size();
    }
    std::vector<Variant> variants;
    for (const bool noSync : {false, true}) {
        for (const std::string& format : options.formats) {
            if (options.jobs.empty()) {
                variants.push_back({format, "", noSync});
            }
            for (const std::string& jobs : options.jobs) {
                variants.push_back({format, jobs, noSync});
            }
        }
    }
    const std::string referenceOutput = install + "bench-reference";
    // Warm the page cache and learn the output sizes.
    std::map<std::string, std::uintmax_t> outputBytes;
    std::vector<std::uintmax_t> reportSizes;
    for (const Variant& variant : variants) {
        const std::string& format = variant.format;
        runExport(install, variant, outputOf(format));
        const std::vector<std::uintmax_t> sizes =
            outputSizes(outputOf(format), outputBytes[format]);
        if (format == "report") {
            reportSizes = sizes;
        }
    }
    if (reportSizes.empty()) {
        runExport(install, {"report", ""}, outputOf("report"));
        std::uintmax_t total = 0;
        reportSizes = outputSizes(outputOf("report"), total);
    }
    std::vector<Peer> peers;
    if (options.peers) {
        // The peers read the CSV files of the same tables.
        runExport(install, {"csv", ""}, outputOf("csv-for-peers"));
        for (const std::string& format : options.formats) {
            const std::vector<Peer> more =
                format == "sqlite" ? sqlitePeers(outputOf("csv-for-peers"), install + "bench-peers")
                : format == "xlsx"
                    ? workbookPeers(outputOf("csv-for-peers"), install + "bench-peers")
                    : std::vector<Peer>{};
            peers.insert(peers.end(), more.begin(), more.end());
        }
    }
    if (options.verify) {
        const bool same = inChild([&] { return sameAsTracedPath(install, outputOf("report")); });
        std::printf("reports byte-identical to the traced path: %s\n", same ? "yes" : "NO");
        runReference(install, referenceOutput, false);
        bool sameAsReference = true;
        for (const ListedTable table : kListedTables) {
            const std::string file = std::string("/") + listEntry(table) + ".log";
            sameAsReference = sameAsReference &&
                              slurp(referenceOutput + file) == slurp(outputOf("report") + file);
        }
        std::printf("reports byte-identical to the reference's: %s\n",
                    sameAsReference ? "yes" : "NO");
        if (!same || !sameAsReference) {
            return 1;
        }
    }
    if (options.instructions) {
        // One job, so that the count is the work, not the threads' waiting.
        // The reference writes into a folder that must exist.
        fs::create_directories(referenceOutput);
        const std::uint64_t exporter = instructions(
            exportCommand(install, {"report", "1", false}, outputOf("report")), install);
        const std::uint64_t reference = instructions(
            {ZELVO_REF_EXPORT_PATH, install + "Daten/", referenceOutput + "/"}, install);
        if (exporter == 0 || reference == 0) {
            std::printf("instructions: valgrind could not count them\n");
        } else {
            std::printf(
                "instructions (callgrind): report export -j1 %.1f M, reference %.1f M, %.2fx\n",
                exporter / 1e6, reference / 1e6, static_cast<double>(exporter) / reference);
        }
    }

    std::map<std::string, std::vector<double>> times;
    std::map<std::string, std::vector<double>> cpuTimes;
    std::map<std::string, long> peakKiB;
    std::vector<double> floorTimes;
    const std::string kReference = "reference";
    const std::string kDurableReference = "durable reference";
    for (int round = 1; round <= options.rounds; ++round) {
        std::printf("round %d:", round);
        for (const bool durable : {false, true}) {
            const std::string& name = durable ? kDurableReference : kReference;
            const ExportRun run = runReference(install, referenceOutput, durable);
            times[name].push_back(run.seconds);
            cpuTimes[name].push_back(run.cpuSeconds);
            peakKiB[name] = std::max(peakKiB[name], run.peakKiB);
            std::printf(" %s %.3f s,", name.c_str(), run.seconds);
        }
        for (const Variant& variant : variants) {
            const ExportRun run = runExport(install, variant, outputOf(variant.format));
            times[variant.name()].push_back(run.seconds);
            cpuTimes[variant.name()].push_back(run.cpuSeconds);
            peakKiB[variant.name()] = std::max(peakKiB[variant.name()], run.peakKiB);
            std::printf(" %s %.3f s (%.1f MiB),", variant.name().c_str(), run.seconds,
                        run.peakKiB / 1024.0);
        }
        for (const Peer& peer : peers) {
            const ExportRun run = runCommand(peer.command);
            times[peer.name].push_back(run.seconds);
            cpuTimes[peer.name].push_back(run.cpuSeconds);
            peakKiB[peer.name] = std::max(peakKiB[peer.name], run.peakKiB);
            std::printf(" %s %.3f s,", peer.name.c_str(), run.seconds);
        }
        const double floor = copyFloor(install + "Daten", reportSizes, floorOutput);
        floorTimes.push_back(floor);
        std::printf(" copy floor %.3f s\n", floor);
    }
    fs::remove_all(floorOutput);
    fs::remove_all(referenceOutput);

    const double floorMedian = median(floorTimes);
    std::printf("\ndatabase             %.1f MB in %s\n", databaseBytes / 1e6,
                (install + "Daten").c_str());
    std::printf("copy floor           %.3f s (median)\n", floorMedian);
    for (const std::string& name : {kReference, kDurableReference}) {
        std::printf("%-20s %.3f s (median); peak memory %.1f MiB; cpu %.3f s\n", name.c_str(),
                    median(times[name]), peakKiB[name] / 1024.0, median(cpuTimes[name]));
    }
    // Round by round, against the run beside it: the machine's speed changes
    // less within a round than across.
    const auto roundByRound = [&](const std::string& name, const std::string& other) {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < times[name].size() && r < times[other].size(); ++r) {
            ratios.push_back(times[name][r] / times[other][r]);
        }
        return median(ratios);
    };
    for (const Variant& variant : variants) {
        const std::string name = variant.name();
        const double t = median(times[name]);
        const std::string report = Variant{"report", variant.jobs, variant.noSync}.name();
        const double reportMedian = times.count(report) ? median(times[report]) : 0;
        std::printf("%-20s %.3f s (median), %.2fx the floor", name.c_str(), t, t / floorMedian);
        if (variant.format == "report") {
            const std::string& reference = variant.noSync ? kReference : kDurableReference;
            std::printf(", %.2fx the %s (round by round %.2fx)", t / median(times[reference]),
                        reference.c_str(), roundByRound(name, reference));
        }
        const std::string tables = Variant{"csv-tables", variant.jobs, variant.noSync}.name();
        if (variant.format == "catalogue" && times.count(tables)) {
            std::printf(", %.2fx the CSV export of the tables (round by round %.2fx)",
                        t / median(times[tables]), roundByRound(name, tables));
        }
        if (variant.format != "report" && reportMedian > 0) {
            std::printf(", %.2fx the report export (round by round %.2fx)", t / reportMedian,
                        roundByRound(name, report));
        }
        const std::uintmax_t bytes = outputBytes[variant.format];
        std::printf("; output %.1f MB, %.1f MB/s; peak memory %.1f MiB; cpu %.3f s\n", bytes / 1e6,
                    bytes / 1e6 / t, peakKiB[name] / 1024.0, median(cpuTimes[name]));
        for (const Peer& peer : peers) {
            if (peer.format != variant.format) {
                continue;
            }
            // Round by round, each against the peer's run beside it: the
            // machine's speed changes less within a round than across.
            std::vector<double> ratios;
            for (std::size_t r = 0; r < times[name].size() && r < times[peer.name].size(); ++r) {
                ratios.push_back(times[name][r] / times[peer.name][r]);
            }
            if (ratios.empty()) {
                continue;
            }
            std::printf(
                "%-20s %.2fx the time of the %s (%.3f s); round by round %.2fx "
                "(%.2f-%.2f); cpu %.2fx (%.3f s)\n",
                "", t / median(times[peer.name]), peer.name.c_str(), median(times[peer.name]),
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()),
                median(cpuTimes[name]) / median(cpuTimes[peer.name]), median(cpuTimes[peer.name]));
        }
    }
    for (const Peer& peer : peers) {
        std::printf("%-20s %.3f s (median); peak memory %.1f MiB; cpu %.3f s\n", peer.name.c_str(),
                    median(times[peer.name]), peakKiB[peer.name] / 1024.0,
                    median(cpuTimes[peer.name]));
    }
    return 0;
}
