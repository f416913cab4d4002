// Diagnostics: what every callback and validator returns (severity, summary, detail, and an
// optional attribute path that Terraform uses to point at the configuration).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "sdk/value.h"

namespace veltorune::sdk::diag {

enum class Severity { kError, kWarning };
inline constexpr Severity Error = Severity::kError;
inline constexpr Severity Warning = Severity::kWarning;

struct Diagnostic {
  diag::Severity Severity = Error;
  std::string Summary{};
  std::string Detail{};
  Path AttributePath{};
};

class Diagnostics : public std::vector<Diagnostic> {
 public:
  using std::vector<Diagnostic>::vector;

  bool HasError() const {
    for (const auto& d : *this) {
      if (d.Severity == Error) return true;
    }
    return false;
  }
  Diagnostics& Append(const Diagnostics& more) {
    insert(end(), more.begin(), more.end());
    return *this;
  }
  Diagnostics& Append(Diagnostic d) {
    push_back(std::move(d));
    return *this;
  }
};

// One error diagnostic whose summary is the error's text; none for a null error.
inline Diagnostics FromErr(const base::ErrorPtr& err) {
  if (!err) return {};
  return {Diagnostic{Error, err->Message(), "", {}}};
}

// One error diagnostic with a formatted summary.
template <class... A>
Diagnostics Errorf(std::string_view format, const A&... args) {
  return {Diagnostic{Error, base::Sprintf(format, args...), "", {}}};
}

}  // namespace veltorune::sdk::diag
