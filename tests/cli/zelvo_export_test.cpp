// The command-line exporter, run as a real process on fixture installations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/export_process.h"
#include "tests/support/fixture_db.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_files.h"
#include "tests/support/wine_prefix_fixture.h"

namespace {

// Runs the exporter as a child process on small fixture installations and compares exit codes,
// output streams and written files with expected texts. The fixture builds a temporary
// installation before a test body starts; run() passes the arguments and the temporary folder to
// runExport(), and the test reads the outcome from the returned ExportRun. Where the child needs
// another environment, a terminal, a memory limit or a closed pipe, the test fills a ChildSetup
// instead. The settings file lies under XDG_CONFIG_HOME, which the tests share, so a test that
// writes one has to remove it before the next test starts.
class ZelvoExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::mkdir(install().c_str(), 0755);
        ::mkdir((install() + "Daten").c_str(), 0755);
        // The database is written straight into Daten/, so both folders have to be made first.
        // Meldungen/ is deliberately left out: many tests take its absence after a run as proof
        // that nothing was exported.
        writeFixtureDatabase(install() + "Daten/");
    }
    // Ends in a slash, as do dir_.path() and reports(), so that file names can be appended
    // directly. The exporter also prints folders in this form, and the expected messages are built
    // from these same strings.
    std::string install() const { return dir_.path() + "ZELVO/"; }
    std::string reports() const { return install() + "Meldungen/"; }
    ExportRun run(std::vector<std::string> args) { return runExport(args, dir_.path()); }

    // googletest makes a new fixture object for each test, so a test gets its own folder and can
    // damage, rename or lock the database without affecting another.
    TempDir dir_;
};

// What an export of the fixture's tbVerpackung says: its file ends inside a
// record; and of its tbVormerkName: its file is missing.
const std::string kVerpackungCut =
    "zelvo-export: tbVerpackung: Verpackung.dat is cut short: it ends 5 bytes into record 2; those "
    "bytes are not "
    "exported\n";
// A missing file is reported but is no failure: the table still gets its report, without rows.
// Where this text is joined to kVerpackungCut it comes second, because the messages follow the
// order of the table list and not the order of the arguments.
const std::string kVormerkNameMissing =
    "zelvo-export: tbVormerkName: VormerkName.dat not found; exported with no rows\n";

}  // namespace

