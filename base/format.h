// Text forms of the system's messages: Sprintf with the verbs %v %+v %s %d %q %T %w %x %f %g,
// and Errorf, whose %w keeps the error as the new error's cause.
//
// A type takes part by declaring, in its own namespace,
//   void AppendFormat(std::string& out, const T& value, const base::FormatSpec& spec);
// and, for %T, optionally
//   std::string GoTypeName(const T& value);
// Strings, integers, floats, bools, errors, vectors, maps, optionals and pointers are built in.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/error.h"

namespace veltorune::base {

struct FormatSpec {
  char verb = 'v';
  bool plus = false;         // %+v: records print field names
  bool sharp = false;        // %#v
  bool via_pointer = false;  // reached through a pointer: a record prints "&{...}"
  int depth = 0;             // nesting level inside a record's %v
  int precision = -1;        // %.2f
};

// Go's strconv.Quote: backslash escapes, \xHH for control bytes, DEL and invalid UTF-8.
std::string Quote(std::string_view s);
void AppendQuoted(std::string& out, std::string_view s);

// Go's strconv.FormatFloat(v, fmt, -1, 64) for fmt 'g', 'e' and 'f' (shortest round trip),
// or with a fixed precision when precision >= 0.
std::string FormatFloat(double v, char fmt, int precision = -1);

std::string Demangle(const char* mangled);

template <class T>
void AppendValue(std::string& out, const T& v, const FormatSpec& spec);

namespace internal {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsUniquePtr : std::false_type {};
template <class T, class D>
struct IsUniquePtr<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class V, class C, class A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};

template <class T>
concept HasAppendFormat = requires(std::string& out, const T& v, const FormatSpec& s) {
  AppendFormat(out, v, s);
};
template <class T>
concept HasGoTypeName = requires(const T& v) {
  { GoTypeName(v) } -> std::convertible_to<std::string>;
};

void AppendString(std::string& out, std::string_view s, const FormatSpec& spec);
void AppendSigned(std::string& out, long long v, const FormatSpec& spec, std::string_view type);
void AppendUnsigned(std::string& out, unsigned long long v, const FormatSpec& spec,
                    std::string_view type);
void AppendDouble(std::string& out, double v, const FormatSpec& spec);
void AppendBool(std::string& out, bool v, const FormatSpec& spec);
void AppendBadVerb(std::string& out, const FormatSpec& spec, std::string_view type,
                   std::string_view value);

template <class T>
std::string BuiltinTypeName() {
  if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (std::is_same_v<T, int64_t>)
    return "int64";
  else if constexpr (std::is_same_v<T, uint32_t>)
    return "uint32";
  else if constexpr (std::is_same_v<T, uint64_t>)
    return "uint64";
  else if constexpr (std::is_integral_v<T>)
    return "int";
  else if constexpr (std::is_same_v<T, float>)
    return "float32";
  else if constexpr (std::is_floating_point_v<T>)
    return "float64";
  else if constexpr (std::is_convertible_v<const T&, std::string_view>)
    return "string";
  else
    return Demangle(typeid(T).name());
}

}  // namespace internal

// %T of a value.
template <class T>
std::string TypeNameOf(const T& v) {
  if constexpr (internal::HasGoTypeName<T>) {
    return GoTypeName(v);
  } else if constexpr (internal::IsSharedPtr<T>::value || internal::IsUniquePtr<T>::value) {
    using E = std::remove_cv_t<typename T::element_type>;
    if (v) return "*" + TypeNameOf<E>(*v);
    return "*" + internal::BuiltinTypeName<E>();
  } else if constexpr (std::is_pointer_v<T>) {
    using E = std::remove_cv_t<std::remove_pointer_t<T>>;
    if (v) return "*" + TypeNameOf<E>(*v);
    return "*" + internal::BuiltinTypeName<E>();
  } else if constexpr (internal::IsVector<T>::value) {
    return "[]" + internal::BuiltinTypeName<typename T::value_type>();
  } else {
    return internal::BuiltinTypeName<T>();
  }
}

