// A request message far larger than any client sends, through the real qdodbcsrv: the server
// stops reading it once it has allocated its budget for one message and ends the session, so
// the client cannot hand it more than that. And the costliest messages within that budget, whose
// peak must stay below the memory limit of the unit that runs a server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "handlersession.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"

namespace {

using testing::HasSubstr;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint32_t kHugeText = 128 * kMiB;
constexpr int kTexts = 6;
constexpr size_t kPlaceholder = 100;

// Whether a short text's token of kPlaceholder bytes all alike begins at `at`: the writer caps a
// text it makes, so a test's long text is written short and its token then made long.
bool placeholderAt(const std::vector<uint8_t>& bytes, size_t at) {
  return at + 2 + kPlaceholder <= bytes.size() && bytes[at] == 0xED &&
         bytes[at + 1] == kPlaceholder &&
         std::all_of(&bytes[at + 2], &bytes[at + 2 + kPlaceholder],
                     [&](uint8_t b) { return b == bytes[at + 2]; });
}

// The four bytes of a text token's long length.
std::vector<uint8_t> longTextToken(uint32_t length) {
  return {0xFD, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
          static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

// One piece of the message: bytes as they are, then `filler` bytes of text.
struct Piece {
  std::vector<uint8_t> bytes;
  uint32_t filler = 0;
};

// The request 1 x 7: the no-operation code and six texts of 128 MiB, as the pieces that carry
// it. The writer makes the message with short texts; each short text's token becomes a token of
// the long length whose bytes are sent as filler.
std::vector<Piece> hugeRequest() {
  std::vector<Ref<Datum>> texts;
  std::vector<Datum*> cells;
  for (int i = 0; i < kTexts; ++i) {
    texts.push_back(Ref<Datum>::adopt(new Text(std::string(kPlaceholder, 'a' + i).c_str())));
    cells.push_back(texts.back().get());
  }
  const XIOWriteResult written = writeXIOMessage(testclient::makeRequest(-1, cells).get());
  std::vector<Piece> pieces(1);
  const std::vector<uint8_t>& bytes = written.bytes;
  for (size_t at = 0; at < bytes.size();) {
    const bool placeholder = placeholderAt(bytes, at);
    if (!placeholder) {
      pieces.back().bytes.push_back(bytes[at++]);
      continue;
    }
    const std::vector<uint8_t> token = longTextToken(kHugeText);
    pieces.back().bytes.insert(pieces.back().bytes.end(), token.begin(), token.end());
    pieces.back().filler = kHugeText;
    pieces.emplace_back();
    at += 2 + kPlaceholder;
  }
  return pieces;
}

// Sends the sync token and the pieces until the connection fails; the bytes that went out.
uint64_t sendUntilRefused(int socket, const std::vector<Piece>& pieces) {
  const std::vector<uint8_t> filler(kMiB, 'x');
  uint64_t sent = 0;
  auto sendAll = [&](const uint8_t* bytes, size_t count) {
    while (count > 0) {
      const ssize_t n = ::send(socket, bytes, count, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<uint64_t>(n);
      bytes += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  };
  const uint8_t sync = testclient::kSyncToken;
  if (!sendAll(&sync, 1)) return sent;
  for (const Piece& piece : pieces) {
    if (!sendAll(piece.bytes.data(), piece.bytes.size())) return sent;
    for (uint32_t left = piece.filler; left > 0;) {
      const uint32_t count = std::min<uint32_t>(left, kMiB);
      if (!sendAll(filler.data(), count)) return sent;
      left -= count;
    }
  }
  return sent;
}

class MessageBudget : public handlertest::Handlers {};

TEST_F(MessageBudget, ARequestOfSixHugeTextsIsRefusedAtTheBudget) {
  start("-d");
  const std::vector<Piece> pieces = hugeRequest();
  ASSERT_EQ(pieces.size(), kTexts + 1u);
  const uint64_t sent = sendUntilRefused(client().socket(), pieces);
  // One text of 128 MiB is read whole; beyond the budget only what the sockets' buffers hold got
  // out before the server stopped reading. The whole message is 768 MiB.
  EXPECT_GT(sent, kHugeText);
  EXPECT_LT(sent, 320 * kMiB);
  EXPECT_EQ(server_->waitExit(serverharness::kAnswerWaitMs), 255);
  std::string log;
  for (const std::string& file : dir_.logFiles()) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    log += text.str();
  }
  EXPECT_THAT(log, HasSubstr("message = Out of memory."));
  EXPECT_THAT(log, HasSubstr("Server shutting down: New streaming input error"));
}

// ---- The costliest messages the server takes, against its unit's memory limit

// MemoryMax= of the unit that runs one server, in bytes.
uint64_t unitMemoryMax() {
  std::ifstream unit(std::string(QD_DATA) + "/../tools/systemd/qdodbcsrv@.service");
  const std::regex setting(R"(^MemoryMax=(\d+)([KMG]?)\s*$)");
  for (std::string line; std::getline(unit, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, setting)) continue;
    const uint64_t shift = match[2] == "K" ? 10 : match[2] == "M" ? 20 : match[2] == "G" ? 30 : 0;
    return std::stoull(match[1]) << shift;
  }
  return 0;
}

// The most memory the process has held at once (VmHWM), in bytes.
uint64_t peakResident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) << 10;
  return 0;
}

// Whether the server's reader takes the message within a budget of `limit` bytes.
bool takenWithin(const std::vector<uint8_t>& message, uint64_t limit) {
  XIO xio(std::make_unique<MemoryTransport>(message), XIO::kServerMode, nullptr, nullptr);
  xio.setMessageByteLimit(limit);
  Object* object = nullptr;
  const bool ok = xio.readMessage(&object, XIO::kMaxBufferSize);
  if (object) object->release();
  return ok;
}

// What the reader charges for the message: the smallest budget that takes it.
uint64_t chargeOf(const std::vector<uint8_t>& message) {
  uint64_t low = 0, high = XIO::kMaxMessageBytes;
  while (low < high) {
    const uint64_t middle = (low + high) / 2;
    if (takenWithin(message, middle))
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

// A message of some shape with `count` elements, as the client's writer makes it.
using Shape = std::function<std::vector<uint8_t>(int32_t count)>;

// The request with the most elements of the shape that the reader still takes: the charge of
// one element found from two small messages.
std::vector<uint8_t> largestTaken(const Shape& shape) {
  constexpr int32_t kFew = 1000;
  const uint64_t few = chargeOf(shape(kFew));
  const uint64_t twice = chargeOf(shape(2 * kFew));
  const uint64_t each = (twice - few) / kFew;
  const uint64_t base = few - kFew * each;
  auto count = static_cast<int32_t>((XIO::kMaxMessageBytes - base) / each);
  std::vector<uint8_t> message = shape(count);
  while (!takenWithin(message, XIO::kMaxMessageBytes)) message = shape(count -= 16);
  return message;
}

// A no-operation request whose further cells are `count` values made by `make`.
Ref<Table> requestOf(int32_t count, const std::function<Ref<Datum>()>& make) {
  std::vector<Ref<Datum>> held;
  std::vector<Datum*> cells;
  held.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    held.push_back(make());
    cells.push_back(held.back().get());
  }
  return testclient::makeRequest(-1, cells);
}

std::vector<uint8_t> bytesOf(const Ref<Table>& request) {
  return writeXIOMessage(request.get()).bytes;
}

// A text the writer sends short, to be made long in its message by lengthened().
Ref<Datum> placeholderText(int index) {
  return Ref<Datum>::adopt(new Text(std::string(kPlaceholder, static_cast<char>('a' + index)).c_str()));
}

// The message with each placeholder text's token given `length` bytes of 'x' instead.
std::vector<uint8_t> lengthened(const std::vector<uint8_t>& bytes, uint32_t length) {
  std::vector<uint8_t> message;
  for (size_t at = 0; at < bytes.size();) {
    const bool placeholder = placeholderAt(bytes, at);
    if (!placeholder) {
      message.push_back(bytes[at++]);
      continue;
    }
    const std::vector<uint8_t> token = longTextToken(length);
    message.insert(message.end(), token.begin(), token.end());
    message.insert(message.end(), length, 'x');
    at += 2 + kPlaceholder;
  }
  return message;
}

// Besides what the process holds, the kernel's socket buffers and the pages of the account's
// files count against the unit's limit.
constexpr uint64_t kHeadroom = 64 * kMiB;

// Under the address sanitizer freed blocks wait in its quarantine and every block has red zones,
// so a peak read there is the sanitizer's rather than the server's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// The server's peak once it has answered the request message (sent with its sync token).
uint64_t peakAfter(pid_t server, testclient::Client& client, const std::vector<uint8_t>& message,
                   testclient::Response* answer) {
  const uint64_t before = peakResident(server);
  const std::string sent = std::string(1, static_cast<char>(testclient::kSyncToken)) +
                           std::string(message.begin(), message.end());
  EXPECT_TRUE(client.sendBytes(sent));
  *answer = client.readResponse();
  EXPECT_TRUE(answer->ok) << answer->error;
  const uint64_t peak = peakResident(server);
  std::printf("%zu bytes on the wire: peak %.1f MiB, %.1f MiB before\n", message.size(),
              static_cast<double>(peak) / kMiB, static_cast<double>(before) / kMiB);
  return peak;
}

TEST_F(MessageBudget, TheCostliestMessagesTakenStayBelowTheUnitsMemoryLimit) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the peak would be the sanitizer's allocator's";
  const uint64_t limit = unitMemoryMax();
  ASSERT_GT(limit, 0u) << "no MemoryMax= in the unit";
  const struct {
    const char* what;
    Shape shape;
  } shapes[] = {
      {"many short cells",
       [](int32_t count) {
         return bytesOf(requestOf(count, [] { return Ref<Datum>::adopt(new Text("")); }));
       }},
      {"one long text",
       [](int32_t count) {
         return lengthened(bytesOf(requestOf(1, [] { return placeholderText(0); })),
                           static_cast<uint32_t>(count) * 1024);
       }},
      {"nested tables",
       [](int32_t count) {
         return bytesOf(requestOf(count, [] {
           Ref<Table> inner = Ref<Table>::adopt(new Table(1, 1));
           Status* status = inner->setCell(0, 0, Ref<Datum>::adopt(new Table()).get());
           if (status) status->release();
           return Ref<Datum>::adopt(inner.leak());
         }));
       }},
  };
  for (const auto& c : shapes) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> message = largestTaken(c.shape);
    start("");
    testclient::Response answer;
    EXPECT_LT(peakAfter(server_->pid(), client(), message, &answer) + kHeadroom, limit);
    client().close();
    EXPECT_EQ(server_->waitExit(serverharness::kAnswerWaitMs), 0);
  }
}

