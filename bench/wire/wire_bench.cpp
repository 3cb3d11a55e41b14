// The wire benchmark: a running qdodbcsrv and a PostgreSQL server, both on loopback, each
// sending the same 1,000,000 rows of (integer, integer, double, 32-character text) to a client
// of this process; the server's results of that table, of 200,000 rows of 16 columns and of
// 50,000 rows of one 1 KB text beside SQLite's own scan of the same queries on the account's
// file; and the server's no-operation request beside a raw TCP ping-pong of the same byte
// counts. A program of its own because it needs both servers running (run.sh starts them) and
// libpq, which nothing else in the project links.
//
// Settings come from the environment, so that no password is ever a program argument:
//   QD_WIRE_PORT, QD_WIRE_USER, QD_WIRE_PASSWORD, QD_WIRE_DATABASE  the qdodbcsrv login
//   QD_WIRE_PG        libpq connection string (its password in PGPASSWORD)
//   QD_WIRE_ROWS, QD_WIRE_ROWS16, QD_WIRE_ROWS1K  the rows each SELECT of the 4-column, the
//                     16-column and the 1 KB text table must deliver
//   QD_WIRE_SQLITE    the account's SQLite file, which SQLite's scan opens read-only
//   QD_WIRE_SERVER_PID  qdodbcsrv's process, whose CPUs the raw ping-pong peer takes, which the
//                     no-operation benchmark pins for its placements, and on whose CPU
//                     SQLite's scans run when it has only one
//   QD_WIRE_PERF_CONTROL  perf's control fifo, told to count only while the many clients' servers
//                     run their timed statements
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "stream/xio.h"
#include "stream/xiotransport.h"
#include "table/table.h"
#include "testclient.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

constexpr const char* kPgQuery = "SELECT a, b, c, d FROM rows_bench";
constexpr int32_t kNoOperation = -1;
constexpr int32_t kAllocateCursor = 104;
constexpr int32_t kExecDirect = 122;
constexpr int32_t kFetch = 123;
constexpr int32_t kRowPacketsResult = 10;
constexpr int kAnswerTimeoutMs = 120000;

std::string environment(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

// One result that the server and SQLite's scan both deliver to the end.
struct Workload {
  const char* query;
  int32_t columns;
  const char* types;  // a letter per column: i integer, d double, t text
  const char* rowsVariable;
  const char* defaultRows;
  int64_t rows() const { return std::atoll(environment(rowsVariable, defaultRows).c_str()); }
};

constexpr Workload kFourColumns{"SELECT A, B, C, D FROM ROWS", 4, "iidt", "QD_WIRE_ROWS",
                                "1000000"};
constexpr Workload kSixteenColumns{
    "SELECT A1, B1, C1, D1, A2, B2, C2, D2, A3, B3, C3, D3, A4, B4, C4, D4 FROM ROWS16", 16,
    "iidtiidtiidtiidt", "QD_WIRE_ROWS16", "200000"};
constexpr Workload kLongText{"SELECT T FROM TEXT1K", 1, "t", "QD_WIRE_ROWS1K", "50000"};

// CPU time a process's main thread has used, from the scheduler's statistics (in
// nanoseconds; 0 when they cannot be read). Unlike wall time it does not depend on how busy the
// machine is, so it shows which side does the work.
uint64_t runNanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  uint64_t nanoseconds = 0;
  in >> nanoseconds;
  return nanoseconds;
}

uint64_t ownCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

pid_t serverPid() {
  return static_cast<pid_t>(std::atoi(environment("QD_WIRE_SERVER_PID").c_str()));
}

