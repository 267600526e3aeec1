/*
 * Sets up a sample installation on disk, runs the export on it and turns files into text that
 * tests can compare. The constructor writes the tables; tests then damage them, take
 * tableFingerprints before and after a run, and expect equal maps. referenceReports exports
 * whatever the tables hold at that moment, so it has to be called before any damage.
 */
#include "tests/faults/fault_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "export/table_exporter.h"
#include "tools/sampledb/sample_db.h"

namespace {

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        // Without the cast, a signed char 0xFF would widen to 64 one bits and flip the whole hash
        // instead of its low byte.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

}  // namespace

std::string fingerprint(const std::string& path) {
    struct stat st {};
    // lstat describes a link itself, so a link to a FIFO or folder is not taken for its target.
    if (::lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    char text[160];
    const unsigned mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) {
        std::snprintf(text, sizeof text,
                      "file of %jd bytes, mode %04o, modified %jd.%09ld, FNV-1a %016" PRIx64,
                      static_cast<std::intmax_t>(st.st_size), mode,
                      static_cast<std::intmax_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                      fnv1a(readFile(path)));
    } else if (S_ISDIR(st.st_mode)) {
        std::snprintf(text, sizeof text, "directory, mode %04o", mode);
    } else if (S_ISFIFO(st.st_mode)) {
        std::snprintf(text, sizeof text, "FIFO, mode %04o", mode);
    } else if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        return "symbolic link to " + std::filesystem::read_symlink(path, ec).string();
    } else {
        // The full mode keeps the type bits, so a socket and a device with equal permissions still
        // differ.
        std::snprintf(text, sizeof text, "other, mode %06o", static_cast<unsigned>(st.st_mode));
    }
    return text;
}

std::vector<std::string> reportLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    // Text ending in CR LF leaves start at its size. Otherwise the rest is marked: "a\r\nb" gives
    // "a" and "b<no line end>", which cannot equal a properly ended line.
    if (start != text.size()) {
        lines.push_back(text.substr(start) + "<no line end>");
    }
    return lines;
}

FaultTest::FaultTest(unsigned records) {
    // mkdtemp makes the directory private; the installation inside is
    // created with the usual umask.
    ::chmod(dir_.path().c_str(), 0755);
    writeSampleInstallation(install(), SampleOptions{records, 7});
}

std::string FaultTest::freshDir(const std::string& name) const {
    const std::string dir = dir_.path() + name + "/";
    // An existing directory is accepted with its contents, so the name must be unused for the
    // result to be empty.
    std::filesystem::create_directories(dir);
    return dir;
}

ExportRun FaultTest::exportTables(const std::vector<std::string>& args,
                                  const ChildSetup& setup) const {
    std::vector<std::string> all{"--install", install(), "--quiet"};
    all.insert(all.end(), args.begin(), args.end());
    return run(all, setup);
}

std::map<std::string, std::string> FaultTest::tableFingerprints() const {
    std::map<std::string, std::string> prints;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir())) {
        const std::string name = entry.path().filename().string();
        // The version check may write a record into this file, which is no change to a table.
        if (name != "DatenVersion.dat") {
            prints[name] = fingerprint(entry.path().string());
        }
    }
    return prints;
}

std::map<std::string, std::string> FaultTest::referenceReports() const {
    // Counts across all tests of the process, so a repeated call never reads reports left by an
    // earlier one.
    static int serial = 0;
    const std::string output = freshDir("reference" + std::to_string(++serial));
    const ExportRun r = exportTables({"--output", output, "--all"});
    // ASSERT_EQ would not compile here, as it returns without a value.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> reports;
    for (const char* entry : kTableEntries) {
        reports[entry] = readFile(output + entry + ".log");
    }
    return reports;
}
