/*
 * Derives the set of documentation pages from the provider's definition, rendering the schema of
 * the provider and of its resource types into pages keyed by path.
 */
#include "test/docs/pages.h"

#include "test/docs/schema_markdown.h"

namespace veltorune::docs {

std::map<std::string, Page> ExpectedPages(const sdk::Provider& provider) {
  std::map<std::string, Page> pages;
  pages["index.md"] = {
      .path = "index.md", .title = "VeltoRune Provider", .schema = RenderSchema(provider.Schema)};
  for (const auto& [name, resource] : provider.ResourcesMap) {
    std::string short_name = name;
    // "veltorune_x" gives "resources/x.md"; a type without the prefix keeps its whole name.
    if (short_name.starts_with("veltorune_")) short_name.erase(0, std::string("veltorune_").size());
    const std::string path = "resources/" + short_name + ".md";
    // The page only borrows the resource, so the provider must outlive the returned map wherever
    // that pointer is used.
    pages[path] = {.path = path,
                   .title = name + " (Resource)",
                   .schema = RenderSchema(resource->Schema),
                   .resource = resource.get()};
  }
  return pages;
}

}  // namespace veltorune::docs