// A table BIG of `count` texts of the longest parameter (16 MiB), and the request message that
// inserts a row of them on a cursor, as long as the engine takes a parameter.
class LongestParameters {
 public:
  static constexpr uint32_t kLength = 16 * kMiB - 1024;
  explicit LongestParameters(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      columns_ += std::string(i ? ", " : "") + "T" + std::to_string(i) + " VARCHAR(16777216)";
      markers_ += i ? ", ?" : "?";
      values_.emplace_back(12, placeholderText(i));
    }
  }
  std::string createTable() const { return "CREATE TABLE BIG(" + columns_ + ");"; }
  std::vector<uint8_t> insertOn(int32_t cursor) const {
    handlertest::Cells cells;
    cells.number(cursor).text(("INSERT INTO BIG VALUES (" + markers_ + ")").c_str());
    cells.table(handlertest::inputParameters(values_));
    return lengthened(bytesOf(testclient::makeRequest(122, cells.list())), kLength);
  }

 private:
  std::string columns_, markers_;
  std::vector<std::pair<int32_t, Ref<Datum>>> values_;
};

// The costliest request that gets past its reading: an insert of as many texts of the longest
// parameter as one message holds, each copied twice on its way to the engine before the engine
// refuses the row as too long.
TEST_F(MessageBudget, TheLongestParametersStayBelowTheUnitsMemoryLimit) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the peak would be the sanitizer's allocator's";
  const LongestParameters big(15);
  ASSERT_NO_FATAL_FAILURE(loadWithFile(big.createTable(), "BIG"));
  start("");
  const std::vector<uint8_t> request = big.insertOn(allocate());
  ASSERT_LT(request.size(), XIO::kMaxMessageBytes);
  testclient::Response answer;
  EXPECT_LT(peakAfter(server_->pid(), client(), request, &answer) + kHeadroom, unitMemoryMax());
  EXPECT_THAT(answer.status->message(), HasSubstr("string or blob too big"));
}

