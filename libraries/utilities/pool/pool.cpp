#include "libraries/utilities/pool/pool.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <span>
#include <vector>

namespace zarn::pool {
namespace {

constexpr std::size_t kMaxJobs = 1024;
// How far work may run ahead of the commits, per job.
constexpr std::size_t kWindowPerJob = 4;

// Set on the pool's own threads: work that asks the pool for more runs
// right there instead of waiting for workers that are all busy.
thread_local bool onWorker = false;

class OrderedRun;
// The ordered run whose items this thread takes, if any: work it runs can
// share tasks with the run's other threads.
thread_local OrderedRun* currentRun = nullptr;

// The workers. Each run hands every worker the same task, which takes items
// until none are left; the calling thread takes items too.
class Workers {
 public:
  explicit Workers(std::size_t count) {
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { serve(); });
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  std::size_t size() const { return threads_.size(); }

  // Runs `task` on every worker and on the calling thread; returns when all
  // have returned.
  void RunEverywhere(const std::function<void()>& task) {
    {
      std::unique_lock lock(mutex_);
      task_ = &task;
      running_ = threads_.size();
      ++generation_;
    }
    wake_.notify_all();
    task();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return running_ == 0; });
    task_ = nullptr;
  }

 private:
  void serve() {
    onWorker = true;
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void()>* task = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        task = task_;
      }
      (*task)();
      {
        std::lock_guard lock(mutex_);
        --running_;
      }
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void()>* task_ = nullptr;
  std::uint64_t generation_ = 0;
  std::size_t running_ = 0;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

std::size_t& jobsSetting() {
  static std::size_t jobs = JobsFrom(std::getenv("ZARN_JOBS"), Cores());
  return jobs;
}

std::unique_ptr<Workers>& workersSlot() {
  static std::unique_ptr<Workers> workers;
  return workers;
}

// The workers for the current number of jobs: one fewer than the jobs, as
// the calling thread works too.
Workers& workers() {
  std::unique_ptr<Workers>& slot = workersSlot();
  const std::size_t wanted = Jobs() - 1;
  if (slot == nullptr || slot->size() != wanted) {
    slot.reset();
    slot = std::make_unique<Workers>(wanted);
  }
  return *slot;
}

// The order work is taken in: items that weigh more than kHeavy times the
// mean first, heaviest first, so that the run does not end waiting for one
// of them begun late; then the others in their order. At most `first` items
// go first: their results wait long for their turn, and the window must
// leave room for the items whose turn comes. Without weights, the items'
// order.
constexpr std::uint64_t kHeavy = 2;

std::vector<std::size_t> takeOrder(std::size_t count, std::span<const std::uint64_t> weights, std::size_t first) {
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  if (weights.size() != count || count == 0 || first == 0) return order;
  long double total = 0;
  for (const std::uint64_t weight : weights) total += static_cast<long double>(weight);
  const long double heavy = total / static_cast<long double>(count) * kHeavy;
  std::vector<std::size_t> heaviest;
  for (std::size_t i = 0; i < count; ++i) {
    if (static_cast<long double>(weights[i]) > heavy) heaviest.push_back(i);
  }
  std::stable_sort(heaviest.begin(), heaviest.end(),
                   [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
  heaviest.resize(std::min(heaviest.size(), first));
  std::vector<char> early(count, 0);
  for (const std::size_t i : heaviest) early[i] = 1;
  order = heaviest;
  for (std::size_t i = 0; i < count; ++i) {
    if (early[i] == 0) order.push_back(i);
  }
  return order;
}

// The shared state of one ordered run. At most `window` items are taken and
// not yet committed, except the item whose commit is next, which can always
// be taken: results that wait for their commit stay few, and the commits
// always go on.
class OrderedRun {
 public:
  OrderedRun(std::size_t count, std::size_t window, const std::function<void(std::size_t)>& work,
             const std::function<bool(std::size_t)>& commit, std::vector<std::size_t> order)
      : count_(count),
        window_(window),
        work_(work),
        commit_(commit),
        order_(std::move(order)),
        taken_(count, 0),
        done_(count, 0) {}

  void Take() {
    currentRun = this;
    struct Leave {
      ~Leave() { currentRun = nullptr; }
    } leave;
    std::unique_lock lock(mutex_);
    for (;;) {
      progress_.wait(lock, [&] { return stopped_ || sharedWaiting() || canTake() || allWorked(); });
      if (helpShared(lock)) continue;
      if (stopped_ || allWorked()) return;
      if (!canTake()) continue;
      const std::size_t item = pick();
      taken_[item] = 1;
      ++takenCount_;
      ++working_;
      lock.unlock();
      bool worked = guarded([&] { work_(item); });
      lock.lock();
      done_[item] = 1;
      --working_;
      if (!worked) stopped_ = true;
      // The threads that wait for shared tasks until the last work is done
      // may leave now.
      if (allWorked()) progress_.notify_all();
      if (committing_) continue;
      committing_ = true;
      while (!stopped_ && committed_ < count_ && done_[committed_] != 0) {
        const std::size_t ready = committed_;
        lock.unlock();
        bool keepGoing = false;
        const bool committedFine = guarded([&] { keepGoing = commit_(ready); });
        lock.lock();
        const bool windowWasFull = !windowOpen();
        ++committed_;
        if (!committedFine || !keepGoing) stopped_ = true;
        // A long run of commits (their log lines written one page after the
        // other) lets the others take work again as soon as there is room.
        if (windowWasFull && canTake()) progress_.notify_all();
      }
      committing_ = false;
      progress_.notify_all();
    }
  }

  // Runs task(0), ..., task(count - 1) on this thread and on the run's
  // threads that wait for something to take; returns when all have
  // returned, with the first exception a task let out.
  void Share(std::size_t count, const std::function<void(std::size_t)>& task) {
    Shared shared{&task, count};
    std::unique_lock lock(mutex_);
    shared_.push_back(&shared);
    progress_.notify_all();
    while (shared.next < shared.count) runOne(shared, lock);
    // Nothing is left to take: the others finish what they took.
    shared_.erase(std::find(shared_.begin(), shared_.end(), &shared));
    progress_.wait(lock, [&] { return shared.running == 0; });
    lock.unlock();
    if (shared.failure) std::rethrow_exception(shared.failure);
  }

  // The first exception that work or a commit let out, for the caller.
  void Rethrow() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  bool windowOpen() const { return takenCount_ - committed_ < window_; }
  bool nextCommitWaiting() const { return committed_ < count_ && taken_[committed_] == 0; }
  bool canTake() const { return takenCount_ < count_ && (windowOpen() || nextCommitWaiting()); }
  // Every item is taken and its work has returned: nobody shares tasks any
  // more.
  bool allWorked() const { return takenCount_ >= count_ && working_ == 0; }

  // Tasks of one Share call: the next one to take, and how many run.
  struct Shared {
    const std::function<void(std::size_t)>* task;
    std::size_t count;
    std::size_t next = 0;
    std::size_t running = 0;
    std::exception_ptr failure;
  };

  // Runs the next task of `shared`; called and returning with the lock
  // held.
  void runOne(Shared& shared, std::unique_lock<std::mutex>& lock) {
    const std::size_t index = shared.next++;
    ++shared.running;
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*shared.task)(index);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !shared.failure) shared.failure = failure;
    if (--shared.running == 0 && shared.next >= shared.count) progress_.notify_all();
  }

  bool sharedWaiting() const {
    return std::any_of(shared_.begin(), shared_.end(),
                       [](const Shared* shared) { return shared->next < shared->count; });
  }

  // Runs a task shared by another thread of the run, if one waits.
  bool helpShared(std::unique_lock<std::mutex>& lock) {
    for (Shared* shared : shared_) {
      if (shared->next < shared->count) {
        runOne(*shared, lock);
        return true;
      }
    }
    return false;
  }

  // The next item in the take order, or with the window full the item
  // whose commit is next.
  std::size_t pick() {
    if (!windowOpen()) return committed_;
    while (taken_[order_[next_]] != 0) ++next_;
    return order_[next_++];
  }

  template <class Call>
  bool guarded(Call call) {
    try {
      call();
      return true;
    } catch (...) {
      std::lock_guard lock(failureMutex_);
      if (!failure_) failure_ = std::current_exception();
      return false;
    }
  }

  const std::size_t count_;
  const std::size_t window_;
  const std::function<void(std::size_t)>& work_;
  const std::function<bool(std::size_t)>& commit_;
  const std::vector<std::size_t> order_;
  std::mutex mutex_;
  std::condition_variable progress_;
  std::vector<char> taken_;
  std::vector<char> done_;
  std::size_t next_ = 0;  // in order_
  std::size_t takenCount_ = 0;
  std::size_t committed_ = 0;
  std::size_t working_ = 0;  // items taken whose work has not returned
  bool committing_ = false;
  bool stopped_ = false;
  std::vector<Shared*> shared_;
  std::mutex failureMutex_;
  std::exception_ptr failure_;
};

// Whether the workers are taken by a run. A run asked for while they are
// (from work on the calling thread, or from another thread) runs in place.
std::atomic<bool> workersTaken = false;

void runOrdered(std::size_t count, std::size_t window, const std::function<void(std::size_t)>& work,
                const std::function<bool(std::size_t)>& commit, std::span<const std::uint64_t> weights = {}) {
  if (Jobs() == 1 || count < 2 || onWorker || workersTaken.exchange(true)) {
    for (std::size_t i = 0; i < count; ++i) {
      work(i);
      if (!commit(i)) return;
    }
    return;
  }
  struct Release {
    ~Release() { workersTaken = false; }
  } release;
  OrderedRun run(count, window, work, commit, takeOrder(count, weights, window / 2));
  const std::function<void()> task = [&run] { run.Take(); };
  workers().RunEverywhere(task);
  run.Rethrow();
}

}  // namespace

