// How API failures reach the user: NewVeltoRuneError turns a refusal of the token endpoint into
// InvalidClientSecretError (401) or InvalidClientIDError (404), and an error response whose
// status record carries a message into an APIError ("a 404 error was returned from VeltoRune:
// ..."); every other error passes unchanged. HTTPStatusFromCode maps a status record's
// gRPC-style code to an HTTP status. StatusCoder is how resources recognise a 404 before they
// translate an error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sdk/diag.h"
#include "sdk/resource_data.h"

namespace veltorune::provider {

using StatusCoder = base::StatusCoder;

struct fieldViolation {
  std::string description;
  std::string field;
};

// The provider's form of an API failure; made only by NewVeltoRuneError. It does not answer
// Code(): resources look for a 404 on the error before it is translated.
class APIError : public base::Error {
 public:
  int statusCode() const { return statusCode_; }
  const std::string& message() const { return message_; }
  const std::string& requestID() const { return requestID_; }
  const std::vector<fieldViolation>& fieldViolations() const { return fieldViolations_; }

  std::string Error() const { return Message(); }

 private:
  friend base::ErrorPtr NewVeltoRuneError(const base::ErrorPtr& err);
  APIError(int statusCode, std::string message, std::string requestID,
           std::vector<fieldViolation> fieldViolations);

  int statusCode_;
  std::string message_;
  std::string requestID_;
  std::vector<fieldViolation> fieldViolations_;
};

// The token endpoint answered 404: it does not know the client.
class InvalidClientIDError : public base::Error {
 public:
  InvalidClientIDError() : base::Error("invalid or unknown VeltoRune client ID") {}
  std::string Error() const { return Message(); }
};

// The token endpoint answered 401: the client is known, its secret is not right.
class InvalidClientSecretError : public base::Error {
 public:
  InvalidClientSecretError() : base::Error("invalid VeltoRune client secret") {}
  std::string Error() const { return Message(); }
};

// The operation's error, before translation, says the object does not exist: it answers
// Code() with 404.
bool IsNotFoundError(const base::ErrorPtr& err);

// The error to report for an error of an API operation; never null for a present error.
// Details of a status record other than request information and bad requests are logged.
base::ErrorPtr NewVeltoRuneError(const base::ErrorPtr& err);

// The error to report for a failed create: NewVeltoRuneError's, and where the create went out
// and no answer came back (it may have been carried out) a word that the object may exist and
// can be imported. A resource reports a failed create through this.
base::ErrorPtr NewVeltoRuneCreateError(const base::ErrorPtr& err);

// What a read, update or delete answers when its operation failed with `err`: for an object that
// is gone (IsNotFoundError), its identifier cleared, so that Terraform drops it, and nothing to
// report; for any other failure, one error of `format` around NewVeltoRuneError's.
sdk::diag::Diagnostics GoneOrFailed(sdk::ResourceData& d, const base::ErrorPtr& err,
                                    std::string_view format);

// 0 OK 200, 1 CANCELLED 408, 2 UNKNOWN 500, 3 INVALID_ARGUMENT 400, 4 DEADLINE_EXCEEDED 504,
// 5 NOT_FOUND 404, 6 ALREADY_EXISTS 409, 7 PERMISSION_DENIED 403, 8 RESOURCE_EXHAUSTED 429,
// 9 FAILED_PRECONDITION 400, 10 ABORTED 409, 11 OUT_OF_RANGE 400, 12 UNIMPLEMENTED 501,
// 13 INTERNAL 500, 14 UNAVAILABLE 503, 15 DATA_LOSS 500, 16 UNAUTHENTICATED 401; else 500.
int HTTPStatusFromCode(int32_t code);

}  // namespace veltorune::provider