// The buffers a statement's parameters keep for its next execution count against one budget for
// the whole session: a second cursor whose parameters would pass it beside the first cursor's is
// refused with the budget's answer, and taken once the first cursor is freed.
TEST_F(MessageBudget, TheParametersOfAllCursorsShareOneBudget) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "three messages of 144 MiB under the sanitizer";
  const LongestParameters big(9);
  ASSERT_NO_FATAL_FAILURE(loadWithFile(big.createTable(), "BIG"));
  start("");
  auto insertOn = [&](int32_t cursor) {
    const std::vector<uint8_t> request = big.insertOn(cursor);
    EXPECT_TRUE(client().sendBytes(std::string(1, static_cast<char>(testclient::kSyncToken)) +
                                   std::string(request.begin(), request.end())));
    const testclient::Response answer = client().readResponse();
    EXPECT_TRUE(answer.ok) << answer.error;
    return answer.ok ? std::string(answer.status->message()) : answer.error;
  };
  const int32_t first = allocate();
  const int32_t second = allocate();
  // The engine refuses each row as too long; the cursor keeps its buffers for its next run.
  EXPECT_THAT(insertOn(first), HasSubstr("string or blob too big"));
  EXPECT_EQ(insertOn(second), "Out of memory.");
  EXPECT_EQ(ask(106, handlertest::Cells().number(first)).status->severity(), 0);
  EXPECT_THAT(insertOn(second), HasSubstr("string or blob too big"));
}