std::size_t JobsFrom(const char* value, std::size_t cores) {
  const std::size_t fallback = std::clamp<std::size_t>(cores, 1, kMaxJobs);
  if (value == nullptr) return fallback;
  const char* end = value + std::strlen(value);
  std::size_t jobs = 0;
  const auto [stop, error] = std::from_chars(value, end, jobs);
  if (error != std::errc() || stop != end || jobs == 0) return fallback;
  return std::min(jobs, kMaxJobs);
}

std::size_t Jobs() { return jobsSetting(); }

std::size_t Cores() {
  static const std::size_t cores = [] {
    // The cores this process may run on (taskset, a container's share),
    // not all the machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
      const int count = CPU_COUNT(&allowed);
      if (count > 0) return static_cast<std::size_t>(count);
    }
    const unsigned all = std::thread::hardware_concurrency();
    return static_cast<std::size_t>(all == 0 ? 1 : all);
  }();
  return cores;
}

// Pages are large and short-lived: with the allocator's defaults every
// large block is a fresh mapping of the system's, returned when freed, and
// with several threads each such change stops every core for a moment
// (more system time than the work saved). Freed memory is kept for the next
// page instead; the peak stays that of the pages worked at once. Each
// thread's heap is also made usable whole when it is created (the top
// padding) rather than grown a few pages at a time, each growth another
// such change; pages not written to take no memory. Set from the start,
// the large blocks of the first reads (a data file of megabytes) come from
// the heap too and serve the pages after them.
void TuneAllocator() {
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ::mallopt(M_TOP_PAD, 64 << 20);
}

