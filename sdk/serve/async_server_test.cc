#include "sdk/serve/async_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

}  // namespace
}  // namespace veltorune::sdk
