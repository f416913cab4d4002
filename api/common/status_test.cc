// The status record family: error bodies decoded into typed details, the exact decoding
// failures, the writers' member order, and the three APIs' distinct types. The engine's own
// rules are proven in openapi/record_test.cc.
#include "api/common/status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "api/ipam/ipam_models/status.h"
#include "api/storage/storage_models/status.h"
#include "api/workload/workload_models/status.h"

namespace veltorune {
namespace {

using namespace veltorune::workload_models;  // NOLINT: the family under one API's names
using ::testing::HasSubstr;

// Also called with the null status of a successful read: the Reading test compares the text of two
// results whether or not they failed.
std::string Text(const base::ErrorPtr& err) { return base::ErrorText(err); }

// Gives null when the held detail is of another kind, so a non-null result proves which kind the
// decoder built. The pointer is borrowed from `d` and lives only as long as the detail does.
template <class T>
const T* As(const api_common::APIStatusDetailPtr<WorkloadAPI>& d) {
  return dynamic_cast<const T*>(d.get());
}

// A record with a code and a message that differ from the defaults. A failed read must leave both
// in place, and a successful one must replace both, so a body without "code" has to bring 99 back
// to 0.
VeltoruneapiStatus Preset() {
  VeltoruneapiStatus s;
  s.Code = 99;
  s.Message = "before";
  return s;
}

// One body with every kind, decoded in a single read. The list keeps the order of the body, so
// each index below names the item at that place in the JSON.
TEST(StatusRecord, ErrorBodiesDecodeIntoTypedDetails) {
  VeltoruneapiStatus s;
  ASSERT_EQ(s.UnmarshalBinary(R"({
    "code": 3, "message": "invalid workload",
    "details": [
      {"@type": "veltorune.rpc.BadRequest", "fieldViolations": [
        {"field": "spec.containers", "description": "at least one"}, null]},
      {"@type": "veltorune.rpc.RequestInfo", "requestId": "req-1"},
      {"@type": "veltorune.rpc.Help", "links": [{"description": "docs", "url": "https://x"}]},
      {"@type": "veltorune.rpc.LocalizedMessage", "locale": "en-US", "message": "bad"},
      {"@type": "veltorune.rpc.PreconditionFailure",
       "violations": [{"type": "T", "subject": "S", "description": "D"}]},
      {"@type": "veltorune.rpc.QuotaFailure", "violations": [{"subject": "s", "description": "d"}]},
      {"@type": "veltorune.rpc.ResourceInfo", "resourceType": "workload", "resourceName": "w",
       "owner": "o", "description": "d"},
      {"@type": "veltorune.rpc.RetryInfo", "retryDelay": "1.5s"},
      {"@type": "apiStatusDetail", "anything": [1, 2]},
      {"@TYPE": "veltorune.rpc.RetryInfo", "RETRYDELAY": "2s"}
    ]})"),
            nullptr);
  EXPECT_EQ(s.Code, 3);
  EXPECT_EQ(s.Message, "invalid workload");
  // Refers to the list held inside `s`, so `s` must not be read into or given new details while
  // `d` is in use.
  const auto& d = *s.Details();
  // Stops the test when the count is off, because the lines below index up to d[9] without
  // checking.
  ASSERT_EQ(d.size(), 10u);

  const auto* bad = As<VeltoruneRPCBadRequest>(d[0]);
  ASSERT_NE(bad, nullptr);
  ASSERT_EQ(bad->FieldViolations->size(), 2u);
  EXPECT_EQ((*bad->FieldViolations)[0]->Field, "spec.containers");
  EXPECT_EQ((*bad->FieldViolations)[0]->Description, "at least one");
  EXPECT_FALSE((*bad->FieldViolations)[1].has_value());  // a null entry is absent, not a crash