namespace {
std::atomic<bool> processEndsWithCommand = false;
}  // namespace

void SetProcessEndsWithCommand(bool ends) { processEndsWithCommand = ends; }
bool ProcessEndsWithCommand() { return processEndsWithCommand; }

namespace detail {
void keepUntilExit(void* value) {
  static std::mutex mutex;
  static auto* kept = new std::vector<void*>;  // never freed: the process's end takes it
  const std::lock_guard lock(mutex);
  kept->push_back(value);
}
}  // namespace detail

void RunOrdered(std::size_t count, const std::function<void(std::size_t)>& work,
                const std::function<bool(std::size_t)>& commit, std::span<const std::uint64_t> weights) {
  runOrdered(count, std::max<std::size_t>(kWindowPerJob * Jobs(), 2), work, commit, weights);
}

void RunEach(std::size_t count, const std::function<void(std::size_t)>& work) {
  runOrdered(count, count, work, [](std::size_t) { return true; });
}

void Share(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (currentRun == nullptr || count < 2) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  currentRun->Share(count, task);
}

std::vector<std::size_t> TakeOrderForTesting(std::size_t count, std::span<const std::uint64_t> weights,
                                             std::size_t first) {
  return takeOrder(count, weights, first);
}

void SetJobsForTesting(std::size_t jobs) {
  workersSlot().reset();
  jobsSetting() = std::clamp<std::size_t>(jobs, 1, kMaxJobs);
}

}  // namespace zarn::pool
