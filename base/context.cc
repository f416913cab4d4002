/*
 * Implements the context tree: children own their parent, while parents keep weak links used only
 * to pass an ending down. An explicit end is stored in err_ under mu_ and wakes waiters. A passed
 * deadline is never stored; Err works it out from the clock on each call.
 */
#include "base/context.h"

#include <algorithm>

namespace veltorune::base {

const ErrorPtr& Canceled() {
  static const ErrorPtr kErr = NewError("context canceled");
  return kErr;
}

const ErrorPtr& DeadlineExceeded() {
  static const ErrorPtr kErr = NewError("context deadline exceeded");
  return kErr;
}

Context::Context(ContextPtr parent, std::optional<Clock::time_point> deadline)
    : parent_(std::move(parent)), deadline_(deadline) {
  // The parent's deadline already includes its ancestors', so one comparison suffices: 20 ms above
  // one hour yields 20 ms.
  if (parent_ && parent_->deadline_ && (!deadline_ || *parent_->deadline_ < *deadline_)) {
    deadline_ = parent_->deadline_;
  }
}

ContextPtr Context::Background() { return std::make_shared<Context>(nullptr, std::nullopt); }

ContextPtr Context::WithCancel() { return WithDeadlineOrNone(std::nullopt); }

ContextPtr Context::WithDeadline(Clock::time_point deadline) {
  return WithDeadlineOrNone(deadline);
}

ContextPtr Context::WithTimeout(Clock::duration timeout) {
  return WithDeadline(Clock::now() + timeout);
}

ContextPtr Context::WithDeadlineOrNone(std::optional<Clock::time_point> deadline) {
  auto child = std::make_shared<Context>(shared_from_this(), deadline);
  // Checking err_ and registering the child under one lock means that a concurrent End either is
  // seen here or finds the child in the list.
  std::lock_guard lock(mu_);
  if (err_) {
    child->End(err_);
    return child;
  }
  std::erase_if(children_, [](const std::weak_ptr<Context>& w) { return w.expired(); });
  children_.push_back(child);
  return child;
}

ContextPtr Context::WithValue(const void* key, std::shared_ptr<const void> value) {
  ContextPtr child = WithCancel();
  child->value_key_ = key;
  child->value_ = std::move(value);
  return child;
}

const void* Context::Value(const void* key) const {
  if (key == nullptr) return nullptr;
  for (const Context* c = this; c != nullptr; c = c->parent_.get()) {
    if (c->value_key_ == key) return c->value_.get();
  }
  return nullptr;
}

void Context::Cancel() { End(Canceled()); }

void Context::End(const ErrorPtr& err) {
  std::vector<std::weak_ptr<Context>> children;
  {
    std::lock_guard lock(mu_);
    if (err_) return;
    err_ = err;
    // Taking the list out lets the descendants be ended without holding this mutex.
    children.swap(children_);
  }
  cv_.notify_all();
  for (auto& w : children) {
    if (auto c = w.lock()) c->End(err);
  }
}

ErrorPtr Context::Err() const {
  {
    std::lock_guard lock(mu_);
    if (err_) return err_;
  }
  if (deadline_ && Clock::now() >= *deadline_) return DeadlineExceeded();
  return nullptr;
}

bool Context::Done() const { return Err() != nullptr; }

bool Context::WaitUntil(Clock::time_point until) const {
  if (deadline_) until = std::min(until, *deadline_);
  std::unique_lock lock(mu_);
  cv_.wait_until(lock, until, [&] { return err_ != nullptr; });
  // Done locks mu_ again through Err, and std::mutex is not recursive.
  lock.unlock();
  return Done();
}

}  // namespace veltorune::base