  const auto* info = As<VeltoruneRPCRequestInfo>(d[1]);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->RequestID, "req-1");
  // The body has no "servingData"; a missing text member reads as empty, not as a failure.
  EXPECT_EQ(info->ServingData, "");
  EXPECT_EQ(As<VeltoruneRPCHelp>(d[2])->Links->at(0)->URL, "https://x");
  EXPECT_EQ(As<VeltoruneRPCLocalizedMessage>(d[3])->Locale, "en-US");
  EXPECT_EQ(As<VeltoruneRPCPreconditionFailure>(d[4])->Violations->at(0)->Type, "T");
  EXPECT_EQ(As<VeltoruneRPCQuotaFailure>(d[5])->Violations->at(0)->Subject, "s");
  EXPECT_EQ(As<VeltoruneRPCResourceInfo>(d[6])->ResourceName, "w");
  EXPECT_EQ(As<VeltoruneRPCRetryInfo>(d[7])->RetryDelay, "1.5s");
  // The base kind takes any object: it has no fields, so "anything" is passed over and only the
  // type of the entry can be checked.
  EXPECT_NE(As<apiStatusDetail>(d[8]), nullptr);
  // Member names match in any letter case, "@TYPE" included, while the value of "@type" must match
  // its kind exactly. The Reading test has the failing counterpart, "Veltorune.rpc.RequestInfo".
  EXPECT_EQ(As<VeltoruneRPCRetryInfo>(d[9])->RetryDelay, "2s");
}

