// Where each documentation page lives and what its schema part must say: docs/index.md for the
// provider, docs/resources/<type without "veltorune_">.md for each resource type.
#pragma once

#include <map>
#include <string>

#include "sdk/schema.h"

namespace veltorune::docs {

struct Page {
  std::string path;                         // relative to the docs folder
  std::string title;                        // what the page's first heading names
  std::string schema;                       // the rendered schema part
  const sdk::Resource* resource = nullptr;  // null for the provider's page
};

// Every page the provider's definition asks for, by path.
std::map<std::string, Page> ExpectedPages(const sdk::Provider& provider);

}  // namespace veltorune::docs
