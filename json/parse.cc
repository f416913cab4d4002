// The only translation unit that includes nlohmann-json: its SAX reader feeds our DOM.
#include <nlohmann/json.hpp>

#include "base/format.h"
#include "json/json.h"

namespace veltorune::json {
namespace {

// Turns nlohmann's SAX events into a Value tree with an explicit stack in place of recursion.
// stack_ holds the open containers, outermost first, and keys_ the names whose values are still to
// come. A handler that returns false stops the parser, and error_ then says why.
class DomBuilder {
 public:
  explicit DomBuilder(size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return Put(Value()); }
  bool boolean(bool b) { return Put(Value::Bool(b)); }
  // Integers are spelled anew from their value, so "-0" becomes "0". Fractions, exponents and
  // integers beyond 64 bits arrive at number_float, which keeps the literal.
  bool number_integer(int64_t v) { return Put(Value::Number(std::to_string(v))); }
  bool number_unsigned(uint64_t v) { return Put(Value::Number(std::to_string(v))); }
  bool number_float(double, const std::string& literal) { return Put(Value::Number(literal)); }
  bool string(std::string& s) { return Put(Value::String(std::move(s))); }
  bool binary(nlohmann::json::binary_t&) { return Fail("binary values are not JSON"); }

  bool start_object(size_t) { return Open(Value::MakeObject()); }
  bool key(std::string& k) {
    keys_.push_back(std::move(k));
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(size_t) { return Open(Value::MakeArray()); }
  bool end_array() { return Close(); }

  bool parse_error(size_t position, const std::string&, const nlohmann::json::exception& e) {
    // The first error is kept, here and in Fail.
    if (error_.empty()) {
      // nlohmann's text begins with its own tag ("[json.exception.parse_error.101] "): drop it.
      std::string what = e.what();
      if (auto p = what.find("] "); p != std::string::npos) what.erase(0, p + 2);
      error_ = base::Sprintf("invalid JSON at byte %d: %s", position, what);
    }
    return false;
  }

  Value Take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  bool Fail(std::string msg) {
    if (error_.empty()) error_ = std::move(msg);
    return false;
  }

  bool Open(Value container) {
    // Checked before the push, so stack_ holds at most max_depth_ containers; with a limit of 0
    // only scalars pass.
    if (stack_.size() >= max_depth_) {
      return Fail(base::Sprintf("invalid JSON: nesting deeper than %d levels", max_depth_));
    }
    stack_.push_back(std::move(container));
    return true;
  }

  bool Close() {
    // Taken off the stack before Put, so that Put sees the parent on top, or an empty stack for
    // the root.
    Value done = std::move(stack_.back());
    stack_.pop_back();
    return Put(std::move(done));
  }

  bool Put(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Value& top = stack_.back();
    if (top.is_array()) {
      top.items().push_back(std::move(v));
    } else {
      // The last key is the right one because inner objects have used up theirs: in {"a":{"b":1}}
      // keys_ holds a and b, 1 takes b, and the closed inner object takes a.
      top.members().emplace_back(std::move(keys_.back()), std::move(v));
      keys_.pop_back();
    }
    return true;
  }

  size_t max_depth_;
  std::vector<Value> stack_;
  std::vector<std::string> keys_;
  Value root_;
  std::string error_;
};

}  // namespace

base::Result<Value> Parse(std::string_view text, const ParseOptions& options) {
  // A text of exactly max_bytes is still accepted.
  if (text.size() > options.max_bytes) {
    return base::Errorf("invalid JSON: %d bytes exceed the limit of %d", text.size(),
                        options.max_bytes);
  }
  DomBuilder builder(options.max_depth);
  bool ok = false;
  try {
    // The final true asks for strict parsing: anything but white space after the value is an
    // error, as in "1 2".
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                   nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return base::Errorf("invalid JSON: %s", std::string(e.what()));
  }
  if (!ok) {
    return base::NewError(builder.error().empty() ? "invalid JSON" : builder.error());
  }
  return builder.Take();
}

}  // namespace veltorune::json
