// The plugin's gRPC server: one completion queue drained by one thread, which also runs the
// small handlers in place, so that a small call wakes no other thread on this side (the thread
// that reads the request from the socket answers it). Handlers that may wait on the network run
// on workers, one a call in flight, so that Terraform's parallel calls still run at once. Every
// method is served as bytes through the generic API; a method nobody added answers UNIMPLEMENTED.
#pragma once

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace veltorune::sdk {

// A unary method: the request's bytes (the handler may consume them) in, the answer's out. The
// answer is sent only with an OK status.
using UnaryHandler =
    std::function<grpc::Status(grpc::ByteBuffer* request, grpc::ByteBuffer* response)>;

// Where a unary handler runs: on the completion queue's thread (it must not block), or on a
// worker (it may wait, on the network or for Stop).
enum class CallPlace { kInline, kWorker };

// Runs tasks on threads started as needed, one a task in flight up to a cap, kept for the next.
class WorkerPool {
 public:
  explicit WorkerPool(size_t max_threads) : max_threads_(max_threads) {}
  ~WorkerPool() { Join(); }
  void Post(std::function<void()> task);
  // Runs what is queued, then ends the threads; a task posted after it runs on the caller's
  // thread (a thread started then would never be joined).
  void Join();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

 private:
  void Work();

  const size_t max_threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

class AsyncServer {
 public:
  AsyncServer();
  ~AsyncServer();

  // Methods are added before Start, by full name ("/package.Service/Method").
  void AddUnary(std::string method, CallPlace place, UnaryHandler handler);
  // A client stream read to its end, each message handed to `on_message` on the queue's
  // thread, and then answered OK.
  void AddDrainedStream(std::string method,
                        std::function<void(grpc::ByteBuffer* message)> on_message);

  // Builds the server from `builder` (listening ports and limits set by the caller) and starts
  // the queue's thread; false when gRPC could not start it.
  bool Start(grpc::ServerBuilder& builder);
  grpc::Server* server() { return server_.get(); }

  // Ends the drained streams now open and refuses new ones with UNAVAILABLE.
  void CancelStreams();
  // Takes no new calls, cancels the calls still running at `deadline`, and returns once every
  // call and thread is done.
  void Shutdown(std::chrono::system_clock::time_point deadline);

  AsyncServer(const AsyncServer&) = delete;
  AsyncServer& operator=(const AsyncServer&) = delete;

 private:
  struct Method {
    CallPlace place = CallPlace::kInline;
    UnaryHandler unary;                                     // unary methods
    std::function<void(grpc::ByteBuffer*)> stream_message;  // drained streams
  };
  class Call;

  void RequestCall();
  void Loop();
  bool OpenStream(grpc::ServerContext* context);
  void CloseStream(grpc::ServerContext* context);

  std::unordered_map<std::string, Method> methods_;
  grpc::AsyncGenericService generic_;
  std::unique_ptr<grpc::ServerCompletionQueue> cq_;
  std::unique_ptr<grpc::Server> server_;
  std::thread loop_;
  WorkerPool workers_;
  bool shut_down_ = false;

  std::mutex streams_mu_;
  bool streams_closed_ = false;
  std::set<grpc::ServerContext*> open_streams_;
};

}  // namespace veltorune::sdk
