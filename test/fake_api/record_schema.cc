/*
 * Builds descriptions of the workload, image and networking JSON records as graphs of Node, and
 * uses such a graph to check a JSON body or merge a patch into a stored record. GetSchemas and
 * GetNetworkSchemas build their graph on the first call and hand out the same one afterwards.
 * CheckShape walks a value and its node side by side, asks Fits about each value and appends a
 * path and message for what does not match. MergeByShape consults the same nodes to decide which
 * parts of a patch are merged and which replace the old value; it validates nothing, so a body has
 * to go through CheckShape first if its types matter.
 */
#include "test/fake_api/record_schema.h"

#include <deque>
#include <limits>

namespace veltorune::fake_api {
namespace {

// Compared with the size of the caller's whole list, so entries already in it before the first
// CheckShape call count too.
constexpr size_t kMaxViolations = 32;

// Allocates the nodes of one schema set and owns them; parents hold plain pointers to children, so
// the Builder must outlive every pointer it returns. A child has to exist before its parent can
// name it, which makes the graph free of cycles and bounds the recursion of the functions that
// walk it. One node may hang under several parents.
class Builder {
 public:
  const Node* Leaf(Kind kind) { return &Add(kind); }
  // The names are matched exactly and with case by Fits, so they must be spelled as they appear in
  // the JSON.
  const Node* Enum(std::vector<std::string> values) {
    Node& n = Add(Kind::kEnum);
    n.values = std::move(values);
    return &n;
  }
  // `element` describes every item and must not be null, since CheckShape dereferences it without
  // a test.
  const Node* Array(const Node* element) {
    Node& n = Add(Kind::kArray);
    n.element = element;
    return &n;
  }
  // For objects whose keys are chosen by the client, such as label names: any key is accepted and
  // each value is checked against `element`, which must not be null. Use Object where the keys
  // themselves are fixed.
  const Node* Map(const Node* element) {
    Node& n = Add(Kind::kMap);
    n.element = element;
    return &n;
  }
  // The listed keys are the only ones accepted. None is mandatory: CheckShape walks the members
  // that are present, so an absent field goes unreported.
  const Node* Object(std::vector<std::pair<std::string, const Node*>> fields) {
    Node& n = Add(Kind::kObject);
    n.fields = std::move(fields);
    return &n;
  }