// A table of bodies, each read twice: through a parsed value tree and straight from the text. The
// two readers are separate code in StatusRecord that meet only in Assign, so a rule changed in one
// must be changed in the other to keep this test passing.
TEST(StatusRecord, Reading) {
  struct Case {
    const char* name;
    std::string_view body;
    std::function<void(const VeltoruneapiStatus&)> check;  // null: the read must fail
    int32_t code = 0;       // of the failure, when it has one (602, 422)
    std::string text = {};  // exact text of such a failure, or a part of a JSON reader failure
  };
  // Successful cases come first and carry a check; the failing ones pass nullptr and give the
  // expected code and text. A code of 0 stands for a JSON reading failure, whose text is matched
  // only in part.
  const Case cases[] = {
      {"code and message, no details", R"({"code":5,"message":"gone"})",
       [](const VeltoruneapiStatus& s) {
         EXPECT_EQ(s.Code, 5);
         EXPECT_EQ(s.Message, "gone");
         EXPECT_FALSE(s.Details().has_value());
       }},
      {"details null", R"({"code":5,"details":null})",
       [](const VeltoruneapiStatus& s) { EXPECT_FALSE(s.Details().has_value()); }},
      {"details empty", R"({"details":[]})",
       [](const VeltoruneapiStatus& s) { EXPECT_FALSE(s.Details().has_value()); }},
      {"the literal null is an empty record", "null",
       [](const VeltoruneapiStatus& s) { EXPECT_EQ(s, VeltoruneapiStatus()); }},
      {"members by key in any letter case; the later duplicate wins",
       R"({"CODE":1,"Message":"a","message":"b","code":2})",
       [](const VeltoruneapiStatus& s) {
         // Both spellings land on the same field and the later member overwrites the earlier:
         // "CODE":1 and then "code":2 leaves 2, and "Message":"a" and then "message":"b" leaves
         // "b".
         EXPECT_EQ(s.Code, 2);
         EXPECT_EQ(s.Message, "b");
       }},
      {"only the first value is read", "{\"code\":7} trailing [",
       [](const VeltoruneapiStatus& s) { EXPECT_EQ(s.Code, 7); }},
      {"a detail that is an empty object", R"({"details":[{}]})", nullptr, 602,
       "@type in body is required"},
      {"a detail that is null", R"({"details":[null]})", nullptr, 602, "@type in body is required"},
      {"a detail whose @type is empty", R"({"details":[{"@type":""}]})", nullptr, 602,
       "@type in body is required"},
      {"a detail whose @type is null", R"({"details":[{"@type":null}]})", nullptr, 602,
       "@type in body is required"},
      {"a detail of no known kind", R"({"details":[{"@type":"veltorune.rpc.DebugInfo"}]})", nullptr,
       422, R"(invalid @type value: "veltorune.rpc.DebugInfo")"},
      {"a kind in other letter case", R"({"details":[{"@type":"Veltorune.rpc.RequestInfo"}]})",
       nullptr, 422, R"(invalid @type value: "Veltorune.rpc.RequestInfo")"},
      {"an unknown kind quoted with escapes", R"({"details":[{"@type":"a\"b\n"}]})", nullptr, 422,
       R"(invalid @type value: "a\"b\n")"},
      {"one bad detail fails the whole body",
       R"({"code":1,"message":"m","details":[{"@type":"veltorune.rpc.RequestInfo",)"
       R"("requestId":"r"},{"@type":"x"}]})",
       nullptr, 422, R"(invalid @type value: "x")"},
      {"details an object", R"({"details":{}})", nullptr, 0, "details"},
      {"details a string", R"({"details":"x"})", nullptr, 0, "details"},
      {"a detail that is not an object", R"({"details":[1]})", nullptr, 0, "number"},
      {"a @type that is not a string", R"({"details":[{"@type":1}]})", nullptr, 0, "@type"},
      {"a detail member of the wrong type",
       R"({"details":[{"@type":"veltorune.rpc.BadRequest","fieldViolations":"x"}]})", nullptr, 0,
       "fieldViolations"},
      {"code a fraction", R"({"code":1.5})", nullptr, 0, "1.5"},
      {"code an exponent", R"({"code":1e3})", nullptr, 0, "1e3"},
      {"code beyond 32 bits", R"({"code":2147483648})", nullptr, 0, "range"},
      {"code a string", R"({"code":"5"})", nullptr, 0, "string"},
      {"message a number", R"({"message":5})", nullptr, 0, "message"},
      {"code and message fail before details are looked at", R"({"details":[{}],"code":"x"})",
       nullptr, 0, "code"},
      {"a top level that is neither object nor null", "[]", nullptr, 0, "array"},
      {"not JSON", "{\"code\":", nullptr, 0, "JSON"},
      {"empty", "", nullptr, 0, "EOF"},
  };
  for (const Case& c : cases) {
    // Starts from a filled record for each case, so that values left over from before a read show
    // up in the checks.
    VeltoruneapiStatus s = Preset();
    const base::Status st = s.UnmarshalBinary(c.body);
    // An error body read straight from the text, as the client reads it, answers the same.
    VeltoruneapiStatus streamed = Preset();
    const base::Status streamed_st = openapi::DecodeFirstValue(c.body, streamed);
    // The two errors are separate objects, so their texts are compared, not the pointers.
    EXPECT_EQ(Text(streamed_st), Text(st)) << c.name;
    if (!st) {
      EXPECT_EQ(streamed, s) << c.name;
    }
    if (c.check) {
      // An ASSERT leaves the whole test, not just this case, so the cases after a failing one do
      // not run.
      ASSERT_EQ(st, nullptr) << c.name << ": " << Text(st);
      c.check(s);
      continue;
    }
    ASSERT_NE(st, nullptr) << c.name;
    // Code and message are decoded into locals and stored only after the detail list has been
    // read. In the case with one bad detail, code 1 and "m" are already read when the second item
    // fails, yet the record still holds 99 and "before".
    EXPECT_EQ(s, Preset()) << c.name << ": the record is left as it was";
    // The four bodies with this code (empty object, null, empty "@type", null "@type") all reach
    // the decoder as an empty type name, so they share one error with the same name, place and
    // value.
    if (c.code == 602) {
      const auto v = std::dynamic_pointer_cast<const openapi::ValidationError>(st);
      ASSERT_NE(v, nullptr) << c.name;
      EXPECT_EQ(v->code(), 602);
      EXPECT_EQ(v->name(), "@type");
      EXPECT_EQ(v->in(), "body");
      EXPECT_EQ(v->value(), "");
      EXPECT_EQ(Text(st), c.text) << c.name;
    } else if (c.code == 422) {
      // An "@type" that is present but names no kind gives this other error class, and its text
      // quotes the value with escapes.
      const auto e = std::dynamic_pointer_cast<const openapi::CodedError>(st);
      ASSERT_NE(e, nullptr) << c.name;
      EXPECT_EQ(e->code(), 422);
      EXPECT_EQ(Text(st), c.text) << c.name;
    } else {
      EXPECT_THAT(Text(st), HasSubstr(c.text)) << c.name;
      // A reading failure must be neither of the two typed errors, so that callers can tell a
      // malformed body from a missing or unknown "@type".
      EXPECT_EQ(base::As<openapi::ValidationError>(st), nullptr) << c.name;
      EXPECT_EQ(base::As<openapi::CodedError>(st), nullptr) << c.name;
    }
  }
}