void setNoDelay(int socket) {
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool sendAll(int socket, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t sent = ::send(socket, bytes, count, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<size_t>(sent);
  }
  return true;
}

bool receiveAll(int socket, char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t got = ::recv(socket, bytes, count, 0);
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool fail(const char* what, std::string* error) {
  *error = what;
  return false;
}

// Keeps what the channel sends: the exact bytes of a request as the test client writes it.
class CapturingTransport : public XIOTransport {
 public:
  explicit CapturingTransport(std::string* into) : into_(into) {}
  Ref<Status> receive(uint8_t*, uint32_t, uint32_t* received) override {
    *received = 0;
    return {};
  }
  Ref<Status> send(const uint8_t* bytes, uint32_t count) override {
    into_->append(reinterpret_cast<const char*>(bytes), count);
    return {};
  }

 private:
  std::string* into_;
};

std::string requestBytes(const Object& request) {
  std::string bytes;
  XIO xio(std::make_unique<CapturingTransport>(&bytes), 0, nullptr, nullptr);
  if (!xio.writeRawByte(testclient::kSyncToken, XIO::kMaxBufferSize) ||
      !xio.writeMessage(&request, true, XIO::kMaxBufferSize))
    return {};
  return bytes;
}

// The one connection to qdodbcsrv, which serves exactly one client in listening mode: logged
// in once, shared by every benchmark of the server.
class QdSession {
 public:
  // The rows' session: native SQL, on the server at QD_WIRE_PORT.
  static QdSession* get(std::string* error) { return of(kRows, error); }
  // The short statements' session: every statement translated, on the server at
  // QD_WIRE_STATEMENTS_PORT.
  static QdSession* statements(std::string* error) { return of(kStatements, error); }
  // A translating session of its own on the server at `port`, for one of many clients.
  static std::unique_ptr<QdSession> statementsOn(int port, std::string* error) {
    auto made = std::unique_ptr<QdSession>(new QdSession);
    if (!made->open(port, false, error)) made.reset();
    return made;
  }
  // Native SQL on the server at QD_WIRE_LITERALS_OFF_PORT, whose kept statements bind no
  // literal as a parameter: the lookups' peer.
  static QdSession* literalsOff(std::string* error) { return of(kLiteralsOff, error); }

  testclient::Client& client() { return *client_; }
  int32_t cursor() const { return cursor_; }
  size_t noOpRequestSize() const { return noOpRequest_.size(); }
  size_t noOpResponseSize() const { return noOpAnswer_.size(); }
  const std::string& noOpRequest() const { return noOpRequest_; }
  const std::string& noOpAnswer() const { return noOpAnswer_; }
  // Another cursor of the session, for a statement held prepared on it.
  bool newCursor(int32_t* cursor, std::string* error) { return allocateCursor(cursor, error); }

 private:
  enum Kind { kRows, kStatements, kLiteralsOff };

  static QdSession* of(Kind kind, std::string* error) {
    static std::unique_ptr<QdSession> sessions[3];
    static std::string failures[3];
    if (!sessions[kind] && failures[kind].empty()) {
      auto made = std::unique_ptr<QdSession>(new QdSession);
      constexpr const char* kPorts[] = {"QD_WIRE_PORT", "QD_WIRE_STATEMENTS_PORT",
                                        "QD_WIRE_LITERALS_OFF_PORT"};
      const int port = std::atoi(environment(kPorts[kind]).c_str());
      if (made->open(port, kind != kStatements, &failures[kind])) sessions[kind] = std::move(made);
    }
    *error = failures[kind];
    return sessions[kind].get();
  }

  bool open(int port, bool nativeSQL, std::string* error) {
    client_ = testclient::Client::connectTcp("127.0.0.1", port, error);
    if (!client_) return false;
    const std::string commandLine = "exec qdodbcsrv " + environment("QD_WIRE_DATABASE", "BENCH") +
                                    (nativeSQL ? " -R6 -nativeSQL" : " -R6");
    if (!client_->sendPreamble(environment("QD_WIRE_USER", "bench"),
                               environment("QD_WIRE_PASSWORD"), commandLine)) {
      *error = "cannot send the login preamble";
      return false;
    }
    const std::string start = client_->readBytes(10, 15000);
    const std::string capsule = client_->readBytes(25, 60000);
    if (start != std::string("\0START OK\n", 10) || capsule.rfind("CAPSULE OK\n", 0) != 0) {
      *error = "start-up refused: " + start + capsule + client_->readUntilClosed(6000);
      return false;
    }
    return measureNoOp(error) && allocateCursor(&cursor_, error);
  }

  // The first answer is read as raw bytes, before the client's channel has buffered anything:
  // every no-operation answer is the same bytes, since identities never cross messages.
  bool measureNoOp(std::string* error) {
    const std::string request = requestBytes(*testclient::makeRequest(kNoOperation));
    if (request.empty() || !client_->sendBytes(request)) {
      *error = "cannot send the no-operation request";
      return false;
    }
    const std::string answer = client_->readBytes(4096, 1000);
    if (answer.empty() || static_cast<uint8_t>(answer[0]) != testclient::kSyncToken) {
      *error = "no answer to the no-operation request";
      return false;
    }
    noOpRequest_ = request;
    noOpAnswer_ = answer;
    return true;
  }

  bool allocateCursor(int32_t* cursor, std::string* error) {
    if (!client_->sendRequest(*testclient::makeRequest(kAllocateCursor)))
      return fail("cannot send AllocateCursor", error);
    const testclient::Response answer = client_->readResponse();
    if (!answer.ok || answer.status->severity() != 0 || !answer.result) {
      *error = "AllocateCursor refused: " +
               (answer.ok ? testclient::formatStatus(*answer.status) : answer.error);
      return false;
    }
    *cursor = static_cast<const Datum*>(answer.result.get())->asInt32();
    return true;
  }

  std::unique_ptr<testclient::Client> client_;
  int32_t cursor_ = 0;
  std::string noOpRequest_;
  std::string noOpAnswer_;
};

// The rows of one batch; false with *error set when the batch was not rows.
bool takeBatch(testclient::Client& client, int32_t columns, int64_t* rows, bool* ended,
               std::string* error) {
  // One a thread: the many-clients cases read on many at once.
  thread_local testclient::RowBatch batch;
  client.readRowsInto(&batch);
  if (!batch.ok) {
    *error = batch.status ? testclient::formatStatus(*batch.status) : batch.error;
    return false;
  }
  for (const testclient::RowValue& value : batch.values)
    if (value.inError) {
      *error = "a value in error, status code " + std::to_string(value.statusCode);
      return false;
    }
  *rows += static_cast<int64_t>(batch.values.size()) / columns;
  *ended = batch.callerEnd;
  return true;
}

// ExecDirect of the SELECT asking for a first batch of `batchSize` rows; its answer read.
bool qdExecDirect(QdSession& session, const Workload& work, int32_t batchSize, std::string* error) {
  testclient::Client& client = session.client();
  const Ref<Datum> cells[] = {
      Ref<Datum>::adopt(new Number(session.cursor())), Ref<Datum>::adopt(new Text(work.query)),
      Ref<Datum>::share(&nilDatum()), Ref<Datum>::adopt(new Number(batchSize))};
  if (!client.sendRequest(*testclient::makeRequest(
          kExecDirect, {cells[0].get(), cells[1].get(), cells[2].get(), cells[3].get()})))
    return fail("cannot send ExecDirect", error);
  const testclient::Response answer = client.readResponse(kAnswerTimeoutMs);
  const Datum* result = static_cast<const Datum*>(answer.result.get());
  if (!answer.ok || answer.status->severity() != 0 || !result || !result->isKindOf(Table::desc()) ||
      static_cast<const Table*>(result)->getCell(0, 0)->asInt32() != kRowPacketsResult) {
    *error = "ExecDirect gave no row packets: " +
             (answer.ok ? testclient::formatStatus(*answer.status) : answer.error);
    return false;
  }
  return true;
}

std::string fetchRequest(QdSession& session, int32_t batchSize) {
  const Ref<Datum> cursor = Ref<Datum>::adopt(new Number(session.cursor()));
  const Ref<Datum> count = Ref<Datum>::adopt(new Number(batchSize));
  return requestBytes(*testclient::makeRequest(kFetch, {cursor.get(), count.get()}));
}

// ExecDirect with the first batch, then Fetch requests of the same size to the end of data,
// every batch decoded by the test client.
bool qdSelectToTheEnd(QdSession& session, const Workload& work, int32_t batchSize, int64_t* rows,
                      std::string* error) {
  if (!qdExecDirect(session, work, batchSize, error)) return false;
  bool ended = false;
  if (!takeBatch(session.client(), work.columns, rows, &ended, error)) return false;
  const std::string fetch = fetchRequest(session, batchSize);
  while (!ended) {
    if (!session.client().sendBytes(fetch)) return fail("cannot send Fetch", error);
    if (!takeBatch(session.client(), work.columns, rows, &ended, error)) return false;
  }
  return true;
}

// Reads the packet stream straight from the socket and decodes its items into numbers and
// views of the texts, the work an application's driver does with them: what the server
// delivers when the client's decoding costs about what libpq's does.
class LeanRowReader {
 public:
  LeanRowReader(int socket, int32_t columns) : socket_(socket), columns_(columns) {}

  // One batch; *rows counts its rows, *ended the caller's end flag.
  bool batch(int64_t* rows, bool* ended, std::string* error) {
    std::string head;
    if (!take(2, &head) || static_cast<uint8_t>(head[0]) != 0xBD ||
        static_cast<uint8_t>(head[1]) != 0x05)
      return fail("no packet marker", error);
    data_.clear();
    values_ = 0;
    for (;;) {
      std::string header;
      if (!take(1, &header)) return fail("stream ended inside a batch", error);
      const uint8_t flags = static_cast<uint8_t>(header[0]);
      if (flags == 0x20) {
        if (!take(4, &header) || little(header, 0, 4) < 5 || !append(little(header, 0, 4) - 5))
          return fail("direct packet cut short", error);
      } else {
        if (!take(2, &header)) return fail("packet cut short", error);
        const uint32_t length = little(header, 0, 2);
        uint32_t used = 3;
        for (uint8_t optional : {uint8_t{0x01}, uint8_t{0x10}})
          if (flags & optional) used += 2;
        if (length < used || !take(used - 3, &header) || !append(length - used))
          return fail("packet cut short", error);
      }
      if (!items(error)) return false;
      if (flags & 0x04) {
        if (!data_.empty()) return fail("an item cut short at the end of a batch", error);
        *ended = (flags & 0x08) != 0;
        *rows += values_ / columns_;
        return true;
      }
    }
  }

  int64_t checksum() const { return checksum_; }

 private:
  static uint32_t little(const std::string& bytes, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
  }
  bool refill() {
    at_ = 0;
    const ssize_t got = ::recv(socket_, buffer_, sizeof buffer_, 0);
    end_ = got > 0 ? static_cast<size_t>(got) : 0;
    return got > 0;
  }
  bool take(size_t count, std::string* out) {
    out->clear();
    while (out->size() < count) {
      if (at_ == end_ && !refill()) return false;
      const size_t piece = std::min(count - out->size(), end_ - at_);
      out->append(buffer_ + at_, piece);
      at_ += piece;
    }
    return true;
  }
  bool append(size_t count) {
    while (count > 0) {
      if (at_ == end_ && !refill()) return false;
      const size_t piece = std::min(count, end_ - at_);
      data_.append(buffer_ + at_, piece);
      at_ += piece;
      count -= piece;
    }
    return true;
  }
  // Decodes the complete items of data_, keeping the start of one split across packets.
  bool items(std::string* error) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data_.data());
    const size_t size = data_.size();
    size_t at = 0;
    while (at < size) {
      const size_t used = item(bytes + at, size - at, error);
      if (used == 0) break;
      if (used == kBad) return false;
      at += used;
    }
    data_.erase(0, at);
    return true;
  }
  static constexpr size_t kBad = static_cast<size_t>(-1);
  // The bytes of the item at `bytes`, 0 when it is not complete yet.
  size_t item(const uint8_t* bytes, size_t size, std::string* error) {
    const uint8_t tag = bytes[0];
    auto fixed = [&](size_t width) -> size_t {
      if (size < 1 + width) return 0;
      ++values_;
      return 1 + width;
    };
    switch (tag) {
      case 0x05: {
        if (size < 5) return 0;
        int32_t value;
        std::memcpy(&value, bytes + 1, 4);
        checksum_ += value;
        return fixed(4);
      }
      case 0x0A: {
        if (size < 9) return 0;
        double value;
        std::memcpy(&value, bytes + 1, 8);
        checksum_ += static_cast<int64_t>(value);
        return fixed(8);
      }
      case 0x09:
      case 0x0B:
        return fixed(4);
      case 0x0C:
        return fixed(3);
      case 0x0E:
        return fixed(0);
      case 0x0F:
      case 0x10:
      case 0x11:
        return statusRecord(tag, bytes, size, error);
      default:
        break;
    }
    if ((tag & 0xC0) != 0x40 && (tag & 0xC0) != 0xC0) {
      *error = "unknown item byte " + std::to_string(tag);
      return kBad;
    }
    size_t length = tag & 0x3F, head = 1;
    const size_t widths[] = {1, 2, 4};
    if (length >= 61) {
      head += widths[length - 61];
      if (size < head) return 0;
      length = 0;
      for (size_t i = head; i-- > 1;) length = length << 8 | bytes[i];
    }
    if (size < head + length) return 0;
    const std::string_view text(reinterpret_cast<const char*>(bytes + head), length);
    checksum_ += static_cast<int64_t>(text.size());
    ++values_;
    return head + length;
  }
  size_t statusRecord(uint8_t tag, const uint8_t* bytes, size_t size, std::string* error) {
    size_t at = 9;
    for (int text = 0; text < 2; ++text) {
      if (size <= at) return 0;
      size_t length = bytes[at], width = 1;
      if (length >= 254) {
        width = length == 254 ? 3 : 5;
        if (size < at + width) return 0;
        length = 0;
        for (size_t i = width; i-- > 1;) length = length << 8 | bytes[at + i];
      }
      at += width + length;
    }
    if (size < at) return 0;
    if (tag == 0x10) {
      *error = "a value in error";
      return kBad;
    }
    return at;
  }

  int socket_;
  int32_t columns_;
  char buffer_[65536];
  size_t at_ = 0, end_ = 0;
  std::string data_;
  int64_t values_ = 0;
  int64_t checksum_ = 0;
};