 private:
  // The reference stays valid while later nodes are added, which lets the callers fill the node in
  // after this returns and keep its address.
  Node& Add(Kind kind) {
    nodes_.emplace_back();
    nodes_.back().kind = kind;
    return nodes_.back();
  }
  // A deque, because appending to it never moves the existing elements; a vector would reallocate
  // and leave the parents' child pointers dangling.
  std::deque<Node> nodes_;
};

// The metadata and selector term records, alike in the workload and networking APIs.
const Node* Metadata(Builder& b) {
  // Each call adds fresh nodes to the given builder, so the two schema sets have equal metadata
  // shapes but share no pointers.
  const Node* str = b.Leaf(Kind::kString);
  const Node* date = b.Leaf(Kind::kDateTime);
  const Node* string_map = b.Map(str);
  // The version is text: "3" passes, the JSON number 3 is reported as "must be a string".
  return b.Object({{"annotations", string_map},
                   {"createdAt", date},
                   {"deleteRequestedAt", date},
                   {"labels", string_map},
                   {"updatedAt", date},
                   {"version", str}});
}

const Node* MatchExpression(Builder& b) {
  const Node* str = b.Leaf(Kind::kString);
  return b.Object({{"key", str}, {"operator", str}, {"values", b.Array(str)}});
}

// Builds bottom up, leaves first and envelopes last, because a parent stores its children's
// addresses. Leaves and common records are made once and reused; that is sound since nodes are not
// changed after they are built and carry no path of their own, CheckShape tracking the path
// itself.
Schemas Build(Builder& b) {
  const Node* str = b.Leaf(Kind::kString);
  const Node* i32 = b.Leaf(Kind::kInt32);
  const Node* boolean = b.Leaf(Kind::kBool);
  const Node* f64 = b.Leaf(Kind::kDouble);
  const Node* num_text = b.Leaf(Kind::kNumberText);
  const Node* date = b.Leaf(Kind::kDateTime);
  const Node* strings = b.Array(str);
  const Node* string_map = b.Map(str);
  (void)f64;

  const Node* metadata = Metadata(b);
  const Node* match_expression = MatchExpression(b);
  const Node* metric_spec =
      b.Object({{"averageUtilization", i32}, {"averageValue", str}, {"metric", str}});
  const Node* scale_settings = b.Object({{"metrics", b.Array(metric_spec)}});
  // The replica bounds are checked for type and 32-bit range only; a minReplicas above maxReplicas
  // fits this shape.
  const Node* deployment = b.Object({{"maxReplicas", i32},
                                     {"minReplicas", i32},
                                     {"scaleSettings", scale_settings},
                                     {"selectors", b.Array(match_expression)}});
  const Node* target_spec = b.Object({{"deploymentScope", str}, {"deployments", deployment}});
  const Node* target = b.Object({{"spec", target_spec}});

  const Node* exec = b.Object({{"command", strings}});
  const Node* http_get =
      b.Object({{"httpHeaders", string_map}, {"path", str}, {"port", i32}, {"scheme", str}});
  const Node* tcp_socket = b.Object({{"port", i32}});
  // One shape serves the liveness, readiness and startup probes of containers and the two probes
  // of virtual machines, so a field added here is accepted in all of them.
  const Node* probe = b.Object({{"exec", exec},
                                {"failureThreshold", i32},
                                {"httpGet", http_get},
                                {"initialDelaySeconds", i32},
                                {"periodSeconds", i32},
                                {"successThreshold", i32},
                                {"tcpSocket", tcp_socket},
                                {"timeoutSeconds", i32}});
  const Node* handler =
      b.Object({{"exec", exec}, {"httpGet", http_get}, {"tcpSocket", tcp_socket}});
  const Node* lifecycle = b.Object({{"postStart", handler}, {"preStop", handler}});

  // Quantities are strings under free keys: {"limits": {"cpu": "2"}} fits, while {"limits":
  // {"cpu": 2}} gives a violation at the path ending in limits.cpu.
  const Node* resources = b.Object({{"limits", string_map}, {"requests", string_map}});
  const Node* port =
      b.Object({{"enableImplicitNetworkPolicy", boolean}, {"port", i32}, {"protocol", str}});
  const Node* volume_mount = b.Object({{"mountPath", str}, {"slug", str}});
  const Node* field_ref = b.Object({{"fieldPath", str}, {"optional", boolean}});
  const Node* env_source = b.Object({{"instanceFieldRef", field_ref}});
  // Shapes cannot express "one of": an entry with both value and secretValue passes here.
  const Node* env_var = b.Object({{"secretValue", str}, {"value", str}, {"valueFrom", env_source}});
  const Node* capabilities = b.Object({{"add", strings}, {"drop", strings}});
  const Node* container_security = b.Object({{"allowPrivilegeEscalation", boolean},
                                             {"capabilities", capabilities},
                                             {"readOnlyRootFilesystem", boolean},
                                             {"runAsGroup", str},
                                             {"runAsNonRoot", boolean},
                                             {"runAsUser", str}});
  // Containers and init containers share this node. The env and ports members are maps keyed by
  // client-chosen names, whereas volumeMounts is an array, so violations read like env.HOME.value
  // for the former and volumeMounts[0].slug for the latter.
  const Node* container = b.Object(
      {{"args", strings},
       {"command", strings},
       {"env", b.Map(env_var)},
       {"image", str},
       {"imagePullPolicy",
        b.Enum({"CONTAINER_IMAGE_PULL_POLICY_UNSPECIFIED", "ALWAYS", "IF_NOT_PRESENT"})},
       {"lifecycle", lifecycle},
       {"livenessProbe", probe},
       {"ports", b.Map(port)},
       {"readinessProbe", probe},
       {"resources", resources},
       {"securityContext", container_security},
       {"startupProbe", probe},
       {"terminationMessagePath", str},
       {"terminationMessagePolicy", b.Enum({"CONTAINER_TERMINATION_MESSAGE_POLICY_UNSPECIFIED",
                                            "FILE", "FALLBACK_TO_LOGS_ON_ERROR"})},
       {"volumeMounts", b.Array(volume_mount)},
       {"workingDir", str}});
  const Node* virtual_machine = b.Object({{"image", str},
                                          {"livenessProbe", probe},
                                          {"ports", b.Map(port)},
                                          {"readinessProbe", probe},
                                          {"resources", resources},
                                          {"userData", str},
                                          {"volumeMounts", b.Array(volume_mount)}});

  // The unspecified name here is IP_FAMILY_UNSPECIFIED, while BuildNetwork's enumeration has plain
  // UNSPECIFIED, so the two enumerations are not interchangeable.
  const Node* network_interface =
      b.Object({{"enableOneToOneNat", boolean},
                {"ipFamilies", b.Array(b.Enum({"IP_FAMILY_UNSPECIFIED", "IPv4", "IPv6"}))},
                {"ipv6Subnet", str},
                {"network", str},
                {"subnet", str}});
  const Node* volume_claim = b.Object(
      {{"id", str},
       {"metadata", metadata},
       {"name", str},
       {"phase", b.Enum({"VOLUME_CLAIM_PHASE_UNSPECIFIED", "PENDING", "UNBOUND", "BOUND"})},
       {"slug", str},
       {"spec", b.Object({{"resources", resources}, {"storageClass", str}})},
       {"stackId", str}});
  const Node* docker_registry =
      b.Object({{"email", str}, {"password", str}, {"server", str}, {"username", str}});
  const Node* pull_credential = b.Object({{"dockerRegistry", docker_registry}});

  const Node* name_value = b.Object({{"name", str}, {"value", str}});
  const Node* dns =
      b.Object({{"nameservers", strings}, {"options", b.Array(name_value)}, {"searches", strings}});
  const Node* host_alias = b.Object({{"hostnames", strings}, {"ip", str}});
  const Node* instance_security = b.Object({{"runAsGroup", str},
                                            {"runAsNonRoot", boolean},
                                            {"runAsUser", str},
                                            {"supplementalGroups", strings},
                                            {"sysctls", b.Array(name_value)}});
  // The grace period is a number written as text: "30" fits, the JSON number 30 does not.
  const Node* container_runtime = b.Object({{"dnsConfig", dns},
                                            {"hostAliases", b.Array(host_alias)},
                                            {"securityContext", instance_security},
                                            {"shareProcessNamespace", boolean},
                                            {"terminationGracePeriodSeconds", num_text}});
  // Virtual machines take a subset of the container settings; a securityContext here is reported
  // as an unknown field.
  const Node* vm_runtime = b.Object({{"dnsConfig", dns}, {"hostAliases", b.Array(host_alias)}});
  const Node* runtime =
      b.Object({{"containers", container_runtime}, {"virtualMachines", vm_runtime}});

  const Node* spec = b.Object({{"containers", b.Map(container)},
                               {"imagePullCredentials", b.Array(pull_credential)},
                               {"initContainers", b.Map(container)},
                               {"networkInterfaces", b.Array(network_interface)},
                               {"runtime", runtime},
                               {"virtualMachines", b.Map(virtual_machine)},
                               {"volumeClaimTemplates", b.Array(volume_claim)}});
  const Node* workload =
      b.Object({{"id", str},
                {"metadata", metadata},
                {"name", str},
                {"slug", str},
                {"spec", spec},
                {"stackId", str},
                {"status", b.Enum({"ACTIVE", "SUSPENDED", "BILLING_SUSPENDED", "INACTIVE"})},
                {"targets", b.Map(target)}});

  const Node* deprecation =
      b.Object({{"deletionDate", date}, {"deprecationDate", date}, {"obsoletionDate", date}});
  const Node* condition =
      b.Object({{"checkedAt", date},
                {"message", str},
                {"reason", str},
                {"status", b.Enum({"IMAGE_CONDITION_STATUS_UNKNOWN", "TRUE", "FALSE"})},
                {"transitionedAt", date},
                {"type", str}});
  // Separate from the common metadata because images have neither version nor deleteRequestedAt;
  // either one in an image is an unknown field.
  const Node* image_metadata = b.Object({{"annotations", string_map},
                                         {"createdAt", date},
                                         {"labels", string_map},
                                         {"updatedAt", date}});
  const Node* image = b.Object(
      {{"capabilities", strings},
       {"conditions", b.Array(condition)},
       {"deprecation", deprecation},
       {"description", str},
       {"family", str},
       {"id", str},
       {"imageSize", str},
       {"licenses", strings},
       {"metadata", image_metadata},
       {"stackId", str},
       {"status", b.Enum({"IMAGE_STATUS_UNKNOWN", "PENDING", "PROCESSING", "READY", "FAILED"})},
       {"tag", str},
       {"volumeSize", str}});
  const Node* volume_source =
      b.Object({{"instanceName", str}, {"volumeClaimSlug", str}, {"workloadId", str}});

  // The bare records and the envelopes point to the same nodes, so a checked envelope's inner
  // record can be handled with the bare shape. The volume source is accepted on an image create
  // only; in an update body it is an unknown field.
  return Schemas{
      .workload = workload,
      .workload_envelope = b.Object({{"workload", workload}}),
      .image = image,
      .create_image_request = b.Object({{"image", image}, {"instanceVolumeSource", volume_source}}),
      .update_image_request = b.Object({{"image", image}}),
      .image_deprecation = deprecation,
  };
}

// Follows the same bottom-up order as Build, with a builder of its own.
NetworkSchemas BuildNetwork(Builder& b) {
  const Node* str = b.Leaf(Kind::kString);
  const Node* i32 = b.Leaf(Kind::kInt32);
  const Node* strings = b.Array(str);
  const Node* metadata = Metadata(b);
  const Node* match_expressions = b.Array(MatchExpression(b));

  const Node* ip_families = b.Array(b.Enum({"UNSPECIFIED", "IPv4", "IPv6"}));
  const Node* network = b.Object({{"id", str},
                                  {"ipFamilies", strings},
                                  {"ipv6Subnet", str},
                                  {"metadata", metadata},
                                  {"name", str},
                                  {"rootSubnet", str},
                                  {"slug", str},
                                  {"stackId", str},
                                  {"virtualNetworkIdentifier", i32}});
  // Leaves out id, stackId and virtualNetworkIdentifier, so a client that sends one of them gets
  // an "unknown field" violation. The address families are checked against the enumeration here,
  // while the full record above takes any strings. This request has no envelope, unlike those for
  // subnets, routes and policies.
  const Node* create_network = b.Object({{"ipFamilies", ip_families},
                                         {"ipv6Subnet", str},
                                         {"metadata", metadata},
                                         {"name", str},
                                         {"rootSubnet", str},
                                         {"slug", str}});
  // Narrower still: a body that carries rootSubnet or slug, even with the current value, is
  // reported.
  const Node* update_network = b.Object({{"metadata", metadata}, {"name", str}});
  const Node* subnet = b.Object({{"id", str},
                                 {"metadata", metadata},
                                 {"name", str},
                                 {"networkId", str},
                                 {"prefix", str},
                                 {"slug", str},
                                 {"stackId", str}});
  const Node* route_status = b.Object(
      {{"gatewayIps", strings},
       {"region", str},
       {"state", b.Enum({"ROUTE_STATUS_UNSPECIFIED", "RUNNING", "NO_GATEWAY", "DELETING"})}});
  const Node* gateway_selector = b.Object({{"interfaceSelectors", match_expressions}});
  const Node* route = b.Object({{"destinationPrefixes", strings},
                                {"gatewaySelectors", b.Array(gateway_selector)},
                                {"id", str},
                                {"metadata", metadata},
                                {"name", str},
                                {"networkId", str},
                                {"slug", str},
                                {"stackId", str},
                                {"statuses", b.Array(route_status)}});

  // An object with no known fields: {} fits, and any member inside it is an unknown field. It
  // marks protocols whose presence is the whole message, such as {"icmp": {}}.
  const Node* empty = b.Object({});
  // Ports are strings, so {"destinationPorts": [80]} gives "must be a string" at the path ending
  // in destinationPorts[0].
  const Node* ports = b.Object({{"destinationPorts", strings}, {"sourcePorts", strings}});
  const Node* protocols = b.Object({{"ah", empty},
                                    {"esp", empty},
                                    {"gre", empty},
                                    {"icmp", empty},
                                    {"tcp", ports},
                                    {"tcpUdp", ports},
                                    {"udp", ports}});
  const Node* ip_block = b.Object({{"cidr", str}, {"except", strings}});
  const Node* host_rule = b.Object({{"instanceSelectors", match_expressions},
                                    {"ipBlock", b.Array(ip_block)},
                                    {"networkSelectors", match_expressions}});
  const Node* action = b.Enum({"UNDEFINED", "BLOCK", "ALLOW"});
  // Ingress rules name their peer under "from" and egress rules under "to", which is why they are
  // two shapes; the wrong one of the pair is an unknown field.
  const Node* ingress = b.Object(
      {{"action", action}, {"description", str}, {"from", host_rule}, {"protocols", protocols}});
  const Node* egress = b.Object(
      {{"action", action}, {"description", str}, {"protocols", protocols}, {"to", host_rule}});
  const Node* policy_spec = b.Object(
      {{"egress", b.Array(egress)},
       {"ingress", b.Array(ingress)},
       {"instanceSelectors", match_expressions},
       {"networkSelectors", match_expressions},
       {"policyTypes", b.Array(b.Enum({"POLICY_TYPE_NOT_SPECIFIED", "INGRESS", "EGRESS"}))},
       {"priority", i32}});
  const Node* policy = b.Object({{"description", str},
                                 {"id", str},
                                 {"metadata", metadata},
                                 {"name", str},
                                 {"slug", str},
                                 {"spec", policy_spec},
                                 {"stackId", str}});
  return NetworkSchemas{
      .network = network,
      .create_network_request = create_network,
      .update_network_request = update_network,
      .subnet = subnet,
      .subnet_envelope = b.Object({{"subnet", subnet}}),
      .route = route,
      .route_envelope = b.Object({{"route", route}}),
      .policy = policy,
      .policy_envelope = b.Object({{"networkPolicy", policy}}),
  };
}

// Completes CheckShape's "must be ..." message, hence the leading articles. A map reads the same
// as an object because both are plain JSON objects to the client.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kString:
      return "a string";
    case Kind::kInt32:
      return "a 32-bit integer";
    case Kind::kBool:
      return "a boolean";
    case Kind::kDouble:
      return "a number";
    case Kind::kNumberText:
      return "a decimal number in a string";
    case Kind::kDateTime:
      return "an RFC 3339 date-time string";
    case Kind::kEnum:
      return "one of the enumeration's names";
    case Kind::kObject:
      return "an object";
    case Kind::kArray:
      return "an array";
    case Kind::kMap:
      return "an object";
  }
  // Reached only for a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new kind is not handled.
  return "a value";
}

