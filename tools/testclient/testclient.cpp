// The test client's connection, framing and formatting of answers.
#include "testclient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <sstream>

#include "socketinput.h"
#include "transport/commstransport.h"
#include "value/decimal.h"
#include "value/money.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace testclient {

namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Clamped at 0 because poll takes a negative time-out as a wait without end. Part milliseconds
  // are cut off, so 0.7 ms left counts as 0.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool waitReadable(int socket, int timeoutMs) {
  pollfd entry{socket, POLLIN, 0};
  // Poll also reports a hang-up or socket error here, so true does not promise data: the recv that
  // follows has to tell them apart.
  return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

std::string cellText(const Datum* cell) {
  if (!cell || cell->isNil()) return "NULL";
  if (cell->isKindOf(Table::desc())) return "<table>";
  // A Decimal's own printed form adds its double, and its text form turns to an exponent far
  // from 1: the fixed style writes every digit as it is.
  if (cell->isKindOf(Money::desc())) {
    char text[256];
    static_cast<const Money*>(cell)->formatText(text, sizeof text, nullptr, 0, 0, 0);
    return text;
  }
  if (cell->isKindOf(Decimal::desc())) {
    char text[256];
    static_cast<const Decimal*>(cell)->formatText(text, sizeof text, nullptr, 0, 0, 0);
    return text;
  }
  if (cell->isKindOf(Number::desc()) &&
      static_cast<const Number*>(cell)->numberType() == Number::kDouble)
    return shortestText(cell->asDouble());
  std::ostringstream out;
  cell->printOn(out);
  return out.str();
}

