/*
 * Answers format lookups by scanning a list front to back for an exact, case-sensitive name. Add
 * keeps names unique, so the first hit settles both Has and Matches.
 */
#include "openapi/formats.h"

#include "openapi/datetime.h"

namespace veltorune::openapi {
namespace {

// Empty text is refused before Parse sees it.
bool IsDateTime(std::string_view text) { return !text.empty() && DateTime::Parse(text).ok(); }

}  // namespace

const FormatRegistry& FormatRegistry::Default() {
  // Built once on first use, even when several threads call; the lambda fills it before it becomes
  // const.
  static const FormatRegistry kDefault = [] {
    FormatRegistry r;
    r.Add(std::string(kDateTimeFormat), &IsDateTime);
    return r;
  }();
  return kDefault;
}

void FormatRegistry::Add(std::string name, Test test) {
  for (auto& [n, t] : formats_) {
    if (n == name) {
      t = test;
      return;
    }
  }
  formats_.emplace_back(std::move(name), test);
}

bool FormatRegistry::Has(std::string_view name) const {
  for (const auto& f : formats_) {
    if (f.first == name) return true;
  }
  return false;
}

std::optional<bool> FormatRegistry::Matches(std::string_view name, std::string_view text) const {
  for (const auto& [n, test] : formats_) {
    if (n == name) return test(text);
  }
  return std::nullopt;
}

}  // namespace veltorune::openapi