// The list decoder on its own, without a status record around it.
TEST(StatusRecord, DetailSliceDecoder) {
  EXPECT_TRUE(base::Is(UnmarshalAPIStatusDetailSlice("").error(), openapi::EndOfInput()));
  // Here an empty array gives an empty list. The status record differs: its Assign turns the same
  // input into absent details.
  EXPECT_TRUE(UnmarshalAPIStatusDetailSlice("[]")->empty());
  EXPECT_FALSE(UnmarshalAPIStatusDetailSlice("{}").ok());
  // The text goes on after the closing bracket with ") x"; only the first JSON value is read, so
  // the rest does not matter.
  auto one = UnmarshalAPIStatusDetailSlice(R"([{"@type":"veltorune.rpc.RetryInfo"}]) x)");
  ASSERT_TRUE(one.ok());
  EXPECT_EQ((*one)[0]->AtType(), "veltorune.rpc.RetryInfo");
}

// Exact output strings, since member order is part of what the writers promise: "details" comes
// last in a status record, although the field table lists it before the message, and "@type" comes
// last in a detail.
TEST(StatusRecord, Writing) {
  VeltoruneapiStatus empty;
  // A zero code and an empty message are left out, but "details" is written even when absent, as
  // null.
  EXPECT_EQ(*empty.MarshalBinary(), R"({"details":null})");

  VeltoruneapiStatus s;
  s.Code = 3;
  s.Message = "a<b";
  auto info = std::make_shared<VeltoruneRPCRequestInfo>();
  info->RequestID = "r";
  info->ServingData = "s";
  s.SetDetails(api_common::APIStatusDetails<WorkloadAPI>{info});
  EXPECT_EQ(*s.MarshalJSON(),
            R"({"code":3,"message":"a\u003cb","details":[{"requestId":"r","servingData":"s",)"
            R"("@type":"veltorune.rpc.RequestInfo"}]})");

  // A list that is present but empty is written as [], unlike the null of an absent one. Reading
  // does not keep the difference: both come back as absent.
  s.SetDetails(api_common::APIStatusDetails<WorkloadAPI>{});
  EXPECT_EQ(*s.MarshalBinary(), R"({"code":3,"message":"a\u003cb","details":[]})");
  // A null pointer in the list is written as null, and the base record as {} because it does not
  // write its "@type".
  s.SetDetails(
      api_common::APIStatusDetails<WorkloadAPI>{nullptr, std::make_shared<apiStatusDetail>()});
  EXPECT_EQ(*s.MarshalBinary(), R"({"code":3,"message":"a\u003cb","details":[null,{}]})");
  // Nothing reads an absent entry back; the checks pass over it.
  EXPECT_EQ(s.Validate(), nullptr);
  EXPECT_EQ(s.ContextValidate(openapi::WithOperationRequest(nullptr)), nullptr);

  VeltoruneRPCLocalizedMessage msg;
  // Empty text members are left out, so a detail with nothing set still carries its "@type", which
  // its reader requires.
  EXPECT_EQ(*msg.MarshalBinary(), R"({"@type":"veltorune.rpc.LocalizedMessage"})");
  msg.Locale = "en";
  EXPECT_EQ(*msg.MarshalBinary(), R"({"locale":"en","@type":"veltorune.rpc.LocalizedMessage"})");
  // Unlike an empty text, an absent list is not left out but written as null.
  EXPECT_EQ(*VeltoruneRPCBadRequest().MarshalBinary(),
            R"({"fieldViolations":null,"@type":"veltorune.rpc.BadRequest"})");
  // The base record lacks the byte forms that DetailRecord adds to the eight kinds, so it goes
  // through openapi::Marshal.
  EXPECT_EQ(*openapi::Marshal(apiStatusDetail()), "{}");
}