// ---- Input values kept on many cursors

// The request that executes the statement prepared on `cursor` with one VARCHAR value of `length`
// bytes.
std::vector<uint8_t> executeWithValue(int32_t cursor, uint32_t length) {
  handlertest::Cells cells;
  cells.number(cursor).table(handlertest::inputParameters({{12, placeholderText(0)}}));
  cells.number(10).number(0);
  return lengthened(bytesOf(testclient::makeRequest(121, cells.list())), length);
}

// What a cursor keeps of its input values counts against the session's one budget at its cost (the
// cursor's buffer and the engine's binding), and a value refused as longer than a parameter takes
// is kept nowhere: however many cursors a client fills with values, each in a message of its own,
// the server stays below the unit's limit. Past the budget a statement is answered "Out of
// memory." and the session goes on, its transaction as it was.
TEST_F(MessageBudget, InputValuesOnManyCursorsStayBelowTheUnitsMemoryLimit) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the peak would be the sanitizer's allocator's";
  const uint64_t limit = unitMemoryMax();
  ASSERT_GT(limit, 0u) << "no MemoryMax= in the unit";
  ASSERT_NO_FATAL_FAILURE(loadWithFile(
      "CREATE TABLE BIG (ID INTEGER); INSERT INTO BIG VALUES (1); CREATE TABLE T (N INTEGER);",
      "BIG"));
  // A statement of one marker prepared on the cursor, then executed with one value: the value's
  // length as the server answers it, or the refusal's text.
  auto executeWithOneValue = [&](int32_t cursor, uint32_t length) -> std::string {
    const testclient::Response prepared = ask(
        119, handlertest::Cells().number(cursor).text("SELECT LENGTH(?) FROM BIG WHERE ID = 1"));
    if (!prepared.ok || prepared.status->severity() >= 4) return "not prepared";
    const std::vector<uint8_t> request = executeWithValue(cursor, length);
    if (!client().sendBytes(std::string(1, static_cast<char>(testclient::kSyncToken)) +
                            std::string(request.begin(), request.end())))
      return "not sent";
    const testclient::Response answer = client().readResponse();
    if (!answer.ok) return answer.error;
    if (answer.status->severity() >= 4) return answer.status->message();
    const std::vector<std::string> rows = handlertest::texts(client().readRows());
    return rows.empty() ? std::string("no row") : rows[0];
  };
  const std::string refused = "Argument value out of range.";
  const struct {
    int32_t cursors;
    uint32_t length;
    bool taken;  // whether the value is shorter than the longest a parameter takes
  } cases[] = {{64, 20'000'000, false}, {10, 100'000'000, false}, {40, 8'000'000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    start("");
    ASSERT_EQ(ask(103, handlertest::Cells().number(102).number(0)).status->severity(), 0);
    // The first cursor opens the transaction, and tells after the others what it holds.
    const int32_t first = allocate();
    execDirect(first, "INSERT INTO T VALUES (1)");
    std::vector<std::string> answers;
    for (int32_t i = 0; i < c.cursors; ++i) {
      answers.push_back(executeWithOneValue(i == 0 ? first : allocate(), c.length));
      // Once past the limit a unit would have ended the server: the rest would only add to it.
      ASSERT_LT(peakResident(server_->pid()) + kHeadroom, limit) << "after " << i + 1 << " cursors";
    }
    std::printf("%d cursors of %u-byte values: peak %.1f MiB\n", c.cursors, c.length,
                static_cast<double>(peakResident(server_->pid())) / kMiB);
    if (!c.taken) {
      EXPECT_EQ(std::count(answers.begin(), answers.end(), refused), c.cursors);
    } else {
      EXPECT_EQ(answers.front(), std::to_string(c.length));
      EXPECT_EQ(answers.back(), "Out of memory.");
    }
    execDirect(first, "SELECT COUNT(*) FROM T");
    EXPECT_EQ(handlertest::texts(client().readRows()), std::vector<std::string>{"1"});
    ASSERT_EQ(ask(125, handlertest::Cells().number(0).number(0)).status->severity(), 0);
    execDirect(first, "SELECT COUNT(*) FROM T");
    EXPECT_EQ(handlertest::texts(client().readRows()), std::vector<std::string>{"0"})
        << "the refusals left the transaction open";
    client().close();
    EXPECT_EQ(server_->waitExit(serverharness::kAnswerWaitMs), 0);
  }
}

