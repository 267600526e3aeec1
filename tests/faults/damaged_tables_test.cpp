// Damaged table files and table "files" that are no regular files, exported
// with the real zelvo-export: the exit code, the message and the reports are
// checked, and no table file may change.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "tests/faults/fault_fixture.h"

namespace {

constexpr std::size_t kPersonSize = 134;
constexpr std::size_t kFilmSize = 9;
constexpr std::size_t kHeadingLines = 4;  // ruler, banner, column labels, ruler

std::uint32_t headerAt(const std::string& bytes, std::size_t offset) {
    std::uint32_t header = 0;
    for (int i = 3; i >= 0; --i) {
        header =
            header << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return header;
}

void setHeaderAt(std::string& bytes, std::size_t offset, std::uint32_t header) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<char>(header >> (8 * i));
    }
}

// Live records among the whole records of a table file.
std::size_t liveRecords(const std::string& bytes, std::size_t recordSize) {
    std::size_t live = 0;
    for (std::size_t offset = 0; offset + recordSize <= bytes.size(); offset += recordSize) {
        live += (headerAt(bytes, offset) & 0x80000000u) != 0 ? 1 : 0;
    }
    return live;
}

std::vector<std::string> firstLines(const std::vector<std::string>& lines, std::size_t n) {
    return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n)};
}

class DamagedTableTest : public FaultTest {};

struct ContentCase {
    const char* what;
    const char* table;
    const char* entry;
    // The damaged file made from the intact one.
    std::function<std::string(const std::string& intact)> damage;
    // The report's lines expected from the intact report's lines and the damaged file.
    std::function<std::vector<std::string>(const std::vector<std::string>& intact,
                                           const std::string& damaged)>
        expected;
    // What zelvo-export says about it; empty for nothing.
    std::string err = {};
};

}  // namespace

TEST_F(DamagedTableTest, DamagedContentIsExportedAsFarAsItGoesWithoutChangingAnything) {
    const ContentCase cases[] = {
        {"truncated in the middle of its fourth record", "Person", "tbPerson",
         [](const std::string& intact) { return intact.substr(0, 3 * kPersonSize + 67); },
         [](const std::vector<std::string>& intact, const std::string& damaged) {
             // The records before the cut; the part of a record after them is ignored.
             return firstLines(intact, kHeadingLines + liveRecords(damaged, kPersonSize));
         },
         "zelvo-export: tbPerson: Person.dat is cut short: it ends 67 bytes into record 4; those "
         "bytes are not "
         "exported\n"},
        {"of zero bytes", "Person", "tbPerson", [](const std::string&) { return std::string(); },
         [](const std::vector<std::string>& intact, const std::string&) {
             return firstLines(intact, kHeadingLines);
         }},
        {"filled with 0xFF", "Person", "tbPerson",
         [](const std::string& intact) { return std::string(intact.size(), '\xFF'); },
         [](const std::vector<std::string>& intact, const std::string& damaged) {
             // Every slot is live with the highest ID and texts that fill their fields.
             std::vector<std::string> lines = firstLines(intact, kHeadingLines);
             const std::string text(64, '\xFF');
             lines.insert(lines.end(), damaged.size() / kPersonSize,
                          "2147483647 65535, " + text + ", " + text);
             return lines;
         }},
        {"with IDs that do not match their slots", "Film", "tbFilm",
         [](const std::string& intact) {
             // Live records numbered from the end of the file backwards.
             std::string damaged = intact;
             const std::size_t slots = intact.size() / kFilmSize;
             for (std::size_t slot = 1; slot <= slots; ++slot) {
                 const std::size_t offset = (slot - 1) * kFilmSize;
                 if ((headerAt(damaged, offset) & 0x80000000u) != 0) {
                     setHeaderAt(damaged, offset,
                                 0x80000000u | static_cast<std::uint32_t>(slots + 1 - slot));
                 }
             }
             return damaged;
         },
         [](const std::vector<std::string>& intact, const std::string& damaged) {
             // The same lines, each with the ID its record holds.
             std::vector<std::string> lines = firstLines(intact, kHeadingLines);
             std::size_t line = kHeadingLines;
             for (std::size_t offset = 0; offset + kFilmSize <= damaged.size();
                  offset += kFilmSize) {
                 const std::uint32_t header = headerAt(damaged, offset);
                 if ((header & 0x80000000u) != 0 && line < intact.size()) {
                     char id[16];
                     std::snprintf(id, sizeof id, "%06ld", static_cast<long>(header & 0x7fffffffu));
                     const std::string& old = intact[line++];
                     lines.push_back(id + old.substr(old.find(' ')));
                 }
             }
             return lines;
         }},
    };
    const std::map<std::string, std::string> reference = referenceReports();
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(std::string(c.table) + ".dat " + c.what);
        const std::string intact = readFile(tablePath(c.table));
        const std::string damaged = c.damage(intact);
        writeFile(tablePath(c.table), damaged);
        const auto before = tableFingerprints();

        const ExportRun r = exportTables({c.entry});
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, c.err);
        const std::vector<std::string> lines = reportLines(report(c.entry));
        EXPECT_EQ(lines, c.expected(reportLines(reference.at(c.entry)), damaged));
        EXPECT_EQ(tableFingerprints(), before);
        writeFile(tablePath(c.table), intact);
    }
}

