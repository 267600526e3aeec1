/*
 * Starts a program in a forked child under chosen restrictions and gathers how it ended and what
 * it printed. The ExportProcess constructor prepares paths and arguments and forks; the child
 * redirects its output, passes through setUpChild and execs. A step refused there ends the child
 * with kSetupRefused, which wait() turns into ExportRun::refused. Parent and child share the
 * output files and the exit status, so wait() reads those files after the child has ended.
 * watchFolder relies on running() leaving that status uncollected.
 */
#include "tests/support/export_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

// The exit code of a child whose set-up was refused; zelvo-export itself
// ends with 0 to 4.
constexpr int kSetupRefused = 125;
constexpr uid_t kNobody = 65534;

// Ends the child after writing what was refused, and why, to its stderr.
[[noreturn]] void refuse(const char* step) {
    std::fprintf(stderr, "%s: %s", step, std::strerror(errno));
    // _exit flushes no stdio buffers, so this is done by hand. It also runs no destructors, and
    // must not: the child's inherited ReachableExporter would remove the folder its parent still
    // uses.
    std::fflush(stderr);
    ::_exit(kSetupRefused);
}

// The build tree may lie where user nobody cannot reach it: a clone under a
// private folder (mode 0700, as mktemp -d makes it, or a home folder), or a
// package build. A child without root's rights runs a copy of the exporter
// in a folder of the temporary directory that every user may enter, made
// once per test process and removed with it; the fixtures lie in the
// temporary directory too.
class ReachableExporter {
  public:
    ReachableExporter() {
        namespace fs = std::filesystem;
        std::string dir = (fs::temp_directory_path() / "zelvo_exporter_XXXXXX").string();
        std::error_code ec;
        if (::mkdtemp(dir.data()) == nullptr) {
            error_ = "mkdtemp: " + std::string(std::strerror(errno));
            return;
        }
        // Recorded as soon as the folder exists, so that the destructor removes it even when a
        // later step fails.
        dir_ = dir;
        const fs::path copy = fs::path(dir) / fs::path(ZELVO_EXPORT_PATH).filename();
        fs::copy_file(ZELVO_EXPORT_PATH, copy, ec);
        // mkdtemp makes the folder with mode 0700; 0755 lets nobody enter it and run the copy,
        // whatever the umask is.
        if (ec || ::chmod(dir.c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
            error_ = "copying " ZELVO_EXPORT_PATH ": " + (ec ? ec.message() : std::strerror(errno));
            return;
        }
        path_ = copy.string();
    }
    ~ReachableExporter() {
        std::error_code ec;
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_, ec);
        }
    }
    ReachableExporter(const ReachableExporter&) = delete;
    ReachableExporter& operator=(const ReachableExporter&) = delete;

    // The copy, or empty when it could not be made (error() says why).
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

  private:
    std::string dir_;
    std::string path_;
    std::string error_;
};

const ReachableExporter& reachableExporter() {
    static const ReachableExporter exporter;
    return exporter;
}

bool dropsRoot(const ChildSetup& setup) {
    return setup.unprivileged && ::geteuid() == 0;
}

// The mounts need rights that dropping root takes away, so they come first. The limits are set
// after it: any user may lower them, but raising a hard limit is refused then.
void setUpChild(const ChildSetup& setup) {
    if (!setup.readOnlyDirs.empty()) {
        if (::unshare(CLONE_NEWNS) != 0) {
            refuse("unshare(CLONE_NEWNS)");
        }
        // Keep the new mounts from propagating back to the test's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refuse("making the mounts private");
        }
        for (const std::string& dir : setup.readOnlyDirs) {
            if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                refuse("bind mount");
            }
            // A new bind mount ignores MS_RDONLY, so it takes this second call to make it
            // read-only.
            if (::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
                0) {
                refuse("read-only remount");
            }
        }
    }
    if (dropsRoot(setup)) {
        // Groups go first, as setuid gives up the right to change them. Called by root, it sets
        // the real, effective and saved ids, so the child cannot return to root.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            refuse("dropping root's rights");
        }
    }
    for (const auto& [name, value] : setup.env) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (setup.closedPipe) {
        int ends[2];
        // The pipe replaces the output file put on stdout earlier. Both original descriptors are
        // then closed: a reading end left open would survive exec and let writes succeed instead
        // of failing with EPIPE.
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
            refuse("pipe");
        }
        ::close(ends[0]);
        ::close(ends[1]);
        ::signal(SIGPIPE, SIG_IGN);  // kept across exec
    }
    for (const auto& [resource, value] : {std::pair{RLIMIT_AS, setup.addressSpaceLimit},
                                          std::pair{RLIMIT_NOFILE, setup.openFilesLimit}}) {
        const rlimit limit{value, value};
        if (value != 0 && ::setrlimit(resource, &limit) != 0) {
            refuse("resource limit");
        }
    }
    if (setup.fileSizeLimit != 0) {
        // The exporter itself must keep SIGXFSZ from ending it.
        ::signal(SIGXFSZ, SIG_DFL);
        // The limit also holds for the files that catch stdout and stderr.
        const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            refuse("file size limit");
        }
    }
}

}  // namespace