template <class T>
void AppendValue(std::string& out, const T& v, const FormatSpec& spec) {
  using namespace internal;
  if constexpr (HasAppendFormat<T>) {
    AppendFormat(out, v, spec);
  } else if constexpr (std::is_same_v<T, bool>) {
    AppendBool(out, v, spec);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    AppendString(out, std::string_view(v), spec);
  } else if constexpr (std::is_enum_v<T>) {
    AppendSigned(out, static_cast<long long>(v), spec, "int");
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    AppendSigned(out, v, spec, BuiltinTypeName<T>());
  } else if constexpr (std::is_integral_v<T>) {
    AppendUnsigned(out, v, spec, BuiltinTypeName<T>());
  } else if constexpr (std::is_floating_point_v<T>) {
    AppendDouble(out, static_cast<double>(v), spec);
  } else if constexpr (IsSharedPtr<T>::value || IsUniquePtr<T>::value || std::is_pointer_v<T>) {
    using E = std::remove_cv_t<typename std::pointer_traits<T>::element_type>;
    if (!v) {
      out += "<nil>";
    } else if constexpr (std::is_base_of_v<Error, E>) {
      AppendString(out, v->Message(), spec.verb == 'w' ? FormatSpec{.verb = 'v'} : spec);
    } else {
      FormatSpec inner = spec;
      inner.via_pointer = true;
      AppendValue(out, *v, inner);
    }
  } else if constexpr (IsOptional<T>::value) {
    if (!v) {
      out += "<nil>";
    } else {
      AppendValue(out, *v, spec);
    }
  } else if constexpr (IsVector<T>::value) {
    out += '[';
    FormatSpec inner = spec;
    inner.via_pointer = false;
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ' ';
      first = false;
      AppendValue(out, e, inner);
    }
    out += ']';
  } else if constexpr (IsStringMap<T>::value) {
    out += "map[";
    FormatSpec inner = spec;
    inner.via_pointer = false;
    bool first = true;
    for (const auto& [k, e] : v) {
      if (!first) out += ' ';
      first = false;
      out += k;
      out += ':';
      AppendValue(out, e, inner);
    }
    out += ']';
  } else {
    static_assert(HasAppendFormat<T>, "no text form for this type: declare AppendFormat");
  }
}

template <class T>
std::string ToString(const T& v, FormatSpec spec = {}) {
  std::string out;
  AppendValue(out, v, spec);
  return out;
}

namespace internal {

struct Arg {
  const void* ptr;
  void (*append)(std::string&, const void*, const FormatSpec&);
  std::string (*type_name)(const void*);
  const ErrorPtr* error;  // set when the argument is an error (for %w)
};

template <class T>
Arg MakeArg(const T& v) {
  Arg a{&v,
        [](std::string& out, const void* p, const FormatSpec& s) {
          AppendValue(out, *static_cast<const T*>(p), s);
        },
        [](const void* p) { return TypeNameOf(*static_cast<const T*>(p)); }, nullptr};
  if constexpr (std::is_same_v<T, ErrorPtr>) a.error = &v;
  return a;
}

// Arguments that are shared pointers to errors of a derived type are passed as ErrorPtr so that
// %w can keep them.
template <class T>
decltype(auto) Normalize(const T& v) {
  if constexpr (IsSharedPtr<T>::value) {
    using E = std::remove_cv_t<typename T::element_type>;
    if constexpr (std::is_base_of_v<Error, E> && !std::is_same_v<T, ErrorPtr>) {
      return ErrorPtr(v);
    } else {
      return (v);
    }
  } else {
    return (v);
  }
}

std::string Format(std::string_view format, const Arg* args, size_t n, ErrorPtr* wrapped);

}  // namespace internal

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return internal::Format(format, nullptr, 0, nullptr);
  } else {
    const auto run = [&](const auto&... norm) {
      internal::Arg list[] = {internal::MakeArg(norm)...};
      return internal::Format(format, list, sizeof...(A), nullptr);
    };
    return run(internal::Normalize(args)...);
  }
}

// fmt.Errorf: the error matched by the first %w becomes the cause.
template <class... A>
ErrorPtr Errorf(std::string_view format, const A&... args) {
  ErrorPtr wrapped;
  std::string text;
  if constexpr (sizeof...(A) == 0) {
    text = internal::Format(format, nullptr, 0, &wrapped);
  } else {
    const auto run = [&](const auto&... norm) {
      internal::Arg list[] = {internal::MakeArg(norm)...};
      return internal::Format(format, list, sizeof...(A), &wrapped);
    };
    text = run(internal::Normalize(args)...);
  }
  return std::make_shared<const Error>(std::move(text), std::move(wrapped));
}

}  // namespace veltorune::base
