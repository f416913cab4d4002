// docs_schema DOCS_DIR: rewrites the schema part of every page under DOCS_DIR from the
// provider's definition (scripts/docs runs it). A page that does not exist yet is made with an
// outline to fill in: its example and, for a resource type with an importer, how to import.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "provider/provider.h"
#include "test/docs/pages.h"
#include "test/docs/schema_markdown.h"

namespace {

std::string Outline(const veltorune::docs::Page& page) {
  std::string out = "---\npage_title: \"" + page.title + "\"\n---\n\n# " + page.title + "\n\n";
  out += "## Example Usage\n\n```terraform\n```\n\n";
  out += std::string(veltorune::docs::kSchemaBegin) + "\n" +
         std::string(veltorune::docs::kSchemaEnd) + "\n";
  if (page.resource != nullptr && page.resource->Importer) out += "\n## Import\n\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: docs_schema DOCS_DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  auto provider = veltorune::provider::Provider();
  for (const auto& [path, page] : veltorune::docs::ExpectedPages(*provider)) {
    const auto file = dir / path;
    std::string text;
    if (std::ifstream in(file); in) {
      std::ostringstream s;
      s << in.rdbuf();
      text = s.str();
    } else {
      std::filesystem::create_directories(file.parent_path());
      text = Outline(page);
      std::printf("docs_schema: made %s; write its example%s\n", file.c_str(),
                  page.resource != nullptr && page.resource->Importer ? " and import" : "");
    }
    std::ofstream(file) << veltorune::docs::ReplaceSchemaSection(text, page.schema);
  }
  return 0;
}
