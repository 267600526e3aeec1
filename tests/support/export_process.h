// Runs the real zelvo-export binary in a child process: optionally without
// root's rights, with directories mounted read-only in a private mount
// namespace, and with extra environment variables. A child that does not end
// within its time limit is killed and reported as hung, so that a hang fails
// a test instead of blocking it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// True when the binary is built under AddressSanitizer or ThreadSanitizer
// (as the tests are): its address space then holds the shadow memory too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

struct ChildSetup {
    // Run as user and group 65534 (nobody) when the tests run as root, so
    // that file permissions apply; otherwise as the current user. Nobody
    // runs a copy of the binary in the temporary directory, wherever the
    // build tree lies; what it reads and writes must lie where it can reach.
    bool unprivileged = false;
    // Directories bind-mounted read-only over themselves, in a mount
    // namespace of the child's own (needs root, or a sandbox that allows it).
    std::vector<std::string> readOnlyDirs;
    std::vector<std::pair<std::string, std::string>> env;
    // Standard output a pipe whose reading end is closed, as after `| head`
    // has ended, with SIGPIPE ignored as the parent may have left it.
    bool closedPipe = false;
    // Files larger than this many bytes cannot be written (RLIMIT_FSIZE; a
    // write beyond it sends SIGXFSZ, whose default ends the process, and
    // fails with EFBIG where the signal is ignored); 0 for no limit.
    std::size_t fileSizeLimit = 0;
    // Address space of the child in bytes (RLIMIT_AS, as prlimit --as sets
    // it); 0 for no limit. Not for sanitizer builds, whose shadow memory
    // alone is larger.
    std::size_t addressSpaceLimit = 0;
    // Open files at once (RLIMIT_NOFILE, as ulimit -n sets it); 0 for no limit.
    std::size_t openFilesLimit = 0;
    // Standard output goes to this file (such as /dev/full) instead of one
    // in the scratch directory; empty for that one.
    std::string standardOutput;
    // Standard error goes to this file (such as a terminal's name) instead of
    // one in the scratch directory; ExportRun::err is then empty.
    std::string standardError;
    // A program that runs the exporter, with its arguments (such as strace
    // and its options), found in PATH; the exporter and its arguments follow
    // them. Empty: the exporter runs itself.
    std::vector<std::string> runUnder;

    static ChildSetup withoutRoot() {
        ChildSetup setup;
        setup.unprivileged = true;
        return setup;
    }
    static ChildSetup readOnly(const std::string& dir) {
        ChildSetup setup;
        setup.readOnlyDirs.push_back(dir);
        return setup;
    }
    ChildSetup& withEnv(const std::string& name, const std::string& value) {
        env.emplace_back(name, value);
        return *this;
    }
};

struct ExportRun {
    int exitCode = -1;    // -1 when the process did not exit normally
    int signal = 0;       // the signal that ended it, else 0
    bool hung = false;    // killed after its time limit
    std::string refused;  // the set-up step the system refused; the binary did not run
    std::string out;
    std::string err;
};

// A running zelvo-export. Its standard output and error go to files in
// scratchDir (a directory ending in a separator).
class ExportProcess {
  public:
    ExportProcess(const std::vector<std::string>& args, const std::string& scratchDir,
                  const ChildSetup& setup = {});
    ~ExportProcess();
    ExportProcess(const ExportProcess&) = delete;
    ExportProcess& operator=(const ExportProcess&) = delete;

    // Waits for the end of the process, at most limit; a process still
    // running then is killed.
    ExportRun wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

    pid_t pid() const { return pid_; }
    // What the process has written to standard error so far.
    std::string errorSoFar() const;
    // True until the process has ended.
    bool running() const;

  private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

// Watches dir while process runs: each name that appears there (a file
// created, or renamed into it) is handed to onName while the process is
// stopped (SIGSTOP), which then goes on (SIGCONT). Ends when the process
// has ended or onName returns false; false when dir could not be watched.
bool watchFolder(const ExportProcess& process, const std::string& dir,
                 const std::function<bool(const std::string& name)>& onName);

// Starts zelvo-export with args and waits for its end.
ExportRun runExport(const std::vector<std::string>& args, const std::string& scratchDir,
                    const ChildSetup& setup = {});

// True when the tests run as root: read and write permissions are then
// tested through a child without root's rights.
bool runningAsRoot();
