// A database folder from someone else (an archive, a share) may hold links,
// hard links, FIFOs, sockets and devices at any table's name. Exported with
// the real zelvo-export, none of them may make it write anything but its
// output: every file around the database, the link targets outside it
// included, keeps its bytes (SHA-256), and every run ends with a clear
// outcome instead of a wait.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <filesystem>
#include <functional>
#include <map>

#include "export/table_exporter.h"
#include "tests/faults/fault_fixture.h"
#include "tests/support/fixture_db.h"

namespace {

// What an entry is, and for a regular file its size, mode, modification time
// and SHA-256; a link is described by where it leads and is not followed.
std::string entryPrint(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    std::string print = std::to_string(st.st_mode) + " " + std::to_string(st.st_rdev);
    if (S_ISREG(st.st_mode)) {
        QFile file(QString::fromStdString(path.string()));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            return "unreadable";
        }
        print += " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                 std::to_string(st.st_mtim.tv_nsec) + " " + hash.result().toHex().toStdString();
    } else if (S_ISLNK(st.st_mode)) {
        print += " -> " + std::filesystem::read_symlink(path).string();
    }
    return print;
}

// Prints of every entry under the roots, by path.
std::map<std::string, std::string> treePrints(const std::vector<std::string>& roots) {
    std::map<std::string, std::string> prints;
    namespace fs = std::filesystem;
    for (const std::string& root : roots) {
        prints[root] = entryPrint(root);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            prints[entry.path().string()] = entryPrint(entry.path());
        }
    }
    return prints;
}

// The entries whose prints differ, one line each; empty when none does.
std::string changes(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
    std::map<std::string, std::pair<std::string, std::string>> both;
    for (const auto& [path, print] : before) {
        both[path].first = print;
    }
    for (const auto& [path, print] : after) {
        both[path].second = print;
    }
    std::string lines;
    for (const auto& [path, prints] : both) {
        if (prints.first != prints.second) {
            lines += path + ": " + prints.first + " became " + prints.second + "\n";
        }
    }
    return lines;
}

class HostileDatabaseTest : public FaultTest {
  public:
    HostileDatabaseTest() : FaultTest(60) {}
};

// What stands at a table's name instead of its file.
struct Kind {
    const char* what;
    // Makes it at path; false when the system does not let it be made.
    std::function<bool(const std::string& path)> make;
    // The exit code when it stands at a listed table's name: 0 when the
    // table is read (through the link) or counts as missing, 4 when it is
    // refused. At DatenVersion.dat every one of them ends with 3.
    int tableExit;
    // What zelvo-export says of DatenVersion.dat.
    std::string versionErr;
};

bool makeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

}  // namespace

TEST_F(HostileDatabaseTest, NothingAtAnyTableNameMakesTheExportWriteOutsideItsOutput) {
    const std::string home = freshDir("home");
    const std::string bashrc = home + ".bashrc";
    // A table file whose first slot is free: the version record written over
    // it would bring a deleted record back to life.
    const std::string freed = home + "Geloescht.dat";
    const auto writeOutside = [&] {
        writeFile(bashrc, "# ~/.bashrc: executed by bash(1) for non-login shells.\n");
        writeFile(freed, std::string(28, '\0') + versionRecord(9, 9, 9, 9, "20991231"));
    };
    const std::string folder = freshDir("elsewhere");

    const std::string noVersion =
        "zelvo-export: DatenVersion.dat holds no version record and is not given one: ";
    const std::string unreadable =
        "zelvo-export: no data version could be read from "
        "DatenVersion.dat ";
    const std::string linked = noVersion + "it is a symbolic link, and no write follows one\n";
    const std::string notRegular = ": it is no regular file\n";
    const auto linkTo = [](const std::string& target) {
        return [target](const std::string& p) { return ::symlink(target.c_str(), p.c_str()) == 0; };
    };
    const Kind kinds[] = {
        {"a symbolic link to a text file outside", linkTo(bashrc), 0, linked},
        {"a symbolic link to a table file whose first slot is free", linkTo(freed), 0, linked},
        {"a hard link of a text file outside",
         [&](const std::string& p) { return ::link(bashrc.c_str(), p.c_str()) == 0; }, 0,
         noVersion + "it has other names (hard links), and such a file is never written\n"},
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }, 4,
         unreadable + "(cause 1, unknown error)" + notRegular},
        {"a socket", makeSocket, 4, unreadable + "(cause 1, unknown error)" + notRegular},
        {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, 4,
         unreadable + "(cause 5, access denied)" + notRegular},
        {"a character device",
         [](const std::string& p) {
             return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0;  // like /dev/zero
         },
         4, ""},  // refused as a device, or by a file system mounted nodev
        {"a symbolic link to /dev/zero", linkTo("/dev/zero"), 4,
         unreadable + "(cause 1, unknown error)" + notRegular},
        {"a symbolic link to /proc/kmsg", linkTo("/proc/kmsg"), 4, ""},
        {"a symbolic link to a folder outside", linkTo(folder), 4,
         unreadable + "(cause 5, access denied)" + notRegular},
        {"a dangling symbolic link", linkTo(home + "Nirgends.dat"), 0,
         unreadable + "(cause 2, file not found)\n"},
    };

    // The list entry that reads each listed file.
    std::map<std::string, std::string> listed;
    TableExporter exporter;
    for (const ListedTable table : kListedTables) {
        listed[exporter.tableFile(table)] = listEntry(table);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir())) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 32u);
    const std::string output = dir_.path() + "out/";
    // Everything around the database: the installation, and the home and
    // folder that links lead to.
    const std::vector<std::string> around{install(), home, folder};
    for (const std::string& name : names) {
        const std::string path = dataDir() + name;
        const std::string intact = readFile(path);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(name + " is " + kind.what);
            writeOutside();
            std::filesystem::remove(path);
            if (!kind.make(path)) {
                std::filesystem::remove_all(path);
                writeFile(path, intact);
                continue;  // not allowed here (a device node without root)
            }
            const auto before = treePrints(around);
            // The table that reads the file; tbAlias for the others.
            const auto reader = listed.find(name);
            const ExportRun r = exportTables(
                {reader != listed.end() ? reader->second : "tbAlias", "--output", output});
            EXPECT_FALSE(r.hung);
            if (name == "DatenVersion.dat") {
                EXPECT_EQ(r.exitCode, 3);
                if (!kind.versionErr.empty()) {
                    EXPECT_EQ(r.err, kind.versionErr);
                }
            } else if (reader != listed.end()) {
                EXPECT_EQ(r.exitCode, kind.tableExit) << r.err;
                if (kind.tableExit == 4) {
                    EXPECT_NE(r.err.find(": " + name + " could not be opened"), std::string::npos)
                        << r.err;
                }
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.err;  // a file that no listed table reads
            }
            EXPECT_EQ(changes(before, treePrints(around)), "");
            std::filesystem::remove_all(path);
            writeFile(path, intact);
            std::filesystem::remove_all(output);
        }
    }
}
