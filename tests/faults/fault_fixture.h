// A sample installation for the fault tests, the fingerprints that show
// whether any table file changed, and the reports of the intact database.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/export_process.h"
#include "tests/support/temp_dir.h"

// What a directory entry is, and for a regular file its size, permissions,
// modification time and an FNV-1a hash of its bytes: any write shows, even
// one of the same bytes. Non-regular files are never opened.
std::string fingerprint(const std::string& path);

// The lines of a report, without their CR LF ends.
std::vector<std::string> reportLines(const std::string& text);

class FaultTest : public ::testing::Test {
  public:
    // Writes a sample installation of about this many records into a
    // directory that every user may enter, so that an unprivileged child can
    // read it.
    explicit FaultTest(unsigned records = 400);

    std::string install() const { return dir_.path() + "ZELVO/"; }
    std::string dataDir() const { return install() + "Daten/"; }
    std::string reportDir() const { return install() + "Meldungen/"; }
    std::string tablePath(const std::string& name) const { return dataDir() + name + ".dat"; }
    std::string report(const std::string& entry) const {
        return readFile(reportDir() + entry + ".log");
    }
    // A new empty directory under the test's own, ending in a separator.
    std::string freshDir(const std::string& name) const;

    ExportRun run(const std::vector<std::string>& args, const ChildSetup& setup = {}) const {
        return runExport(args, dir_.path(), setup);
    }
    // zelvo-export --install <install> --quiet followed by args.
    ExportRun exportTables(const std::vector<std::string>& args,
                           const ChildSetup& setup = {}) const;

    // Fingerprints of every entry of the data directory but DatenVersion.dat,
    // by name.
    std::map<std::string, std::string> tableFingerprints() const;

    // The 30 reports of the installation as it is now, by list entry, written
    // by one zelvo-export run into a directory of their own.
    std::map<std::string, std::string> referenceReports() const;

    TempDir dir_;
};

// Skips the test, saying why, when the child could not be set up as asked.
#define SKIP_IF_REFUSED(run)                                                         \
    if (!(run).refused.empty()) {                                                    \
        GTEST_SKIP() << "the system refused to set up the child: " << (run).refused; \
    }
