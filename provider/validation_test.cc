// The CIDR validator: what it accepts, what it refuses and the exact text.
#include "provider/validation.h"

#include <gtest/gtest.h>

#include <string>

namespace veltorune::provider {
namespace {

TEST(ValidateSubnetTest, AcceptsCIDRBlocks) {
  for (const char* v :
       {"10.0.0.0/8", "10.1.2.3/8", "0.0.0.0/0", "192.168.1.1/32", "10.0.0.0/08", "::/0",
        "2001:db8::/32", "2001:db8::1/128", "::ffff:10.0.0.1/96", "fe80:0:0:0:0:0:0:1/64"}) {
    EXPECT_TRUE(validateSubnet(sdk::Any(v), sdk::Path().Attr("cidr")).empty()) << v;
  }
}

// The twenty-digit prefix length is refused at its second digit, as 99 already exceeds 32, so the
// running number cannot overflow.
TEST(ValidateSubnetTest, RefusesWithTheParsersText) {
  for (const char* v :
       {"10.0.0.0", "10.0.0.0/33", "2001:db8::/129", "010.0.0.0/8", "10.0.0/8", "10.0.0.256/8",
        "10.0.0.0/", "10.0.0.0/-1", "10.0.0.0/+8", "10.0.0.0/8 ", " 10.0.0.0/8", "fe80::1%eth0/64",
        "2001:db8::g/32", "", "/8", "10.0.0.0/99999999999999999999", "::ffff:010.0.0.1/96"}) {
    // Names the input in each failure below, since the loop shares these checks.
    SCOPED_TRACE(v);
    const sdk::diag::Diagnostics diags = validateSubnet(sdk::Any(v), sdk::Path().Attr("cidr"));
    // Must stop the test on a mismatch, because the lines below index the first diagnostic.
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0].Severity, sdk::diag::Error);
    EXPECT_EQ(diags[0].Summary, std::string("could not parse '") + v +
                                    "' as a valid CIDR: invalid CIDR address: " + v);
    EXPECT_EQ(diags[0].Detail, "");
    EXPECT_TRUE(diags[0].AttributePath.empty());
  }
}

}  // namespace
}  // namespace veltorune::provider
