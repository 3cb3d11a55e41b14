// The driver and the parser base beyond the golden table: stack depth and the sticky overflow,
// the deepest statement the text limit allows, the mapping of the driver's messages, positioned
// errors, the output texts and the pool that cannot grow.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "object/ref.h"
#include "object/status.h"
#include "parser_session.h"
#include "sqlparse/objectpool.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/parsetree.h"
#include "value/text.h"

namespace {

using parsertest::Session;

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Runs fn on a thread whose stack is far smaller than a recursive walk of a deep tree needs.
void onSmallStack(const std::function<void()>& fn) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST(ParserDriver, StackDepthIsBoundedAndTheOverflowSticks) {
  Session session({.trace = false});
  EXPECT_EQ(session.parse("SELECT " + repeat("(", 490) + "a" + repeat(")", 490) + " FROM t").result,
            0);

  const parsertest::Outcome overflow =
      session.parse("SELECT " + repeat("(", 500) + "a" + repeat(")", 500) + " FROM t");
  EXPECT_EQ(overflow.result, 1);
  EXPECT_EQ(overflow.status.substr(0, 10), "0x7025001F");
  EXPECT_NE(overflow.status.find("Stack overflow (parser)."), std::string::npos);

  // The same parser refuses every later statement with the same fatal status.
  Ref<Text> next = Ref<Text>::adopt(new Text("SELECT a FROM t"));
  RecordingParser& parser = session.parser();
  Status* kept = parser.status();
  EXPECT_EQ(parser.reset(next.get(), nullptr, nullptr, 0, false), kept);
  EXPECT_EQ(parser.yyparse(), 1);
  EXPECT_EQ(parser.status(), kept);
}

TEST(ParserDriver, TheDeepestStatementRendersAndIsFreedWithoutRecursion) {
  // Left-grouped additions: the driver's stack stays shallow, the tree is as deep as the
  // statement's budget of pooled objects allows (this parser records about ten objects a term).
  const int32_t terms = static_cast<int32_t>(ODBCParser::kStatementBudget / 12);
  const std::string statement = "SELECT a" + repeat("+a", terms) + " FROM t";
  ASSERT_LE(statement.size(), Text::kTextCap - 1);
  onSmallStack([&] {
    Session session({.trace = false});
    const parsertest::Outcome o = session.parse(statement);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.kind, 15);
    // The rendering outgrows the text limit: cut with a warning, not a failure.
    EXPECT_EQ(o.status, "");
    EXPECT_EQ(o.text.size(), Text::kTextCap - 1);
    EXPECT_EQ(o.text.substr(0, 35), "buildSelect(buildSelectQuerySpecifi");
    // The next statement releases the deep tree; the parser's destruction releases the pool.
    EXPECT_EQ(session.parse("SELECT b FROM t").result, 0);
  });
}

TEST(ParserDriver, LexicalErrorAtTheEndOfTheTextFailsTheParse) {
  Session session;
  const parsertest::Outcome o = session.parse("DELETE FROM t 'x");
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.kind, -1);
  EXPECT_EQ(o.status, "0x40240012 Line 1, column 15 (around \"\"): Unterminated quoted string.");
  // Nothing of the statement was built: the driver stopped at the lexical error.
  EXPECT_EQ(o.trace.find("buildDeleteSearched"), std::string::npos);
}

TEST(ParserDriver, DriverMessagesBecomeStatuses) {
  const struct {
    const char* message;
    const char* status;
  } cases[] = {
      {"Syntax error", "0x4024001D Line 1, column 8 (around \"a\"): Syntax error."},
      {"ID too long", "0x4024001B Line 1, column 8 (around \"a\"): Identifier too big."},
      {"Value too long",
       "0x40250013 Line 1, column 8 (around \"a\"): ($01$)String literal too long."},
      {"Out of memory", "0x7025001E Line 1, column 9: ($01$)Insufficient memory (parser).."},
      {"Parser stack overflow", "0x7025001F Line 1, column 9: ($01$)Stack overflow (parser).."},
      {"no such message",
       "0x70250020 Line 1, column 9: ($01$)Unknown parser error: no such message."},
  };
  for (const auto& c : cases) {
    Ref<Text> text = Ref<Text>::adopt(new Text("SELECT a"));
    RecordingParser parser(text.get());
    TokenPosition token;
    parser.scanner().yylex(&token);
    parser.scanner().yylex(&token);
    EXPECT_EQ(parser.yyerror(c.message), 1);
    EXPECT_EQ(parsertest::renderStatus(parser.status()), c.status) << c.message;
  }
}

