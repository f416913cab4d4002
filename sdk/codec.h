// Wire forms of values: MessagePack (DynamicValue.msgpack; unknown is the extension d4 00 00,
// any extension decodes as unknown) and cty JSON (raw state). Decoding always takes the type
// the schema implies. Bad input gives an error, never a crash: lengths are checked against the
// bytes that remain and nesting is bounded by the type.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "sdk/value.h"

namespace veltorune::sdk {

struct MsgpackEncodeOptions {
  // Whole numbers as decimal text (a form msgpack decoders of these values accept) rather than
  // msgpack integers: a number Terraform reads back from its state file is decimal text, and
  // Terraform tells a refreshed state from the stored one by representation as well as value.
  bool integers_as_text = false;
};

std::string EncodeMsgpack(const Value& v, const MsgpackEncodeOptions& options = {});
base::Result<Value> DecodeMsgpack(std::string_view bytes, const Type& type);

struct JsonDecodeOptions {
  // Object members the type lacks are dropped instead of refused (reading state written by an
  // older schema).
  bool ignore_unknown_attributes = false;
};

// Unknown values have no JSON form: encoding one is an error.
base::Result<std::string> EncodeJson(const Value& v);
base::Result<Value> DecodeJson(std::string_view text, const Type& type,
                               const JsonDecodeOptions& options = {});

}  // namespace veltorune::sdk