// ExecDirect asking for no rows, so that the client's channel holds nothing of the later
// batches, then Fetch requests read by the lean reader.
bool qdSelectLean(QdSession& session, const Workload& work, int32_t batchSize, int64_t* rows,
                  std::string* error) {
  if (!qdExecDirect(session, work, 0, error)) return false;
  bool ended = false;
  if (!takeBatch(session.client(), work.columns, rows, &ended, error)) return false;
  LeanRowReader reader(session.client().socket(), work.columns);
  const std::string fetch = fetchRequest(session, batchSize);
  while (!ended) {
    if (!session.client().sendBytes(fetch)) return fail("cannot send Fetch", error);
    if (!reader.batch(rows, &ended, error)) return false;
  }
  benchmark::DoNotOptimize(reader.checksum());
  return true;
}

double perIteration(const benchmark::State& state, uint64_t total) {
  return static_cast<double>(total) / static_cast<double>(state.iterations());
}

// One untimed run of `select` to the end, before the timed ones of every peer alike: the first
// read of a result pays for what the later ones find made (the test client's batch storage,
// about 160 MB for one batch of 1,000,000 rows, which takes seconds of page faults on a virtual
// machine the first time; PostgreSQL's buffers and plans right after the rows were loaded, which
// cost its first run about twice the server CPU of the later ones; SQLite's page cache). False
// when it skipped the run.
template <class Select>
bool warmUp(benchmark::State& state, int64_t expected, Select select) {
  std::string error;
  int64_t rows = 0;
  if (!select(&rows, &error)) {
    state.SkipWithError(("warm-up: " + error).c_str());
    return false;
  }
  if (rows != expected) {
    error = "warm-up delivered " + std::to_string(rows) + " rows";
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

// Runs `select` (bool(int64_t* rows, std::string* error)) once per iteration, each time to the
// end of its `expected` rows, and counts the rows per second; false when it skipped the run.
template <class Select>
bool timeToTheEnd(benchmark::State& state, int64_t expected, Select select) {
  std::string error;
  int64_t total = 0;
  for (auto _ : state) {
    int64_t rows = 0;
    if (!select(&rows, &error)) {
      state.SkipWithError(error.c_str());
      return false;
    }
    if (rows != expected) {
      error = "delivered " + std::to_string(rows) + " rows";
      state.SkipWithError(error.c_str());
      return false;
    }
    total += rows;
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  return true;
}

using SelectToTheEnd = bool (*)(QdSession&, const Workload&, int32_t, int64_t*, std::string*);

void fetchRows(benchmark::State& state, const Workload& work, SelectToTheEnd select) {
  std::string error;
  QdSession* session = QdSession::get(&error);
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int32_t batchSize = static_cast<int32_t>(state.range(0));
  const auto selectAll = [&](int64_t* rows, std::string* error) {
    return select(*session, work, batchSize, rows, error);
  };
  if (!warmUp(state, work.rows(), selectAll)) return;
  const uint64_t serverBefore = runNanoseconds(serverPid());
  const bool timed = timeToTheEnd(state, work.rows(), selectAll);
  if (timed)
    state.counters["server_cpu_ms"] =
        perIteration(state, runNanoseconds(serverPid()) - serverBefore) / 1e6;
}

void qdodbcsrvRowPackets(benchmark::State& state, const Workload* work) {
  fetchRows(state, *work, qdSelectToTheEnd);
}
void qdodbcsrvRowPacketsLeanClient(benchmark::State& state, const Workload* work) {
  fetchRows(state, *work, qdSelectLean);
}

// The peer takes the CPUs that qdodbcsrv may use, so that when run.sh pins the servers apart
// from the client, the raw peer sits where the server does.
void runWhereTheServerRuns() {
  const pid_t server = serverPid();
  cpu_set_t cpus;
  if (server > 0 && sched_getaffinity(server, sizeof cpus, &cpus) == 0)
    sched_setaffinity(0, sizeof cpus, &cpus);
}

// Where the no-operation benchmark puts its processes. On this kind of virtual machine a wake-up
// on another CPU costs several times one on the waker's own CPU, and the scheduler may put one
// peer on the client's CPU and another elsewhere, so a server's round trip and the raw one only
// compare when both meet the same placement.
enum Placement : int64_t {
  kApart = 0,       // the server and the raw peers on one CPU, the client on another
  kTogether = 1,    // all on one CPU
  kAsScheduled = 2  // where they were started: run.sh's pinning, or the scheduler's choice
};

int highestCpu(const cpu_set_t& cpus, int other) {
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
    if (CPU_ISSET(cpu, &cpus) && cpu != other) return cpu;
  return -1;
}

// The server's side takes the highest CPU the server may use, the client the highest other one
// that this process may use (or, when run.sh pinned it to the server's, any other the server may
// use); -1 for a CPU that is not there.
std::pair<int, int> serverAndClientCpus() {
  cpu_set_t server, own;
  if (sched_getaffinity(serverPid(), sizeof server, &server) != 0 ||
      sched_getaffinity(0, sizeof own, &own) != 0)
    return {-1, -1};
  const int serverCpu = highestCpu(server, -1);
  int clientCpu = highestCpu(own, serverCpu);
  if (clientCpu < 0) clientCpu = highestCpu(server, serverCpu);
  return {serverCpu, clientCpu};
}

cpu_set_t onlyCpu(int cpu) {
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(cpu, &only);
  return only;
}

std::vector<pid_t> threadsOf(pid_t pid) {
  std::vector<pid_t> threads;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
    threads.push_back(static_cast<pid_t>(std::atoi(entry.path().filename().c_str())));
  return threads;
}

// Pins every thread of the processes it is given to one CPU each, and gives them their CPUs back
// when it goes.
class Pinning {
 public:
  Pinning() = default;
  Pinning(const Pinning&) = delete;
  Pinning& operator=(const Pinning&) = delete;
  ~Pinning() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      sched_setaffinity(it->first, sizeof it->second, &it->second);
  }
  bool pin(pid_t process, int cpu) {
    const std::vector<pid_t> threads = threadsOf(process);
    const cpu_set_t only = onlyCpu(cpu);
    for (pid_t thread : threads) {
      cpu_set_t before;
      if (sched_getaffinity(thread, sizeof before, &before) != 0 ||
          sched_setaffinity(thread, sizeof only, &only) != 0)
        return false;
      saved_.emplace_back(thread, before);
    }
    return !threads.empty();
  }

 private:
  std::vector<std::pair<pid_t, cpu_set_t>> saved_;
};

// The CPU a process last ran on (field 39 of its stat line; -1 when it cannot be read).
int lastCpuOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t end = line.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(line.substr(end + 2));
  std::string field;
  for (int number = 3; number <= 39 && (fields >> field); ++number)
    if (number == 39) return std::atoi(field.c_str());
  return -1;
}

// SQLite's own scan of the same query on the account's file, opened read-only beside the
// running server, as an application that knows its columns' types does it: every value taken
// as the number or the text it wants, with no question about its type.
// A second connection takes the server's own settings (no mutex, the file mapped), so that the
// server's way of opening the file is told apart from the work it adds.
class SqliteScan {
 public:
  enum class Settings { kDefault, kServers };

  static sqlite3* database(Settings settings, std::string* error) {
    static sqlite3* opened[2] = {nullptr, nullptr};
    sqlite3*& database = opened[settings == Settings::kServers ? 1 : 0];
    if (!database) database = open(settings, error);
    return database;
  }

  static bool toTheEnd(sqlite3* database, const Workload& work, int64_t* rows, std::string* error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, work.query, -1, &statement, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(database);
      return false;
    }
    int64_t checksum = 0;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      for (int column = 0; column < work.columns; ++column)
        checksum += value(statement, column, work.types[column]);
      ++*rows;
    }
    if (step != SQLITE_DONE) *error = sqlite3_errmsg(database);
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(checksum);
    return step == SQLITE_DONE;
  }

 private:
  static sqlite3* open(Settings settings, std::string* error) {
    const int flags =
        SQLITE_OPEN_READONLY | (settings == Settings::kServers ? SQLITE_OPEN_NOMUTEX : 0);
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(environment("QD_WIRE_SQLITE").c_str(), &database, flags, nullptr) ==
            SQLITE_OK &&
        (settings == Settings::kDefault ||
         sqlite3_exec(database, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr) ==
             SQLITE_OK))
      return database;
    *error = database ? sqlite3_errmsg(database) : "cannot open the account file";
    sqlite3_close(database);
    return nullptr;
  }

  static int64_t value(sqlite3_stmt* statement, int column, char type) {
    switch (type) {
      case 'i':
        return sqlite3_column_int(statement, column);
      case 'd':
        return static_cast<int64_t>(sqlite3_column_double(statement, column));
      default: {
        const std::string_view text(
            reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
            static_cast<size_t>(sqlite3_column_bytes(statement, column)));
        return static_cast<int64_t>(text.size());
      }
    }
  }
};

