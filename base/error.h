// Errors as values: Error with an optional cause, ErrorPtr, and As<T> to find a capability
// anywhere along the cause chain (what the system's texts call errors.As).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace veltorune::base {

class Error;
using ErrorPtr = std::shared_ptr<const Error>;

class Error {
 public:
  explicit Error(std::string message, ErrorPtr cause = nullptr)
      : message_(std::move(message)), cause_(std::move(cause)) {}
  virtual ~Error() = default;

  // The error's text (Go's Error()).
  virtual std::string Message() const { return message_; }
  // The wrapped error (what %w kept), or null.
  const ErrorPtr& Cause() const { return cause_; }

 protected:
  Error() = default;
  void set_message(std::string m) { message_ = std::move(m); }
  void set_cause(ErrorPtr c) { cause_ = std::move(c); }

 private:
  std::string message_;
  ErrorPtr cause_;
};

// A capability: any error that knows the HTTP status it stands for.
class StatusCoder {
 public:
  virtual ~StatusCoder() = default;
  virtual int Code() const = 0;
};

inline ErrorPtr NewError(std::string message) {
  return std::make_shared<const Error>(std::move(message));
}

// Walks err and its causes; returns the first that is a T (a type or a capability interface).
template <class T>
std::shared_ptr<const T> As(const ErrorPtr& err) {
  for (ErrorPtr e = err; e; e = e->Cause()) {
    if (auto hit = std::dynamic_pointer_cast<const T>(e)) return hit;
  }
  return nullptr;
}

// True when target (by identity) is err or one of its causes.
inline bool Is(const ErrorPtr& err, const ErrorPtr& target) {
  for (ErrorPtr e = err; e; e = e->Cause()) {
    if (e == target) return true;
  }
  return false;
}

inline std::string ErrorText(const ErrorPtr& err) { return err ? err->Message() : "<nil>"; }

}  // namespace veltorune::base