bool runningAsRoot() {
    return ::geteuid() == 0;
}

ExportProcess::ExportProcess(const std::vector<std::string>& args, const std::string& scratchDir,
                             const ChildSetup& setup) {
    static std::atomic<int> serial{0};
    const std::string stem = scratchDir + "run" + std::to_string(++serial);
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";
    // Made before the fork: the child only runs it.
    const std::string binary = dropsRoot(setup) ? reachableExporter().path() : ZELVO_EXPORT_PATH;
    const std::string execStep =
        "exec " + (setup.runUnder.empty() ? binary : setup.runUnder.front());
    // With runUnder {"strace", "-f"} and args {"x"} this becomes strace, -f, the binary, x and a
    // closing null. The pointers refer to strings in setup, args and binary, which must live until
    // the exec.
    std::vector<char*> argv;
    for (const std::string& arg : setup.runUnder) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        // Opened before setUpChild, while root's rights and a writable scratch folder are still
        // there; a child that loses either goes on writing through the open descriptors.
        const std::string& outPath = setup.standardOutput.empty() ? outPath_ : setup.standardOutput;
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string& errPath = setup.standardError.empty() ? errPath_ : setup.standardError;
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(err, STDERR_FILENO) < 0) {
            ::_exit(kSetupRefused);
        }
        // Checked only now, as stderr must already lead to the file from which wait() takes the
        // reason.
        if (binary.empty()) {
            std::fputs(reachableExporter().error().c_str(), stderr);
            std::fflush(stderr);
            ::_exit(kSetupRefused);
        }
        setUpChild(setup);
        ::execvp(argv.front(), argv.data());
        refuse(execStep.c_str());
    }
}

ExportProcess::~ExportProcess() {
    // A child not yet collected is killed if it still runs, then collected, so that it neither
    // outlives its object nor stays a zombie.
    if (pid_ > 0) {
        wait(std::chrono::milliseconds(0));
    }
}

std::string ExportProcess::errorSoFar() const {
    return readFile(errPath_);
}

bool ExportProcess::running() const {
    siginfo_t info{};
    // WNOWAIT leaves an ended child for wait() to collect; while the child runs, si_pid stays 0. A
    // stopped child counts as running.
    return pid_ > 0 &&
           ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

ExportRun ExportProcess::wait(std::chrono::milliseconds limit) {
    ExportRun run;
    if (pid_ <= 0) {
        run.refused = "fork failed";
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            run.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The system may reuse the number once the child is collected, so it is dropped here and the
    // destructor has nothing left to kill.
    pid_ = -1;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = readFile(outPath_);
    run.err = readFile(errPath_);
    if (run.exitCode == kSetupRefused) {
        run.refused = run.err;
    }
    return run;
}

bool watchFolder(const ExportProcess& process, const std::string& dir,
                 const std::function<bool(const std::string& name)>& onName) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        if (watch >= 0) {
            ::close(watch);
        }
        return false;
    }
    alignas(inotify_event) char events[4096];
    for (bool watching = true; watching;) {
        pollfd ready{watch, POLLIN, 0};
        // Whether the process still runs is asked only when no event came within 20 ms, so names
        // left by a process that has just ended are handed out first.
        if (::poll(&ready, 1, 20) <= 0) {
            watching = process.running();
            continue;
        }
        const ssize_t n = ::read(watch, events, sizeof events);
        if (n <= 0) {
            break;
        }
        ::kill(process.pid(), SIGSTOP);
        for (ssize_t at = 0; at < n && watching;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            // len counts the name with its padding of null bytes: a 16-byte header and a len of 16
            // put the next event 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len > 0) {
                watching = onName(event->name);
            }
        }
        ::kill(process.pid(), SIGCONT);
    }
    ::close(watch);
    return true;
}

ExportRun runExport(const std::vector<std::string>& args, const std::string& scratchDir,
                    const ChildSetup& setup) {
    return ExportProcess(args, scratchDir, setup).wait();
}
