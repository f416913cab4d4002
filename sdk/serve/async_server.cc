/*
 * Serves gRPC methods as raw byte buffers through one completion queue, read by a single thread
 * that moves each call through its states. Unary handlers run on that thread or on a worker pool
 * that grows on demand; drained streams pass their messages to a callback and answer nothing until
 * the client ends them. Handlers have to be added before Start, because calls look them up without
 * a lock. Shutdown cancels the streams, waits for the calls, then stops the workers, and closes
 * the queue last.
 */
#include "sdk/serve/async_server.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "base/format.h"
#include "base/log.h"

namespace veltorune::sdk {
namespace {

// More calls than this at once wait for a worker (Terraform runs ten at a time by default).
constexpr size_t kMaxWorkers = 64;

}  // namespace

// Adds a thread only when waiting workers cannot cover the queue. Once Join has begun, the task
// runs on the caller's thread instead.
void WorkerPool::Post(std::function<void()> task) {
  std::unique_lock lock(mu_);
  if (stopping_) {
    lock.unlock();
    task();
    return;
  }
  tasks_.push_back(std::move(task));
  // With one idle worker, a first queued task just wakes it; a second one queued before it wakes
  // makes 2 > 1 and starts a thread.
  if (tasks_.size() <= idle_ || threads_.size() >= max_threads_) {
    cv_.notify_one();
    return;
  }
  try {
    threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error& e) {
    if (!threads_.empty()) return;  // a running worker takes it
    base::Logf("[ERROR] plugin: cannot start a worker thread: %s", e.what());
    // The lock has been held since the push, so the last task is still this call's own.
    std::function<void()> now = std::move(tasks_.back());
    tasks_.pop_back();
    lock.unlock();
    now();
  }
}

void WorkerPool::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    // Checked before stopping_, so queued tasks are finished even during Join.
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      // Destroys the task's captures while the lock is still released.
      task = nullptr;
      lock.lock();
      continue;
    }
    if (stopping_) return;
    ++idle_;
    cv_.wait(lock, [&] { return !tasks_.empty() || stopping_; });
    --idle_;
  }
}

void WorkerPool::Join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Taken out under the lock but joined without it, as workers need the lock to finish.
    threads.swap(threads_);
  }
  cv_.notify_all();
  for (std::thread& t : threads) t.join();
}

// One call from its arrival to its answer; its address is its tag on the queue.
class AsyncServer::Call {
 public:
  explicit Call(AsyncServer& owner) : owner_(owner), stream_(&context_) {}

  void Request() {
    owner_.generic_.RequestCall(&context_, &stream_, owner_.cq_.get(), owner_.cq_.get(), this);
  }

  void Proceed(bool ok) {
    // A worker answers under the lock, so that what it did is ordered before what this thread
    // does next with the call.
    std::unique_lock lock(mu_);
    switch (state_) {
      case State::kRequested:
        if (!ok) {  // the server is shutting down
          lock.unlock();
          delete this;
          return;
        }
        // Asks for the next call before handling this one, so that new calls keep being accepted.
        owner_.RequestCall();
        Arrived();
        return;
      case State::kReading:
        if (!ok) {
          Finish(grpc::Status(grpc::StatusCode::INTERNAL,
                              base::Sprintf("%s: no request", context_.method())));
          return;
        }
        if (method_->place == CallPlace::kInline) {
          Answer(method_->unary(&request_, &response_));
          return;
        }
        lock.unlock();  // the call is the worker's now (and Post may run it right here)
        owner_.workers_.Post([this] {
          const grpc::Status status = method_->unary(&request_, &response_);
          std::lock_guard answering(mu_);
          Answer(status);
        });
        return;
      case State::kStreaming:
        if (ok) {
          method_->stream_message(&request_);
          request_.Clear();
          stream_.Read(&request_, this);
          return;
        }
        // The context must leave the open set before this call is deleted, or CancelStreams would
        // reach a dead pointer.
        owner_.CloseStream(&context_);
        Finish(grpc::Status::OK);
        return;
      case State::kFinishing:
        lock.unlock();
        delete this;
        return;
    }
  }

