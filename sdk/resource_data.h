// ResourceData: what a callback reads and writes, over typed values in layers (state, config,
// planned, and what the callback Set). Keys are flatmap-style paths: "name",
// "container.0.port.1.name", "container.#" (a count), "labels.%" (a map's size), "labels.env".
//
//   Get(k)        the merged value; null or unknown reads as the zero value of the schema type
//   GetOk(k)      the value, and whether it is set, known and not the zero value
//   GetChange(k)  (value in state, planned value), excluding what the callback Set
//   HasChange(k)  the two differ after zero-filling (null and "" are no change)
//   Set(k, v)     whole top-level attributes only; converted by the schema, atomic on error
//   SetValue(k, v) the same with a typed value built for the attribute (sdk/build.h)
//   SetId / Id    the resource identifier; "" means the object is gone
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/any.h"
#include "sdk/build.h"
#include "sdk/schema.h"
#include "sdk/value.h"

namespace veltorune::sdk {

namespace internal {
struct Attr;
struct Block;
class DataAccess;
}  // namespace internal

class ResourceData {
 public:
  Any Get(const std::string& key) const;
  std::pair<Any, bool> GetOk(const std::string& key) const;
  // Exists and known, without the zero-value test.
  std::pair<Any, bool> GetOkExists(const std::string& key) const;
  std::pair<Any, Any> GetChange(const std::string& key) const;
  bool HasChange(const std::string& key) const;
  bool HasChanges(std::initializer_list<std::string> keys) const;

  base::Status Set(const std::string& key, Any value);
  // `value` must be of the attribute's type; an error in building it is returned as Set's are.
  base::Status SetValue(const std::string& key, base::Result<Value> value);
  // The top-level attribute `name`, to build a typed value for.
  Slot SlotOf(std::string_view name) const;
  void SetId(std::string id);
  std::string Id() const;

  bool IsNewResource() const { return is_new_; }
  void MarkNewResource() { is_new_ = true; }
  // On a failed update, keep the prior values (plus the id) instead of the planned ones.
  void Partial(bool on) { partial_ = on; }

  // The deadline for an operation: "create", "read", "update", "delete" or "default".
  Duration Timeout(const std::string& op) const;

  const Value& GetRawConfig() const { return raw_config_; }
  const Value& GetRawPlan() const { return diff_; }
  const Value& GetRawState() const { return state_; }

 private:
  friend class internal::DataAccess;
  enum class Level { kState, kConfig, kDiff, kSet };

  // The top-level value of an attribute merged up to `level`; false when no layer has it.
  bool Top(std::string_view name, Level level, Value* out) const;
  struct Lookup {
    Any value;
    bool exists = false;
    bool known = true;
    bool zero = true;
    // Without `to_any`, a path that ends on a value leaves `value` unset and names the value
    // (in a layer, or `made` where no layer holds it) and its schema entry instead (`at_attr`
    // or, on a block element, `at_block`).
    bool deferred = false;
    const Value* at = nullptr;
    Value made;
    const internal::Attr* at_attr = nullptr;
    const internal::Block* at_block = nullptr;
    const Value& At() const { return at != nullptr ? *at : made; }
  };
  Lookup Read(const std::string& key, Level level, bool to_any = true) const;
  // The value the callback Set for the attribute `a` (null `a`: none), or null.
  const Value* SetValue(const internal::Attr* a) const;
  static const Any& Materialize(Lookup& r);
  // The top-level attribute `key` names for a Set, or the error of a path or unknown name.
  base::Result<const internal::Attr*> SetTarget(const std::string& key) const;
  void Store(const internal::Attr& a, Value v);

  std::shared_ptr<const internal::Block> block_;
  std::optional<ResourceTimeout> declared_timeouts_;
  ResourceTimeout timeouts_;  // as configured (resolved with the declared ones by Timeout)
  Value state_;               // object or null
  Value config_;              // object or null (plan: proposed plus defaults; configure: raw)
  Value raw_config_;
  Value diff_;  // planned object, or null when there is no diff layer
  bool has_config_ = false;
  bool has_diff_ = false;
  // What the callback Set, by position in the block's attributes (empty until the first Set).
  std::vector<std::optional<Value>> set_;
  std::optional<std::string> id_;
  bool is_new_ = false;
  bool partial_ = false;
};

// A schema's Set function that hashes a string element (what Go calls schema.HashString).
int64_t HashString(const Any& v);

}  // namespace veltorune::sdk