// The CPU the server is pinned to, -1 when it may use more than one.
int serversOneCpu() {
  cpu_set_t server;
  if (sched_getaffinity(serverPid(), sizeof server, &server) != 0 || CPU_COUNT(&server) != 1)
    return -1;
  return highestCpu(server, -1);
}

// The scan runs on the server's CPU when the server is pinned to one (run.sh's default), so
// that both sides of the ratio meet the same CPU: a virtual machine's CPUs need not all run at
// one speed, as their hosts' cores are shared.
void scanWith(benchmark::State& state, const Workload* work, SqliteScan::Settings settings) {
  Pinning pinning;
  if (const int cpu = serversOneCpu(); cpu >= 0 && !pinning.pin(getpid(), cpu)) {
    state.SkipWithError("cannot run on the server's CPU");
    return;
  }
  std::string error;
  sqlite3* database = SqliteScan::database(settings, &error);
  if (!database) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto scanAll = [&](int64_t* rows, std::string* error) {
    return SqliteScan::toTheEnd(database, *work, rows, error);
  };
  if (warmUp(state, work->rows(), scanAll)) timeToTheEnd(state, work->rows(), scanAll);
}
void sqliteScan(benchmark::State& state, const Workload* work) {
  scanWith(state, work, SqliteScan::Settings::kDefault);
}
void sqliteScanWithServersSettings(benchmark::State& state, const Workload* work) {
  scanWith(state, work, SqliteScan::Settings::kServers);
}

// The values reach the application as numbers and a text, as the row packets give them.
int64_t takePgRow(const PGresult* row) {
  const int64_t a = std::strtol(PQgetvalue(row, 0, 0), nullptr, 10);
  const int64_t b = std::strtol(PQgetvalue(row, 0, 1), nullptr, 10);
  const double c = std::strtod(PQgetvalue(row, 0, 2), nullptr);
  const std::string d(PQgetvalue(row, 0, 3), static_cast<size_t>(PQgetlength(row, 0, 3)));
  benchmark::DoNotOptimize(c);
  return a + b + static_cast<int64_t>(d.size());
}

PGconn* pgConnection(std::string* error) {
  static PGconn* connection = nullptr;
  if (!connection) {
    connection = PQconnectdb(environment("QD_WIRE_PG").c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
      *error = PQerrorMessage(connection);
      PQfinish(connection);
      connection = nullptr;
    }
  }
  return connection;
}

bool pgSelectToTheEnd(PGconn* connection, int64_t* rows, std::string* error) {
  if (!PQsendQuery(connection, kPgQuery) || !PQsetSingleRowMode(connection)) {
    *error = PQerrorMessage(connection);
    return false;
  }
  bool ok = true;
  int64_t sum = 0;
  while (PGresult* result = PQgetResult(connection)) {
    const ExecStatusType kind = PQresultStatus(result);
    if (kind == PGRES_SINGLE_TUPLE) {
      sum += takePgRow(result);
      ++*rows;
    } else if (kind != PGRES_TUPLES_OK) {
      *error = PQresultErrorMessage(result);
      ok = false;
    }
    PQclear(result);
  }
  benchmark::DoNotOptimize(sum);
  return ok;
}

void libpqSingleRowMode(benchmark::State& state) {
  std::string error;
  PGconn* connection = pgConnection(&error);
  if (!connection) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto selectAll = [&](int64_t* rows, std::string* error) {
    return pgSelectToTheEnd(connection, rows, error);
  };
  if (!warmUp(state, kFourColumns.rows(), selectAll)) return;
  const pid_t backend = PQbackendPID(connection);
  const uint64_t serverBefore = runNanoseconds(backend);
  const bool timed = timeToTheEnd(state, kFourColumns.rows(), selectAll);
  if (timed)
    state.counters["server_cpu_ms"] =
        perIteration(state, runNanoseconds(backend) - serverBefore) / 1e6;
}