namespace {

struct KindCase {
    const char* what;
    // Puts something that is no readable table file at path.
    std::function<void(const std::string& path)> make;
    int exitCode;
    const char* cause;  // the cause in the message, or null for a missing file
};

// Exports tbAlias and tbGenre with Genre.dat made by c.make: tbAlias's report
// is whole, tbGenre's has the headings only, the exit code and the message
// are c's, and no table file changes. Returns the run for the caller to skip
// on when its set-up was refused.
ExportRun checkGenreExport(const FaultTest& test, const KindCase& c,
                           const std::map<std::string, std::string>& reference,
                           const ChildSetup& setup) {
    const std::string path = test.tablePath("Genre");
    std::filesystem::remove_all(path);
    c.make(path);
    const auto before = test.tableFingerprints();
    const ExportRun r = test.exportTables({"tbAlias", "tbGenre"}, setup);
    if (r.refused.empty()) {
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.cause != nullptr ? std::string("zelvo-export: tbGenre: Genre.dat "
                                                          "could not be opened ") +
                                                  c.cause + "\n"
                                            : "zelvo-export: tbGenre: Genre.dat not found; "
                                              "exported with no rows\n");
        EXPECT_EQ(test.report("tbAlias"), reference.at("tbAlias"));
        EXPECT_EQ(reportLines(test.report("tbGenre")),
                  firstLines(reportLines(reference.at("tbGenre")), kHeadingLines));
        EXPECT_EQ(test.tableFingerprints(), before);
    }
    std::filesystem::remove_all(path);
    return r;
}

}  // namespace

TEST_F(DamagedTableTest, TableFileThatIsNoRegularFileEndsWithAClearOutcome) {
    const KindCase cases[] = {
        {"a directory", [](const std::string& path) { ::mkdir(path.c_str(), 0755); }, 4,
         "(cause 5, access denied)"},
        // Opening a FIFO for reading would wait for a writer: it must be refused at once.
        {"a FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0644); }, 4,
         "(cause 1, unknown error)"},
        {"a symbolic link to itself",
         [](const std::string& path) { (void)!::symlink(path.c_str(), path.c_str()); }, 4,
         "(cause 1, unknown error)"},
        // A link to nothing names no file: the table counts as missing, which
        // is no error, and its report has the headings only.
        {"a dangling symbolic link",
         [](const std::string& path) { (void)!::symlink("Nirgends.dat", path.c_str()); }, 0,
         nullptr},
    };
    const std::map<std::string, std::string> reference = referenceReports();
    for (const KindCase& c : cases) {
        SCOPED_TRACE(std::string("Genre.dat is ") + c.what);
        const ExportRun r = checkGenreExport(*this, c, reference, {});
        EXPECT_EQ(r.refused, "");
    }
}

TEST_F(DamagedTableTest, TableFileWithoutReadPermissionEndsWithAClearOutcome) {
    const std::map<std::string, std::string> reference = referenceReports();
    // The unprivileged child must be able to write the reports.
    ::mkdir(reportDir().c_str(), 0777);
    ::chmod(reportDir().c_str(), 0777);
    const KindCase c{"a file without read permission",
                     [](const std::string& path) {
                         writeFile(path, std::string(132, 'x'));
                         ::chmod(path.c_str(), 0200);
                     },
                     4, "(cause 5, access denied)"};
    const ExportRun r = checkGenreExport(*this, c, reference, ChildSetup::withoutRoot());
    SKIP_IF_REFUSED(r);
}
