#include "sdk/any.h"

#include <variant>

namespace veltorune::sdk {

struct Any::Rep {
  std::variant<std::string, AnyList, AnyMap> v;
};

namespace {
const std::string& EmptyString() {
  static const auto* s = new std::string();
  return *s;
}
const AnyList& EmptyList() {
  static const auto* l = new AnyList();
  return *l;
}
const AnyMap& EmptyMap() {
  static const auto* m = new AnyMap();
  return *m;
}
}  // namespace

Any::Any(bool b) : kind_(Kind::kBool), b_(b) {}
Any::Any(int64_t v, int) : kind_(Kind::kInt), i_(v) {}
Any::Any(double v) : kind_(Kind::kFloat), d_(v) {}
Any::Any(const char* s) : Any(std::string(s ? s : "")) {}
Any::Any(std::string s) : kind_(Kind::kString), i_(0) {
  rep_ = std::make_shared<const Rep>(Rep{std::move(s)});
}
Any::Any(AnyList items) : kind_(Kind::kList), i_(0) {
  rep_ = std::make_shared<const Rep>(Rep{std::move(items)});
}
Any::Any(AnyMap entries) : kind_(Kind::kMap), i_(0) {
  rep_ = std::make_shared<const Rep>(Rep{std::move(entries)});
}
Any Any::SetOf(AnyList items) {
  Any a(std::move(items));
  a.kind_ = Kind::kSet;
  return a;
}

bool Any::Bool() const { return kind_ == Kind::kBool && b_; }
int64_t Any::Int() const {
  if (kind_ == Kind::kInt) return i_;
  if (kind_ == Kind::kFloat) return static_cast<int64_t>(d_);
  return 0;
}
double Any::Float() const {
  if (kind_ == Kind::kFloat) return d_;
  if (kind_ == Kind::kInt) return static_cast<double>(i_);
  return 0;
}
const std::string& Any::String() const& {
  if (kind_ != Kind::kString) return EmptyString();
  return std::get<std::string>(rep_->v);
}
const AnyList& Any::List() const& {
  if (kind_ != Kind::kList && kind_ != Kind::kSet) return EmptyList();
  return std::get<AnyList>(rep_->v);
}
const AnyMap& Any::Map() const& {
  if (kind_ != Kind::kMap) return EmptyMap();
  return std::get<AnyMap>(rep_->v);
}
size_t Any::Len() const {
  switch (kind_) {
    case Kind::kString:
      return String().size();
    case Kind::kList:
    case Kind::kSet:
      return List().size();
    case Kind::kMap:
      return Map().size();
    default:
      return 0;
  }
}

bool operator==(const Any& a, const Any& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Any::Kind::kNil:
      return true;
    case Any::Kind::kBool:
      return a.b_ == b.b_;
    case Any::Kind::kInt:
      return a.i_ == b.i_;
    case Any::Kind::kFloat:
      return a.d_ == b.d_;
    default:
      return a.rep_ == b.rep_ || a.rep_->v == b.rep_->v;
  }
}

void AppendFormat(std::string& out, const Any& v, const base::FormatSpec& spec) {
  switch (v.kind()) {
    case Any::Kind::kNil:
      out += "<nil>";
      return;
    case Any::Kind::kBool:
      base::AppendValue(out, v.Bool(), spec);
      return;
    case Any::Kind::kInt:
      base::AppendValue(out, v.Int(), spec);
      return;
    case Any::Kind::kFloat:
      base::AppendValue(out, v.Float(), spec);
      return;
    case Any::Kind::kString:
      base::AppendValue(out, v.String(), spec);
      return;
    case Any::Kind::kList:
    case Any::Kind::kSet: {
      out += '[';
      bool first = true;
      for (const auto& e : v.List()) {
        if (!first) out += ' ';
        first = false;
        AppendFormat(out, e, spec);
      }
      out += ']';
      return;
    }
    case Any::Kind::kMap: {
      out += "map[";
      bool first = true;
      for (const auto& [k, e] : v.Map()) {
        if (!first) out += ' ';
        first = false;
        out += k;
        out += ':';
        AppendFormat(out, e, spec);
      }
      out += ']';
      return;
    }
  }
}

std::string GoTypeName(const Any& v) {
  switch (v.kind()) {
    case Any::Kind::kNil:
      return "<nil>";
    case Any::Kind::kBool:
      return "bool";
    case Any::Kind::kInt:
      return "int";
    case Any::Kind::kFloat:
      return "float64";
    case Any::Kind::kString:
      return "string";
    case Any::Kind::kList:
      return "[]interface {}";
    case Any::Kind::kSet:
      return "set";
    case Any::Kind::kMap:
      return "map[string]interface {}";
  }
  return "<nil>";
}

}  // namespace veltorune::sdk
