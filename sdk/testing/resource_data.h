// Resource data for tests of resource code (conversions, flatteners, callbacks) without a
// server: what a create's callback sees for an untyped configuration, and what an update's
// callback sees for a state and a new configuration. Both plan the change as the framework
// does, so Get, GetOk, GetChange and HasChange answer as they will under Terraform.
#pragma once

#include "base/result.h"
#include "sdk/any.h"
#include "sdk/build.h"
#include "sdk/resource_data.h"
#include "sdk/schema.h"

namespace veltorune::sdk::testing {

// Attributes that `raw` leaves out are unset; a block list is a list of maps; a number may be
// given as its text ("1e30"), which keeps a value beyond the 64-bit range as it is.
ResourceData TestResourceDataRaw(const SchemaMap& schema, const AnyMap& raw);
// `state` is the stored object (with "id"); attributes it leaves out hold their zero values.
ResourceData TestResourceDataUpdate(const SchemaMap& schema, const AnyMap& state,
                                    const AnyMap& raw);

// What a flattener built for `slot` in the untyped form that Get reads (zero values filled in):
// the list, or with `element` one element of it; a failure reads as "error: <text>".
Any Untyped(const Slot& slot, const base::Result<Value>& built, bool element = false);

}  // namespace veltorune::sdk::testing