// Every kind with every member set, as a status record holds them.
api_common::APIStatusDetails<WorkloadAPI> AllKinds() {
  auto bad = std::make_shared<VeltoruneRPCBadRequest>();
  VeltoruneRPCBadRequestFieldViolation fv;
  fv.Field = "f";
  fv.Description = "d";
  // The second entry is absent, so the round trip also covers a null inside the list.
  bad->FieldViolations = {{fv, std::nullopt}};
  auto help = std::make_shared<VeltoruneRPCHelp>();
  VeltoruneRPCHelpLink link;
  link.URL = "u";
  link.Description = "d";
  help->Links = {{link}};
  auto msg = std::make_shared<VeltoruneRPCLocalizedMessage>();
  msg->Locale = "l";
  msg->Message = "m";
  auto pre = std::make_shared<VeltoruneRPCPreconditionFailure>();
  VeltoruneRPCPreconditionFailureViolation pv;
  pv.Type = "t";
  pv.Subject = "s";
  pre->Violations = {{pv}};
  auto quota = std::make_shared<VeltoruneRPCQuotaFailure>();
  // Makes the list present but empty, a state apart from both an absent list and a filled one.
  quota->Violations.emplace();
  auto info = std::make_shared<VeltoruneRPCRequestInfo>();
  // ServingData stays empty, which explains the space before the closing brace in the "&{r }" that
  // TextAndTypeNames expects.
  info->RequestID = "r";
  auto res = std::make_shared<VeltoruneRPCResourceInfo>();
  res->Owner = "o";
  res->ResourceType = "t";
  auto retry = std::make_shared<VeltoruneRPCRetryInfo>();
  retry->RetryDelay = "1s";
  // Other tests rely on this order: RoundTrips pairs each index with a type, and TextAndTypeNames
  // takes the request info at 5. The base record is left out because it cannot be read back.
  return {bad, help, msg, pre, quota, info, res, retry};
}

// Writes one detail and reads it into a new record of the same kind. D must be the kind that
// `detail` really holds, or the reference cast throws std::bad_cast.
template <class D>
void ExpectDetailRoundTrip(const api_common::APIStatusDetailPtr<WorkloadAPI>& detail) {
  const auto& original = dynamic_cast<const D&>(*detail);
  auto bytes = original.MarshalBinary();
  ASSERT_TRUE(bytes.ok());
  D back;
  // Puts a NUL byte in front, which UnmarshalBinary trims before parsing. The explicit length is
  // needed: built from "\0" alone, the string would be empty and nothing would be tested.
  ASSERT_EQ(back.UnmarshalBinary(std::string("\0", 1) + *bytes), nullptr) << *bytes;
  EXPECT_EQ(back, original) << *bytes;
}