 private:
  enum class State { kRequested, kReading, kStreaming, kFinishing };

  void Arrived() {
    auto it = owner_.methods_.find(context_.method());
    if (it == owner_.methods_.end()) {
      Finish(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, ""));
      return;
    }
    method_ = &it->second;
    if (method_->unary) {
      state_ = State::kReading;
    } else {
      // Refused once streams are being cancelled; a late one would hold up Shutdown until its
      // deadline.
      if (!owner_.OpenStream(&context_)) {
        Finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "the plugin is stopping"));
        return;
      }
      state_ = State::kStreaming;
    }
    stream_.Read(&request_, this);
  }

  void Answer(const grpc::Status& status) {
    if (!status.ok()) {
      Finish(status);
      return;
    }
    state_ = State::kFinishing;
    // Sends response and status as one operation, so a single event follows and deletes the call.
    stream_.WriteAndFinish(response_, grpc::WriteOptions(), status, this);
  }

  void Finish(const grpc::Status& status) {
    state_ = State::kFinishing;
    stream_.Finish(status, this);
  }

  AsyncServer& owner_;
  grpc::GenericServerContext context_;
  grpc::GenericServerAsyncReaderWriter stream_;
  grpc::ByteBuffer request_, response_;
  const Method* method_ = nullptr;
  std::mutex mu_;
  State state_ = State::kRequested;
};

AsyncServer::AsyncServer() : workers_(kMaxWorkers) {}

AsyncServer::~AsyncServer() { Shutdown(std::chrono::system_clock::now()); }

void AsyncServer::AddUnary(std::string method, CallPlace place, UnaryHandler handler) {
  methods_[std::move(method)] = Method{place, std::move(handler), nullptr};
}

void AsyncServer::AddDrainedStream(std::string method,
                                   std::function<void(grpc::ByteBuffer*)> on_message) {
  methods_[std::move(method)] = Method{CallPlace::kInline, nullptr, std::move(on_message)};
}

bool AsyncServer::Start(grpc::ServerBuilder& builder) {
  builder.RegisterAsyncGenericService(&generic_);
  cq_ = builder.AddCompletionQueue();
  server_ = builder.BuildAndStart();
  if (!server_) {
    // gRPC requires a queue to be shut down and drained before it is destroyed, even if no server
    // started.
    cq_->Shutdown();
    void* tag;
    bool ok;
    while (cq_->Next(&tag, &ok)) {
    }
    return false;
  }
  RequestCall();
  loop_ = std::thread([this] { Loop(); });
  return true;
}

void AsyncServer::RequestCall() { (new Call(*this))->Request(); }

void AsyncServer::Loop() {
  void* tag;
  bool ok;
  while (cq_->Next(&tag, &ok)) static_cast<Call*>(tag)->Proceed(ok);
}

bool AsyncServer::OpenStream(grpc::ServerContext* context) {
  std::lock_guard lock(streams_mu_);
  if (streams_closed_) return false;
  open_streams_.insert(context);
  return true;
}

void AsyncServer::CloseStream(grpc::ServerContext* context) {
  std::lock_guard lock(streams_mu_);
  open_streams_.erase(context);
}

void AsyncServer::CancelStreams() {
  std::lock_guard lock(streams_mu_);
  streams_closed_ = true;
  for (grpc::ServerContext* context : open_streams_) context->TryCancel();
}

void AsyncServer::Shutdown(std::chrono::system_clock::time_point deadline) {
  if (!server_ || shut_down_) return;
  shut_down_ = true;
  CancelStreams();
  // Returns once every call has been answered (the queue's thread moves them along meanwhile).
  server_->Shutdown(deadline);
  // Workers put their answers on the queue, so they must be done before it closes; the loop ends
  // once it is drained.
  workers_.Join();
  cq_->Shutdown();
  loop_.join();
}

}  // namespace veltorune::sdk