// A peer process that answers every `request` bytes with the pieces of `answer`, one send each,
// on `cpu` (-1: on the server's CPUs).
class PingPongPeer {
 public:
  PingPongPeer(size_t request, const std::vector<size_t>& answer, int cpu) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(listener);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) serve(listener, request, answer, cpu);
    ::close(listener);
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(socket_);
      socket_ = -1;
    }
    setNoDelay(socket_);
  }
  PingPongPeer(const PingPongPeer&) = delete;
  PingPongPeer& operator=(const PingPongPeer&) = delete;
  ~PingPongPeer() {
    if (socket_ >= 0) ::close(socket_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int socket() const { return socket_; }
  pid_t pid() const { return pid_; }

 private:
  [[noreturn]] static void serve(int listener, size_t request, const std::vector<size_t>& answer,
                                 int cpu) {
    if (cpu < 0) {
      runWhereTheServerRuns();
    } else {
      const cpu_set_t only = onlyCpu(cpu);
      sched_setaffinity(0, sizeof only, &only);
    }
    const int socket = accept(listener, nullptr, nullptr);
    setNoDelay(socket);
    std::string in(request, '\0'), out(4096, '\x5a');
    while (receiveAll(socket, in.data(), in.size()))
      for (size_t piece : answer)
        if (!sendAll(socket, out.data(), piece)) _exit(0);
    _exit(0);
  }

  pid_t pid_ = -1;
  int socket_ = -1;
};

// One round trip over the peer's socket.
bool pingPong(const PingPongPeer& peer, const std::string& out, std::string* in) {
  return sendAll(peer.socket(), out.data(), out.size()) &&
         receiveAll(peer.socket(), in->data(), in->size());
}

// How often, in iterations, the benchmark looks at which CPUs the processes are on.
constexpr int64_t kPlacementSampleEvery = 256;

// The share of samples in which the server and the one-send raw peer were last on the client's
// CPU: what the scheduler did, where it chose.
struct PlacementSamples {
  int64_t samples = 0, serverWithClient = 0, peerWithClient = 0;
  void take(pid_t server, pid_t peer) {
    const int client = sched_getcpu();
    ++samples;
    serverWithClient += lastCpuOf(server) == client;
    peerWithClient += lastCpuOf(peer) == client;
  }
  double share(int64_t count) const {
    return samples ? static_cast<double>(count) / static_cast<double>(samples) : 0.0;
  }
};

// The no-operation request and the raw ping-pongs of the same byte counts take turns in every
// iteration, in an order that turns from one iteration to the next, so that a change in the
// machine's load falls on all of them alike. The request goes once through the test client and
// once as its bytes, its answer read as bytes the way the raw client reads its peer's
// (qd_lean_us): the two clients then do the same work, and only the servers differ. The raw
// answer goes in one send, and once more in two sends (raw2_us), as many as the server's answer
// took before its status and result left together. The argument is the Placement: pinned apart
// or together, every round trip meets the same wake-ups.
void noOperationBesidePingPong(benchmark::State& state) {
  std::string error;
  QdSession* session = QdSession::get(&error);
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto placement = static_cast<Placement>(state.range(0));
  const auto [serverCpu, clientCpu] = serverAndClientCpus();
  if (placement != kAsScheduled && (serverCpu < 0 || (placement == kApart && clientCpu < 0))) {
    state.SkipWithError("not enough CPUs to place the processes");
    return;
  }
  const int peerCpu = placement == kAsScheduled ? -1 : serverCpu;
  Pinning pinning;
  if (placement != kAsScheduled &&
      (!pinning.pin(serverPid(), serverCpu) ||
       !pinning.pin(getpid(), placement == kApart ? clientCpu : serverCpu))) {
    state.SkipWithError("cannot pin the processes");
    return;
  }
  const size_t requestSize = session->noOpRequestSize();
  const size_t answerSize = session->noOpResponseSize();
  const size_t nilSize = requestBytes(nilDatum()).size() - 1;
  const PingPongPeer oneSend(requestSize, {answerSize}, peerCpu);
  const PingPongPeer twoSends(requestSize, {answerSize - nilSize, nilSize}, peerCpu);
  if (oneSend.socket() < 0 || twoSends.socket() < 0 || nilSize >= answerSize) {
    state.SkipWithError("no ping-pong peer");
    return;
  }
  const Ref<Table> request = testclient::makeRequest(kNoOperation);
  // Over every run of this benchmark in the process, for counts taken on the server's side.
  static uint64_t requestsSent = 0;
  std::string out(requestSize, '\xa5'), in(answerSize, '\0');
  using Clock = std::chrono::steady_clock;
  Clock::duration qd{}, lean{}, raw{}, rawTwo{};
  uint64_t qdClientCpu = 0, rawClientCpu = 0;
  PlacementSamples where;
  const uint64_t serverBefore = runNanoseconds(serverPid());
  const uint64_t peerBefore = runNanoseconds(oneSend.pid());
  // Each round trip adds its time to its own total and answers what went wrong, or nothing.
  auto throughClient = [&]() -> const char* {
    const uint64_t cpuAtStart = ownCpuNanoseconds();
    const auto start = Clock::now();
    if (!session->client().sendRequest(*request)) return "cannot send the request";
    ++requestsSent;
    const testclient::Response answer = session->client().readResponse();
    if (!answer.ok) return "no answer through the test client";
    if (answer.status->severity() != 0) return "the no-operation request failed";
    qd += Clock::now() - start;
    qdClientCpu += ownCpuNanoseconds() - cpuAtStart;
    return nullptr;
  };
  auto asBytes = [&]() -> const char* {
    const auto start = Clock::now();
    const bool sent =
        sendAll(session->client().socket(), session->noOpRequest().data(), requestSize);
    ++requestsSent;
    if (!sent || !receiveAll(session->client().socket(), in.data(), answerSize) ||
        in != session->noOpAnswer())
      return "no answer to the request sent as bytes";
    lean += Clock::now() - start;
    return nullptr;
  };
  auto rawOnce = [&]() -> const char* {
    const uint64_t cpuAtStart = ownCpuNanoseconds();
    const auto start = Clock::now();
    if (!pingPong(oneSend, out, &in)) return "a ping-pong peer went away";
    raw += Clock::now() - start;
    rawClientCpu += ownCpuNanoseconds() - cpuAtStart;
    return nullptr;
  };
  auto rawInTwo = [&]() -> const char* {
    const auto start = Clock::now();
    if (!pingPong(twoSends, out, &in)) return "a ping-pong peer went away";
    rawTwo += Clock::now() - start;
    return nullptr;
  };
  const std::function<const char*()> roundTrips[] = {throughClient, asBytes, rawOnce, rawInTwo};
  constexpr size_t kTrips = std::size(roundTrips);
  // The first round trip of an iteration meets CPUs and caches that the other three have used;
  // each takes that place in turn.
  size_t first = 0;
  int64_t iterations = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < kTrips; ++i)
      if (const char* failure = roundTrips[(first + i) % kTrips]()) {
        state.SkipWithError(failure);
        return;
      }
    first = (first + 1) % kTrips;
    if (++iterations % kPlacementSampleEvery == 0) where.take(serverPid(), oneSend.pid());
  }
  auto microseconds = [&](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() /
           static_cast<double>(state.iterations());
  };
  // CPU per round trip on each side: the server's (two requests an iteration) or the peer's, and
  // this client's.
  state.counters["qd_server_cpu_us"] =
      perIteration(state, runNanoseconds(serverPid()) - serverBefore) / 2e3;
  state.counters["raw_peer_cpu_us"] =
      perIteration(state, runNanoseconds(oneSend.pid()) - peerBefore) / 1e3;
  state.counters["qd_client_cpu_us"] = perIteration(state, qdClientCpu) / 1e3;
  state.counters["raw_client_cpu_us"] = perIteration(state, rawClientCpu) / 1e3;
  state.counters["qd_us"] = microseconds(qd);
  state.counters["raw_us"] = microseconds(raw);
  state.counters["raw2_us"] = microseconds(rawTwo);
  state.counters["qd/raw"] = microseconds(qd) / microseconds(raw);
  state.counters["qd_lean_us"] = microseconds(lean);
  state.counters["qd_lean/raw"] = microseconds(lean) / microseconds(raw);
  state.counters["server_on_client_cpu"] = where.share(where.serverWithClient);
  state.counters["raw_peer_on_client_cpu"] = where.share(where.peerWithClient);
  state.counters["request_bytes"] = static_cast<double>(requestSize);
  state.counters["requests_in_all_runs"] = static_cast<double>(requestsSent);
  state.counters["answer_bytes"] = static_cast<double>(answerSize);
}

// Short statements: a one-row SELECT by key and a one-row INSERT on the keyed table (run.sh
// makes it on both servers with the same rows), each sent through the translating session
// and through libpq as the same text, in three ways: run directly, prepared and executed each
// time, and executed from a statement prepared once. Every iteration is one statement.
constexpr int32_t kPrepare = 119;
constexpr int32_t kExecute = 121;
constexpr int32_t kRowCountResult = 1;
constexpr int32_t kShortFetchCount = 10;
constexpr int32_t kSqlInteger = 4;
constexpr int32_t kSqlDouble = 8;
constexpr int32_t kSqlVarchar = 12;
constexpr int kShortWarmUp = 1000;
constexpr const char* kInsertedText = "short statement";

enum class Way { kExecDirect, kPrepareExecute, kHeldExecute };

struct ShortCase {
  const char* name;
  bool insert;
  Way way;
};

constexpr ShortCase kShortCases[] = {
    {"SelectExecDirect", false, Way::kExecDirect},
    {"SelectPrepareExecute", false, Way::kPrepareExecute},
    {"SelectHeldExecute", false, Way::kHeldExecute},
    {"InsertExecDirect", true, Way::kExecDirect},
    {"InsertPrepareExecute", true, Way::kPrepareExecute},
    {"InsertHeldExecute", true, Way::kHeldExecute},
};

int64_t keyedRows() { return std::atoll(environment("QD_WIRE_KEYED_ROWS", "100000").c_str()); }

