/*
 * Renders a schema map as Markdown and reads or replaces that text between a page's two markers.
 * Render sorts the attributes into three groups, Group writes a line for each and collects the
 * blocks it meets, and Render then calls itself for those blocks. Rendering and reading both trim
 * newlines at the end, so a section that was written into a page compares equal to a fresh
 * rendering.
 */
#include "test/docs/schema_markdown.h"

#include <utility>
#include <vector>

#include "base/format.h"

namespace veltorune::docs {
namespace {

// This one test decides the type text, the link and the nested section. A true result also
// promises that Elem.resource() is not null, which Render relies on when it descends.
bool IsBlock(const sdk::Schema& s) {
  return (s.Type == sdk::TypeList || s.Type == sdk::TypeSet) && s.Elem.resource() != nullptr &&
         s.ConfigMode != sdk::SchemaConfigModeAttr;
}

std::string ScalarName(sdk::ValueType t) {
  switch (t) {
    case sdk::TypeBool:
      return "Boolean";
    case sdk::TypeInt:
    case sdk::TypeFloat:
      return "Number";
    case sdk::TypeString:
      return "String";
    case sdk::TypeList:
      return "List";
    case sdk::TypeSet:
      return "Set";
    case sdk::TypeMap:
      return "Map";
    default:
      return "Invalid";
  }
}

std::string TypeText(const sdk::Schema& s) {
  if (IsBlock(s)) {
    std::string text = "Block " + ScalarName(s.Type);
    // A limit of zero counts as no limit and is not shown.
    if (s.MinItems > 0) text += base::Sprintf(", Min: %d", s.MinItems);
    if (s.MaxItems > 0) text += base::Sprintf(", Max: %d", s.MaxItems);
    return text;
  }
  if (s.Type == sdk::TypeList || s.Type == sdk::TypeSet || s.Type == sdk::TypeMap) {
    // String stands when the schema names no element. A resource gets this far only in a map or in
    // a list or set in attribute mode, since blocks have returned above.
    std::string elem = "String";
    if (const sdk::Schema* e = s.Elem.schema()) elem = ScalarName(e->Type);
    if (s.Elem.resource() != nullptr) elem = "Object";
    std::string text = ScalarName(s.Type) + " of " + elem;
    if (s.MinItems > 0) text += base::Sprintf(", Min: %d", s.MinItems);
    if (s.MaxItems > 0) text += base::Sprintf(", Max: %d", s.MaxItems);
    return text;
  }
  return ScalarName(s.Type);
}

// The link and its target both use this, so they stay in step: "rule.match" gives
// "nestedblock--rule-match".
std::string Anchor(const std::string& path) {
  std::string a = "nestedblock--";
  for (char c : path) a += c == '.' ? '-' : c;
  return a;
}

void Group(std::string& out, const std::string& title,
           const std::vector<std::pair<std::string, const sdk::Schema*>>& entries,
           const std::string& path,
           std::vector<std::pair<std::string, const sdk::Schema*>>& nested) {
  // An empty group leaves no heading behind.
  if (entries.empty()) return;
  out += "### " + title + "\n\n";
  for (const auto& [name, s] : entries) {
    const std::string full = path.empty() ? name : path + "." + name;
    out += "- `" + name + "` (" + TypeText(*s);
    if (s->Sensitive) out += ", Sensitive";
    out += ")";
    if (s->ForceNew) out += " Forces replacement.";
    if (!s->Default.IsNil()) out += base::Sprintf(" Default: `%v`.", s->Default);
    if (IsBlock(*s)) {
      out += " (see [below for nested schema](#" + Anchor(full) + "))";
      // The list is shared by the three calls in Render, so nested sections follow the order of
      // the groups.
      nested.emplace_back(full, s);
    }
    out += "\n";
  }
  out += "\n";
}

void Render(std::string& out, const std::map<std::string, sdk::Schema>& schema,
            const std::string& path) {
  std::vector<std::pair<std::string, const sdk::Schema*>> required, optional, computed, nested;
  // Required is tested first, and an attribute that is both optional and computed is listed as
  // Optional. What is neither required nor optional lands under Read-Only.
  for (const auto& [name, s] : schema) {
    if (s.Required) {
      required.emplace_back(name, &s);
    } else if (s.Optional) {
      optional.emplace_back(name, &s);
    } else {
      computed.emplace_back(name, &s);
    }
  }
  Group(out, "Required", required, path, nested);
  Group(out, "Optional", optional, path, nested);
  Group(out, "Read-Only", computed, path, nested);
  // Recursing inside the loop puts a block's own nested sections before those of its next sibling.
  for (const auto& [full, s] : nested) {
    out += "<a id=\"" + Anchor(full) + "\"></a>\n";
    out += "### Nested Schema for `" + full + "`\n\n";
    Render(out, s->Elem.resource()->Schema, full);
  }
}

}  // namespace

std::string RenderSchema(const std::map<std::string, sdk::Schema>& schema) {
  std::string out = "## Schema\n\n";
  // Groups end with a blank line; the newlines left at the very end are cut off below.
  Render(out, schema, "");
  while (out.ends_with('\n')) out.pop_back();
  return out;
}

std::string SchemaSection(std::string_view page, bool* found) {
  const size_t begin = page.find(kSchemaBegin);
  const size_t end = page.find(kSchemaEnd);
  *found = begin != std::string_view::npos && end != std::string_view::npos && begin < end;
  // An end marker that comes before the begin marker counts as no section.
  if (!*found) return "";
  std::string_view inner =
      page.substr(begin + kSchemaBegin.size(), end - begin - kSchemaBegin.size());
  while (!inner.empty() && inner.front() == '\n') inner.remove_prefix(1);
  while (!inner.empty() && inner.back() == '\n') inner.remove_suffix(1);
  return std::string(inner);
}

std::string ReplaceSchemaSection(std::string_view page, std::string_view section) {
  const size_t begin = page.find(kSchemaBegin);
  const size_t end = page.find(kSchemaEnd);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin)
    return std::string(page);
  // Both markers are kept, since the tail starts at the end marker itself. Replacing again with
  // the same section therefore gives the same page.
  std::string out(page.substr(0, begin + kSchemaBegin.size()));
  out += "\n\n";
  out += section;
  out += "\n\n";
  out += page.substr(end);
  return out;
}

}  // namespace veltorune::docs
