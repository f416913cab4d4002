// The schema part of a documentation page, rendered from a resource's or the provider's schema
// in the layout of the Terraform registry: attributes grouped as Required, Optional and
// Read-Only, each with its type and what the schema says of it (sensitive, forces replacement,
// default, item limits), then one "Nested Schema" section per block, depth first.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "sdk/schema.h"

namespace veltorune::docs {

// The lines between the two markers of a page.
inline constexpr std::string_view kSchemaBegin =
    "<!-- schema: generated from the provider's schema by docs_schema; do not edit -->";
inline constexpr std::string_view kSchemaEnd = "<!-- end of schema -->";

std::string RenderSchema(const std::map<std::string, sdk::Schema>& schema);

// The text between the markers of `page`; `found` tells whether it has them.
std::string SchemaSection(std::string_view page, bool* found);

// `page` with the text between its markers replaced by `section`; the page unchanged when it has
// no markers.
std::string ReplaceSchemaSection(std::string_view page, std::string_view section);

}  // namespace veltorune::docs
