// Where the record engine's templates are instantiated for the workload API's records: each
// topic header declares its records' instances extern with VR_WORKLOAD_RECORD_INSTANCES(extern,
// R), and its .cc defines them with VR_WORKLOAD_RECORD_INSTANCES(, R). A translation unit that
// writes, reads, checks, compares or prints a record then links the one copy instead of
// instantiating the whole record tree again (a workload's tree costs seconds per unit).
//
// Used at namespace veltorune scope, the enclosing namespace of the engine's templates.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/format.h"
#include "base/result.h"
#include "json/json.h"
#include "openapi/formats.h"
#include "openapi/record.h"

#define VR_WORKLOAD_RECORD_INSTANCES(PREFIX, R)                                       \
  PREFIX template base::Status openapi::internal::Encode<R>(json::Writer&, const R&); \
  PREFIX template base::Status openapi::internal::Decode<R>(const json::Value&, R&,   \
                                                            std::string_view);        \
  PREFIX template bool openapi::internal::IsZero<R>(const R&);                        \
  PREFIX template base::Status openapi::internal::ValidateFields<R>(                  \
      const R&, const openapi::FormatRegistry*);                                      \
  PREFIX template base::Status openapi::internal::ContextValidateFields<R>(           \
      const R&, const base::ContextPtr&, const openapi::FormatRegistry*);             \
  PREFIX template void openapi::internal::FormatRecord<R>(std::string&, const R&,     \
                                                          const base::FormatSpec&);   \
  PREFIX template bool openapi::internal::FieldsEqual<R>(const R&, const R&)