// Accepts an optional sign, digits and at most one point, with at least one digit on either side
// of it: "-1.5", "5." and ".5" pass; "", "-", ".", "1e3" and " 1" fail. No value is computed, so
// length and magnitude are unlimited.
bool IsDecimalText(const std::string& s) {
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  size_t digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
  }
  // Both tests are needed: the first rejects trailing text such as "12px", the second a lone sign
  // or point.
  return i == s.size() && digits > 0;
}

// Judges one value without looking at its members; CheckShape descends into objects, maps and
// arrays afterwards, and relies on a true result here to do so.
bool Fits(const nlohmann::json& value, const Node& node) {
  switch (node.kind) {
    case Kind::kString:
      return value.is_string();
    case Kind::kInt32:
      // Must come before the signed test, because is_number_integer is also true for unsigned
      // values: read as int64_t, 18446744073709551615 would wrap to -1 and pass. Here 2147483647
      // fits and 2147483648 does not.
      if (value.is_number_unsigned()) {
        return value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max());
      }
      // Negative integers arrive here. Floating-point values fail even when whole, so 1.0 is not a
      // 32-bit integer.
      if (value.is_number_integer()) {
        auto v = value.get<int64_t>();
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
      }
      return false;
    case Kind::kBool:
      return value.is_boolean();
    case Kind::kDouble:
      return value.is_number();
    case Kind::kNumberText:
      // The empty string is let through separately, since IsDecimalText requires a digit.
      return value.is_string() && (value.get_ref<const std::string&>().empty() ||
                                   IsDecimalText(value.get_ref<const std::string&>()));
    case Kind::kDateTime:
      return value.is_string() && ParseTime(value.get_ref<const std::string&>()).has_value();
    case Kind::kEnum:
      if (!value.is_string()) return false;
      for (const auto& v : node.values) {
        if (v == value.get_ref<const std::string&>()) return true;
      }
      return false;
    case Kind::kObject:
    case Kind::kMap:
      return value.is_object();
    case Kind::kArray:
      return value.is_array();
  }
  return false;
}

}  // namespace

