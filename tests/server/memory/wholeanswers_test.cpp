// Every answer of the request service arrives whole while memory runs out as it is made: each
// request kind is answered with allocations failed in turn, first, second, and so on, by operator
// new and by SQLite, and its bytes must hold exactly the parts of its form, no fewer and no more,
// whatever status it carries; the session then answers the next request. The service runs in
// this process over a socket pair, so that each answer is read after it has been written in
// full: a part left out is a read that finds the end, never a wait.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>

#include "failingnew.h"
#include "failingsqlite.h"
#include "handlersession.h"
#include "inprocesssession.h"
#include "server/qdosvc.h"
#include "stream/xio.h"
#include "testclient.h"
#include "transport/commstransport.h"

namespace {

using handlertest::Cells;

// How the parts of an answer follow its status.
enum class Form {
  Standard,  // a result unless the status is fatal
  Failure,   // at failure or above, a NilDatum after any status (fatal too)
  Catalog,   // a failure answer at failure, else the description and then the data table
  Rows,      // a Fetch: a packet stream, or the status and a NilDatum without a sync byte
};

constexpr int32_t kFailureSeverity = 4;
constexpr int32_t kFatalSeverity = 7;

// The service logged in to the account DEMO, its output on one end of a socket pair.
class Session : public handlertest::InProcessSession {
 public:
  explicit Session(const serverharness::WorkDir& dir) : InProcessSession(dir, "") {}
};

struct RequestKind {
  const char* name;
  Form form;
  // Requests made with memory to spare before the one under test, on the fresh cursor.
  std::function<void(Session&, int32_t cursor)> before;
  std::function<Cells(int32_t cursor)> cells;
  int32_t code;
};

using handlertest::Replay;

int32_t severityOf(const testclient::Response& answer) {
  return answer.status ? answer.status->severity() : 0;
}

bool isNil(const Object* result) { return result && result->isKindOf(NilDatum::desc()); }

int32_t resultKind(const Object* result) {
  const Table* table = handlertest::asTable(result);
  return table && table->getNumCols() == 6 ? table->getCell(0, 0)->asInt32() : -1;
}

// What is wrong with the bytes as an answer of the form, "" when nothing is.
std::string checkWhole(const std::string& bytes, Form form) {
  Replay replay(bytes);
  if (!replay.ready()) return "the answer could not be replayed";
  testclient::Client& client = replay.client();
  if (form == Form::Rows) {
    testclient::RowBatch batch = client.readRows();
    if (!batch.ok && !(batch.status && batch.result)) return "a cut Fetch answer: " + batch.error;
    return replay.atEnd() ? "" : "bytes after the Fetch answer";
  }
  testclient::Response answer = client.readResponse(Replay::kUntilClosedMs);
  if (!answer.status) return "no status: " + answer.error;
  const int32_t severity = severityOf(answer);
  const std::string said = " after " + testclient::formatStatus(*answer.status);
  const bool resultDue = form == Form::Standard ? severity < kFatalSeverity : true;
  if (resultDue && !answer.result) return "no result" + said;
  if (!resultDue && answer.result) return "a result" + said;
  if (severity >= kFailureSeverity && form != Form::Standard && !isNil(answer.result.get()))
    return "a result other than the NilDatum" + said;
  if (form == Form::Catalog && severity < kFailureSeverity && !client.readMessage())
    return "no data table" + said;
  if (resultKind(answer.result.get()) == 10) {
    testclient::RowBatch batch = client.readRows();
    if (!batch.ok) return "a cut first batch: " + batch.error;
  }
  return replay.atEnd() ? "" : "bytes after the answer" + said;
}

void execDirect(Session& session, int32_t cursor, const char* sql, int32_t fetchCount) {
  session.answer(122, Cells().number(cursor).text(sql).null().number(fetchCount));
}

const RequestKind kKinds[] = {
    {"ExecDirect SELECT", Form::Failure, nullptr,
     [](int32_t c) {
       return Cells().number(c).text("SELECT ID, NAME FROM ITEMS").null().number(100);
     },
     122},
    {"ExecDirect UPDATE", Form::Failure, nullptr,
     [](int32_t c) {
       return Cells()
           .number(c)
           .text("UPDATE ITEMS SET NAME = NAME WHERE ID = 1")
           .null()
           .number(100);
     },
     122},
    {"Prepare", Form::Failure, nullptr,
     [](int32_t c) { return Cells().number(c).text("SELECT ID, NAME FROM ITEMS WHERE ID > ?"); },
     119},
    {"Describe", Form::Standard,
     [](Session& s, int32_t c) {
       s.answer(119, Cells().number(c).text("SELECT ID, NAME FROM ITEMS"));
     },
     [](int32_t c) { return Cells().number(c); }, 120},
    {"Execute", Form::Failure,
     [](Session& s, int32_t c) {
       s.answer(119, Cells().number(c).text("SELECT ID, NAME FROM ITEMS"));
     },
     [](int32_t c) { return Cells().number(c).null().number(100).number(2); }, 121},
    // The second Execute writes the answer's table as the first one kept it.
    {"Execute again", Form::Failure,
     [](Session& s, int32_t c) {
       s.answer(119, Cells().number(c).text("SELECT ID, NAME FROM ITEMS"));
       s.answer(121, Cells().number(c).null().number(100).number(2));
     },
     [](int32_t c) { return Cells().number(c).null().number(100).number(2); }, 121},
    {"Fetch", Form::Rows,
     [](Session& s, int32_t c) { execDirect(s, c, "SELECT ID, NAME FROM ITEMS", 1); },
     [](int32_t c) { return Cells().number(c).number(100); }, 123},
    {"MoreResults", Form::Failure,
     [](Session& s, int32_t c) { execDirect(s, c, "SELECT ID, NAME FROM ITEMS", 100); },
     [](int32_t c) { return Cells().number(c).number(100); }, 124},
    {"Tables", Form::Catalog, nullptr,
     [](int32_t c) { return Cells().number(c).null().null().null().null(); }, 111},
    {"Columns", Form::Catalog, nullptr,
     [](int32_t c) { return Cells().number(c).null().null().text("ITEMS").null(); }, 112},
    {"SpecialColumns", Form::Catalog, nullptr,
     [](int32_t c) {
       return Cells().number(c).number(1).null().null().text("ITEMS").number(0).number(1);
     },
     113},
    {"Statistics", Form::Catalog, nullptr,
     [](int32_t c) { return Cells().number(c).null().null().text("ITEMS").number(0).number(0); },
     114},
    {"GetTypeInfo", Form::Catalog, nullptr, [](int32_t c) { return Cells().number(c).number(0); },
     117},
    {"NativeSQL", Form::Standard, nullptr,
     [](int32_t) { return Cells().text("SELECT {fn UCASE(NAME)} FROM ITEMS WHERE ID = 1"); }, 118},
    {"GetInfo of one item", Form::Standard, nullptr,
     [](int32_t) { return Cells().number(17).number(0); }, 101},
    {"GetInfo of every item", Form::Standard, nullptr,
     [](int32_t) { return Cells().null().number(1); }, 101},
    {"Transact", Form::Failure, nullptr, [](int32_t) { return Cells().number(0).number(1); }, 125},
    {"TransactState", Form::Standard, nullptr, [](int32_t) { return Cells(); }, 126},
};

// Takes characters and keeps none.
struct Discard : std::streambuf {
  int overflow(int character) override { return character; }
};

// Whose allocations a run fails.
enum class Failing { OperatorNew, Sqlite };

class WholeAnswers : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ready());
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    const qbx::AdminResult loaded = account->load(
        "CREATE TABLE ITEMS (ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
        "INSERT INTO ITEMS VALUES (1, 'one'), (2, 'two'), (3, 'three');",
        {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_TRUE(account->addFile("ITEMS", 2).ok);
    // The service's log lines of thousands of requests say nothing here, and cost no allocation
    // (the log's stream, unbuffered, allocates nothing either).
    quiet_ = std::cerr.rdbuf(&discard_);
  }
  void TearDown() override { std::cerr.rdbuf(quiet_); }

  // The request made with `allowance` allocations before one fails; false once none failed.
  bool answerWith(Session& session, const RequestKind& kind, Failing failing, size_t allowance,
                  std::string* bytes) {
    const int32_t cursor = session.newCursor();
    if (kind.before) kind.before(session, cursor);
    Ref<Table> request = testclient::makeRequest(kind.code, kind.cells(cursor).list());
    size_t failed = 0;
    try {
      if (failing == Failing::OperatorNew) {
        failingnew::Allowance limit(allowance);
        session.handle(request.get());
        failed = limit.failed();
      } else {
        failingsqlite::Allowance limit(allowance);
        session.handle(request.get());
        failed = limit.failed();
      }
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << kind.name << ": an allocation's failure left the service at " << allowance;
      failed = 0;
    }
    *bytes = session.written();
    session.answer(106, Cells().number(cursor));
    return failed > 0;
  }

  // The next request, with memory to spare, is answered as ever.
  static std::string checkNoOperation(Session& session) {
    Replay replay(session.answer(ODBCSvc::kNoOperation, Cells()));
    const testclient::Response answer = replay.client().readResponse(Replay::kUntilClosedMs);
    if (!answer.ok || severityOf(answer) != 0 || !answer.result || !isNil(answer.result.get()))
      return "no operation not answered: " + answer.error;
    return replay.atEnd() ? "" : "bytes after the no operation's answer";
  }

  // The session after the failure, with memory to spare, as a fresh one is: in manual commit an
  // INSERT is work that TransactState reports and a rollback undoes, and a cursor's max rows
  // holds for the query after it.
  static std::string checkSession(Session& session) {
    const int32_t cursor = session.newCursor();
    const struct {
      const char* step;
      int32_t code;
      Cells cells;
      int32_t answered;  // the result's number, -1 for any
    } steps[] = {
        {"manual commit", 103, Cells().number(102).number(0), -1},
        {"INSERT", 122,
         Cells().number(cursor).text("INSERT INTO ITEMS VALUES (100, 'x')").null().number(0), -1},
        {"TransactState after the INSERT", 126, Cells(), 0},
        {"rollback", 125, Cells().number(0).number(2), -1},
        {"TransactState after the rollback", 126, Cells(), 1},
        {"max rows", 110, Cells().number(cursor).number(1).number(2), -1},
    };
    if (cursor < 0) return "no cursor";
    std::string fault;
    for (const auto& [step, code, cells, answered] : steps) {
      Replay replay(session.answer(code, cells));
      const testclient::Response answer = replay.client().readResponse(Replay::kUntilClosedMs);
      const Object* result = answer.result.get();
      if (!answer.ok || severityOf(answer) >= kFailureSeverity)
        fault = std::string(step) + ": " +
                (answer.status ? testclient::formatStatus(*answer.status) : answer.error);
      else if (answered >= 0 && (!result || !result->isKindOf(Number::desc()) ||
                                 static_cast<const Datum*>(result)->asInt32() != answered))
        fault = std::string(step) + " answered " + testclient::formatObject(result);
      if (!fault.empty()) break;
    }
    // The rows from the highest: ID 100 first had the INSERT stayed, and two at most.
    if (fault.empty()) {
      Replay replay(session.answer(
          122,
          Cells().number(cursor).text("SELECT ID FROM ITEMS ORDER BY ID DESC").null().number(10)));
      testclient::Client& client = replay.client();
      const testclient::Response answer = client.readResponse(Replay::kUntilClosedMs);
      const testclient::RowBatch rows =
          answer.ok && severityOf(answer) == 0 ? client.readRows() : testclient::RowBatch{};
      const std::vector<std::string> ids = handlertest::texts(rows);
      if (ids != std::vector<std::string>{"3", "2"})
        fault = "the query after the rollback fetched " + testclient::formatRows(rows, 1);
    }
    session.answer(106, Cells().number(cursor));
    session.answer(103, Cells().number(102).number(1));
    return fault;
  }

  // Whether the translator's parser keeps the fatal status of an allocation that failed in it:
  // it answers that status for every later statement of the session, by design, and only a new
  // session translates again.
  static bool parserSpent(Session& session) {
    Replay replay(session.answer(118, Cells().text("SELECT ID FROM ITEMS")));
    const testclient::Response answer = replay.client().readResponse(Replay::kUntilClosedMs);
    return answer.ok && severityOf(answer) >= kFatalSeverity;
  }

  void failEachAllocation(Failing failing) {
    auto session = std::make_unique<Session>(dir_);
    ASSERT_TRUE(session->loggedIn());
    size_t runsFailed = 0;
    for (const RequestKind& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      size_t allowance = 0;
      for (std::string bytes; answerWith(*session, kind, failing, allowance, &bytes); ++allowance) {
        const std::string fault = checkWhole(bytes, kind.form);
        ASSERT_EQ(fault, "") << "allowance " << allowance;
        ASSERT_EQ(checkNoOperation(*session), "") << "allowance " << allowance;
        if (parserSpent(*session)) {
          // The next allowance runs where the statement paths are open again.
          session.reset();
          session = std::make_unique<Session>(dir_);
          ASSERT_TRUE(session->loggedIn());
          continue;
        }
        ASSERT_EQ(checkSession(*session), "") << "allowance " << allowance;
      }
      runsFailed += allowance;
    }
    EXPECT_GT(runsFailed, 0u) << "no allocation failed";
  }

  serverharness::WorkDir dir_;
  Discard discard_;
  std::streambuf* quiet_ = nullptr;
};

TEST_F(WholeAnswers, EachRequestKindIsAnsweredWholeWhereOperatorNewFails) {
  failEachAllocation(Failing::OperatorNew);
}

TEST_F(WholeAnswers, EachRequestKindIsAnsweredWholeWhereSqliteFails) {
  failEachAllocation(Failing::Sqlite);
}

}  // namespace
