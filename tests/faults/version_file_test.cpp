// DatenVersion.dat without a valid version record: the exporter gives it the
// expected version when it may, refuses another version, and says why when
// it cannot read one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "tests/faults/fault_fixture.h"
#include "tests/support/fixture_db.h"

namespace {

class VersionFileTest : public FaultTest {};

const std::string kIntactVersion = versionRecord();
const std::string kRefused = "zelvo-export: no data version could be read from DatenVersion.dat ";

struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    int exitCode;
    std::string err;
    // DatenVersion.dat afterwards; nullopt when it is to stay as made.
    std::optional<std::string> after;
};

}  // namespace

TEST_F(VersionFileTest, EveryDamagedVersionFileEndsWithAClearOutcome) {
    const std::string otherVersion = versionRecord(4, 0, 0, 2);
    const std::string freeFirst = versionRecord(3, 5, 0, 2, "20061231");
    const std::string laterRecord = versionRecord(9, 9, 9, 9, "20991231");
    std::string freeThenLive = freeFirst + laterRecord;
    freeThenLive[3] = 0;  // bit 31 of the first header clear: a free slot

    // What is said when the version record is written.
    const std::string kWritten =
        "zelvo-export: DatenVersion.dat held no version; 4.0.0.1 - 20070406 was written into "
        "it, as ZELVO does for a new database\n";
    const Case cases[] = {
        // No version record yet: it is written, and the export goes on.
        {"empty", [](const std::string& p) { writeFile(p, ""); }, 0, kWritten, kIntactVersion},
        {"27 bytes long", [](const std::string& p) { writeFile(p, std::string(27, '\x55')); }, 0,
         kWritten, kIntactVersion},
        {"a free first record", [&](const std::string& p) { writeFile(p, freeThenLive); }, 0,
         kWritten, kIntactVersion + laterRecord},
        // Another version: nothing is exported and nothing written.
        {"of data version 4.0.0.2", [&](const std::string& p) { writeFile(p, otherVersion); }, 3,
         "zelvo-export: data version 4.0.0.2 - 20070406 found in DatenVersion.dat, this program "
         "reads 4.0.0.1 - 20070406\n",
         std::nullopt},
        // No version can be read: refused, with the reason.
        {"missing", [](const std::string&) {}, 3, kRefused + "(cause 2, file not found)\n",
         std::nullopt},
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, 3,
         kRefused + "(cause 1, unknown error): it is no regular file\n", std::nullopt},
    };
    const std::string path = tablePath("DatenVersion");
    const std::string alias = referenceReports().at("tbAlias");
    for (const Case& c : cases) {
        SCOPED_TRACE("DatenVersion.dat " + std::string(c.what));
        std::filesystem::remove_all(reportDir());
        std::filesystem::remove(path);
        c.make(path);
        const std::string made = fingerprint(path);
        const auto before = tableFingerprints();

        const ExportRun r = exportTables({"tbAlias"});
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        if (c.exitCode == 0) {
            EXPECT_EQ(report("tbAlias"), alias);
        } else {
            EXPECT_FALSE(fileExists(reportDir()));
        }
        if (c.after) {
            EXPECT_EQ(readFile(path), *c.after);
        } else {
            EXPECT_EQ(fingerprint(path), made);
        }
        EXPECT_EQ(tableFingerprints(), before);
        std::filesystem::remove(path);
    }
}

TEST_F(VersionFileTest, VersionFileHeldByAWriterIsRefusedWithItsCause) {
    const int fd = ::open(tablePath("DatenVersion").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const auto before = tableFingerprints();
    const ExportRun r = exportTables({"tbAlias"});
    ::close(fd);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, kRefused + "(cause 11, held by another process)\n");
    EXPECT_FALSE(fileExists(reportDir()));
    EXPECT_EQ(readFile(tablePath("DatenVersion")), kIntactVersion);
    EXPECT_EQ(tableFingerprints(), before);
}

TEST_F(VersionFileTest, VersionFileWithoutRecordOnAReadOnlyMountIsRefusedWithItsCause) {
    writeFile(tablePath("DatenVersion"), "");
    const auto before = tableFingerprints();
    const ExportRun r = exportTables({"tbAlias"}, ChildSetup::readOnly(dataDir()));
    SKIP_IF_REFUSED(r);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, kRefused + "(cause 5, access denied)\n");
    EXPECT_FALSE(fileExists(reportDir()));
    EXPECT_EQ(readFile(tablePath("DatenVersion")), "");
    EXPECT_EQ(tableFingerprints(), before);
}
