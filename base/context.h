// Context: cancellation and deadline for one call, as a tree. A child ends when its parent ends;
// a child's deadline is never later than its parent's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"

namespace veltorune::base {

class Context;
using ContextPtr = std::shared_ptr<Context>;
using Clock = std::chrono::steady_clock;

// The errors a context ends with: "context canceled" and "context deadline exceeded".
const ErrorPtr& Canceled();
const ErrorPtr& DeadlineExceeded();

class Context : public std::enable_shared_from_this<Context> {
 public:
  // A fresh root that is never cancelled unless Cancel is called on it.
  static ContextPtr Background();

  ContextPtr WithCancel();
  ContextPtr WithDeadline(Clock::time_point deadline);
  ContextPtr WithTimeout(Clock::duration timeout);
  // A child that carries `value` under `key` (the address of a tag its user owns); Value finds
  // the one nearest up the tree, or null.
  ContextPtr WithValue(const void* key, std::shared_ptr<const void> value);
  const void* Value(const void* key) const;

  // Ends this context and every descendant with Canceled(). Idempotent.
  void Cancel();

  // True once cancelled or past the deadline.
  bool Done() const;
  // Null while running; Canceled() or DeadlineExceeded() once done.
  ErrorPtr Err() const;
  std::optional<Clock::time_point> Deadline() const { return deadline_; }

  // Blocks until the context is done or `until` passes; returns Done().
  bool WaitUntil(Clock::time_point until) const;

  Context(ContextPtr parent, std::optional<Clock::time_point> deadline);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

 private:
  ContextPtr WithDeadlineOrNone(std::optional<Clock::time_point> deadline);
  void End(const ErrorPtr& err);

  ContextPtr parent_;
  std::optional<Clock::time_point> deadline_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  ErrorPtr err_;
  std::vector<std::weak_ptr<Context>> children_;
  const void* value_key_ = nullptr;
  std::shared_ptr<const void> value_;
};

}  // namespace veltorune::base
