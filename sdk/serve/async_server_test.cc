#include "sdk/serve/async_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace veltorune::sdk {
namespace {

// Each task waits until all have started: only a pool that runs them at the same time ends
// them in time. Past the cap, tasks wait for a free worker and still run before Join returns.
TEST(WorkerPoolTest, RunsTasksAtOnceUpToItsCap) {
  for (const auto& [cap, tasks, at_once] : {std::tuple{16, 10, 10}, std::tuple{2, 6, 2}}) {
    WorkerPool pool(cap);
    std::mutex mu;
    std::condition_variable cv;
    int started = 0;
    std::atomic<int> saw_all{0}, done{0};
    for (int i = 0; i < tasks; i++) {
      pool.Post([&, at_once = at_once] {
        std::unique_lock lock(mu);
        ++started;
        cv.notify_all();
        if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return started >= at_once; })) {
          saw_all++;
        }
        done++;
      });
    }
    pool.Join();
    EXPECT_EQ(done, tasks) << "cap " << cap;
    EXPECT_EQ(saw_all, tasks) << "cap " << cap;
  }
}

// A call that arrives while the server stops is still answered, and ending the pool after it
// does not abort on a thread nobody joined.
TEST(WorkerPoolTest, ATaskPostedAfterJoinRunsOnTheCallersThread) {
  WorkerPool pool(4);
  pool.Join();
  std::thread::id ran_on;
  pool.Post([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace veltorune::sdk
