// The callbacks that the two kinds of objects under a VPC network share, subnets and routes:
// both are addressed by "<network id>/<own id>", created under the configured network (the
// identifier then taken from the created object), replaced whole by PUT on update, read back
// after create and update, and deleted. A `Kind` supplies the record, its conversions, the
// operations and the failure texts (see the subnet and route resources).
//
// Refused identifiers fail before any request. Read: an object the API reports as not found
// leaves state with an error diagnostic naming the identifier it had; network_id is filled from
// the identifier when state holds none (after an import). Update: not found leaves state
// without a diagnostic. Delete: every failure, a 404 too, is an error and the object stays.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "provider/config.h"
#include "provider/errors.h"
#include "provider/structure_compute_vpc_network.h"
#include "sdk/diag.h"
#include "sdk/resource_data.h"
#include "sdk/schema.h"

namespace veltorune::provider::network_child {

using sdk::diag::Diagnostics;
using Ids = std::pair<std::string, std::string>;  // network, own identifier

// A parameter record for the object `ids` of the stack (the own identifier where the
// operation takes one, through Kind::SetID).
template <class Kind, class Params>
Params ParamsFor(const base::ContextPtr& ctx, const Config& config, const Ids& ids) {
  Params p;
  p.StackID = config.StackID;
  p.NetworkID = ids.first;
  Kind::SetID(p, ids.second);
  p.Context = ctx;
  return p;
}

template <class Kind>
Diagnostics ReadWith(const base::ContextPtr& ctx, sdk::ResourceData& d, const Config& config) {
  const std::string id = d.Id();
  auto ids = Kind::Parse(id);
  if (!ids.ok()) return sdk::diag::Errorf(Kind::kParseFailed, id, NewVeltoRuneError(ids.error()));
  auto resp = Kind::Get(*config.quorlaneNetworking->VirtualPrivateCloud,
                        ParamsFor<Kind, typename Kind::GetParams>(ctx, config, *ids));
  if (!resp.ok()) {
    if (IsNotFoundError(resp.error())) {
      d.SetId("");
      return sdk::diag::Errorf(Kind::kGetNotFound, id, ids->first, ids->second,
                               NewVeltoRuneError(resp.error()));
    }
    return sdk::diag::Errorf(Kind::kReadFailed, NewVeltoRuneError(resp.error()));
  }
  const auto& payload = (*resp)->Payload;
  if (!payload || !Kind::Record(*payload)) {
    return sdk::diag::Errorf(Kind::kReadFailed, base::Errorf(Kind::kAnsweredWithout));
  }
  const auto& record = *Kind::Record(*payload);
  std::vector<AttributeValue> values;
  // An imported object knows its network only from the identifier.
  if (d.Get("network_id").String().empty()) values.push_back({"network_id", ids->first});
  for (auto& v : Kind::Flatten(record)) values.push_back(std::move(v));
  // Without metadata, labels, annotations and version keep what state holds.
  if (record.Metadata) {
    for (auto& v : flattenNetworkMetadata(*record.Metadata)) values.push_back(std::move(v));
  }
  return sdk::diag::FromErr(setAttributes(d, values));
}

template <class Kind>
Diagnostics Create(const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(Kind::kCreateFailed, config.error());
  auto record = Kind::Convert(d);
  auto p = ParamsFor<Kind, typename Kind::CreateParams>(ctx, **config, {record.NetworkID, ""});
  p.Body = std::make_shared<typename Kind::CreateRequest>();
  Kind::Record(*p.Body) = std::move(record);
  auto resp = Kind::Create(*(*config)->quorlaneNetworking->VirtualPrivateCloud, p);
  if (!resp.ok())
    return sdk::diag::Errorf(Kind::kCreateFailed, NewVeltoRuneCreateError(resp.error()));
  const auto& payload = (*resp)->Payload;
  if (!payload || !Kind::Record(*payload) || Kind::Record(*payload)->ID.empty() ||
      Kind::Record(*payload)->NetworkID.empty()) {
    return sdk::diag::Errorf(Kind::kCreateFailed, base::Errorf(Kind::kAnsweredWithoutID));
  }
  d.SetId(Kind::Format(Kind::Record(*payload)->NetworkID, Kind::Record(*payload)->ID));
  return ReadWith<Kind>(ctx, d, **config);
}

template <class Kind>
Diagnostics Read(const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(Kind::kReadFailed, config.error());
  return ReadWith<Kind>(ctx, d, **config);
}

template <class Kind>
Diagnostics Update(const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(Kind::kUpdateFailed, config.error());
  auto record = Kind::Convert(d);
  auto ids = Kind::Parse(d.Id());
  if (!ids.ok()) {
    return sdk::diag::Errorf(Kind::kParseFailed, d.Id(), NewVeltoRuneError(ids.error()));
  }
  record.NetworkID = ids->first;
  record.ID = ids->second;
  auto p = ParamsFor<Kind, typename Kind::UpdateParams>(ctx, **config, *ids);
  p.Body = std::make_shared<typename Kind::UpdateRequest>();
  Kind::Record(*p.Body) = std::move(record);
  auto resp = Kind::Update(*(*config)->quorlaneNetworking->VirtualPrivateCloud, p);
  if (!resp.ok()) return GoneOrFailed(d, resp.error(), Kind::kUpdateFailed);
  return ReadWith<Kind>(ctx, d, **config);
}

template <class Kind>
Diagnostics Delete(const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(Kind::kDeleteFailed, config.error());
  auto ids = Kind::Parse(d.Id());
  if (!ids.ok()) return sdk::diag::Errorf(Kind::kParseFailed, d.Id(), ids.error());
  auto resp = Kind::Delete(*(*config)->quorlaneNetworking->VirtualPrivateCloud,
                           ParamsFor<Kind, typename Kind::DeleteParams>(ctx, **config, *ids));
  if (!resp.ok()) return sdk::diag::Errorf(Kind::kDeleteFailed, NewVeltoRuneError(resp.error()));
  d.SetId("");
  return {};
}

}  // namespace veltorune::provider::network_child
