// Benchmark of the command-line exporter on a large sample database.
//
// Generates (once, cached) a sample installation of about --records live
// records, then runs several interleaved rounds of
//   - `zelvo-export --all --quiet` as a whole process (wall time, peak RSS),
//   - the copy floor: reading every table file and writing files of the
//     reports' sizes, with no formatting,
// and prints the medians, their ratio, the report throughput and the peak
// memory of the export.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/sampledb/sample_db.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::uint64_t records = 2000000;
    int rounds = 5;
    std::string cacheDir = "bench-cache";
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--records" && i + 1 < argc) {
            o.records = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--rounds" && i + 1 < argc) {
            o.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--cache" && i + 1 < argc) {
            o.cacheDir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: export_bench [--records N] [--rounds R] [--cache DIR]\n");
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

// The installation for this size, generated once.
std::string installation(const Options& o) {
    const std::string dir =
        fs::absolute(o.cacheDir + "/records-" + std::to_string(o.records)).string() + "/";
    if (!fs::exists(dir + ".complete")) {
        std::fprintf(stderr, "generating %llu records into %s ...\n",
                     static_cast<unsigned long long>(o.records), dir.c_str());
        fs::remove_all(dir);
        SampleOptions sample;
        sample.records = o.records;
        writeSampleInstallation(dir, sample);
        std::FILE* marker = std::fopen((dir + ".complete").c_str(), "w");
        if (marker != nullptr) {
            std::fclose(marker);
        }
    }
    return dir;
}

struct ExportRun {
    double seconds = 0;
    long peakKiB = 0;
};

ExportRun runExport(const std::string& install, const std::string& output) {
    fs::remove_all(output);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const char* argv[] = {ZELVO_EXPORT_PATH, "--install", install.c_str(), "--output",
                              output.c_str(),    "--all",     "--quiet",       nullptr};
        ::execv(ZELVO_EXPORT_PATH, const_cast<char**>(argv));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ExportRun run;
    run.seconds = seconds(std::chrono::steady_clock::now() - start);
    run.peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "zelvo-export failed (status %d)\n", status);
        std::exit(1);
    }
    return run;
}

std::vector<std::uintmax_t> reportSizes(const std::string& output, std::uintmax_t& total) {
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

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const std::string install = installation(options);
    const std::string output = install + "bench-reports";
    const std::string floorOutput = install + "bench-floor";

    std::uintmax_t databaseBytes = 0;
    for (const auto& e : fs::directory_iterator(install + "Daten")) {
        databaseBytes += e.file_size();
    }
    runExport(install, output);  // warm the page cache and learn the report sizes
    std::uintmax_t reportBytes = 0;
    const std::vector<std::uintmax_t> sizes = reportSizes(output, reportBytes);

    std::vector<double> exportTimes;
    std::vector<double> floorTimes;
    long peakKiB = 0;
    for (int round = 1; round <= options.rounds; ++round) {
        const ExportRun run = runExport(install, output);
        const double floor = copyFloor(install + "Daten", sizes, floorOutput);
        exportTimes.push_back(run.seconds);
        floorTimes.push_back(floor);
        peakKiB = std::max(peakKiB, run.peakKiB);
        std::printf("round %d: export %.3f s (peak %.1f MiB), copy floor %.3f s\n", round,
                    run.seconds, run.peakKiB / 1024.0, floor);
    }
    fs::remove_all(floorOutput);

    const double exportMedian = median(exportTimes);
    const double floorMedian = median(floorTimes);
    std::printf("\ndatabase          %llu live records, %.1f MB in %s\n",
                static_cast<unsigned long long>(options.records), databaseBytes / 1e6,
                (install + "Daten").c_str());
    std::printf("export (median)   %.3f s\n", exportMedian);
    std::printf("copy floor        %.3f s\n", floorMedian);
    std::printf("ratio             %.2fx\n", exportMedian / floorMedian);
    std::printf("report output     %.1f MB, %.1f MB/s\n", reportBytes / 1e6,
                reportBytes / 1e6 / exportMedian);
    std::printf("peak memory       %.1f MiB\n", peakKiB / 1024.0);
    return 0;
}
