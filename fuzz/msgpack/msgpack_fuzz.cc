// Any input: the first byte picks a type, the rest is decoded as msgpack against it. Decoding
// never crashes; what decodes encodes and decodes back to the same value. The same bytes are
// also read as cty JSON, which must refuse or accept without crashing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sdk/codec.h"

namespace {

using veltorune::sdk::Type;

const Type& PickType(uint8_t b) {
  static const auto* types = [] {
    const Type obj = Type::Object({{"a", Type::String()},
                                   {"n", Type::Number()},
                                   {"l", Type::List(Type::Bool())},
                                   {"s", Type::Set(Type::String())},
                                   {"m", Type::Map(Type::Number())}});
    return new std::vector<Type>{Type::String(),
                                 Type::Number(),
                                 Type::Bool(),
                                 Type::List(Type::Number()),
                                 Type::Set(Type::Number()),
                                 Type::Map(Type::String()),
                                 obj,
                                 Type::List(obj),
                                 Type::Set(obj),
                                 Type::Dynamic(),
                                 Type::List(Type::List(Type::List(Type::String())))};
  }();
  return (*types)[b % types->size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Type& t = PickType(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto v = veltorune::sdk::DecodeMsgpack(bytes, t);
  if (v.ok()) {
    auto again = veltorune::sdk::DecodeMsgpack(veltorune::sdk::EncodeMsgpack(*v), v->type());
    if (!again.ok() || !(*again == *v)) std::abort();
    (void)v->GoString();
    (void)veltorune::sdk::EncodeJson(*v);
  }
  (void)veltorune::sdk::DecodeJson(bytes, t);
  return 0;
}