// A linear search by exact key. The null result is how callers recognize an unknown field; nodes
// other than objects have no fields and give null for any key.
const Node* Node::Field(std::string_view key) const {
  for (const auto& [k, n] : fields) {
    if (k == key) return n;
  }
  return nullptr;
}

const Schemas& GetSchemas() {
  static Builder* builder = new Builder;  // never freed: the schemas live as long as the process
  // Function-local statics are initialized in order and once, even with concurrent first calls, so
  // the builder exists before Build runs.
  static const Schemas schemas = Build(*builder);
  return schemas;
}

const NetworkSchemas& GetNetworkSchemas() {
  static Builder* builder = new Builder;  // never freed, as above
  static const NetworkSchemas schemas = BuildNetwork(*builder);
  return schemas;
}

void CheckShape(const nlohmann::json& value, const Node& node, const std::string& path,
                std::vector<FieldViolation>& out) {
  // Null fits every kind, at the root as well, so an explicit null counts as leaving the field
  // out; in a patch, MergeByShape takes it as a removal.
  if (out.size() >= kMaxViolations || value.is_null()) return;
  // A mismatch gives one violation and ends the descent, since the children of a value of the
  // wrong type cannot be matched with the node's.
  if (!Fits(value, node)) {
    out.push_back({path, std::string("must be ") + KindName(node.kind)});
    return;
  }
  // The root's path is normally empty and must not leave a leading dot: "" with "spec" gives
  // "spec", then "spec" with "runtime" gives "spec.runtime".
  auto child_path = [&](const std::string& key) { return path.empty() ? key : path + "." + key; };
  switch (node.kind) {
    case Kind::kObject:
      for (const auto& [key, member] : value.items()) {
        const Node* field = node.Field(key);
        if (field == nullptr) {
          // Reported without descending, as there is no node to check the member against.
          out.push_back({child_path(key), "unknown field"});
        } else {
          CheckShape(member, *field, child_path(key), out);
        }
      }
      break;
    case Kind::kMap:
      for (const auto& [key, member] : value.items()) {
        CheckShape(member, *node.element, child_path(key), out);
      }
      break;
    case Kind::kArray:
      for (size_t i = 0; i < value.size(); ++i) {
        // Indexes count from zero and attach without a dot, as in
        // spec.networkInterfaces[0].subnet.
        CheckShape(value[i], *node.element, path + "[" + std::to_string(i) + "]", out);
      }
      break;
    default:
      break;
  }
}

