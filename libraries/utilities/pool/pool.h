// The work pool that the commands share: a fixed set of worker threads,
// started on first use, that run the pages of a command side by side.
// ZARN_JOBS sets the number of workers; unset (or not a positive number),
// it is the number of cores the process may run on. With one job nothing
// runs on another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarn::pool {

// The number of jobs of the process: ZARN_JOBS, read once, or the number of
// cores; at least 1.
std::size_t Jobs();

// The number of cores the process may run on (at least 1).
std::size_t Cores();

// The same rule on a given value of ZARN_JOBS (nullptr when unset), for
// tests: a decimal number from 1 to 1024, or the number of cores.
std::size_t JobsFrom(const char* value, std::size_t cores);

// Sets the allocator up for the pool's work: freed memory is kept for
// later blocks and each thread's heap is made usable at once, instead of
// mapping and unmapping memory all the time. Called once, at start-up.
void TuneAllocator();

// Whether the process ends when its command does (the program, not a
// test): then what a command holds at its end is left to the system, which
// takes back the whole memory at once, instead of being freed piece by
// piece. Set once, at start-up.
void SetProcessEndsWithCommand(bool ends);
bool ProcessEndsWithCommand();

// Keeps `value` until the process ends when it ends with the command (still
// reachable, so no leak to a checker); otherwise frees it now.
template <class T>
void LeaveToProcessEnd(T&& value);

// Runs work(0), ..., work(count - 1) on the pool's workers and commit(i) in
// the order of i, each after work(i) has returned and commit(i - 1) has
// run; no two commits run at the same time. When a commit returns false, no
// later commit runs and no work not yet started starts (work already
// running finishes). At most a few items per job are taken and not yet
// committed, so results waiting for their commit stay few. `weights`, when
// given (one per item, in any unit), say which items take longest: a few of
// those far above the mean are taken first, heaviest first, so that the run
// does not end waiting for one of them begun late; the others are taken in
// order.
//
// With one job (or count < 2), and for a run asked for while another one
// has the workers (work that runs the pool again), this is the plain loop
// work(i), commit(i) on the calling thread. An exception from work or a
// commit stops the run and is thrown again here.
void RunOrdered(std::size_t count, const std::function<void(std::size_t)>& work,
                const std::function<bool(std::size_t)>& commit, std::span<const std::uint64_t> weights = {});

// Runs work(i) for every i in [0, count) on the pool's workers, in no fixed
// order, and returns when all have returned.
void RunEach(std::size_t count, const std::function<void(std::size_t)>& work);

// From work or a commit that RunOrdered or RunEach runs: runs task(0), ...,
// task(count - 1) on the calling thread and on the run's other threads that
// have nothing to take meanwhile, in no fixed order, and returns when all
// have returned; an exception from a task is thrown again here then.
// Elsewhere, the plain loop on the calling thread.
void Share(std::size_t count, const std::function<void(std::size_t)>& task);

// The order a run with these weights takes its items in, at most `first`
// of them early (tests).
std::vector<std::size_t> TakeOrderForTesting(std::size_t count, std::span<const std::uint64_t> weights,
                                             std::size_t first);

// Sets the number of jobs for the rest of the process (tests); the workers
// are started anew on next use.
void SetJobsForTesting(std::size_t jobs);

namespace detail {
void keepUntilExit(void* value);
}  // namespace detail

template <class T>
void LeaveToProcessEnd(T&& value) {
  static_assert(!std::is_lvalue_reference_v<T>, "the value is moved, not copied");
  using Value = std::remove_cvref_t<T>;
  if (!ProcessEndsWithCommand()) {
    [[maybe_unused]] Value freed = std::forward<T>(value);
    return;
  }
  detail::keepUntilExit(new Value(std::forward<T>(value)));
}

}  // namespace zarn::pool
