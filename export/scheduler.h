// Work on several threads, results in order: the scheduler of the export's
// tables. Nothing here knows of tables or formats.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// Runs the work on every i in startOrder (a permutation of 0 to n-1): the
// calling thread takes the next i in turn and does here(i), up to threads
// more threads take others and do part(i), and the calling thread finishes
// each of theirs with join(i) as soon as it is done, between its own. Once i
// is complete, and all before it, deliver(i) is called on the calling
// thread, for i = 0, 1, ... n-1. An exception from any of them is rethrown
// after the threads have ended; nothing new is started once one is thrown.
// Threads that cannot be started leave more of the work to the others.
void runShared(const std::vector<std::size_t>& startOrder, unsigned threads,
               const std::function<void(std::size_t)>& part,
               const std::function<void(std::size_t)>& here,
               const std::function<void(std::size_t)>& join,
               const std::function<void(std::size_t)>& deliver);

// Runs work(i) for every i in startOrder on up to threads threads (the
// calling thread one of them), and calls deliver(i) on the calling thread
// for i = 0, 1, ... n-1 once work(i) and all before it have finished. An
// exception from work(i) is rethrown after the threads have ended.
void runInOrder(const std::vector<std::size_t>& startOrder, unsigned threads,
                const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& deliver);
