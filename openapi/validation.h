// Validation failures of API records: the single failure (code, name, location, value, allowed
// values, message), the composite failure (code 422, "validation failure list") that a record's
// checks gather into, the naming step that labels a nameless failure with the field that holds
// the failing value, and the request mark that read-only checks consult.
//
// Codes: 601 a value not of its format (and a format the registry lacks), 602 a required value
// missing, 606 a value outside an enumeration, 619 a read-only value set in a request, 422 the
// composite. None of these answers base::StatusCoder: they are not HTTP statuses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace veltorune::openapi {

inline constexpr int32_t kCodeInvalidFormat = 601;
inline constexpr int32_t kCodeRequired = 602;
inline constexpr int32_t kCodeEnum = 606;
inline constexpr int32_t kCodeReadOnly = 619;
inline constexpr int32_t kCodeComposite = 422;

// The location of every record check.
inline constexpr std::string_view kInBody = "body";

// One failure. Its text is its message.
class ValidationError : public base::Error {
 public:
  ValidationError(int32_t code, std::string name, std::string in, std::string value,
                  std::string message, std::vector<std::string> values = {});

  int32_t code() const { return code_; }
  const std::string& name() const { return name_; }
  const std::string& in() const { return in_; }
  // The offending value in its plain text form.
  const std::string& value() const { return value_; }
  // The allowed values (enumeration failures only), in their declared order.
  const std::vector<std::string>& values() const { return values_; }

 private:
  int32_t code_;
  std::string name_;
  std::string in_;
  std::string value_;
  std::vector<std::string> values_;
};

// Failures gathered in the order found. Its text is "validation failure list", followed, when it
// holds any, by ":" and each held failure's text, joined by line feeds.
class CompositeError : public base::Error {
 public:
  explicit CompositeError(std::vector<base::ErrorPtr> errors);

  int32_t code() const { return kCodeComposite; }
  const std::vector<base::ErrorPtr>& errors() const { return errors_; }

 private:
  std::vector<base::ErrorPtr> errors_;
};

// A failure that is only a code and a text (such as 422 "invalid @type value: %q").
class CodedError : public base::Error {
 public:
  CodedError(int32_t code, std::string message) : Error(std::move(message)), code_(code) {}
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

// "%s in %s is required"
base::ErrorPtr RequiredError(std::string_view name, std::string_view in, std::string value);
// "%s in %s should be one of %v"; made with an empty name until the holder names it.
base::ErrorPtr EnumError(std::string_view name, std::string_view in, std::string value,
                         std::vector<std::string> allowed);
// "%s in %s must be of type %s: %q"
base::ErrorPtr FormatError(std::string_view name, std::string_view in, std::string_view format,
                           std::string value);
// "%s is an invalid type name": the registry does not know the format. No name, no location.
base::ErrorPtr UnknownFormatError(std::string_view format);
// "%s in %s is readOnly"
base::ErrorPtr ReadOnlyError(std::string_view name, std::string_view in, std::string value);
// Null for an empty list, else a CompositeError holding them.
base::ErrorPtr Gather(std::vector<base::ErrorPtr> failures);

// The naming step: a single failure without a name takes `label` as its name and gets it in
// front of its message; every other error (named, composite, foreign, null) passes unchanged.
base::ErrorPtr NameFailure(base::ErrorPtr err, std::string_view label);

// Marks a context as that of a request (read-only checks then apply) or of a response. A
// context without a mark counts as neither.
base::ContextPtr WithOperationRequest(const base::ContextPtr& ctx);
base::ContextPtr WithOperationResponse(const base::ContextPtr& ctx);
bool IsOperationRequest(const base::ContextPtr& ctx);

}  // namespace veltorune::openapi
