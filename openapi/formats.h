// The format registry that record checks and the API clients take: named text formats, each
// with a test. Default() knows "date-time" (the text forms DateTime reads); a null registry
// stands for the default one wherever a registry is taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltorune::openapi {

class FormatRegistry {
 public:
  using Test = bool (*)(std::string_view text);

  FormatRegistry() = default;  // knows no format
  static const FormatRegistry& Default();

  // Adds the format or replaces its test.
  void Add(std::string name, Test test);
  bool Has(std::string_view name) const;
  // Whether `text` is of the format; nullopt when the registry does not know the format.
  std::optional<bool> Matches(std::string_view name, std::string_view text) const;

 private:
  std::vector<std::pair<std::string, Test>> formats_;
};

inline const FormatRegistry& OrDefault(const FormatRegistry* formats) {
  return formats != nullptr ? *formats : FormatRegistry::Default();
}

inline constexpr std::string_view kDateTimeFormat = "date-time";

}  // namespace veltorune::openapi
