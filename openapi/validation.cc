#include "openapi/validation.h"

#include <memory>

#include "base/format.h"

namespace veltorune::openapi {
namespace {

std::string CompositeText(const std::vector<base::ErrorPtr>& errors) {
  std::string text = "validation failure list";
  if (errors.empty()) return text;
  text += ':';
  for (const auto& e : errors) {
    text += '\n';
    text += base::ErrorText(e);
  }
  return text;
}

// The address of this tag is the key of the request mark.
constexpr char kOperationKey = 0;

base::ContextPtr Mark(const base::ContextPtr& ctx, bool request) {
  static const auto kRequest = std::make_shared<const bool>(true);
  static const auto kResponse = std::make_shared<const bool>(false);
  const base::ContextPtr parent = ctx ? ctx : base::Context::Background();
  return parent->WithValue(&kOperationKey, request ? kRequest : kResponse);
}

}  // namespace

ValidationError::ValidationError(int32_t code, std::string name, std::string in, std::string value,
                                 std::string message, std::vector<std::string> values)
    : Error(std::move(message)),
      code_(code),
      name_(std::move(name)),
      in_(std::move(in)),
      value_(std::move(value)),
      values_(std::move(values)) {}

CompositeError::CompositeError(std::vector<base::ErrorPtr> errors)
    : Error(CompositeText(errors)), errors_(std::move(errors)) {}

base::ErrorPtr RequiredError(std::string_view name, std::string_view in, std::string value) {
  return std::make_shared<const ValidationError>(kCodeRequired, std::string(name), std::string(in),
                                                 std::move(value),
                                                 base::Sprintf("%s in %s is required", name, in));
}

base::ErrorPtr EnumError(std::string_view name, std::string_view in, std::string value,
                         std::vector<std::string> allowed) {
  std::string message = base::Sprintf("%s in %s should be one of %v", name, in, allowed);
  return std::make_shared<const ValidationError>(kCodeEnum, std::string(name), std::string(in),
                                                 std::move(value), std::move(message),
                                                 std::move(allowed));
}

base::ErrorPtr FormatError(std::string_view name, std::string_view in, std::string_view format,
                           std::string value) {
  std::string message = base::Sprintf("%s in %s must be of type %s: %q", name, in, format, value);
  return std::make_shared<const ValidationError>(
      kCodeInvalidFormat, std::string(name), std::string(in), std::move(value), std::move(message));
}

base::ErrorPtr UnknownFormatError(std::string_view format) {
  return std::make_shared<const ValidationError>(
      kCodeInvalidFormat, "", "", std::string(format),
      base::Sprintf("%s is an invalid type name", format));
}

base::ErrorPtr ReadOnlyError(std::string_view name, std::string_view in, std::string value) {
  return std::make_shared<const ValidationError>(kCodeReadOnly, std::string(name), std::string(in),
                                                 std::move(value),
                                                 base::Sprintf("%s in %s is readOnly", name, in));
}

base::ErrorPtr Gather(std::vector<base::ErrorPtr> failures) {
  if (failures.empty()) return nullptr;
  return std::make_shared<const CompositeError>(std::move(failures));
}

base::ErrorPtr NameFailure(base::ErrorPtr err, std::string_view label) {
  const auto* single = dynamic_cast<const ValidationError*>(err.get());
  if (single == nullptr || !single->name().empty()) return err;
  // Failures are immutable values; the renamed one replaces the original for this call.
  return std::make_shared<const ValidationError>(
      single->code(), std::string(label), single->in(), single->value(),
      std::string(label) + single->Message(), single->values());
}

base::ContextPtr WithOperationRequest(const base::ContextPtr& ctx) { return Mark(ctx, true); }

base::ContextPtr WithOperationResponse(const base::ContextPtr& ctx) { return Mark(ctx, false); }

bool IsOperationRequest(const base::ContextPtr& ctx) {
  if (!ctx) return false;
  const auto* mark = static_cast<const bool*>(ctx->Value(&kOperationKey));
  return mark != nullptr && *mark;
}

}  // namespace veltorune::openapi