// The keys the SELECTs read, spread over the table, and the keys the INSERTs add after its
// rows; each side counts its own over all its cases, so both sides insert the same keys in the
// same order.
struct Keys {
  int64_t reads = 0;
  int64_t inserted = 0;
  int64_t nextRead() { return 1 + (reads++ * 7919) % keyedRows(); }
  int64_t nextInsert() { return keyedRows() + 1 + inserted++; }
  static Keys& of(bool server) {
    static Keys sides[2];
    return sides[server];
  }
};

std::string selectText(int64_t key) {
  return "SELECT K, B, C, D FROM KEYED WHERE K = " + std::to_string(key);
}
std::string insertText(int64_t key) {
  return "INSERT INTO KEYED VALUES (" + std::to_string(key) + ", 7, 0.5, '" + kInsertedText + "')";
}
constexpr const char* kSelectMarked = "SELECT K, B, C, D FROM KEYED WHERE K = ?";
constexpr const char* kInsertMarked = "INSERT INTO KEYED VALUES (?, ?, ?, ?)";
constexpr const char* kPgSelectMarked = "SELECT K, B, C, D FROM KEYED WHERE K = $1";
constexpr const char* kPgInsertMarked = "INSERT INTO KEYED VALUES ($1, $2, $3, $4)";

// The input parameters of the marked statements: one row per marker of (direction, SQL type,
// precision, value).
Ref<Table> shortParameters(bool insert, int64_t key) {
  std::vector<std::pair<int32_t, Ref<Datum>>> values = {
      {kSqlInteger, Ref<Datum>::adopt(new Number(static_cast<int32_t>(key)))}};
  if (insert) {
    values.emplace_back(kSqlInteger, Ref<Datum>::adopt(new Number(int32_t{7})));
    values.emplace_back(kSqlDouble, Ref<Datum>::adopt(new Number(0.5)));
    values.emplace_back(kSqlVarchar, Ref<Datum>::adopt(new Text(kInsertedText)));
  }
  Ref<Table> table = Ref<Table>::adopt(new Table(static_cast<int32_t>(values.size()), 4));
  for (int32_t row = 0; row < table->getNumRows(); ++row) {
    const Ref<Datum> cells[] = {Ref<Datum>::adopt(new Number(int32_t{1})),
                                Ref<Datum>::adopt(new Number(values[row].first)),
                                Ref<Datum>::adopt(new Number(int32_t{20})), values[row].second};
    for (int32_t col = 0; col < 4; ++col)
      if (Status* status = table->setCell(row, col, cells[col].get())) status->release();
  }
  return table;
}

// One side of a case: the statement it runs once per call.
class ShortSide {
 public:
  virtual ~ShortSide() = default;
  virtual bool once(std::string* error) = 0;
  // The process that does the side's server work.
  virtual pid_t server() const = 0;
};

class QdShortSide : public ShortSide {
 public:
  QdShortSide(QdSession& session, const ShortCase& work, Keys& keys = Keys::of(true))
      : session_(session), work_(work), keys_(keys) {}

  bool open(std::string* error) {
    if (!session_.newCursor(&cursor_, error)) return false;
    return work_.way != Way::kHeldExecute || prepare(error);
  }

  bool once(std::string* error) override {
    switch (work_.way) {
      case Way::kExecDirect: {
        const std::string text =
            work_.insert ? insertText(keys_.nextInsert()) : selectText(keys_.nextRead());
        const Ref<Datum> cells[] = {Ref<Datum>::adopt(new Number(cursor_)),
                                    Ref<Datum>::adopt(new Text(text.c_str())),
                                    Ref<Datum>::share(&nilDatum()),
                                    Ref<Datum>::adopt(new Number(kShortFetchCount))};
        return ask(kExecDirect, cells, error);
      }
      case Way::kPrepareExecute:
        return prepare(error) && execute(error);
      case Way::kHeldExecute:
        return execute(error);
    }
    return false;
  }

  pid_t server() const override {
    return static_cast<pid_t>(std::atoi(environment("QD_WIRE_STATEMENTS_PID").c_str()));
  }

 private:
  bool prepare(std::string* error) {
    testclient::Client& client = session_.client();
    const Ref<Datum> cells[] = {
        Ref<Datum>::adopt(new Number(cursor_)),
        Ref<Datum>::adopt(new Text(work_.insert ? kInsertMarked : kSelectMarked))};
    if (!client.sendRequest(*testclient::makeRequest(kPrepare, {cells[0].get(), cells[1].get()})))
      return fail("cannot send Prepare", error);
    const testclient::Response answer = client.readResponse(kAnswerTimeoutMs);
    if (answer.ok && answer.status->severity() == 0) return true;
    *error = "Prepare refused: " +
             (answer.ok ? testclient::formatStatus(*answer.status) : answer.error);
    return false;
  }

  bool execute(std::string* error) {
    const int64_t key = work_.insert ? keys_.nextInsert() : keys_.nextRead();
    const Ref<Datum> cells[] = {
        Ref<Datum>::adopt(new Number(cursor_)),
        Ref<Datum>::adopt(shortParameters(work_.insert, key).leak()),
        Ref<Datum>::adopt(new Number(kShortFetchCount)), Ref<Datum>::adopt(new Number(0))};
    return ask(kExecute, cells, error);
  }

  // Sends the request of four cells and reads the execute-result answer and, for the SELECT,
  // its one row.
  bool ask(int32_t code, const Ref<Datum> (&cells)[4], std::string* error) {
    testclient::Client& client = session_.client();
    if (!client.sendRequest(*testclient::makeRequest(
            code, {cells[0].get(), cells[1].get(), cells[2].get(), cells[3].get()})))
      return fail("cannot send the statement", error);
    const testclient::Response answer = client.readResponse(kAnswerTimeoutMs);
    const Datum* result = static_cast<const Datum*>(answer.result.get());
    const Table* table = result && result->isKindOf(Table::desc())
                             ? static_cast<const Table*>(result)
                             : nullptr;
    if (!answer.ok || answer.status->severity() != 0 || !table) {
      *error = "the statement failed: " +
               (answer.ok ? testclient::formatStatus(*answer.status) : answer.error);
      return false;
    }
    const int32_t kind = table->getCell(0, 0)->asInt32();
    if (work_.insert)
      return (kind == kRowCountResult && table->getCell(0, 2)->asInt32() == 1) ||
             fail("the INSERT added no row", error);
    if (kind != kRowPacketsResult) return fail("the SELECT gave no row packets", error);
    int64_t rows = 0;
    bool ended = false;
    if (!takeBatch(client, 4, &rows, &ended, error)) return false;
    return rows == 1 || fail("the SELECT did not give one row", error);
  }

  QdSession& session_;
  const ShortCase& work_;
  int32_t cursor_ = 0;
  Keys& keys_;
};

class PgShortSide : public ShortSide {
 public:
  PgShortSide(PGconn* connection, const ShortCase& work, Keys& keys = Keys::of(false))
      : connection_(connection), work_(work), name_(std::string("held_") + work.name), keys_(keys) {}

  // A commit waits for its log's flush as by default, as the account's commit waits for its
  // file's sync (run.sh loads the rows without either and then starts the cluster again with
  // fsync on).
  bool open(std::string* error) {
    return take(PQexec(connection_, "SET synchronous_commit = on"), error) &&
           (work_.way != Way::kHeldExecute || prepare(name_.c_str(), error));
  }

  bool once(std::string* error) override {
    switch (work_.way) {
      case Way::kExecDirect: {
        const std::string text =
            work_.insert ? insertText(keys_.nextInsert()) : selectText(keys_.nextRead());
        return take(PQexec(connection_, text.c_str()), error);
      }
      case Way::kPrepareExecute:
        return prepare("", error) && execute("", error);
      case Way::kHeldExecute:
        return execute(name_.c_str(), error);
    }
    return false;
  }

  pid_t server() const override { return PQbackendPID(connection_); }

 private:
  bool prepare(const char* name, std::string* error) {
    const int markers = work_.insert ? 4 : 1;
    return take(PQprepare(connection_, name, work_.insert ? kPgInsertMarked : kPgSelectMarked,
                          markers, nullptr),
                error);
  }

