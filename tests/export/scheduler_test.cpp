// The scheduler: every item done once, by a worker or the calling thread;
// results delivered on the calling thread in order, each after its work and
// all before it; a failure rethrown once the threads have ended.
#include "export/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::vector<std::size_t> reversed(std::size_t n) {
    std::vector<std::size_t> order(n);
    std::iota(order.rbegin(), order.rend(), 0);
    return order;
}

TEST(SchedulerTest, EachItemOnceAndDeliveredInOrderOnTheCallingThread) {
    for (const std::size_t n : {0u, 1u, 2u, 7u, 40u}) {
        for (const unsigned threads : {0u, 1u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << n << " items, " << threads << " threads");
            const std::thread::id caller = std::this_thread::get_id();
            std::vector<std::atomic<int>> doneBy(n);  // 1: a part, 2: here
            std::vector<int> joined(n, 0);
            std::vector<std::size_t> delivered;
            bool offThread = false;  // here, join or deliver off the calling thread
            runShared(
                reversed(n), threads, [&](std::size_t i) { doneBy[i] += 1; },
                [&](std::size_t i) {
                    offThread = offThread || std::this_thread::get_id() != caller;
                    doneBy[i] += 2;
                },
                [&](std::size_t i) {
                    offThread = offThread || std::this_thread::get_id() != caller;
                    ++joined[i];
                },
                [&](std::size_t i) {
                    offThread = offThread || std::this_thread::get_id() != caller;
                    // Delivered only once it and every item before it is done.
                    for (std::size_t j = 0; j <= i; ++j) {
                        EXPECT_NE(doneBy[j].load(), 0) << "item " << j << " before " << i;
                    }
                    delivered.push_back(i);
                });
            EXPECT_FALSE(offThread);
            std::vector<std::size_t> expected(n);
            std::iota(expected.begin(), expected.end(), 0);
            EXPECT_EQ(delivered, expected);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_TRUE(doneBy[i] == 1 || doneBy[i] == 2) << i << ": " << doneBy[i];
                // A part is joined once, on the calling thread; its own work never.
                EXPECT_EQ(joined[i], doneBy[i] == 1 ? 1 : 0) << i;
            }
        }
    }
}

TEST(SchedulerTest, WorkersTakeItemsWhileTheCallingThreadIsBusy) {
    // The calling thread's first item waits until a worker has done one: a
    // scheduler that ran everything on one thread would never end it.
    std::atomic<int> parts{0};
    std::vector<std::size_t> delivered;
    runShared(
        reversed(4), 1, [&](std::size_t) { parts.fetch_add(1); },
        [&](std::size_t) {
            while (parts.load() == 0) {
                std::this_thread::yield();
            }
        },
        [](std::size_t) {}, [&](std::size_t i) { delivered.push_back(i); });
    EXPECT_GE(parts.load(), 1);
    EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(SchedulerTest, AFailureIsRethrownAfterTheThreadsEndAndStopsNewWork) {
    for (const unsigned threads : {0u, 2u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::atomic<int> started{0};
        std::atomic<bool> failed{false};
        std::atomic<int> afterFailure{0};
        const std::function<void(std::size_t)> work = [&](std::size_t i) {
            if (failed) {
                afterFailure.fetch_add(1);
            }
            started.fetch_add(1);
            if (i == 5) {
                failed = true;
                throw std::runtime_error("table 5");
            }
        };
        // The failing item stands first in the start order.
        std::vector<std::size_t> order(200);
        std::iota(order.begin(), order.end(), 0);
        std::swap(order[0], order[5]);
        try {
            runShared(
                order, threads, work, work, [](std::size_t) {}, [](std::size_t) {});
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "table 5");
        }
        // Each other thread may have taken one more item as the failure
        // came; nothing is started after that.
        EXPECT_LE(afterFailure.load(), static_cast<int>(threads));
        EXPECT_LT(started.load(), 200);
    }
}

TEST(SchedulerTest, RunInOrderDoesEveryItemOnceOnUpToThreadsThreads) {
    std::mutex mutex;
    std::vector<std::thread::id> ids;
    std::vector<std::atomic<int>> done(30);
    std::vector<std::size_t> delivered;
    runInOrder(
        reversed(30), 3,
        [&](std::size_t i) {
            done[i].fetch_add(1);
            const std::lock_guard lock(mutex);
            if (std::find(ids.begin(), ids.end(), std::this_thread::get_id()) == ids.end()) {
                ids.push_back(std::this_thread::get_id());
            }
        },
        [&](std::size_t i) { delivered.push_back(i); });
    EXPECT_LE(ids.size(), 3u);
    for (std::size_t i = 0; i < done.size(); ++i) {
        EXPECT_EQ(done[i].load(), 1) << i;
    }
    std::vector<std::size_t> expected(30);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(delivered, expected);
}

}  // namespace
