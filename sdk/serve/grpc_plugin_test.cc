/*
 * Checks the launch helpers: version negotiation and the socket folder by tables of cases, the
 * handshake line by its exact text, and path reservation against a real folder under /tmp.
 * EnvGuard changes the process environment for one case and restores it on leaving scope, so that
 * one case does not see the variables of another. The reservation test makes its own temporary
 * folder and removes it at the end.
 */
#include "sdk/serve/grpc_plugin.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

namespace veltorune::sdk {
namespace {

TEST(NegotiateProtocolVersionTest, PicksTheHighestServedVersionOffered) {
  const int five[] = {5};
  const int five_six[] = {5, 6};
  // offered_ok false goes with the lowest served version: "4,7" against {5, 6} must give 5. An
  // unset offer and an empty one differ: the first is accepted, the second matches nothing.
  struct Case {
    std::optional<std::string_view> offered;
    std::span<const int> served;
    int version;
    bool offered_ok;
  } cases[] = {
      {"5,6", five, 5, true},      {"6,5", five, 5, true},           {std::nullopt, five, 5, true},
      {"5", five, 5, true},        {" 6 , 5 ", five, 5, true},       {"6", five, 5, false},
      {"", five, 5, false},        {"x,5", five, 5, true},           {"6,5", five_six, 6, true},
      {"4,7", five_six, 5, false}, {"99999999999,5", five, 5, true},
  };
  for (const Case& c : cases) {
    auto got = NegotiateProtocolVersion(c.offered, c.served);
    EXPECT_EQ(got.version, c.version) << (c.offered ? *c.offered : "(unset)");
    EXPECT_EQ(got.offered, c.offered_ok) << (c.offered ? *c.offered : "(unset)");
  }
}

TEST(HandshakeLineTest, HasSixFieldsAndALineEnd) {
  EXPECT_EQ(HandshakeLine(5, "unix", "/tmp/plugin1", "MIIB"), "1|5|unix|/tmp/plugin1|grpc|MIIB\n");
  EXPECT_EQ(HandshakeLine(5, "unix", "/tmp/plugin1", ""), "1|5|unix|/tmp/plugin1|grpc|\n");
}

// A null value unsets its variable. A saved nullopt marks one that was unset before, which is not
// the same as one set to an empty string.
struct EnvGuard {
  explicit EnvGuard(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (auto [k, v] : vars) {
      const char* old = getenv(k);
      // The old value is copied before setenv or unsetenv runs, since either may invalidate the
      // pointer from getenv.
      saved.emplace_back(k, old ? std::optional<std::string>(old) : std::nullopt);
      v ? setenv(k, v, 1) : unsetenv(k);
    }
  }
  ~EnvGuard() {
    for (auto& [k, v] : saved) v ? setenv(k.c_str(), v->c_str(), 1) : unsetenv(k.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST(SocketPathTest, FolderFromTheEnvironmentInOrder) {
  struct Case {
    const char *socket_dir, *tmpdir, *want;
  } cases[] = {
      {"/a", "/b", "/a"},
      {nullptr, "/b", "/b"},
      {"", "/b", "/b"},
      {nullptr, nullptr, "/tmp"},
  };
  for (const Case& c : cases) {
    EnvGuard env({{"PLUGIN_UNIX_SOCKET_DIR", c.socket_dir}, {"TMPDIR", c.tmpdir}});
    EXPECT_EQ(SocketDirectory(), c.want);
  }
}

TEST(SocketPathTest, ReservesAFreshNameAndRefusesTooLongOnes) {
  // mkdtemp writes the folder's name over the X's, so it needs a writable array.
  char tmpl[] = "/tmp/vrsock.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // The ending slash must be dropped, or the prefix check below would meet a double slash.
  auto a = ReserveSocketPath(dir + "/");
  auto b = ReserveSocketPath(dir);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->rfind(dir + "/plugin", 0), 0u) << *a;
  EXPECT_FALSE(std::filesystem::exists(*a)) << "the name is free for bind";

  // The folder's 18 characters, a slash, 100 x's and "/plugin" make 126 before any digit, over the
  // limit for a socket address.
  std::string deep = dir + "/" + std::string(100, 'x');
  mkdir(deep.c_str(), 0700);
  auto too_long = ReserveSocketPath(deep);
  ASSERT_FALSE(too_long.ok());
  EXPECT_NE(base::ErrorText(too_long.error()).find("too long"), std::string::npos);
  auto missing = ReserveSocketPath(dir + "/missing");
  EXPECT_FALSE(missing.ok());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace veltorune::sdk
