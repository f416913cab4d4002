/*
 * Checks formatting, wrapped errors, results, float text, contexts and the log's level gate
 * through their public calls, comparing exact output text. The helper types at the top and in the
 * log part plug into the formatter through their own AppendFormat, so the tests can also see how
 * options reach a user's type and whether formatting ran at all. The log tests change process-wide
 * state, namely environment variables, the threshold and the sink, and put it back before they
 * end.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "base/log.h"
#include "base/result.h"

namespace veltorune::base {
namespace {

struct Point {
  int x = 0;
  std::string name;
};
// The ampersand appears only for a value reached through a pointer at the outermost level, so a
// shared_ptr prints as "&{X:3 Name:p}" under %+v while a plain Point prints without it.
void AppendFormat(std::string& out, const Point& p, const FormatSpec& spec) {
  if (spec.via_pointer && spec.depth == 0) out += '&';
  out += '{';
  if (spec.plus) out += "X:";
  // A fresh spec with only the verb set keeps the outer flags and depth from reaching the number.
  AppendValue(out, p.x, FormatSpec{.verb = 'v'});
  out += ' ';
  if (spec.plus) out += "Name:";
  out += p.name;
  out += '}';
}
std::string GoTypeName(const Point&) { return "models.Point"; }

// Deriving from both bases lets As<StatusCoder> cast across from an Error pointer to the
// capability, which needs the dynamic type to carry both.
class CodedError : public Error, public StatusCoder {
 public:
  explicit CodedError(int code) : Error("coded"), code_(code) {}
  int Code() const override { return code_; }

 private:
  int code_;
};

TEST(FormatTest, Verbs) {
  struct Case {
    std::string got;
    std::string want;
  };
  const ErrorPtr nil;
  const auto point = std::make_shared<Point>(Point{3, "p"});
  const std::vector<std::string> empty;
  const Case cases[] = {
      {Sprintf("a %s b", "x"), "a x b"},
      {Sprintf("%d|%v|%d", 42, -7, int64_t{1} << 40), "42|-7|1099511627776"},
      {Sprintf("%v %v", true, false), "true false"},
      {Sprintf("%q", std::string("a\"b\\c\n\x01\x7f\xff")), R"("a\"b\\c\n\x01\x7f\xff")"},
      {Sprintf("%q", "\a\b\f\r\t\v"), R"("\a\b\f\r\t\v")"},
      {Sprintf("%q", "h\xc3\xa9llo"), "\"h\xc3\xa9llo\""},
      {Sprintf("%v", std::vector<std::string>{"a", "b"}), "[a b]"},
      {Sprintf("%v", empty), "[]"},
      {Sprintf("%v", nil), "<nil>"},
      {Sprintf("%v", NewError("boom")), "boom"},
      {Sprintf("%v|%+v", Point{1, "n"}, Point{1, "n"}), "{1 n}|{X:1 Name:n}"},
      {Sprintf("%+v", point), "&{X:3 Name:p}"},
      {Sprintf("%T %T %T", point, 1, std::string()), "*models.Point int string"},
      {Sprintf("%v %v %v %v", 1.5, 1e6, 123456.0, 1e-5), "1.5 1e+06 123456 1e-05"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%d"), "%!d(MISSING)"},
      {Sprintf("%d", "x"), "%!d(string=x)"},
      {Sprintf("x", 1), "x%!(EXTRA int=1)"},
      {Sprintf("%.2f", 3.14159), "3.14"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ErrorTest, ErrorfWrapsAndAsFindsCapabilities) {
  auto coded = std::make_shared<CodedError>(404);
  // Two nested %w verbs build a chain of outer, inner and coded, so the lookups below must follow
  // two causes before they hit.
  ErrorPtr outer = Errorf("failed to read: %w", Errorf("inner: %w", coded));
  EXPECT_EQ(outer->Message(), "failed to read: inner: coded");
  auto sc = As<StatusCoder>(outer);
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->Code(), 404);
  EXPECT_TRUE(Is(outer, coded));
  // %v keeps no cause.
  ErrorPtr flat = Errorf("x: %v", coded);
  EXPECT_EQ(flat->Cause(), nullptr);
  EXPECT_EQ(As<StatusCoder>(flat), nullptr);
  // %w on a non-error is reported in the text.
  EXPECT_EQ(Errorf("%w", 5)->Message(), "%!w(int=5)");
}

TEST(ResultTest, ValueOrError) {
  Result<int> ok = 5;
  Result<int> bad = NewError("no");
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 5);
  EXPECT_EQ(ok.error(), nullptr);
  // A Result built from an error converts to false, while one built from a value converts to true
  // and has a null error.
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.error()->Message(), "no");
}

TEST(FloatTest, GoForms) {
  EXPECT_EQ(FormatFloat(0.1, 'g'), "0.1");
  EXPECT_EQ(FormatFloat(1e21, 'g'), "1e+21");
  EXPECT_EQ(FormatFloat(-2.5e-7, 'e'), "-2.5e-07");
  EXPECT_EQ(FormatFloat(1234.5, 'f'), "1234.5");
  EXPECT_EQ(FormatFloat(0.000123, 'f'), "0.000123");
  // The single digit 5 with exponent 20 needs 21 places before the point, so twenty zeros are
  // padded on.
  EXPECT_EQ(FormatFloat(5e20, 'f'), "500000000000000000000");
}

TEST(ContextTest, CancelReachesDescendantsOnly) {
  auto root = Context::Background();
  auto child = root->WithCancel();
  // Parents hold their children weakly, so the local pointer is what keeps the grandchild alive to
  // be cancelled.
  auto grandchild = child->WithTimeout(std::chrono::hours(1));
  auto sibling = root->WithCancel();
  child->Cancel();
  EXPECT_TRUE(grandchild->Done());
  EXPECT_EQ(grandchild->Err(), Canceled());
  EXPECT_FALSE(sibling->Done());
  EXPECT_FALSE(root->Done());
  // A child of a finished context is born finished.
  EXPECT_TRUE(child->WithCancel()->Done());
}

TEST(ContextTest, DeadlineIsInheritedAndEnds) {
  auto parent = Context::Background()->WithTimeout(std::chrono::milliseconds(20));
  auto child = parent->WithTimeout(std::chrono::hours(1));
  EXPECT_EQ(child->Deadline(), parent->Deadline());
  // Nobody cancels here: the five-second limit is cut to the inherited 20 ms deadline, and the
  // result is true because that deadline has passed.
  EXPECT_TRUE(child->WaitUntil(Clock::now() + std::chrono::seconds(5)));
  EXPECT_EQ(child->Err(), DeadlineExceeded());
}

TEST(ContextTest, WaitWakesOnCancelFromAnotherThread) {
  auto ctx = Context::Background()->WithCancel();
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ctx->Cancel();
  });
  EXPECT_TRUE(ctx->WaitUntil(Clock::now() + std::chrono::seconds(30)));
  // The thread uses ctx by reference and must be joined before either goes out of scope;
  // destroying a joinable std::thread terminates the process.
  t.join();
}

TEST(LogTest, LevelGate) {
  std::vector<std::string> lines;
  SetLogSinkForTesting([&](std::string_view l) { lines.emplace_back(l); });
  for (const char* level : {"", "DEBUG", "warn"}) {
    setenv("TF_LOG", level, 1);
    unsetenv("TF_LOG_PROVIDER");
    // The reload comes after the environment is set, so that the new level is in force for the
    // lines that follow.
    ReloadLogThreshold();
    lines.clear();
    LogPrint("[DEBUG] d");
    LogPrint("[INFO] i");
    Logf("[WARNING] %s", "w");
    LogPrint("plain");
    std::string joined;
    for (auto& l : lines) joined += l;
    const std::string l = level;
    // An untagged line passes at the default level but is dropped at warn, just like an INFO line.
    // The lower-case level name works too.
    const std::string want = l.empty()      ? "[INFO] i\n[WARNING] w\nplain\n"
                             : l == "DEBUG" ? "[DEBUG] d\n[INFO] i\n[WARNING] w\nplain\n"
                                            : "[WARNING] w\n";
    EXPECT_EQ(joined, want) << level;
  }
  setenv("TF_LOG", "INFO", 1);
  setenv("TF_LOG_PROVIDER", "TRACE", 1);
  ReloadLogThreshold();
  // TF_LOG alone would stop at INFO; the TRACE in TF_LOG_PROVIDER is what lets debug lines
  // through.
  EXPECT_TRUE(DebugLogEnabled());
  unsetenv("TF_LOG");
  unsetenv("TF_LOG_PROVIDER");
  ReloadLogThreshold();
  // The sink captures the local vector by reference, so it must be replaced before the vector is
  // destroyed.
  SetLogSinkForTesting(nullptr);
}

// Counts how often it is formatted.
struct Counted {
  // Points at the test's own counter, so copies of this object still add to the same count.
  int* times;
  friend void AppendFormat(std::string& out, const Counted& c, const FormatSpec&) {
    ++*c.times;
    out += "c";
  }
};

TEST(LogTest, DroppedLinesAreNotFormatted) {
  std::vector<std::string> lines;
  SetLogSinkForTesting([&](std::string_view l) { lines.emplace_back(l); });
  setenv("TF_LOG", "WARN", 1);
  unsetenv("TF_LOG_PROVIDER");
  ReloadLogThreshold();
  int times = 0;
  Logf("[DEBUG] %v", Counted{&times});
  Logf("[INFO] %v", Counted{&times});
  EXPECT_EQ(times, 0);
  // A level that comes from an argument is known only once formatted.
  Logf("%s %v", "[ERROR]", Counted{&times});
  Logf("%s %v", "[DEBUG]", Counted{&times});
  Logf("[WARN] %v", Counted{&times});
  // The ERROR, DEBUG and WARN calls were each formatted once, but the DEBUG line was then dropped,
  // leaving two lines from three calls.
  EXPECT_EQ(times, 3);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[ERROR] c\n");
  EXPECT_EQ(lines[1], "[WARN] c\n");
  unsetenv("TF_LOG");
  ReloadLogThreshold();
  SetLogSinkForTesting(nullptr);
}

}  // namespace
}  // namespace veltorune::base