TEST(StatusRecord, RoundTrips) {
  const api_common::APIStatusDetails<WorkloadAPI> kinds = AllKinds();
  ExpectDetailRoundTrip<VeltoruneRPCBadRequest>(kinds[0]);
  ExpectDetailRoundTrip<VeltoruneRPCHelp>(kinds[1]);
  ExpectDetailRoundTrip<VeltoruneRPCLocalizedMessage>(kinds[2]);
  ExpectDetailRoundTrip<VeltoruneRPCPreconditionFailure>(kinds[3]);
  ExpectDetailRoundTrip<VeltoruneRPCQuotaFailure>(kinds[4]);
  ExpectDetailRoundTrip<VeltoruneRPCRequestInfo>(kinds[5]);
  ExpectDetailRoundTrip<VeltoruneRPCResourceInfo>(kinds[6]);
  ExpectDetailRoundTrip<VeltoruneRPCRetryInfo>(kinds[7]);

  VeltoruneapiStatus s;
  s.Code = 9;
  s.Message = "m";
  s.SetDetails(kinds);
  VeltoruneapiStatus back;
  ASSERT_EQ(back.UnmarshalBinary(*s.MarshalBinary()), nullptr);
  // `back` holds newly made details, so this equality must compare what the entries hold, not
  // their pointers.
  EXPECT_EQ(back, s);
  VeltoruneapiStatus other = back;
  // Changes only the copy; its list has two entries in swapped order where `s` has eight.
  other.SetDetails(api_common::APIStatusDetails<WorkloadAPI>{kinds[1], kinds[0]});
  EXPECT_NE(other, s);

  // A base entry is written as {} and cannot be read back.
  s.SetDetails(api_common::APIStatusDetails<WorkloadAPI>{std::make_shared<apiStatusDetail>()});
  // DecodeDetail refuses an empty type name before it looks for a kind, so the error is the
  // required one and not the invalid one.
  EXPECT_EQ(Text(back.UnmarshalBinary(*s.MarshalBinary())), "@type in body is required");
}

// The kinds' own readers, called directly. Here the record's type already fixes the kind, and
// "@type" is only checked against it.
TEST(StatusDetail, OwnReader) {
  VeltoruneRPCRequestInfo info;
  ASSERT_EQ(info.UnmarshalJSON(R"({"@type":"veltorune.rpc.RequestInfo","requestId":"id"})"),
            nullptr);
  EXPECT_EQ(info.RequestID, "id");
  EXPECT_EQ(info.ServingData, "");

  // A copy to compare with after the failing read. ReadJSON decodes into a fresh record first, so
  // "other" is dropped along with it when the "@type" check fails.
  const auto kept = info;
  const base::Status lower =
      info.UnmarshalJSON(R"({"@type":"veltorune.rpc.requestinfo","requestId":"other"})");
  EXPECT_EQ(Text(lower), R"(invalid @type value: "veltorune.rpc.requestinfo")");
  EXPECT_EQ(base::As<openapi::CodedError>(lower)->code(), 422);
  EXPECT_EQ(info, kept);

  VeltoruneRPCHelp help;
  // A missing "@type" is an invalid value here, while the same gap in a status record's detail
  // list is reported as a required member.
  EXPECT_EQ(Text(help.UnmarshalJSON(R"({"links":[]})")), R"(invalid @type value: "")");
  VeltoruneRPCBadRequest bad;
  // The members are decoded before "@type" is checked, so the wrong type of "fieldViolations"
  // gives a reading failure even though the "@type" is right.
  const base::Status wrong =
      bad.UnmarshalJSON(R"({"@type":"veltorune.rpc.BadRequest","fieldViolations":"x"})");
  EXPECT_THAT(Text(wrong), HasSubstr("fieldViolations"));
  EXPECT_EQ(base::As<openapi::CodedError>(wrong), nullptr);

  // The "@type" value is fixed.
  VeltoruneRPCRetryInfo retry;
  EXPECT_EQ(retry.AtType(), "veltorune.rpc.RetryInfo");
  retry.SetAtType("other");
  EXPECT_EQ(retry.AtType(), "veltorune.rpc.RetryInfo");
  EXPECT_EQ(apiStatusDetail().AtType(), "apiStatusDetail");
  EXPECT_EQ(retry.Validate(), nullptr);
  // The base record has no fields to validate, and a null context is accepted.
  EXPECT_EQ(apiStatusDetail().ContextValidate(nullptr), nullptr);
}