// ---- Output parameters: what a statement's markers hold

constexpr uint32_t kOutOfMemory = 0x701C0001;

// `count` output markers of the longest precision, VARCHAR, NULL: the most a client can ask a
// marker to hold.
Ref<Table> longestOutputMarkers(int32_t count) {
  Ref<Table> table = Ref<Table>::adopt(new Table(count, 4));
  for (int32_t row = 0; row < count; ++row) {
    const Ref<Datum> cells[] = {Ref<Datum>::adopt(new Number(int32_t{2})),
                                Ref<Datum>::adopt(new Number(int32_t{12})),
                                Ref<Datum>::adopt(new Number(2147483647.0)),
                                Ref<Datum>::share(&nilDatum())};
    for (int32_t col = 0; col < 4; ++col) {
      Status* status = table->setCell(row, col, cells[col].get());
      if (status) status->release();
    }
  }
  return table;
}

std::string markers(int32_t count) {
  std::string list;
  for (int32_t i = 0; i < count; ++i) list += i ? ", ?" : "?";
  return list;
}

// A procedure call whose output markers would hold more than one message is refused with the
// budget's answer, whole (the NilDatum after the status), whether run at once or prepared; the
// session goes on.
TEST_F(MessageBudget, OutputMarkersPastTheBudgetAreRefusedWithAWholeAnswer) {
  start("");
  const int32_t cursor = allocate();
  const std::string call = "{call NOPROC(" + markers(64) + ")}";
  struct Run {
    const char* how;
    std::function<testclient::Response()> answer;
  };
  const Run runs[] = {
      {"ExecDirect",
       [&] {
         return ask(122, handlertest::Cells()
                             .number(cursor)
                             .text(call.c_str())
                             .table(longestOutputMarkers(64))
                             .number(10));
       }},
      {"Prepare and Execute",
       [&] {
         const testclient::Response prepared =
             ask(119, handlertest::Cells().number(cursor).text(call.c_str()));
         EXPECT_LT(prepared.status->severity(), 4) << prepared.status->message();
         return ask(121, handlertest::Cells()
                             .number(cursor)
                             .table(longestOutputMarkers(64))
                             .number(10)
                             .number(0));
       }},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.how);
    const testclient::Response refused = run.answer();
    ASSERT_TRUE(refused.ok) << refused.error;
    EXPECT_EQ(refused.status->code(), kOutOfMemory) << refused.status->message();
    ASSERT_TRUE(refused.result) << "no NilDatum after the status";
    EXPECT_TRUE(static_cast<const Datum*>(refused.result.get())->isNil());
    EXPECT_EQ(ask(-1).status->severity(), 0);
  }
  execDirect(cursor, "CREATE TABLE AFTER (ID INTEGER)");
}