  bool execute(const char* name, std::string* error) {
    const std::string key = std::to_string(work_.insert ? keys_.nextInsert() : keys_.nextRead());
    const char* values[] = {key.c_str(), "7", "0.5", kInsertedText};
    return take(PQexecPrepared(connection_, name, work_.insert ? 4 : 1, values, nullptr, nullptr, 0),
                error);
  }

  // Checks a result as the server's side checks its answer: the INSERT's one row, the SELECT's
  // one row taken as numbers and a text.
  bool take(PGresult* result, std::string* error) {
    const ExecStatusType kind = PQresultStatus(result);
    bool ok = kind == PGRES_COMMAND_OK || kind == PGRES_TUPLES_OK;
    if (!ok) *error = PQresultErrorMessage(result);
    if (ok && kind == PGRES_TUPLES_OK) {
      ok = PQntuples(result) == 1 || fail("the SELECT did not give one row", error);
      if (ok) benchmark::DoNotOptimize(takePgRow(result));
    }
    PQclear(result);
    return ok;
  }

  PGconn* connection_;
  const ShortCase& work_;
  std::string name_;
  Keys& keys_;
};

// A case's side, made, prepared and warmed by statements of its own the first time it is
// asked for: Google Benchmark runs a case's function more than once to find its iterations.
ShortSide* shortSide(const ShortCase& work, bool server, std::string* error) {
  static std::unique_ptr<ShortSide> sides[std::size(kShortCases)][2];
  static std::string failures[std::size(kShortCases)][2];
  const size_t index = static_cast<size_t>(&work - kShortCases);
  std::unique_ptr<ShortSide>& side = sides[index][server];
  std::string& failure = failures[index][server];
  if (!side && failure.empty()) {
    std::unique_ptr<ShortSide> made;
    if (server) {
      QdSession* session = QdSession::statements(&failure);
      auto qd = session ? std::make_unique<QdShortSide>(*session, work) : nullptr;
      if (qd && qd->open(&failure)) made = std::move(qd);
    } else {
      PGconn* connection = pgConnection(&failure);
      auto pg = connection ? std::make_unique<PgShortSide>(connection, work) : nullptr;
      if (pg && pg->open(&failure)) made = std::move(pg);
    }
    for (int i = 0; made && i < kShortWarmUp; ++i)
      if (!made->once(&failure)) made.reset();
    side = std::move(made);
  }
  *error = failure;
  return side.get();
}