// The printed forms of the records, which show fields under the names given last in the field
// table, hence "detailsField" and not "details".
TEST(StatusRecord, TextAndTypeNames) {
  auto s = std::make_shared<VeltoruneapiStatus>();
  // Absent details print as an empty list, and the fields follow the order of the table: code,
  // details, message.
  EXPECT_EQ(base::Sprintf("%+v", s), "&{Code:0 detailsField:[] Message:}");
  s->Code = 5;
  s->Message = "boom";
  s->SetDetails(AllKinds());
  const std::string text = base::Sprintf("%+v", s);
  // Entries of the list print as addresses, which change from run to run, so each is replaced by
  // "A" before comparing.
  EXPECT_EQ(std::regex_replace(text, std::regex("0x[0-9a-f]+"), "A"),
            "&{Code:5 detailsField:[A A A A A A A A] Message:boom}");
  // Checks that the first printed address is that of the held detail itself; the bracket and the
  // space tie the match to the first entry.
  EXPECT_THAT(text, HasSubstr(base::Sprintf(
                        "[0x%x ", reinterpret_cast<uintptr_t>(s->Details()->at(0).get()))));
  const api_common::APIStatusDetailPtr<WorkloadAPI> info = s->Details()->at(5);
  // Printed on its own, a detail shows its values instead of an address: "r", a space, then the
  // empty ServingData.
  EXPECT_EQ(base::Sprintf("%v", info), "&{r }");

  EXPECT_EQ(base::Sprintf("%T", s), "*workload_models.VeltoruneapiStatus");
  EXPECT_EQ(base::Sprintf("%T", std::make_shared<ipam_models::APIStatus>()),
            "*ipam_models.APIStatus");
  EXPECT_EQ(base::Sprintf("%T", std::make_shared<storage_models::VeltoruneapiStatus>()),
            "*storage_models.VeltoruneapiStatus");
  const api_common::APIStatusDetailPtr<ipam_models::IpamAPI> help =
      std::make_shared<ipam_models::VeltoruneRPCHelp>();
  // The pointer's static type is the interface, so the name comes from the virtual TypeName of the
  // record behind it.
  EXPECT_EQ(base::Sprintf("%T", help), "*ipam_models.VeltoruneRPCHelp");
  EXPECT_EQ(base::Sprintf("%T", info), "*workload_models.VeltoruneRPCRequestInfo");
}

// The three APIs' families are distinct types, so a status record tells its API.
static_assert(!std::is_same_v<workload_models::VeltoruneapiStatus, ipam_models::APIStatus>);
static_assert(
    !std::is_same_v<workload_models::VeltoruneapiStatus, storage_models::VeltoruneapiStatus>);
// The detail kinds differ per API as well, not just the status records that hold them.
static_assert(!std::is_same_v<workload_models::VeltoruneRPCBadRequest,
                              storage_models::VeltoruneRPCBadRequest>);
// No member of the page record depends on the API tag; being a template argument is enough to keep
// the types apart.
static_assert(!std::is_same_v<ipam_models::PaginationPageInfo, storage_models::PaginationPageInfo>);

TEST(PaginationPageInfo, JSON) {
  PaginationPageInfo page;
  // This count is larger than a signed 64-bit integer can hold; it survives because it stays text.
  ASSERT_EQ(page.UnmarshalBinary(R"({"totalCount":"12345678901234567890","endCursor":"c"})"),
            nullptr);
  EXPECT_EQ(page.TotalCount, "12345678901234567890");
  EXPECT_FALSE(page.HasNextPage);
  // A count sent as a JSON number is refused, not turned into text.
  EXPECT_NE(page.UnmarshalBinary(R"({"totalCount":12})"), nullptr);

  PaginationPageInfo next;
  next.HasNextPage = true;
  next.EndCursor = "e";
  // False flags and empty texts are left out, and the members follow the field table, not the
  // order in which they were set.
  EXPECT_EQ(*next.MarshalBinary(), R"({"endCursor":"e","hasNextPage":true})");
  EXPECT_EQ(*PaginationPageInfo().MarshalBinary(), "{}");
  EXPECT_EQ(next.Validate(), nullptr);
  EXPECT_EQ(next.ContextValidate(openapi::WithOperationRequest(nullptr)), nullptr);
}

}  // namespace
}  // namespace veltorune