TEST(ParserDriver, PositionedMessagesCutTheAroundTextAndTheMessage) {
  Ref<Text> text = Ref<Text>::adopt(new Text("x"));
  RecordingParser parser(text.get());
  const std::string around(40, 'a');
  const std::string message(140, 'm');
  parser.errorAt(0x4024001D, message.c_str(), around.c_str(), 3, 11);
  EXPECT_EQ(
      std::string(parser.status()->message()),
      "Line 3, column 11 (around \"" + std::string(32, 'a') + "\"): " + std::string(128, 'm'));
  EXPECT_TRUE(parser.status()->isNull());
  EXPECT_STREQ(parser.status()->facilityName(), "DAZOVUDA");
}

TEST(ParserDriver, SecondTextIsTheSameTextWithoutASecondTree) {
  for (const bool secondTrees : {false, true}) {
    Ref<Text> statement = Ref<Text>::adopt(new Text("DELETE FROM t WHERE a = 1"));
    RecordingParser parser(statement.get(), 0, {.trace = false, .secondTrees = secondTrees});
    ASSERT_EQ(parser.yyparse(), 0);
    Cursor* cursor = nullptr;
    Table* extra = nullptr;
    int32_t kind = 0;
    Text* text = nullptr;
    Text* second = nullptr;
    parser.output(cursor, kind, extra, text, &second);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(kind, 6);
    if (secondTrees) {
      EXPECT_NE(second, text);
      EXPECT_EQ(std::string(second->chars()).substr(0, 19), "buildNoSecondTree4(");
    } else {
      EXPECT_EQ(second, text);
      EXPECT_EQ(text->refCount(), 2);
    }
    text->release();
    second->release();
  }
}

TEST(ParserDriver, OutputAfterAFailureClearsEverything) {
  Ref<Text> statement = Ref<Text>::adopt(new Text("SELECT"));
  RecordingParser parser(statement.get());
  EXPECT_EQ(parser.yyparse(), 1);
  Cursor* cursor = reinterpret_cast<Cursor*>(1);
  Table* extra = reinterpret_cast<Table*>(1);
  int32_t kind = 7;
  Text* text = reinterpret_cast<Text*>(1);
  Text* second = reinterpret_cast<Text*>(1);
  EXPECT_EQ(parser.output(cursor, kind, extra, text, &second), parser.status());
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(second, nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
#define QD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QD_UNDER_ASAN 1
#endif
#endif

// With the address space exhausted the pool can link no new block: add answers none and records
// nothing, and record reports "Insufficient memory (parser)." and releases the object. Run in a
// child process whose address space is limited; the exit code tells which check failed.
TEST(ParserDriverDeathTest, PoolWithoutANewBlockRefusesTheObject) {
#ifdef QD_UNDER_ASAN
  GTEST_SKIP() << "the address-space limit starves the sanitizer's own allocator";
#else
  auto exhaustThePool = [] {
    Ref<Text> statement = Ref<Text>::adopt(new Text("SELECT a FROM t"));
    RecordingParser parser(statement.get());
    Text* survivor = new Text("kept");
    survivor->addRef();
    static Text uncounted("uncounted");
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    limit.rlim_cur =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (8 << 20);
    setrlimit(RLIMIT_AS, &limit);
    ObjectPool& pool = *parser.pool();
    size_t recorded = 0;
    while (pool.add(&uncounted)) ++recorded;
    if (pool.totalRecorded() != recorded) _exit(2);
    if (parser.record(survivor) != nullptr) _exit(3);
    if (survivor->refCount() != 1) _exit(4);
    if (!parser.status() || parser.status()->code() != ODBCParser::kInsufficientMemory) _exit(5);
    _exit(0);
  };
  EXPECT_EXIT(exhaustThePool(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
