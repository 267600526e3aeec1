/*
 * Workers and the calling thread draw positions in startOrder from one atomic counter, so no index
 * is run twice. Workers pass finished indices back through a list under a mutex; joining and
 * delivering stay on the calling thread, so their bookkeeping needs no lock. Setting the counter
 * to n keeps further work from starting.
 */
#include "export/scheduler.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

void runShared(const std::vector<std::size_t>& startOrder, unsigned threads,
               const std::function<void(std::size_t)>& part,
               const std::function<void(std::size_t)>& here,
               const std::function<void(std::size_t)>& join,
               const std::function<void(std::size_t)>& deliver) {
    const std::size_t n = startOrder.size();
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::size_t> ready;  // parts done and not yet joined
    ready.reserve(n);                // so that a worker never allocates under the lock
    std::exception_ptr partError;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < n;) {
            const std::size_t i = startOrder[k];
            std::exception_ptr error;
            try {
                part(i);
            } catch (...) {
                error = std::current_exception();
                next = n;  // start nothing more
            }
            {
                const std::lock_guard lock(mutex);
                // Pushed after a failure too: the calling thread waits for a non-empty list and
                // would otherwise sleep on without seeing partError.
                ready.push_back(i);
                if (error && !partError) {
                    partError = error;
                }
            }
            finished.notify_one();
        }
    };
    std::vector<char> complete(n, 0);
    std::size_t completed = 0;
    std::size_t delivered = 0;
    const auto completes = [&](std::size_t i) {
        complete[i] = 1;
        ++completed;
        // If 2, 0, 1 complete in that order, 2 delivers nothing, 0 delivers itself, and 1 delivers
        // 1 and then 2.
        while (delivered < n && complete[delivered] != 0) {
            deliver(delivered++);
        }
    };
    const auto joinReady = [&](bool wait) {
        std::vector<std::size_t> done;
        {
            std::unique_lock lock(mutex);
            if (wait) {
                finished.wait(lock, [&] { return !ready.empty(); });
            }
            done.assign(ready.begin(), ready.end());  // ready keeps its room
            ready.clear();
            if (partError) {
                std::rethrow_exception(partError);
            }
        }
        for (const std::size_t i : done) {
            join(i);
            completes(i);
        }
    };
    std::vector<std::jthread> pool;  // joined before the state above is gone
    try {
        while (pool.size() < threads) {
            pool.emplace_back(worker);
        }
    } catch (const std::system_error&) {
        // fewer threads: this one takes more of the tables
    }
    try {
        // Finished parts are joined before each draw, so they wait for at most one here().
        for (std::size_t k; (joinReady(false), k = next.fetch_add(1)) < n;) {
            const std::size_t i = startOrder[k];
            here(i);
            completes(i);
        }
        // All indices are drawn by now, but workers may still be running some; each pass sleeps
        // until at least one arrives.
        while (completed < n) {
            joinReady(true);
        }
    } catch (...) {
        // Must precede the unwinding, which joins the pool: the workers would otherwise first run
        // everything left.
        next = n;  // start nothing more
        throw;
    }
}

void runInOrder(const std::vector<std::size_t>& startOrder, unsigned threads,
                const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& deliver) {
    // The calling thread counts as one: 4 gives three workers, 0 and 1 give none.
    runShared(
        startOrder, threads > 0 ? threads - 1 : 0, work, work, [](std::size_t) {}, deliver);
}
