// An exclusive lock (flock) on an output folder, for the reports that one
// exporter writes there before or after another's. Waiting for another
// exporter's lock is said (whom it waits for) and bounded: a stopped or hung
// exporter never makes another wait without end or without a word.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

// What an export is waiting for.
struct WaitNotice {
    std::string folder;
    // The holder of the lock: its process ID and program name, as /proc/locks
    // and /proc/<pid>/comm tell them; 0 and empty when they cannot be told.
    int pid = 0;
    std::string program;
    std::chrono::seconds limit{0};  // how long the run waits at most
    bool first = true;  // the first notice of this wait; later ones come while it goes on
};

// How a run waits for the locks of others: at most limit in all, saying so
// through waiting (first when the wait begins, then about ten times a
// second while it goes on), and not at all any more once cancel is set.
struct WaitPolicy {
    std::chrono::seconds limit{60};
    std::function<void(const WaitNotice&)> waiting;
    const std::atomic<int>* cancel = nullptr;
};

// The time a run has left to wait, across all the locks it takes.
class WaitBudget {
  public:
    explicit WaitBudget(const WaitPolicy& policy) : policy_(policy) {}
    const WaitPolicy& policy() const { return policy_; }
    std::chrono::milliseconds waited{0};
    bool gaveUp = false;  // the limit was reached once: no more waiting in this run

  private:
    const WaitPolicy& policy_;
};

class FolderLock {
  public:
    // Locks dir, waiting for another holder within budget. A folder that
    // cannot be opened or locked for another reason is used without the
    // lock (error() 0).
    FolderLock(const std::string& dir, WaitBudget& budget);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // ETIMEDOUT when the wait was given up, ECANCELED when it was cancelled;
    // nothing may then be written into the folder. 0 otherwise.
    int error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
};

// The process that holds a flock on the file at path, as /proc/locks tells
// it; 0 when it cannot be told.
int lockHolder(const std::string& path);