// One case on one side, one statement an iteration, with the side's server CPU a statement
// beside the wall time.
void shortStatement(benchmark::State& state, const ShortCase* work, bool server) {
  std::string error;
  ShortSide* side = shortSide(*work, server, &error);
  if (!side) {
    state.SkipWithError(error.c_str());
    return;
  }
  const uint64_t serverBefore = runNanoseconds(side->server());
  for (auto _ : state)
    if (!side->once(&error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  state.counters["server_cpu_us"] =
      perIteration(state, runNanoseconds(side->server()) - serverBefore) / 1e3;
}

// Many clients at once: the held SELECT and the held INSERT from CLIENTS connections together,
// each its own qdodbcsrv (run.sh starts one a client; QD_WIRE_CLIENT_PORTS and
// QD_WIRE_CLIENT_PIDS list them) or its own PostgreSQL backend, each on a thread of its own.
// Every client warms up alone first; then all start together and each runs the same number of
// statements. The figures are statements a second over all clients and the CPU of all their
// servers a statement, beside the same on libpq.
constexpr ShortCase kManyClientsCases[] = {
    {"SelectHeldExecute", false, Way::kHeldExecute},
    {"InsertHeldExecute", true, Way::kHeldExecute},
};
constexpr int64_t kManyStatementsEach = 400;
constexpr int kManyWarmUp = 200;
// Each client's INSERT keys start here, a range apiece, past every key the one-client cases add.
constexpr int64_t kManyKeysFrom = 10000000;
constexpr int64_t kManyKeysEach = 1000000;

std::vector<long> numbersIn(const std::string& list) {
  std::vector<long> numbers;
  std::istringstream in(list);
  for (long number = 0; in >> number;) numbers.push_back(number);
  return numbers;
}

int manyClients() { return static_cast<int>(numbersIn(environment("QD_WIRE_CLIENT_PORTS")).size()); }

// One client of the many: its connection, its side and its own keys.
struct OneOfMany {
  Keys keys;
  PGconn* pg = nullptr;
  std::unique_ptr<ShortSide> side;
  pid_t server = 0;
  ~OneOfMany() {
    side.reset();
    if (pg) PQfinish(pg);
  }
};

// The k-th server's session: each server serves one, which every case's client on it shares
// (a cursor apiece).
QdSession* manySession(size_t k, std::string* error) {
  static std::vector<std::unique_ptr<QdSession>> sessions;
  const std::vector<long> ports = numbersIn(environment("QD_WIRE_CLIENT_PORTS"));
  if (sessions.size() < ports.size()) sessions.resize(ports.size());
  if (k >= ports.size()) {
    *error = "no server for a client";
    return nullptr;
  }
  if (!sessions[k]) sessions[k] = QdSession::statementsOn(static_cast<int>(ports[k]), error);
  return sessions[k].get();
}

bool openOneOfMany(OneOfMany& client, const ShortCase& work, bool server, size_t k, pid_t pid,
                   std::string* error) {
  if (server) {
    QdSession* session = manySession(k, error);
    if (!session) return false;
    auto qd = std::make_unique<QdShortSide>(*session, work, client.keys);
    if (!qd->open(error)) return false;
    client.side = std::move(qd);
    client.server = pid;
    return true;
  }
  client.pg = PQconnectdb(environment("QD_WIRE_PG").c_str());
  if (PQstatus(client.pg) != CONNECTION_OK) return fail(PQerrorMessage(client.pg), error);
  auto pg = std::make_unique<PgShortSide>(client.pg, work, client.keys);
  if (!pg->open(error)) return false;
  client.server = PQbackendPID(client.pg);
  client.side = std::move(pg);
  return true;
}

// The clients of a case's side, made and warmed the first time they are asked for.
std::vector<std::unique_ptr<OneOfMany>>* manySides(const ShortCase& work, bool server,
                                                  std::string* error) {
  static std::vector<std::unique_ptr<OneOfMany>> made[std::size(kManyClientsCases)][2];
  static std::string failures[std::size(kManyClientsCases)][2];
  const size_t index = static_cast<size_t>(&work - kManyClientsCases);
  std::vector<std::unique_ptr<OneOfMany>>& clients = made[index][server];
  std::string& failure = failures[index][server];
  if (clients.empty() && failure.empty()) {
    const std::vector<long> pids = numbersIn(environment("QD_WIRE_CLIENT_PIDS"));
    if (pids.empty() || static_cast<int>(pids.size()) != manyClients())
      failure = "no servers for the many clients (run.sh starts them)";
    for (size_t k = 0; failure.empty() && k < pids.size(); ++k) {
      auto client = std::make_unique<OneOfMany>();
      client->keys.reads = static_cast<int64_t>(k) * 7;
      client->keys.inserted =
          kManyKeysFrom + static_cast<int64_t>(index * pids.size() + k) * kManyKeysEach;
      if (!openOneOfMany(*client, work, server, k, static_cast<pid_t>(pids[k]), &failure))
        break;
      clients.push_back(std::move(client));
    }
    for (auto& client : clients)
      for (int i = 0; failure.empty() && i < kManyWarmUp; ++i) client->side->once(&failure);
    if (!failure.empty()) clients.clear();
  }
  *error = failure;
  return clients.empty() ? nullptr : &clients;
}

// perf's control fifo (run.sh's PERF_STAT, QD_WIRE_PERF_CONTROL): it counts the timed statements
// only, so that the servers' start, logins and warm-up stay out of its figures.
void tellPerf(const char* command) {
  static const std::string path = environment("QD_WIRE_PERF_CONTROL");
  if (path.empty()) return;
  // Not blocking: where perf has gone, nothing reads the fifo and the open fails at once.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  const std::string line = std::string(command) + "\n";
  if (::write(fd, line.data(), line.size()) < 0) std::perror("perf control");
  ::close(fd);
}

uint64_t serversNanoseconds(const std::vector<std::unique_ptr<OneOfMany>>& clients) {
  uint64_t total = 0;
  for (const auto& client : clients) total += runNanoseconds(client->server);
  return total;
}

void manyClientsStatement(benchmark::State& state, const ShortCase* work, bool server) {
  std::string error;
  std::vector<std::unique_ptr<OneOfMany>>* clients = manySides(*work, server, &error);
  if (!clients) {
    state.SkipWithError(error.c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  double seconds = 0;
  uint64_t serverCpu = 0;
  int64_t statements = 0;
  for (auto _ : state) {
    std::vector<std::string> errors(clients->size());
    std::atomic<size_t> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t k = 0; k < clients->size(); ++k)
      threads.emplace_back([&, k] {
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        for (int64_t i = 0; i < kManyStatementsEach && errors[k].empty(); ++i)
          (*clients)[k]->side->once(&errors[k]);
      });
    while (ready.load() < clients->size()) std::this_thread::yield();
    if (server) tellPerf("enable");
    const uint64_t cpuBefore = serversNanoseconds(*clients);
    const auto start = Clock::now();
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    serverCpu += serversNanoseconds(*clients) - cpuBefore;
    if (server) tellPerf("disable");
    statements += kManyStatementsEach * static_cast<int64_t>(clients->size());
    for (const std::string& failure : errors)
      if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
      }
  }
  state.counters["statements_per_s"] = static_cast<double>(statements) / seconds;
  state.counters["server_cpu_us"] = static_cast<double>(serverCpu) / 1e3 / static_cast<double>(statements);
  state.counters["statements"] = static_cast<double>(statements);
}

// The lookups through an index on an expression (json_extract, substr), which SQLite matches
// only against the literal the index was made with: each text is sent directly with a new key,
// to the rows' server and to the server whose kept statements bind no literal. The ratio of the
// two is what the literal pass costs such a lookup.
struct LookupCase {
  const char* name;
  std::string (*text)(int64_t key);
};

constexpr LookupCase kLookupCases[] = {
    {"JsonExtract",
     [](int64_t key) {
       return "SELECT ID FROM P7J WHERE json_extract(J, '$.k') = " + std::to_string(key);
     }},
    {"Substr",
     [](int64_t key) {
       char value[24];
       std::snprintf(value, sizeof value, "s%06lld", static_cast<long long>(key));
       return "SELECT ID FROM P7J WHERE substr(S, 1, 7) = '" + std::string(value) + "'";
     }},
};

// One lookup: the text run directly, its one row read.
bool lookupOnce(QdSession& session, int32_t cursor, const std::string& text, std::string* error) {
  testclient::Client& client = session.client();
  const Ref<Datum> cells[] = {Ref<Datum>::adopt(new Number(cursor)),
                              Ref<Datum>::adopt(new Text(text.c_str())),
                              Ref<Datum>::share(&nilDatum()),
                              Ref<Datum>::adopt(new Number(kShortFetchCount))};
  if (!client.sendRequest(*testclient::makeRequest(
          kExecDirect, {cells[0].get(), cells[1].get(), cells[2].get(), cells[3].get()})))
    return fail("cannot send the lookup", error);
  const testclient::Response answer = client.readResponse(kAnswerTimeoutMs);
  const Datum* result = static_cast<const Datum*>(answer.result.get());
  const Table* table =
      result && result->isKindOf(Table::desc()) ? static_cast<const Table*>(result) : nullptr;
  if (!answer.ok || answer.status->severity() != 0 || !table ||
      table->getCell(0, 0)->asInt32() != kRowPacketsResult) {
    *error = "the lookup failed: " +
             (answer.ok ? testclient::formatStatus(*answer.status) : answer.error);
    return false;
  }
  int64_t rows = 0;
  bool ended = false;
  if (!takeBatch(client, 1, &rows, &ended, error)) return false;
  return rows == 1 || fail("the lookup did not find one row", error);
}

// Both sides in one loop, a lookup on each in turn with the same key, so that a machine whose
// speed changes during the run slows both alike; each side's wall time is timed on its own.
void expressionLookup(benchmark::State& state, const LookupCase* work) {
  std::string error;
  QdSession* sides[] = {QdSession::get(&error), nullptr};
  if (sides[0]) sides[1] = QdSession::literalsOff(&error);
  int32_t cursors[2] = {};
  for (int side = 0; side < 2; ++side)
    if (!sides[side] || !sides[side]->newCursor(&cursors[side], &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  const int64_t rows = keyedRows();
  int64_t next = 0;
  std::chrono::steady_clock::duration spent[2] = {};
  auto once = [&](bool timed) {
    const std::string text = work->text(1 + (next++ * 7919) % rows);
    for (int side = 0; side < 2; ++side) {
      const auto start = std::chrono::steady_clock::now();
      if (!lookupOnce(*sides[side], cursors[side], text, &error)) return false;
      if (timed) spent[side] += std::chrono::steady_clock::now() - start;
    }
    return true;
  };
  for (int i = 0; i < 20; ++i)
    if (!once(false)) {
      state.SkipWithError(error.c_str());
      return;
    }
  for (auto _ : state)
    if (!once(true)) {
      state.SkipWithError(error.c_str());
      return;
    }
  const double iterations = static_cast<double>(state.iterations());
  const double server = std::chrono::duration<double, std::micro>(spent[0]).count() / iterations;
  const double off = std::chrono::duration<double, std::micro>(spent[1]).count() / iterations;
  state.counters["server_us"] = server;
  state.counters["literals_off_us"] = off;
  state.counters["server_over_literals_off"] = off > 0 ? server / off : 0;
}

[[maybe_unused]] const bool kLookupsRegistered = [] {
  for (const LookupCase& work : kLookupCases)
    benchmark::RegisterBenchmark((std::string("ExpressionLookup/") + work.name).c_str(),
                                 expressionLookup, &work)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(2.0)
        ->UseRealTime();
  return true;
}();

}  // namespace

BENCHMARK(libpqSingleRowMode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(qdodbcsrvRowPackets, cols4, &kFourColumns)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
// Each result read by the lean reader beside SQLite's scan of the same query, in this order
// after the test client's reads.
[[maybe_unused]] const bool kWorkloadsRegistered = [] {
  const std::pair<const char*, const Workload*> workloads[] = {
      {"cols4", &kFourColumns}, {"cols16", &kSixteenColumns}, {"text1k", &kLongText}};
  for (const auto& [name, work] : workloads) {
    for (const auto& [scan, run] : {std::pair{"sqliteScan/", &sqliteScan},
                                    std::pair{"sqliteScanWithServersSettings/",
                                              &sqliteScanWithServersSettings}})
      benchmark::RegisterBenchmark((std::string(scan) + name).c_str(), run, work)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3)
          ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("qdodbcsrvRowPacketsLeanClient/") + name).c_str(),
                                 qdodbcsrvRowPacketsLeanClient, work)
        ->Arg(1000)
        ->Arg(-1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
  }
  return true;
}();
BENCHMARK(noOperationBesidePingPong)
    ->ArgName("placement")
    ->Arg(kApart)
    ->Arg(kTogether)
    ->Arg(kAsScheduled)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0)
    ->UseRealTime();
// Each short-statement case on the server and then on libpq, one after the other.
[[maybe_unused]] const bool kShortStatementsRegistered = [] {
  for (const ShortCase& work : kShortCases)
    for (const bool server : {true, false})
      benchmark::RegisterBenchmark(
          (std::string("ShortStatement/") + work.name + (server ? "/server" : "/libpq")).c_str(),
          shortStatement, &work, server)
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(1.0)
          ->UseRealTime();
  return true;
}();
// The many-clients cases after them, each side once; the ratio is of statements a second.
[[maybe_unused]] const bool kManyClientsRegistered = [] {
  const std::string clients = "/clients:" + std::to_string(manyClients());
  for (const ShortCase& work : kManyClientsCases)
    for (const bool server : {true, false})
      benchmark::RegisterBenchmark(
          (std::string("ShortStatement/") + work.name + clients + (server ? "/server" : "/libpq"))
              .c_str(),
          manyClientsStatement, &work, server)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->UseRealTime();
  return true;
}();
