// Validation callbacks of resource attributes: validateSubnet accepts a CIDR block (an IPv4
// address in dotted-decimal form or an IPv6 address, a slash, a decimal prefix length up to 32
// or 128; host bits may be set) and otherwise reports "could not parse '<value>' as a valid
// CIDR: invalid CIDR address: <value>". validateObjectStorageBucketVisibility accepts exactly
// "PRIVATE" or "PUBLIC" (case counts) and otherwise reports "\"<attribute>\" must be either
// PRIVATE or PUBLIC got \"<value>\"", the attribute named by its dotted path.
#pragma once

#include "sdk/any.h"
#include "sdk/diag.h"
#include "sdk/value.h"

namespace veltorune::provider {

sdk::diag::Diagnostics validateSubnet(const sdk::Any& v, const sdk::Path& path);
sdk::diag::Diagnostics validateObjectStorageBucketVisibility(const sdk::Any& v,
                                                             const sdk::Path& path);

}  // namespace veltorune::provider
