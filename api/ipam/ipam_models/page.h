// The shape of every list response of the networking API: the page information and the page's
// results, in the order of the body. Each response is a type of its own over this template.
#pragma once

#include <optional>
#include <vector>

#include "api/ipam/ipam_models/status.h"
#include "openapi/record.h"

namespace veltorune::ipam_models {

template <class Self, class Item>
struct ResultsPage : openapi::Record<Self> {
  std::optional<PaginationPageInfo> PageInfo;
  std::optional<std::vector<std::optional<Item>>> Results;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("pageInfo", &ResultsPage::PageInfo, "PageInfo"),
                      openapi::Field("results", &ResultsPage::Results, "Results"));
};

}  // namespace veltorune::ipam_models