// Exit code 0 is expected although one table file is missing and another is cut short: both are
// told on standard error, and neither makes the run fail.
TEST_F(ZelvoExportTest, ExportsAllThirtyReports) {
    const ExportRun r = run({"--install", install(), "--all"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, kVerpackungCut + kVormerkNameMissing);
    for (const ExpectedReport& expected : fixtureReports()) {
        EXPECT_EQ(readFile(reports() + expected.entry + ".log"), reportText(expected.lines))
            << expected.entry;
    }
    // The missing table counts among the 30 written, since an empty report is made for it, and is
    // then counted again under "1 missing". The two numbers therefore do not add up to a larger
    // total.
    EXPECT_EQ(r.out, "30 of 30 reports written to " + reports() + ", 1 missing, 1 cut short\n");
    EXPECT_FALSE(fileExists(reports() + "catalogue.log"));  // the catalogue has no report
}

// Mixes a full name, the list number 1 (tbAlias) and another name, out of list order. The output
// path has two levels that do not exist yet and no closing slash, so the exporter must make both
// levels and take the path as a folder.
TEST_F(ZelvoExportTest, ExportsNamedTablesIntoTheOutputDirectory) {
    const std::string output = dir_.path() + "neu/berichte";
    const ExportRun r =
        run({"--install", install(), "--output", output, "--quiet", "tbVormerkName", "1", "tbDVD"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(output)) {
        written.push_back(e.path().filename().string());
    }
    // A directory iterator gives entries in no fixed order, so the names are sorted before they
    // are compared with a sorted list. Comparing the complete list also catches a file that was
    // not asked for.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"tbAlias.log", "tbDVD.log", "tbVormerkName.log"}));
    // With --output given, the default report folder inside the installation must not be made as
    // well.
    EXPECT_FALSE(fileExists(reports()));
}

// A terminal for a child's standard error: the parent holds both ends, so
// that what the child wrote can still be read after it has ended.
class Terminal {
  public:
    Terminal() {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process,
        // and O_CLOEXEC keeps this descriptor out of the child, which is given the terminal by
        // name instead.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The other end can be opened only after grantpt() and unlockpt() have succeeded, so the
        // order is fixed. If a step fails, slave_ stays -1 and ready() returns false, with errno
        // left for the test's message.
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            // ptsname() may return a static buffer that a later call overwrites, so the name is
            // copied into the object at once.
            name_ = ::ptsname(master_);
            slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
    }
    ~Terminal() {
        ::close(slave_);
        ::close(master_);
    }
    bool ready() const { return slave_ >= 0; }
    const std::string& name() const { return name_; }
    // Everything written to the terminal so far.
    std::string drain() {
        std::string text;
        char buffer[4096];
        // The timeout of 0 makes poll() return immediately, so the loop ends as soon as nothing is
        // waiting instead of blocking in read(). What has been read is gone from the terminal: a
        // second call returns only newer text. To get the whole output, call it after the child
        // has ended.
        pollfd readable{master_, POLLIN, 0};
        while (::poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

// On a terminal, every format shows each table's progress as it is done:
// "[ i/ n] entry" for i from 1 to n, in list order, the one-file SQLite
// export with several jobs included; the line is cleared at the end.
TEST_F(ZelvoExportTest, ShowsEachTablesProgressOnATerminal) {
    // The reports' entries in their expected order. They are compared as a subsequence further
    // down, because a format may show tables that have no report.
    std::vector<std::string> reportOrder;
    for (const ExpectedReport& report : fixtureReports()) {
        reportOrder.emplace_back(report.entry);
    }
    for (const char* format : {"report", "csv", "sqlite"}) {
        SCOPED_TRACE(format);
        Terminal terminal;
        ASSERT_TRUE(terminal.ready()) << std::strerror(errno);
        ChildSetup setup;
        // Only standard error goes to the terminal. The exporter's messages land there too, which
        // is why a failed exit code is explained with r.out and the progress text is taken from
        // drain().
        setup.standardError = terminal.name();
        // Four jobs let tables finish in a different order from the list; the numbers on the
        // terminal must still rise one by one. Each format gets its own output path, so no round
        // meets the files of the one before.
        const ExportRun r = runExport({"--install", install(), "--format", format, "--jobs", "4",
                                       "--output", dir_.path() + "out-" + format, "--all"},
                                      dir_.path(), setup);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::string shown = terminal.drain();
        std::vector<std::string> entries;
        std::size_t at = 0;
        int n = 0;
        // Looks at every '[' in the text, since progress lines overwrite each other with carriage
        // returns and are not separate lines. A bracket that does not begin a full progress entry
        // is passed over, and ++at moves beyond the current one so that the search ends.
        while ((at = shown.find('[', at)) != std::string::npos) {
            int i = 0;
            int total = 0;
            char entry[64] = {};
            // %d skips leading blanks, so a padded "[ 3/31] tbX" gives i = 3, total = 31 and entry
            // "tbX". The width 63 leaves room for the closing zero in the 64-byte buffer.
            if (std::sscanf(shown.c_str() + at, "[%d/%d] %63s", &i, &total, entry) == 3) {
                // With two entries collected, the next number must be 3. A skipped, repeated or
                // swapped number fails here, which also means that a table may be shown only once.
                EXPECT_EQ(i, static_cast<int>(entries.size()) + 1) << shown;
                n = total;
                entries.emplace_back(entry);
            }
            ++at;
        }
        // n holds the total of the last entry read, so the count of entries must reach the
        // announced total. If nothing was shown, both are 0 and this passes; the subsequence check
        // below then fails for any nonempty list of reports.
        EXPECT_EQ(static_cast<int>(entries.size()), n) << shown;
        // The tables of the reports, in their order, among them.
        std::size_t next = 0;
        // Walks both lists at once and moves next on only at a match. For reports A, B and entries
        // A, X, B it goes 1, 1, 2 and passes; for B, A it stops at 1 and fails.
        for (const std::string& entry : entries) {
            if (next < reportOrder.size() && entry == reportOrder[next]) {
                ++next;
            }
        }
        EXPECT_EQ(next, reportOrder.size()) << shown;
        // The clearing must come after the last entry, so the search starts at the last ']'. A
        // clearing between two tables would not satisfy it.
        const std::size_t cleared = shown.rfind(']');
        ASSERT_NE(cleared, std::string::npos) << shown;
        // Matches exactly 30 blanks between two carriage returns: the first goes back to the
        // line's start, the blanks overwrite the text, and the second leaves the cursor at the
        // start again. A progress line of another width needs this number changed.
        EXPECT_NE(shown.find("\r" + std::string(30, ' ') + "\r", cleared), std::string::npos)
            << "the progress line is not cleared: " << shown;
    }
}

TEST_F(ZelvoExportTest, BadUsageExitsWithOne) {
    // The misspelt name is one character away from both suggestions, so the message must offer
    // both, in this order.
    const ExportRun unknown = run({"--install", install(), "tbVormerk3"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err,
              "zelvo-export: unknown table 'tbVormerk3'; did you mean tbVormerk2 or tbVormerk?\n");
    // tbVormerk, by name or number, has no report.
    for (const char* name : {"tbVormerk", "31"}) {
        const ExportRun report = run({"--install", install(), name});
        EXPECT_EQ(report.exitCode, 1);
        EXPECT_EQ(report.err,
                  "zelvo-export: tbVormerk has no report; --format csv, json, sqlite or xlsx "
                  "writes it\n");
    }
    // The list numbers end at 31, so 32 is the first one beyond it. The next two runs cover a call
    // that names no table and an option that does not exist.
    EXPECT_EQ(run({"--install", install(), "32"}).exitCode, 1);
    EXPECT_EQ(run({"--install", install()}).exitCode, 1);
    EXPECT_EQ(run({"--bogus"}).exitCode, 1);
    // Checked once for all the runs above: a usage error must be found before the report folder is
    // made.
    EXPECT_FALSE(fileExists(reports()));
}

TEST_F(ZelvoExportTest, HelpAndVersionGoToStdout) {
    const ExportRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
    const ExportRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("1.0.3.1"), std::string::npos);
}

TEST_F(ZelvoExportTest, InstallationFromTheSettingsOrNotFound) {
    // XDG_CONFIG_HOME and WINEPREFIX have to be set in the test process, because a std::string
    // must not be built from the null pointer that getenv() returns for an unset variable.
    const std::string settingsDir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Halvik";
    std::filesystem::create_directories(settingsDir);
    const std::string settings = settingsDir + "/TOLVANE.conf";
    // Makes sure that no settings file is there for the first run. Removing a file that does not
    // exist is no error for std::filesystem::remove().
    std::filesystem::remove(settings);

    const ExportRun missing = run({"--all"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "zelvo-export: no installation found: looked in the settings file " +
                               settings + " and the Wine prefix " + std::getenv("WINEPREFIX") +
                               "; use --install\n");

    // A path given with --install that does not exist ends with the same code as an installation
    // that was not found anywhere.
    EXPECT_EQ(run({"--install", dir_.path() + "nirgends", "--all"}).exitCode, 2);

    // The path is written without a closing slash, yet the report is expected below
    // ZELVO/Meldungen/, so the exporter has to complete the path itself.
    writeFile(settings, "[General]\nBinaryPath=" + dir_.path() + "ZELVO\n");
    const ExportRun found = run({"--quiet", "tbFilm"});
    // Removed right after the run and before the results are checked, as the file lies outside
    // this test's temporary folder and would steer later tests to an installation that no longer
    // exists.
    std::filesystem::remove(settings);
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_TRUE(fileExists(reports() + "tbFilm.log"));
}

TEST_F(ZelvoExportTest, OtherDataVersionExportsNothing) {
    // The stored date as it is, its control byte escaped.
    writeFile(install() + "Daten/DatenVersion.dat", versionRecord(4, 0, 0, 2,
                                                                  "20\x1b"
                                                                  "80101"));
    const ExportRun r = run({"--install", install(), "--all"});
    EXPECT_EQ(r.exitCode, 3);
    // The version number and the date are both printed, the stored ones and the expected ones. The
    // ESC byte in the date must appear as the four characters \x1B, so that a damaged file cannot
    // send control codes to the terminal. In the written record, the literal is split after \x1b
    // because a hex escape would otherwise swallow the digits that follow.
    EXPECT_EQ(r.err,
              "zelvo-export: data version 4.0.0.2 - 20\\x1B80101 found in DatenVersion.dat, this "
              "program reads 4.0.0.1 - 20070406\n");
    EXPECT_FALSE(fileExists(reports()));
}

TEST_F(ZelvoExportTest, LockedTableAndUnwritableReportsExitWithFour) {
    const int fd = ::open((install() + "Daten/Genre.dat").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An flock() lock belongs to the open file description, so the exporter's own open of
    // Genre.dat conflicts with it even though the test only reads the file. The descriptor must
    // stay open until the child has finished, since closing it gives up the lock.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const ExportRun locked = run({"--install", install(), "--quiet", "tbAlias", "tbGenre"});
    ::close(fd);
    EXPECT_EQ(locked.exitCode, 4);
    EXPECT_NE(locked.err.find("tbGenre: Genre.dat could not be opened (cause 11"),
              std::string::npos)
        << locked.err;
    // One unreadable table does not stop the others or draw them into the message: tbAlias, asked
    // for in the same run, must not be mentioned.
    EXPECT_EQ(locked.err.find("tbAlias"), std::string::npos);
    // The unreadable table still leaves a report, made of the four heading lines and no rows.
    EXPECT_EQ(readFile(reports() + "tbGenre.log"),
              reportText({std::string(19, '-'), "### tbGenre     ###", "  ID   Beschreibung",
                          std::string(19, '-')}));

    // A regular file stands where the path needs a folder, so blocker/x cannot be made. Unlike a
    // folder without write permission, this also holds when the tests run as root.
    writeFile(dir_.path() + "blocker", "");
    const ExportRun unwritable =
        run({"--install", install(), "--output", dir_.path() + "blocker/x", "tbAlias"});
    EXPECT_EQ(unwritable.exitCode, 4);
    EXPECT_EQ(unwritable.err, "zelvo-export: cannot write into " + dir_.path() +
                                  "blocker/x: the folder is missing and cannot be made; --output "
                                  "DIR writes elsewhere\n");
}

TEST_F(ZelvoExportTest, ListShowsCountsAndWritesNothing) {
    const ExportRun r = run({"--install", install(), "--list"});
    // The fixture's missing and shortened tables do not change the exit code of a listing either.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("tbAlias"), std::string::npos);
    EXPECT_NE(r.out.find("Alias.dat"), std::string::npos);
    // tbFilm: 2 live records, 1 free slot; tbVormerkName's file is missing.
    EXPECT_NE(r.out.find("10  tbFilm               Film.dat                        2          1"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("file not found"), std::string::npos);
    // tbVormerk, which has no report, after the list: 2 live records, 1 free slot.
    EXPECT_NE(
        r.out.find("\n31  tbVormerk            Vormerk.dat                     2          1\n"),
        std::string::npos)
        << r.out;
    EXPECT_FALSE(fileExists(reports()));

    // The tables named only, in list order, by any of their names.
    const ExportRun named = run({"--install", install(), "--list", "vormerkname", "TBFILM"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // Drops the first line, which names the installation, and compares all the rest. The rows come
    // in list order, 10 before 30, although the arguments name them the other way round. Had the
    // output no line break, npos + 1 would wrap to 0 and the whole text would be compared.
    EXPECT_EQ(named.out.substr(named.out.find('\n') + 1),
              "No  Table                File                         Live       Free\n"
              "10  tbFilm               Film.dat                        2          1\n"
              "30  tbVormerkName        VormerkName.dat                 -          -  (file not "
              "found)\n");
    // Under --list the missing file is told in the table row alone, not on standard error as in an
    // export.
    EXPECT_EQ(named.err, "");
}

namespace {

// Searches the fixture's reports in turn for the entry. An unknown name throws, so a typing error
// in a test shows as a failure at once instead of as a comparison with some other report.
const ExpectedReport& expectedReport(const std::string& entry) {
    for (const ExpectedReport& report : fixtureReports()) {
        if (entry == report.entry) {
            return report;
        }
    }
    throw std::invalid_argument(entry);
}

// The first line of stdout.
std::string firstLine(const std::string& out) {
    // Without a line break, find() returns npos and substr() yields the whole text.
    return out.substr(0, out.find('\n'));
}

std::string upper(std::string name) {
    for (char& c : name) {
        // std::toupper() is undefined for negative values other than EOF, and char may be signed,
        // so the byte passes through unsigned char first. Bytes are changed one by one, which
        // suits the ASCII file and folder names it is used for but not letters of several bytes.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

std::string lower(std::string name) {
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// The user's settings file, removed again when the object goes.
class SettingsFile {
  public:
    // path_ has its value from its member initializer before this body runs. Only the folder is
    // made here; until write() is called there is no settings file, so an object can also serve
    // just to name the path.
    SettingsFile() { std::filesystem::create_directories(path_.substr(0, path_.rfind('/'))); }
    ~SettingsFile() { std::filesystem::remove(path_); }
    // Two copies would share one path, and the first to be destroyed would remove the file the
    // other still needs.
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    void write(const std::string& binaryPath) const {
        // The value goes into the file as it is, without quoting or escaping. A test that wants
        // quotes passes them as part of binaryPath.
        writeFile(path_, "[General]\nBinaryPath=" + binaryPath + "\n");
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_ = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Halvik/TOLVANE.conf";
};

}  // namespace

TEST_F(ZelvoExportTest, FindsTheInstallationInAWinePrefix) {
    // The registry value and the folders made below differ in case, including ö against Ö. The
    // exporter must therefore match the path's parts without regard to case beyond ASCII, and then
    // report the spelling found on disk.
    const WinePrefixFixture prefix(
        wineUserReg(wineStringLine(u"BinaryPath", u"C:\\Programme\\Zelvo Größe")));
    prefix.linkDrive("c:", "../drive_c");
    const std::string wineInstall = prefix.path() + "drive_c/programme/ZELVO GRÖßE/";
    std::filesystem::create_directories(wineInstall + "Daten");
    writeFixtureDatabase(wineInstall + "Daten/");
    // The exporter is expected to print the path with the drive link resolved. canonical() does
    // the same here, and also resolves links in the temporary folder's own path; the part after it
    // keeps the spelling on disk.
    const std::string mapped =
        std::filesystem::canonical(prefix.path() + "drive_c").string() + "/programme/ZELVO GRÖßE/";

    // The prefix is only read: its registry file and drive links stay as they are.
    const auto prefixState = [&prefix] {
        struct stat st {};
        ::stat((prefix.path() + "user.reg").c_str(), &st);
        // Joins the registry file's content, its change time down to the nanosecond and each drive
        // link with its target. A rewrite with the same content would still show in the time. The
        // folder drive_c is left out because the export rightly writes its reports there.
        std::string state = readFile(prefix.path() + "user.reg") + std::to_string(st.st_mtime) +
                            "." + std::to_string(st.st_mtim.tv_nsec);
        for (const auto& link : std::filesystem::directory_iterator(prefix.path() + "dosdevices")) {
            state += link.path().string() + ">" + std::filesystem::read_symlink(link).string();
        }
        return state;
    };
    const std::string before = prefixState();

    const ExportRun listed = run({"--wine-prefix", prefix.path(), "--list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(firstLine(listed.out), "Installation " + mapped + " (from Wine prefix " +
                                         prefix.path() + " (C:\\Programme\\Zelvo Größe))");

    // $WINEPREFIX names the prefix when --wine-prefix does not.
    const ExportRun exported = runExport({"--quiet", "tbFilm"}, dir_.path(),
                                         ChildSetup().withEnv("WINEPREFIX", prefix.path()));
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // The report folder must be made inside the folder found on disk and not under the spelling
    // from the registry.
    EXPECT_EQ(readFile(mapped + "Meldungen/tbFilm.log"),
              reportText(expectedReport("tbFilm").lines));
    // Compared after both a listing and an export, so neither of them may have touched the
    // registry file or the links.
    EXPECT_EQ(prefixState(), before);

    // The settings file wins over the prefix, --install over both.
    const SettingsFile settings;
    // Written only now, because the settings file outranks the prefix and would have hidden it
    // from the runs above. It stays in place for the last run too, which shows that --install wins
    // while both other sources name an installation.
    settings.write(install());
    const ExportRun fromSettings = run({"--wine-prefix", prefix.path(), "--list"});
    EXPECT_EQ(firstLine(fromSettings.out),
              "Installation " + install() + " (from settings file " + settings.path() + ")");
    const ExportRun fromCommandLine = run({"--install", mapped, "--list"});
    EXPECT_EQ(firstLine(fromCommandLine.out), "Installation " + mapped + " (from --install)");
}

TEST_F(ZelvoExportTest, NotFoundInTheSettingsFileNorInTheWinePrefix) {
    // The registry points to drive D:, but only c: is linked, so the value is well formed and
    // still leads nowhere. The first message says why, and the second lists the places searched.
    const WinePrefixFixture prefix(wineUserReg(wineStringLine(u"BinaryPath", u"D:\\Zelvo")));
    prefix.linkDrive("c:", "../drive_c");
    const ExportRun r = run({"--wine-prefix", prefix.path(), "--all"});
    EXPECT_EQ(r.exitCode, 2);
    // Needed just for its path in the expected text. It is made after the run and writes nothing,
    // so it has no part in the outcome.
    const SettingsFile settings;
    EXPECT_EQ(
        r.err,
        "zelvo-export: BinaryPath in " + prefix.path() +
            "user.reg is D:\\Zelvo, which is not there: drive D: is not set up: " + prefix.path() +
            "dosdevices/ holds no d:\n"
            "zelvo-export: no installation found: looked in the settings file " +
            settings.path() + " and the Wine prefix " + prefix.path() + "; use --install\n");
    EXPECT_FALSE(fileExists(reports()));
}

// Whatever stands at the name of a settings file, main application's or the
// dialog's own, is never waited on and never read whole: a FIFO, a device,
// a file far too large. --list ends at once, saying why the file was not
// read, within an address space that a whole read of 200 MiB would burst.
TEST_F(ZelvoExportTest, SettingsFilesThatCannotBeReadAreNeverWaitedOnNorReadWhole) {
    const std::string settingsDir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Halvik/";
    std::filesystem::create_directories(settingsDir);
    ChildSetup setup;
    // Points to a prefix that does not exist, so that no installation can turn up there: each run
    // ends with exit code 2 after its message about the settings file.
    setup.env.emplace_back("WINEPREFIX", dir_.path() + "keine-wine");
    // Sanitizers reserve far more address space than such a limit allows, so a sanitized build
    // would not start under it. Elsewhere the limit is 160 × 2^20 bytes, less than the 200 MiB
    // that reading the largest file whole would take.
    if (!kSanitizedBuild) {
        setup.addressSpaceLimit = std::size_t{160} << 20;
    }
    for (const char* name : {"TOLVANE.conf", "ZELVOExport.conf"}) {
        for (const UnreadableKind& kind : kUnreadableSettingsFiles) {
            SCOPED_TRACE(std::string(name) + " is " + kind.what);
            const std::string path = settingsDir + name;
            ASSERT_TRUE(kind.make(path));
            // The time limit turns a wait on a FIFO into a failed check instead of a test run that
            // hangs. The result is asked for hung first and for its exit code after that.
            const ExportRun r =
                ExportProcess({"--list"}, dir_.path(), setup).wait(std::chrono::seconds(30));
            EXPECT_FALSE(r.hung);
            EXPECT_EQ(r.exitCode, 2);
            // Only the first line is compared, as the message about the installation that was not
            // found follows it.
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
                      "zelvo-export: " + path + kind.problem + "\n");
            // Clears the name for the next kind, which is made at the same path. It also keeps a
            // leftover from being met by the rounds for the other settings file and by later
            // tests.
            std::filesystem::remove_all(path);
        }
    }
}

TEST_F(ZelvoExportTest, SettingsValueThatIsNotOnePath) {
    const std::string commaInstall = dir_.path() + "ZELVO, Inc";
    std::filesystem::create_directories(commaInstall + "/Daten");
    writeFixtureDatabase(commaInstall + "/Daten/");
    const SettingsFile settings;
    const std::string message = "zelvo-export: BinaryPath in " + settings.path() +
                                " is not one path; enclose it in double quotes\n";

    // The folder exists and holds a complete database, so the refusal is due to the unquoted comma
    // alone. The same path in quotes is accepted at the end of the test.
    settings.write(commaInstall);
    const ExportRun comma = run({"--all"});
    EXPECT_EQ(comma.exitCode, 2);
    EXPECT_EQ(comma.err.substr(0, message.size()), message) << comma.err;
    EXPECT_NE(comma.err.find("zelvo-export: no installation found"), std::string::npos);

    // The part before the semicolon is a working installation. The value must be refused all the
    // same and not cut at the semicolon, which the absence of the report folder confirms.
    settings.write(install() + ";alt");
    const ExportRun semicolon = run({"--all"});
    EXPECT_EQ(semicolon.exitCode, 2);
    EXPECT_EQ(semicolon.err.substr(0, message.size()), message) << semicolon.err;
    EXPECT_FALSE(fileExists(reports()));

    settings.write("\"" + commaInstall + "\"");
    const ExportRun quoted = run({"--quiet", "tbFilm"});
    EXPECT_EQ(quoted.exitCode, 0) << quoted.err;
    // The accepted value draws no message. tbFilm is complete in the fixture, so standard error
    // has to be empty.
    EXPECT_EQ(quoted.err, "");
    EXPECT_TRUE(fileExists(commaInstall + "/Meldungen/tbFilm.log"));
}

// A database copied from Windows, with its names in another case.
TEST_F(ZelvoExportTest, CopyInAnotherCaseExportsTheSameReports) {
    // Both pairs have the same type, a C string and a function pointer, as the braced list
    // requires. The name also becomes the copy's folder, so the path contains a blank in both
    // rounds.
    for (const auto& [name, respell] :
         {std::pair{"upper case", &upper}, std::pair{"lower case", &lower}}) {
        const std::string copy = dir_.path() + name + "/";
        const std::string data = copy + respell("Daten") + "/";
        const std::string messages = copy + respell("Meldungen") + "/";
        std::filesystem::create_directories(data);
        // The report folder is made in advance in the other case, so the exporter has to find and
        // use it.
        std::filesystem::create_directories(messages);
        for (const auto& file : std::filesystem::directory_iterator(install() + "Daten")) {
            // File names are respelled whole, extension included: Film.dat becomes FILM.DAT or
            // film.dat. No name keeps its expected spelling, so every table has to be found
            // through the search that ignores case.
            std::filesystem::copy_file(file.path(),
                                       data + respell(file.path().filename().string()));
        }
        const ExportRun r = run({"--install", copy, "--all", "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        EXPECT_EQ(r.err, kVerpackungCut + kVormerkNameMissing) << name;
        for (const ExpectedReport& expected : fixtureReports()) {
            EXPECT_EQ(readFile(messages + expected.entry + ".log"), reportText(expected.lines))
                << name << ": " << expected.entry;
        }
        // A folder in the usual spelling beside the existing one would mean that the reports had
        // gone to a second place. This check relies on a file system that tells upper from lower
        // case.
        EXPECT_FALSE(fileExists(copy + "Meldungen")) << name;
    }
}

TEST_F(ZelvoExportTest, SeveralFilesInAnotherCaseAreNotRead) {
    const std::string data = install() + "Daten/";
    // The renaming comes first so that no file with the exact name Film.dat remains. With two
    // files left that differ from it only in case, there is no ground for choosing one.
    std::filesystem::rename(data + "Film.dat", data + "FILM.DAT");
    std::filesystem::copy_file(data + "FILM.DAT", data + "film.dat");
    const ExportRun r = run({"--install", install(), "--quiet", "tbFilm", "tbGenre"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err,
              "zelvo-export: tbFilm: Film.dat could not be opened (cause 1, unknown error); "
              "several files "
              "match it in another case: FILM.DAT and film.dat\n");
    const std::vector<std::string>& lines = expectedReport("tbFilm").lines;
    // The first four lines are the report's heading, so the table is exported without rows, as for
    // one that is locked. tbGenre, named in the same call, is complete.
    EXPECT_EQ(readFile(reports() + "tbFilm.log"),
              reportText(std::vector<std::string>(lines.begin(), lines.begin() + 4)));
    EXPECT_EQ(readFile(reports() + "tbGenre.log"), reportText(expectedReport("tbGenre").lines));

    const ExportRun listed = run({"--install", install(), "--list"});
    EXPECT_NE(
        listed.out.find("Film.dat                        -          -  (unknown error; several "
                        "files match it in another case: FILM.DAT and film.dat)"),
        std::string::npos)
        << listed.out;

    // Two data directories in other cases: neither is read.
    std::filesystem::rename(data, install() + "DATEN");
    std::filesystem::create_directory(install() + "daten");
    // With the data folder itself ambiguous, no table can be read, so the exit code is 3 and not
    // the 4 of a single failed table. The empty folder daten counts as a match even though it
    // holds no database.
    const ExportRun twoDirs = run({"--install", install(), "--quiet", "tbGenre"});
    EXPECT_EQ(twoDirs.exitCode, 3);
    EXPECT_EQ(twoDirs.err.substr(0, twoDirs.err.find('\n') + 1),
              "zelvo-export: several directories of " + install() +
                  " match Daten in another case: DATEN and daten; none of them is used\n");
}

namespace {

// One run of zelvo-export: what it is given, the whole of what it says on
// stderr, its exit code, and the paths that must exist afterwards and those
// that must not (nothing is written where nothing should be).
struct MessageCase {
    const char* what;
    std::vector<std::string> args;
    // Compared for equality with the whole of standard error, so an empty string demands that the
    // run says nothing there.
    std::string err;
    int exitCode;
    // These must be regular files after the run; a folder at the path fails. That tells --output
    // filme.csv taken as a file from the same name taken as a folder.
    std::vector<std::string> written;
    std::vector<std::string> notWritten;
};

}  // namespace

TEST_F(ZelvoExportTest, SaysWhatItSkippedAndForgivesSlips) {
    const std::string I = install();
    // A copy whose Film.dat ends 4 bytes into its fourth record (3 whole records of 9 bytes).
    const std::string cut = dir_.path() + "cut/";
    std::filesystem::create_directories(cut + "Daten");
    writeFixtureDatabase(cut + "Daten/");
    // Confirms the record size on which the expected message rests: 27 bytes are 3 records of 9.
    // With 4 bytes appended the file has 31, so the fourth record begins at byte 27 and ends after
    // 4 of its 9 bytes.
    ASSERT_EQ(readFile(cut + "Daten/Film.dat").size(), 27u);
    writeFile(cut + "Daten/Film.dat", readFile(cut + "Daten/Film.dat") + "\x81\x02\x03\x04");
    const std::string cutFilm =
        "zelvo-export: tbFilm: Film.dat is cut short: it ends 4 bytes into record 4; those bytes "
        "are not exported\n";
    const std::string empty = dir_.path() + "leer/";
    std::filesystem::create_directories(empty);
    const std::string file = dir_.path() + "datei";
    // The content serves as a mark: one case gives this file as --output where a folder is needed,
    // and after the loop it must still be unchanged.
    writeFile(file, "kept");
    const std::string folder = dir_.path() + "ordner/";
    std::filesystem::create_directories(folder);
    const std::string out = dir_.path() + "out/";

    // Each entry fills the fields of MessageCase by position: label, arguments, standard error,
    // exit code, paths that must exist and paths that must not.
    const MessageCase cases[] = {
        // What was skipped, in every format and also under --quiet.
        {"missing table file",
         {"--install", I, "--quiet", "tbVormerkName"},
         kVormerkNameMissing,
         0,
         {reports() + "tbVormerkName.log"},
         {}},
        {"missing table file, CSV",
         {"--install", I, "-q", "--format", "csv", "--output", out, "30"},
         kVormerkNameMissing,
         0,
         {out + "tbVormerkName.csv"},
         {}},
        {"cut last record, JSON to standard output",
         {"--install", cut, "--format", "json", "--output", "-", "tbFilm"},
         cutFilm,
         0,
         {},
         {cut + "Meldungen"}},
        {"cut last record",
         {"--install", cut, "--quiet", "tbFilm"},
         cutFilm,
         0,
         {cut + "Meldungen/tbFilm.log"},
         {}},
        {"both, SQLite",
         {"--install", cut, "--quiet", "--format", "sqlite", "--output", out + "z.sqlite",
          "tbVormerkName", "tbFilm"},
         cutFilm + kVormerkNameMissing,
         0,
         {out + "z.sqlite"},
         {}},
        // Table names in any case, with or without tb.
        {"film", {"--install", I, "-q", "film"}, "", 0, {reports() + "tbFilm.log"}, {}},
        {"Film", {"--install", I, "-q", "Film"}, "", 0, {reports() + "tbFilm.log"}, {}},
        {"TBFILM", {"--install", I, "-q", "TBFILM"}, "", 0, {reports() + "tbFilm.log"}, {}},
        {"misspelt table",
         {"--install", I, "tbFlim"},
         "zelvo-export: unknown table 'tbFlim'; did you mean tbFilm?\n",
         1,
         {},
         {reports()}},
        {"misspelt table under --list",
         {"--install", I, "--list", "Persn"},
         "zelvo-export: unknown table 'Persn'; did you mean tbPerson?\n",
         1,
         {},
         {reports()}},
        {"misspelt compound name",
         {"--install", I, "tbDVD_Fil"},
         "zelvo-export: unknown table 'tbDVD_Fil'; did you mean tbDVD_Film?\n",
         1,
         {},
         {reports()}},
        {"nothing close",
         {"--install", I, "Kassette"},
         "zelvo-export: unknown table 'Kassette'; --list names the tables\n",
         1,
         {},
         {reports()}},
        {"number out of the list",
         {"--install", I, "32"},
         "zelvo-export: unknown table '32'; the tables are numbered 1 to 31\n",
         1,
         {},
         {reports()}},
        // A folder without Daten/.
        {"the Daten folder as installation",
         {"--install", I + "Daten", "--all"},
         "zelvo-export: no Daten/ folder in " + I +
             "Daten/ (the installation is the folder above: " + I + ")\n",
         2,
         {},
         {reports(), I + "Daten/Meldungen"}},
        {"the Daten folder under --list",
         {"--install", I + "Daten", "--list"},
         "zelvo-export: no Daten/ folder in " + I +
             "Daten/ (the installation is the folder above: " + I + ")\n",
         2,
         {},
         {I + "Daten/Meldungen"}},
        {"an empty folder",
         {"--install", empty, "--all"},
         "zelvo-export: no Daten/ folder in " + empty + "\n",
         2,
         {},
         {empty + "Meldungen"}},
        {"no folder",
         {"--install", dir_.path() + "nirgends", "--all"},
         "zelvo-export: " + dir_.path() + "nirgends does not exist\n",
         2,
         {},
         {dir_.path() + "nirgends"}},
        // --output.
        {"one table into a .csv file",
         {"--install", I, "-q", "--format", "csv", "--output", out + "filme.csv", "tbFilm"},
         "",
         0,
         {out + "filme.csv"},
         {out + "filme.csv/tbFilm.csv"}},
        {"the film catalogue into a .csv file",
         {"--install", I, "-q", "--format", "csv", "--output", out + "katalog.csv", "catalogue"},
         "",
         0,
         {out + "katalog.csv"},
         {out + "katalog.csv/catalogue.csv"}},
        {"the film catalogue as a report",
         {"--install", I, "catalogue"},
         "zelvo-export: catalogue is the film catalogue, no table; --format csv, json or xlsx "
         "writes it "
         "(the SQLite file holds it as the view film_catalogue)\n",
         1,
         {},
         {reports()}},
        {"the film catalogue under --list",
         {"--install", I, "--list", "catalogue"},
         "zelvo-export: catalogue is the film catalogue, no table; --format csv, json or xlsx "
         "writes it "
         "(the SQLite file holds it as the view film_catalogue), and --list lists tables\n",
         1,
         {},
         {}},
        {"an existing file as folder",
         {"--install", I, "--format", "csv", "--output", file, "--all"},
         "zelvo-export: --output " + file +
             " is a file; --format csv writes its files into a folder\n",
         1,
         {},
         {reports()}},
        {"an existing folder as SQLite file",
         {"--install", I, "--format", "sqlite", "--output", dir_.path() + "ordner", "--all"},
         "zelvo-export: --output " + dir_.path() +
             "ordner is a folder; --format sqlite writes one file, such as " + folder +
             "zelvo.sqlite\n",
         1,
         {},
         {folder + "zelvo.sqlite", reports()}},
        {"a folder, named as one, for SQLite",
         {"--install", I, "-q", "--format", "sqlite", "--output", out + "neu/", "1"},
         "",
         0,
         {out + "neu/zelvo.sqlite"},
         {}},
        {"a .csv file for two tables",
         {"--install", I, "--format", "csv", "--output", out + "filme.csv", "film", "genre"},
         "zelvo-export: --output " + out +
             "filme.csv names one file; --format csv writes a file per table: name one table, "
             "or a folder (ending in /)\n",
         1,
         {},
         {out + "filme.csv", out}},
        {"a .csv file for JSON",
         {"--install", I, "--format", "json", "--output", out + "x.csv", "film"},
         "zelvo-export: --output " + out +
             "x.csv names a csv file; --format json writes .json files (a path ending in / "
             "names a folder)\n",
         1,
         {},
         {out}},
        {"a .CSV file, in another case",
         {"--install", I, "-q", "--format", "CSV", "--encoding", "UTF-8", "--output", out + "x.CSV",
          "film"},
         "",
         0,
         {out + "x.CSV"},
         {}},
        {"one report into a .log file",
         {"--install", I, "-q", "--output", out + "filme.log", "film"},
         "",
         0,
         {out + "filme.log"},
         {out + "filme.log/tbFilm.log"}},
        {"a .sqlite file for reports",
         {"--install", I, "--output", out + "z.sqlite", "film"},
         "zelvo-export: --output " + out +
             "z.sqlite names a sqlite file; --format report writes .log files (a path ending in / "
             "names a folder)\n",
         1,
         {},
         {out}},
        // Options that do not go together, and empty values.
        {"an empty --install",
         {"--install", "", "1"},
         "zelvo-export: --install was given an empty path; name one, or leave the option out\n",
         1,
         {},
         {reports()}},
        {"an empty --output",
         {"--install", I, "--output", "", "1"},
         "zelvo-export: --output was given an empty path; name one, or leave the option out\n",
         1,
         {},
         {reports()}},
        {"--all with tables",
         {"--install", I, "--all", "film"},
         "zelvo-export: --all exports every table; name tables or give --all, not both\n",
         1,
         {},
         {reports()}},
        {"--partial for reports",
         {"--install", I, "--partial", "film"},
         "zelvo-export: --partial is for a format that writes one file (--format sqlite or xlsx); "
         "--format report writes a file per table\n",
         1,
         {},
         {reports()}},
        {"--force for CSV",
         {"--install", I, "--force", "--format", "csv", "film"},
         "zelvo-export: --force is for a format that writes one file (--format sqlite or xlsx); "
         "--format csv writes a file per table\n",
         1,
         {},
         {reports()}},
        {"--list with --output",
         {"--install", I, "--list", "--output", out},
         "zelvo-export: --list writes nothing; --output does not go with it\n",
         1,
         {},
         {out}},
        {"--list as CSV",
         {"--install", I, "--list", "--format", "csv"},
         "zelvo-export: --list prints a table, or JSON with --format json; --format csv does not "
         "go with it\n",
         1,
         {},
         {reports()}},
        {"--install with --wine-prefix",
         {"--install", I, "--wine-prefix", dir_.path(), "1"},
         "zelvo-export: --install names the installation, so no Wine prefix is asked; give one of "
         "--install and --wine-prefix\n",
         1,
         {},
         {reports()}},
        {"SQLite into a new folder",
         {"--install", I, "-q", "--format", "sqlite", "--output", out + "neu/x.sqlite", "1"},
         "",
         0,
         {out + "neu/x.sqlite"},
         {}},
        {"SQLite in UTF-8",
         {"--install", I, "-q", "--format", "sqlite", "--encoding", "utf-8", "1"},
         "",
         0,
         {reports() + "zelvo.sqlite"},
         {}},
        {"SQLite in Windows-1252",
         {"--install", I, "--format", "sqlite", "--encoding", "windows-1252", "1"},
         "zelvo-export: --format sqlite writes UTF-8 only; --encoding windows-1252 does not go "
         "with it\n",
         1,
         {},
         {reports()}},
        {"JSON in Windows-1252",
         {"--install", I, "--format", "json", "--encoding", "windows-1252", "1"},
         "zelvo-export: --format json writes UTF-8 only; --encoding windows-1252 does not go "
         "with it\n",
         1,
         {},
         {reports()}},
        {"SQLite to standard output",
         {"--install", I, "--format", "sqlite", "--output", "-", "1"},
         "zelvo-export: --format sqlite writes a file; --output - does not go with it\n",
         1,
         {},
         {reports()}},
        // The option parser's messages.
        {"unknown option",
         {"--install", I, "--bogus"},
         "zelvo-export: unknown option --bogus; --help shows the options\n",
         1,
         {},
         {reports()}},
        {"misspelt option",
         {"--instal", I, "1"},
         "zelvo-export: unknown option --instal; did you mean --install?\n",
         1,
         {},
         {reports()}},
        {"jobs that are no number",
         {"--install", I, "--jobs", "abc", "1"},
         "zelvo-export: --jobs takes a whole number from 1 to 64, not 'abc'\n",
         1,
         {},
         {reports()}},
        {"an unknown format",
         {"--install", I, "--format", "xls", "1"},
         "zelvo-export: --format takes report, csv, json, sqlite or xlsx, not 'xls'\n",
         1,
         {},
         {reports()}},
        {"a format twice",
         {"--install", I, "--format", "csv", "--format", "json", "1"},
         "zelvo-export: --format takes one value; give it once\n",
         1,
         {},
         {reports()}},
        {"no table",
         {"--install", I},
         "zelvo-export: name the tables to export, or --all; --help shows the options\n",
         1,
         {},
         {reports()}},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both output places are emptied before each case, so a file from an earlier case cannot
        // pass for one written now. The folder cut is not emptied: the case that sends JSON to
        // standard output expects no Meldungen there and so has to stay ahead of the case that
        // writes a report into it.
        std::filesystem::remove_all(reports());
        std::filesystem::remove_all(out);
        const ExportRun r = run(c.args);
        // These checks do not end the test, so one wrong message leaves the remaining cases
        // running, and the trace names the case at fault.
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exitCode, c.exitCode);
        for (const std::string& path : c.written) {
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
        }
        for (const std::string& path : c.notWritten) {
            EXPECT_FALSE(fileExists(path)) << path;
        }
    }
    EXPECT_EQ(readFile(file), "kept");
}

TEST_F(ZelvoExportTest, SummaryCountsWhatWasSkipped) {
    const std::string cut = dir_.path() + "cut/";
    std::filesystem::create_directories(cut + "Daten");
    writeFixtureDatabase(cut + "Daten/");
    // Two bytes after three whole records of 9 give a file of 29 bytes, hence "2 bytes into record
    // 4" in the message.
    writeFile(cut + "Daten/Film.dat", readFile(cut + "Daten/Film.dat") + "\x81\x02");
    const ExportRun r = run({"--install", cut, "--all"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The two cut files are this Film.dat and the fixture's Verpackung.dat, while VormerkName.dat
    // is the one missing. The run still counts 30 of 30 and ends with 0.
    EXPECT_EQ(r.out, "30 of 30 reports written to " + cut + "Meldungen/, 1 missing, 2 cut short\n");
    EXPECT_EQ(r.err,
              "zelvo-export: tbFilm: Film.dat is cut short: it ends 2 bytes into record 4; those "
              "bytes are not "
              "exported\n" +
                  kVerpackungCut + kVormerkNameMissing);
    // --quiet silences the summary, not what was skipped.
    const ExportRun quiet = run({"--install", cut, "--all", "--quiet"});
    EXPECT_EQ(quiet.out, "");
    // Comparing with the first run's text ties the two together: the same messages in the same
    // order, with or without --quiet.
    EXPECT_EQ(quiet.err, r.err);
}

TEST_F(ZelvoExportTest, SettingsValueThatLeadsNowhereLetsTheWinePrefixBeAsked) {
    const WinePrefixFixture prefix(wineUserReg(wineStringLine(u"BinaryPath", u"C:\\Zelvo")));
    prefix.linkDrive("c:", "../drive_c");
    std::filesystem::create_directories(prefix.path() + "drive_c/Zelvo/Daten");
    writeFixtureDatabase(prefix.path() + "drive_c/Zelvo/Daten/");
    const std::string mapped =
        std::filesystem::canonical(prefix.path() + "drive_c").string() + "/Zelvo/";
    const SettingsFile settings;
    // The settings file is read first and names a folder that does not exist. That costs a message
    // but not the search, which goes on to the prefix and ends with exit code 0.
    settings.write(dir_.path() + "nirgends");
    const ExportRun r = run({"--wine-prefix", prefix.path(), "--list", "film"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "zelvo-export: BinaryPath in " + settings.path() + " is " + dir_.path() +
                         "nirgends, which does not exist\n");
    EXPECT_EQ(firstLine(r.out),
              "Installation " + mapped + " (from Wine prefix " + prefix.path() + " (C:\\Zelvo))");
}

TEST_F(ZelvoExportTest, ClosedPipeEndsTheProgramQuietly) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--install", install(), "--format", "csv", "--output", "-",
                                   "tbFilm"},
          std::vector<std::string>{"--install", install(), "--list"}}) {
        ChildSetup setup;
        // Nobody reads the child's standard output, so writing to it raises SIGPIPE.
        setup.closedPipe = true;
        const ExportRun r = runExport(args, dir_.path(), setup);
        ASSERT_EQ(r.refused, "");
        // The program must end by the signal itself, as command-line tools do by default, and not
        // catch it and return an exit code. Standard error has to stay empty, so that a pipeline
        // cut off early shows no complaint.
        EXPECT_EQ(r.signal, SIGPIPE) << args.back() << ": exit " << r.exitCode;
        EXPECT_EQ(r.err, "") << args.back();
    }
}

namespace {

// The options (-q, --quiet, ...) that the option lines of `zelvo-export
// --help` name: the first word of each line of its Options section.
std::set<std::string> optionsOfHelp(const std::string& help) {
    std::set<std::string> options;
    // If the heading is missing, find() gives npos and substr() throws, which fails the test
    // instead of yielding an empty set.
    std::istringstream lines(help.substr(help.find("\nOptions:")));
    std::string line;
    // The text begins with the line break before "Options:", so the first getline() takes an empty
    // line and the second takes the heading. Without these two, the loop would stop at once, as an
    // empty line is its end mark.
    std::getline(lines, line);
    std::getline(lines, line);
    for (; std::getline(lines, line) && !line.empty();) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (!first.starts_with("-")) {
            continue;  // a description on a line of its own
        }
        // Short and long names stand together without a blank, so "-q,--quiet" gives -q and
        // --quiet. With a blank after the comma, the first word would be "-q," and the long name
        // would be lost.
        std::istringstream names(first);
        for (std::string name; std::getline(names, name, ',');) {
            options.insert(name);
        }
    }
    return options;
}

// The options that the README's table of zelvo-export's options names: the
// first word of each `code` span in its first column.
std::set<std::string> optionsOfReadme(const std::string& readme) {
    std::set<std::string> options;
    std::istringstream lines(readme.substr(readme.find("\n## zelvo-export")));
    std::string line;
    // Skips ahead to the table's heading, which must match to the letter. If it is not found, the
    // lines run out and the set stays empty, so the comparison with the help text fails.
    while (std::getline(lines, line) && line != "| option | meaning |") {
    }
    std::getline(lines, line);  // |---|---|
    for (; std::getline(lines, line) && line.starts_with("|");) {
        // Takes the text between the first two bars. For "| `-q` | quiet |" the second bar is at
        // 7, so substr(1, 6) gives " `-q` ".
        const std::string first = line.substr(1, line.find('|', 1) - 1);
        // Goes from one opening backtick to the next: the inner find() locates the closing one,
        // and the search resumes after it. The backticks in the column have to come in pairs.
        for (std::size_t at = first.find('`'); at != std::string::npos;
             at = first.find('`', first.find('`', at + 1) + 1)) {
            const std::string code = first.substr(at + 1, first.find('`', at + 1) - at - 1);
            if (code.starts_with("-")) {
                // Cuts off a value after the option, so `--output DIR` gives --output. Without a
                // blank, find() returns npos and the whole span is kept.
                options.insert(code.substr(0, code.find(' ')));
            }
        }
    }
    return options;
}

// The options that the man page's list of options names: every `Fl x` of
// its `.It` lines.
std::set<std::string> optionsOfManPage(const std::string& page) {
    std::set<std::string> options;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(".It Fl ")) {
            continue;
        }
        std::istringstream words(line);
        // In mdoc, Fl puts one dash before its argument, so a long option is written with a dash
        // of its own. ".It Fl q , Fl -quiet" gives -q and --quiet; words that do not follow Fl,
        // such as the comma, are passed over.
        for (std::string word, previous; words >> word; previous = word) {
            if (previous == "Fl") {
                options.insert("-" + word);
            }
        }
    }
    return options;
}

}  // namespace

TEST_F(ZelvoExportTest, HelpReadmeAndManPageNameTheSameOptions) {
    const ExportRun help = run({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::set<std::string> options = optionsOfHelp(help.out);
    // The README and the man page are measured against this set, so it is first checked for a few
    // known names. Otherwise three parsers that found nothing would agree with each other.
    EXPECT_TRUE(options.contains("--quiet") && options.contains("-q") && options.contains("-j"))
        << help.out;
    // ZELVO_SOURCE_DIR is joined to the path as a string literal at compile time, so the source
    // tree has to be present where the test runs.
    EXPECT_EQ(optionsOfReadme(readFile(ZELVO_SOURCE_DIR "/README.md")), options);
    EXPECT_EQ(optionsOfManPage(readFile(ZELVO_SOURCE_DIR "/dist/zelvo-export.1")), options);
    // What -q silences, said alike.
    EXPECT_NE(help.out.find("no progress line and no summary; what was skipped and every error "
                            "are still said"),
              std::string::npos);
}

// A SQLite file or workbook at the target is replaced only when it is an
// earlier export holding nothing but what an export writes; anything else
// stays, byte for byte, unless --force.
TEST_F(ZelvoExportTest, OnlyItsOwnOneFileExportIsReplaced) {
    for (const std::string format : {"sqlite", "xlsx"}) {
        SCOPED_TRACE(format);
        const std::string notes = dir_.path() + "important." + format;
        writeFile(notes, "hello\n");
        // Exports one table to the target with the same options each time; further options such as
        // --force are added after the table name.
        const auto exportTo = [&](const std::string& target, std::vector<std::string> more = {}) {
            std::vector<std::string> args = {"--install", install(),  "-q",   "--format",
                                             format,      "--output", target, "tbGenre"};
            args.insert(args.end(), more.begin(), more.end());
            return run(args);
        };
        const ExportRun foreign = exportTo(notes);
        EXPECT_EQ(foreign.exitCode, 1);
        EXPECT_EQ(foreign.err, "zelvo-export: " + notes +
                                   " is not a file zelvo-export wrote; choose another name or "
                                   "remove it (--force replaces it)\n");
        // The refusal must come before the target is opened for writing, or the content would be
        // lost in spite of the message.
        EXPECT_EQ(readFile(notes), "hello\n");
        const ExportRun forced = exportTo(notes, {"--force"});
        EXPECT_EQ(forced.exitCode, 0);
        EXPECT_NE(readFile(notes), "hello\n");

        const std::string own = dir_.path() + "zelvo." + format;
        // The first export makes the file and the second finds it there. Only the second one tests
        // that the program recognises its own work and replaces it without --force.
        ASSERT_EQ(exportTo(own).exitCode, 0);
        const ExportRun again = exportTo(own);  // an earlier export: replaced
        EXPECT_EQ(again.exitCode, 0);
        EXPECT_EQ(again.err, "");
    }

    // A table of the user's own in an earlier export.
    const std::string db = dir_.path() + "zelvo.sqlite";
    // Adds a table to the database that the sqlite round of the loop left behind. It needs the
    // sqlite3 command on the path, and the single quotes around the file name assume a temporary
    // path without one.
    ASSERT_EQ(std::system(("sqlite3 '" + db + "' 'CREATE TABLE my_notes (x)'").c_str()), 0);
    const std::string withNotes = readFile(db);
    const ExportRun added =
        run({"--install", install(), "-q", "--format", "sqlite", "--output", db, "tbGenre"});
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_EQ(added.err, "zelvo-export: " + db +
                             " holds tables zelvo-export did not write (my_notes); choose another "
                             "name or remove them (--force replaces it)\n");
    // The content was read after my_notes had been added, so equality shows that the refused
    // export changed nothing in the file, the added table included.
    EXPECT_EQ(readFile(db), withNotes);
}