std::string shortestText(double value) {
  char text[32];
  // to_chars writes no terminating NUL, so the string is built from the start and the returned
  // end. The longest shortest form of a double, such as -2.2250738585072014e-308, has 24
  // characters and fits.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

Client::Client(int socket) : socket_(socket), output_(makeXIO(socket, false, 0, nullptr, nullptr)) {
  auto input = std::make_unique<SocketInput>(socket);
  // The plain pointer is taken before the move. Moving the unique_ptr hands over ownership but
  // leaves the object where it is, so the pointer stays valid until input_ is reset.
  socketInput_ = input.get();
  input_ = std::make_unique<XIO>(std::move(input), 0, nullptr, nullptr);
}

Client::~Client() { close(); }

// May be called again, as the destructor does after an explicit close: socket_ is then -1, so a
// descriptor number that has since been reused is not closed. The pointer into input_ is cleared
// together with its owner. Requests and answers need a client that is still open.
void Client::close() {
  input_.reset();
  socketInput_ = nullptr;
  output_.reset();
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

bool Client::peerEnded() {
  if (socket_ < 0) return true;
  for (;;) {
    char byte = 0;
    // Peeking leaves an answer's first byte in place for the later read. This looks at the socket
    // itself, not at bytes already read ahead into the input channel.
    const ssize_t n = ::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    // An empty socket or an interrupted call is no sign of an end; other errors, such as a reset,
    // are.
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    // A keep-alive ping that came in-band (one urgent byte overtaken by the next) asks nothing:
    // taken here, it hides no end behind it, as the pings before a server drops its client.
    if (static_cast<uint8_t>(byte) != kPing || ::recv(socket_, &byte, 1, MSG_DONTWAIT) != 1)
      return false;
  }
}

std::unique_ptr<Client> Client::connectTcp(const std::string& host, int port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    if (error) *error = "cannot resolve " + host;
    return nullptr;
  }
  int socket = -1;
  // The addresses are tried in the order the resolver gave them until one connects. A failed
  // socket is closed and set back to -1, which keeps the loop going and marks failure if the list
  // runs out.
  for (addrinfo* at = found; at && socket < 0; at = at->ai_next) {
    socket = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (socket >= 0 && ::connect(socket, at->ai_addr, at->ai_addrlen) != 0) {
      ::close(socket);
      socket = -1;
    }
  }
  freeaddrinfo(found);
  if (socket < 0) {
    if (error) *error = "cannot connect to " + host + ":" + service + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<Client>(socket);
}

bool Client::sendBytes(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // A send may take just part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer
    // show up as a failed send instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool Client::sendPreamble(const std::string& user, const std::string& password,
                          const std::string& commandLine) {
  // The explicit length is needed: without it the string would stop at the first NUL and be empty.
  // Texts of 3, 2 and 4 characters give 2 + 4 + 3 + 5 = 14 bytes.
  std::string preamble("\0\0", 2);
  preamble += user + '\0' + password + '\0' + commandLine + '\0';
  return sendBytes(preamble);
}

std::string Client::readBytes(size_t count, int timeoutMs) {
  // One deadline covers the whole call, so bytes arriving in small pieces do not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The first size is capped because readUntilClosed passes a count far too large to allocate; the
  // string is then cut to what was really held.
  std::string bytes(std::min<size_t>(count, 4096), '\0');
  bytes.resize(socketInput_
                   ? socketInput_->takeHeld(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())
                   : 0);
  while (bytes.size() < count && waitReadable(socket_, remainingMs(deadline))) {
    char buffer[512];
    const ssize_t n = ::recv(socket_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

std::string Client::readUntilClosed(int timeoutMs) {
  // The count is out of reach on purpose, so the read ends at the close or the time-out.
  return readBytes(std::string::npos / 2, timeoutMs);
}

std::string Client::readUntilQuiet(int quietMs) {
  std::string bytes;
  // Each piece has its own window of quietMs, and an empty piece ends the loop. With 200 ms, a
  // text arriving after 50 ms is returned at about 400 ms: one window that catches it and one that
  // stays empty. After a close, the next piece is empty at once. A peer that keeps sending keeps
  // this going, as there is no overall limit.
  for (std::string piece; !(piece = readBytes(4096, quietMs)).empty();) bytes += piece;
  return bytes;
}

// Gives 1 for a ping, and 0 for a time-out or some other urgent byte.
int Client::waitForPing(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd entry{socket_, POLLPRI, 0};
    const int left = remainingMs(deadline);
    if (poll(&entry, 1, left) <= 0) return 0;
    char byte = 0;
    // Poll can announce urgent data before its byte can be fetched. A failed recv therefore polls
    // again until the time is used up.
    if (::recv(socket_, &byte, 1, MSG_OOB) == 1) return static_cast<uint8_t>(byte) == kPing;
    if (left == 0) return 0;
  }
}

bool Client::sendRequest(const Object& request) {
  // The token must precede the message, and the message is not written if the token fails.
  return output_->writeRawByte(kSyncToken, XIO::kMaxBufferSize) &&
         output_->writeMessage(&request, true, XIO::kMaxBufferSize);
}

// The time-out bounds just the wait for the first bytes. Once they are there, the messages are
// read through the channel, whose socket reads resume after a receive time-out, so a peer that
// stalls in the middle of an answer blocks the call. On failure ok stays false and error names the
// step that failed.
Response Client::readResponse(int timeoutMs) {
  Response response;
  // The sync token comes through the channel, which may hold it from the last answer's read;
  // else one read of the socket takes it in with the messages behind it.
  uint8_t sync = 0;
  if ((input_->bufferedInput() == 0 && !socketInput_->awaitInput(timeoutMs)) ||
      !input_->readRawByte(&sync, XIO::kMaxBufferSize)) {
    response.error = "no sync token";
    return response;
  }
  // A keep-alive ping that this client did not take as urgent data while it waited (a later ping
  // puts an unread one among the ordinary bytes) stands where the server sent it: before the answer.
  while (sync == kPing) {
    if (!input_->readRawByte(&sync, XIO::kMaxBufferSize)) {
      response.error = "no sync token";
      return response;
    }
  }
  if (sync != kSyncToken) {
    response.error = "unexpected byte before the answer";
    return response;
  }
  Object* status = nullptr;
  if (!input_->readMessage(&status, XIO::kMaxBufferSize) || !status ||
      !status->isKindOf(Status::desc())) {
    // An object of the wrong kind still belongs to this call and has to be released here; a proper
    // status is adopted below instead.
    if (status) status->release();
    response.error = "no status message";
    return response;
  }
  response.status = Ref<Status>::adopt(static_cast<Status*>(status));
  // After a fatal status a standard response ends; a failure answer carries the NilDatum still,
  // in the same send as the status, so its bytes are here already or follow at once.
  constexpr int kTrailingResultMs = 100;
  // Below severity 7 a result is always expected, and its absence is an error. From 7 up it is
  // optional: bytes already in the channel settle it without a wait, and if nothing comes within
  // the 100 ms the response is ok with an empty result.
  const bool resultFollows =
      response.status->severity() < 7 || input_->bufferedInput() > 0 ||
      socketInput_->awaitInput(kTrailingResultMs);
  if (resultFollows) {
    response.result = readMessage();
    if (!response.result) {
      response.error = "no result message";
      return response;
    }
  }
  response.ok = true;
  return response;
}

Response Client::readCatalogResponse(int timeoutMs) {
  Response response = readResponse(timeoutMs);
  // From severity 4 up no data table is read, since waiting for one would block. If the table is
  // missing below that, ok turns false but the status and result already read are kept.
  if (!response.ok || response.status->severity() >= 4) return response;
  response.data = readMessage();
  if (!response.data) {
    response.ok = false;
    response.error = "no data table message";
  }
  return response;
}

Ref<Object> Client::readMessage() {
  Object* object = nullptr;
  if (!input_->readMessage(&object, XIO::kMaxBufferSize)) {
    // A failed read may still have handed back an object, which is released so that the caller
    // just sees an empty reference.
    if (object) object->release();
    return {};
  }
  return Ref<Object>::adopt(object);
}

Ref<Table> makeRequest(int32_t code, const std::vector<Datum*>& arguments) {
  // One column more than the arguments: two arguments give a 1 x 3 table, with the code in column
  // 0 and the arguments in columns 1 and 2.
  Ref<Table> request = Ref<Table>::adopt(new Table(1, static_cast<int32_t>(arguments.size()) + 1));
  Ref<Number> number = Ref<Number>::adopt(new Number(code));
  Status* st = request->setCell(0, 0, number.get());
  if (st) st->release();
  for (size_t i = 0; i < arguments.size(); ++i) {
    st = request->setCell(0, static_cast<int32_t>(i) + 1, arguments[i]);
    if (st) st->release();
  }
  return request;
}

// The order of the tests decides the kind. NULL without quotes is the null value, while 'NULL' and
// '12' in quotes become texts. 12 becomes a number; 12a, and 3000000000, which is beyond 32 bits,
// become texts.
Ref<Datum> valueFromText(const std::string& text) {
  if (text == "NULL") return Ref<Datum>::share(&nilDatum());
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
    return Ref<Datum>::adopt(new Text(text.substr(1, text.size() - 2).c_str()));
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // An empty text needs its own test, as strtol stops at its end at once and would make it the
  // number 0. The errno test catches values that strtol clamped to the limits of long.
  if (!text.empty() && *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX)
    return Ref<Datum>::adopt(new Number(static_cast<int32_t>(value)));
  return Ref<Datum>::adopt(new Text(text.c_str()));
}

std::string formatStatus(const Status& status) {
  std::ostringstream out;
  // The hex setting stays on the stream until changed, so it is put back after the code: 255
  // prints as 0xff.
  out << status.severityName() << " " << status.facilityName() << " 0x" << std::hex << status.code()
      << std::dec << ": " << status.message();
  return out.str();
}

std::string formatObject(const Object* object) {
  if (!object) return "(none)";
  if (!object->isKindOf(Table::desc())) {
    if (object->isKindOf(Datum::desc())) return cellText(static_cast<const Datum*>(object));
    std::ostringstream out;
    object->printOn(out);
    return out.str();
  }
  const Table& table = *static_cast<const Table*>(object);
  // Two passes are needed, because a column's width is known only after all its cells have been
  // turned into text. Widths start at 1 and count bytes, not characters.
  std::vector<std::vector<std::string>> cells(static_cast<size_t>(table.getNumRows()));
  std::vector<size_t> widths(static_cast<size_t>(table.getNumCols()), 1);
  for (int32_t row = 0; row < table.getNumRows(); ++row)
    for (int32_t col = 0; col < table.getNumCols(); ++col) {
      cells[row].push_back(cellText(table.getCell(row, col)));
      widths[col] = std::max(widths[col], cells[row].back().size());
    }
  std::ostringstream out;
  out << table.getNumRows() << " x " << table.getNumCols() << " table\n";
  for (const auto& row : cells) {
    // Each cell is padded to its column's width, the last column too: in a column holding 7 and
    // 120, the 7 is followed by two spaces. A table without rows gives just the size line.
    for (size_t col = 0; col < row.size(); ++col)
      out << (col ? " | " : "") << row[col] << std::string(widths[col] - row[col].size(), ' ');
    out << '\n';
  }
  return out.str();
}

}  // namespace testclient
