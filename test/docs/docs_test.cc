// Each documentation page against the provider's definition: its schema part is exactly what
// the schema renders (an attribute added, removed or changed without its page fails here; run
// scripts/docs), it shows an example of its own resource type and says how to import one, and
// no page is left for a type the provider no longer has.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "provider/provider.h"
#include "test/docs/pages.h"
#include "test/docs/schema_markdown.h"

namespace veltorune::docs {
namespace {

// The folder comes from a macro that the build must define.
const std::filesystem::path kDocs = VELTORUNE_DOCS_DIR;

// A file that cannot be opened reads as "", so the test below checks that it exists first.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The ASSERT checks end the whole test at the first page that is absent or has no markers, since
// what follows needs its text. The EXPECT checks go on, so one run can report several stale pages.
TEST(Docs, EveryPageMatchesTheSchema) {
  auto provider = provider::Provider();
  for (const auto& [path, page] : ExpectedPages(*provider)) {
    SCOPED_TRACE(path);
    const auto file = kDocs / path;
    ASSERT_TRUE(std::filesystem::exists(file)) << file << " is missing; run scripts/docs";
    const std::string text = Read(file);
    EXPECT_NE(text.find("# " + page.title + "\n"), std::string::npos)
        << "no heading " << page.title;
    bool found = false;
    const std::string section = SchemaSection(text, &found);
    ASSERT_TRUE(found) << "no schema markers in " << file;
    EXPECT_EQ(section, page.schema) << file << " does not match the schema; run scripts/docs";
    // The provider's own page stops here: it has no resource to show or import.
    if (page.resource == nullptr) continue;
    // Resource titles have the form "name (Resource)", so the part before the first space is the
    // type name.
    const std::string name = page.title.substr(0, page.title.find(' '));
    // Heading, blank line, fence and first line are searched as one string, so anything placed
    // before the resource block fails. The quote after the name keeps a longer type name from
    // matching.
    EXPECT_NE(text.find("## Example Usage\n\n```terraform\nresource \"" + name + "\""),
              std::string::npos)
        << "the example does not start with a " << name;
    if (page.resource->Importer) {
      EXPECT_NE(text.find("## Import\n"), std::string::npos);
      EXPECT_NE(text.find("terraform import " + name + "."), std::string::npos);
    }
  }
}

TEST(Docs, NoPageForATypeThatIsGone) {
  std::set<std::string> expected;
  // Only the paths are kept. The provider is a temporary here, so the resource pointers in these
  // pages must not be followed.
  for (const auto& [path, page] : ExpectedPages(*provider::Provider())) expected.insert(path);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kDocs)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".md") continue;
    // Made relative to the docs folder, the path has the same form as the keys of ExpectedPages,
    // such as "resources/x.md".
    const std::string rel = std::filesystem::relative(entry.path(), kDocs).string();
    if (rel == "README.md") continue;  // the folder's own note for developers
    EXPECT_TRUE(expected.count(rel)) << rel << " documents nothing the provider serves";
  }
}

// One schema covers the three groups, a block with both limits and a set of plain elements. The
// expected names are in alphabetical order because the schema is a std::map, whatever the order of
// the assignments. The expected text ends without a newline, as RenderSchema trims it.
TEST(Docs, RenderingShowsModesLimitsDefaultsAndReplacement) {
  sdk::Resource inner;
  inner.Schema["port"] = {.Type = sdk::TypeInt, .Required = true};
  std::map<std::string, sdk::Schema> schema;
  schema["slug"] = {.Type = sdk::TypeString, .Required = true, .ForceNew = true};
  schema["visibility"] = {.Type = sdk::TypeString, .Optional = true, .Default = "PRIVATE"};
  schema["token"] = {.Type = sdk::TypeString, .Optional = true, .Sensitive = true};
  schema["tags"] = {.Type = sdk::TypeSet, .Optional = true, .Elem = sdk::TypeString};
  schema["rule"] = {
      .Type = sdk::TypeList, .Optional = true, .Elem = inner, .MaxItems = 2, .MinItems = 1};
  schema["id"] = {.Type = sdk::TypeString, .Computed = true};
  EXPECT_EQ(
      RenderSchema(schema),
      "## Schema\n\n"
      "### Required\n\n"
      "- `slug` (String) Forces replacement.\n\n"
      "### Optional\n\n"
      "- `rule` (Block List, Min: 1, Max: 2) (see [below for nested schema](#nestedblock--rule))\n"
      "- `tags` (Set of String)\n"
      "- `token` (String, Sensitive)\n"
      "- `visibility` (String) Default: `PRIVATE`.\n\n"
      "### Read-Only\n\n"
      "- `id` (String)\n\n"
      "<a id=\"nestedblock--rule\"></a>\n"
      "### Nested Schema for `rule`\n\n"
      "### Required\n\n"
      "- `port` (Number)");
}

}  // namespace
}  // namespace veltorune::docs