// Applies `patch`, taken to be an object, to `target` in place. Only fields of kind object are
// merged member by member; maps, arrays and scalars are replaced whole. With labels {"a": "1"} and
// version "3" stored in metadata, the patch {"metadata": {"labels": {"b": "2"}}} leaves labels
// {"b": "2"} and version "3".
void MergeByShape(nlohmann::json& target, const nlohmann::json& patch, const Node& node) {
  // An absent record arrives as null and starts out empty, which also covers the recursive call
  // below for a field the target lacks.
  if (!target.is_object()) target = nlohmann::json::object();
  for (const auto& [key, value] : patch.items()) {
    const Node* field = node.Field(key);
    if (value.is_null()) {
      // Erasing a key that is not there does nothing, so removing a field twice is harmless.
      target.erase(key);
    } else if (field != nullptr && field->kind == Kind::kObject && value.is_object()) {
      // target[key] inserts null when the key is missing, and the call then turns it into an
      // object. Going through the merge rather than assigning also keeps nulls inside the patch
      // from being stored.
      MergeByShape(target[key], value, *field);
    } else {
      // Also taken for keys the shape does not know, which are stored as they come. An empty
      // object clears a map here, whereas for an object field it changes no existing member.
      target[key] = value;
    }
  }
}

}  // namespace veltorune::fake_api
