#include "libraries/utilities/pool/pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace zarn::pool {
namespace {

TEST(JobsTest, ReadsAPositiveNumberOrFallsBackToTheCores) {
  struct Case {
    const char* value;
    std::size_t jobs;
  };
  const Case cases[] = {{nullptr, 6}, {"1", 1}, {"3", 3}, {"12", 12}, {"0", 6},    {"", 6},
                        {"-2", 6},    {"2x", 6}, {" 2", 6}, {"99999", 1024}, {"abc", 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(JobsFrom(c.value, 6), c.jobs) << (c.value == nullptr ? "unset" : c.value);
  }
  EXPECT_EQ(JobsFrom(nullptr, 0), 1U);
}

class PoolTest : public testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override { SetJobsForTesting(GetParam()); }
  void TearDown() override { SetJobsForTesting(1); }
};

// Commits come in order, one at a time, each after its own work, whatever
// order the work finishes in.
TEST_P(PoolTest, CommitsInOrderAfterTheirWork) {
  constexpr std::size_t kCount = 500;
  std::vector<std::atomic<int>> worked(kCount);
  std::vector<std::size_t> commits;
  std::atomic<int> committing = 0;
  bool overlapped = false;
  RunOrdered(
      kCount,
      [&](std::size_t i) {
        // Uneven work, so that later items often finish first.
        volatile std::size_t spin = 0;
        for (std::size_t k = 0; k < (kCount - i) * 50; ++k) spin = spin + k;
        worked[i] = 1;
      },
      [&](std::size_t i) {
        if (committing.fetch_add(1) != 0) overlapped = true;
        EXPECT_EQ(worked[i].load(), 1);
        commits.push_back(i);
        committing.fetch_sub(1);
        return true;
      });
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(commits.size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(commits[i], i);
}

// Weighted runs take far heavier items first, heaviest first, and the rest
// in order; commits stay in order and the results waiting for them within
// the window, also when the heavy items come last and wait longest.
TEST_P(PoolTest, TakesHeavyItemsFirstAndCommitsInOrder) {
  constexpr std::size_t kCount = 300;
  std::vector<std::uint64_t> weights(kCount, 10);
  for (std::size_t i = kCount - 4; i < kCount; ++i) weights[i] = 1000 + i % 2;
  weights[1] = 25;  // above the mean, not far above it
  const std::vector<std::size_t> order = TakeOrderForTesting(kCount, weights, 8);
  ASSERT_EQ(order.size(), kCount);
  EXPECT_EQ(std::vector<std::size_t>(order.begin(), order.begin() + 6),
            (std::vector<std::size_t>{kCount - 3, kCount - 1, kCount - 4, kCount - 2, 0, 1}));
  EXPECT_EQ(order[kCount - 1], kCount - 5);
  // No more than `first` go early: the others keep their place.
  const std::vector<std::size_t> two = TakeOrderForTesting(kCount, weights, 2);
  EXPECT_EQ(std::vector<std::size_t>(two.begin(), two.begin() + 3), (std::vector<std::size_t>{kCount - 3, kCount - 1, 0}));
  EXPECT_EQ(std::vector<std::size_t>(two.end() - 2, two.end()), (std::vector<std::size_t>{kCount - 4, kCount - 2}));
  EXPECT_EQ(TakeOrderForTesting(3, {}, 8), (std::vector<std::size_t>{0, 1, 2}));

  std::mutex mutex;
  std::size_t started = 0;
  std::size_t committed = 0;
  std::size_t mostWaiting = 0;
  RunOrdered(
      kCount,
      [&](std::size_t i) {
        {
          std::lock_guard lock(mutex);
          ++started;
          mostWaiting = std::max(mostWaiting, started - committed);
        }
        volatile std::size_t spin = 0;
        for (std::size_t k = 0; k < weights[i] * 100; ++k) spin = spin + k;
      },
      [&](std::size_t i) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(i, committed);
        ++committed;
        return true;
      },
      weights);
  EXPECT_EQ(committed, kCount);
  EXPECT_LE(mostWaiting, 4 * static_cast<std::size_t>(GetParam()) + 1);
}

// A commit that says stop ends the run: no later commit, and work runs
// only a bounded way past it.
TEST_P(PoolTest, StopsAtTheFirstCommitThatSaysSo) {
  constexpr std::size_t kCount = 10000;
  std::atomic<std::size_t> started = 0;
  std::vector<std::size_t> commits;
  RunOrdered(
      kCount, [&](std::size_t) { started.fetch_add(1); },
      [&](std::size_t i) {
        commits.push_back(i);
        return i != 7;
      });
  EXPECT_EQ(commits, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_LE(started.load(), 8 + 4 * Jobs() + 1);
}

TEST_P(PoolTest, PassesAnExceptionOnToTheCaller) {
  std::vector<std::size_t> commits;
  EXPECT_THROW(RunOrdered(
                   100,
                   [](std::size_t i) {
                     if (i == 40) throw std::runtime_error("work failed");
                   },
                   [&](std::size_t i) {
                     commits.push_back(i);
                     return true;
                   }),
               std::runtime_error);
  EXPECT_LE(commits.size(), 40U);
  for (std::size_t i = 0; i < commits.size(); ++i) EXPECT_EQ(commits[i], i);
  // The pool still works afterwards.
  std::atomic<std::size_t> sum = 0;
  RunEach(100, [&](std::size_t i) { sum.fetch_add(i); });
  EXPECT_EQ(sum.load(), 4950U);
}

// Work that runs the pool again (a page that asks for parallel work) runs
// it in place rather than waiting for busy workers.
TEST_P(PoolTest, NestedRunsFinish) {
  std::atomic<std::size_t> inner = 0;
  RunEach(8, [&](std::size_t) { RunEach(8, [&](std::size_t) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 64U);
}

// Tasks that work shares run once each, also on the run's other threads
// once they have nothing to take (here all other items are done while the
// first shares), and an exception from one reaches the sharer when all are
// done. Outside a run they run in place.
TEST_P(PoolTest, SharesTasksWithThreadsThatHaveNothingToTake) {
  constexpr std::size_t kTasks = 64;
  std::vector<std::atomic<int>> ran(kTasks);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  bool thrown = false;
  std::atomic<std::size_t> othersDone = 0;
  RunOrdered(
      4,
      [&](std::size_t i) {
        if (i != 0) {
          othersDone.fetch_add(1);
          return;
        }
        while (GetParam() > 1 && othersDone.load() < 3) std::this_thread::yield();
        Share(kTasks, [&](std::size_t task) {
          ran[task].fetch_add(1);
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
          // The first tasks wait until a second thread joins in.
          if (GetParam() == 1 || task > 1) return;
          while (threads.size() < 2) {
            mutex.unlock();
            std::this_thread::yield();
            mutex.lock();
          }
        });
        try {
          Share(3, [](std::size_t task) {
            if (task == 1) throw std::runtime_error("task failed");
          });
        } catch (const std::runtime_error&) {
          thrown = true;
        }
      },
      [](std::size_t) { return true; });
  for (std::size_t task = 0; task < kTasks; ++task) EXPECT_EQ(ran[task].load(), 1) << task;
  EXPECT_EQ(threads.size() > 1, GetParam() > 1);
  EXPECT_TRUE(thrown);

  std::vector<std::size_t> inPlace;
  Share(3, [&](std::size_t task) { inPlace.push_back(task); });
  EXPECT_EQ(inPlace, (std::vector<std::size_t>{0, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Jobs, PoolTest, testing::Values(1, 2, 8));

TEST(PoolOneJobTest, RunsOnTheCallingThread) {
  SetJobsForTesting(1);
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  RunOrdered(
      20, [&](std::size_t) { elsewhere = elsewhere || std::this_thread::get_id() != caller; },
      [&](std::size_t) { return true; });
  EXPECT_FALSE(elsewhere);
}

// What a command leaves to the process's end is freed at once in a process
// that goes on (a test), and kept, moved and not copied, in one that ends.
TEST(LeaveToProcessEndTest, FreesNowUnlessTheProcessEndsWithTheCommand) {
  struct Counted {
    explicit Counted(int& freed) : freed(&freed) {}
    Counted(Counted&& other) noexcept : freed(std::exchange(other.freed, nullptr)) {}
    ~Counted() {
      if (freed != nullptr) ++*freed;
    }
    int* freed;
  };
  int freed = 0;
  LeaveToProcessEnd(Counted(freed));
  EXPECT_EQ(freed, 1);
  SetProcessEndsWithCommand(true);
  LeaveToProcessEnd(Counted(freed));
  SetProcessEndsWithCommand(false);
  EXPECT_EQ(freed, 1);
}

}  // namespace
}  // namespace zarn::pool