// Output markers of a statement that writes none back hold only what their input needs: a query
// of 64 of the longest on each of four cursors stays far below the unit's limit.
TEST_F(MessageBudget, OutputMarkersOfAQueryHoldOnlyTheirInput) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the peak would be the sanitizer's allocator's";
  constexpr uint64_t kFewHundredMiB = 300 * kMiB;
  start("");
  execDirect(allocate(), "CREATE TABLE ORDERS (ID INTEGER, NOTE VARCHAR(20))");
  const std::string query = "SELECT ID FROM ORDERS WHERE NOTE IN (" + markers(64) + ")";
  for (int i = 0; i < 4; ++i) {
    const Ref<Table> answer = execDirect(allocate(), query.c_str(), longestOutputMarkers(64));
    ASSERT_TRUE(answer);
    EXPECT_EQ(handlertest::cellNumber(*answer, 0, 0), 10) << "a result set";
    ASSERT_TRUE(client().readRows().ok);
  }
  EXPECT_LT(peakResident(server_->pid()), kFewHundredMiB);
}

}  // namespace

// A call's output markers on many cursors: each call's buffers hold the most its outputs could
// write back, and are given back once it is answered (here refused), so that however many
// cursors a client fills with such calls the server stays below the unit's limit, and its
// parameter buffers together never pass one message's budget.
TEST_F(MessageBudget, OutputMarkersOfCallsOnManyCursorsStayBelowTheUnitsMemoryLimit) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the peak would be the sanitizer's allocator's";
  constexpr int32_t kCursors = 64;
  constexpr int32_t kMarkers = 15;
  const uint64_t limit = unitMemoryMax();
  ASSERT_GT(limit, 0u) << "no MemoryMax= in the unit";
  start("");
  const std::string call = "{call P32(" + markers(kMarkers) + ")}";
  for (int32_t i = 0; i < kCursors; ++i) {
    const int32_t cursor = allocate();
    const testclient::Response refused = ask(122, handlertest::Cells()
                                                      .number(cursor)
                                                      .text(call.c_str())
                                                      .table(longestOutputMarkers(kMarkers))
                                                      .number(10));
    ASSERT_TRUE(refused.ok) << refused.error;
    EXPECT_GE(refused.status->severity(), 4) << "no procedure P32";
    // Once past the limit a unit would have ended the server: the rest would only add to it.
    ASSERT_LT(peakResident(server_->pid()) + kHeadroom, limit) << "after " << i + 1 << " cursors";
  }
  EXPECT_EQ(ask(-1).status->severity(), 0);
}
