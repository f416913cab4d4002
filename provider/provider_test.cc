/*
 * Checks the provider definition without contacting an API. The kSettings table states what is
 * expected of each setting and drives two tests: one compares it with the schema served to the
 * framework, the other runs the default functions under changing environment variables. The
 * remaining tests cover the resource map with its callback and the shape of the built-in base URL.
 */
#include "provider/provider.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "base/error.h"

namespace veltorune::provider {
namespace {

struct Setting {
  const char* name;
  bool sensitive;
  const char* env;                      // null: no environment default
  std::optional<std::string> fallback;  // the default when the variable is unset or empty
};

// Rows follow the order in which the schema lists its attributes, by name, because the first test
// pairs the two by index. A new setting has to be inserted at its sorted place.
const Setting kSettings[] = {
    {"access_token", true, nullptr, std::nullopt},
    {"base_url", false, "VELTORUNE_BASE_URL", kDefaultBaseURL},
    {"client_id", true, "VELTORUNE_CLIENT_ID", ""},
    {"client_secret", true, "VELTORUNE_CLIENT_SECRET", ""},
    {"stack_id", false, "VELTORUNE_STACK_ID", ""},
};

TEST(ProviderTest, ServesFiveOptionalStringSettings) {
  auto p = Provider();
  ASSERT_EQ(base::ErrorText(p->InternalValidate()), "<nil>");
  auto schema = p->GetSchema();
  const auto& attrs = schema.provider.block.attributes;
  // This has to stop the test on a mismatch, since the loop below indexes kSettings with the
  // attribute count.
  ASSERT_EQ(attrs.size(), std::size(kSettings));
  for (size_t i = 0; i < attrs.size(); i++) {
    SCOPED_TRACE(kSettings[i].name);
    EXPECT_EQ(attrs[i].name, kSettings[i].name);
    EXPECT_EQ(attrs[i].type, "\"string\"");
    EXPECT_TRUE(attrs[i].optional);
    EXPECT_FALSE(attrs[i].required);
    EXPECT_FALSE(attrs[i].computed);
    EXPECT_EQ(attrs[i].sensitive, kSettings[i].sensitive);
  }
  EXPECT_TRUE(schema.provider.block.block_types.empty());
}

TEST(ProviderTest, EnvironmentDefaultsCountAnEmptyVariableAsUnset) {
  auto p = Provider();
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.name);
    const auto& fn = p->Schema.at(s.name).DefaultFunc;
    if (!s.env) {
      EXPECT_FALSE(fn);
      continue;
    }
    ASSERT_TRUE(fn);
    struct Case {
      const char* value;  // null: unset
      std::string want;
    } cases[] = {{nullptr, *s.fallback}, {"", *s.fallback}, {"from-env", "from-env"}};
    // The variable is set before fn() runs because the default is looked up at the call, not when
    // Provider() built the schema.
    for (const Case& c : cases) {
      if (c.value) {
        setenv(s.env, c.value, 1);
      } else {
        unsetenv(s.env);
      }
      auto got = fn();
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(got->String(), c.want)
          << "with " << s.env << "=" << (c.value ? c.value : "(unset)");
    }
    // The environment belongs to the whole process, so the last value must not leak into later
    // tests.
    unsetenv(s.env);
  }
}

TEST(ProviderTest, ResourceTypesAreVeltoRuneOnesWithAConfigureCallback) {
  auto p = Provider();
  ASSERT_TRUE(p->ConfigureContextFunc);
  for (const auto& [name, resource] : p->ResourcesMap) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.rfind("veltorune_", 0), 0u);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(base::ErrorText(resource->InternalValidate(true)), "<nil>");
  }
  EXPECT_EQ(p->GetSchema().resource_schemas.size(), p->ResourcesMap.size());
  if (!p->ResourcesMap.empty()) {
    EXPECT_NE(Provider()->ResourcesMap.begin()->second, p->ResourcesMap.begin()->second)
        << "each definition builds its own";
  }
}

TEST(ProviderTest, BuiltInBaseURLIsSchemeAndHostOnly) {
  std::string url = kDefaultBaseURL;
  ASSERT_EQ(url.rfind("https://", 0), 0u);
  std::string host = url.substr(8);
  EXPECT_FALSE(host.empty());
  EXPECT_EQ(host.find_first_of("/:?#"), std::string::npos);
}

}  // namespace
}  // namespace veltorune::provider
