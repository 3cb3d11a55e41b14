// The test client's connection, framing and formatting.
#include "testclient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <type_traits>

#include "transport/commstransport.h"
#include "transport/rowstream.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace testclient {

namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool waitReadable(int socket, int timeoutMs) {
  pollfd entry{socket, POLLIN, 0};
  return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

std::string cellText(const Datum* cell) {
  if (!cell || cell->isNil()) return "NULL";
  if (cell->isKindOf(Table::desc())) return "<table>";
  std::ostringstream out;
  cell->printOn(out);
  return out.str();
}

Client::Client(int socket)
    : socket_(socket),
      input_(makeXIO(socket, false, 0, nullptr, nullptr)),
      output_(makeXIO(socket, false, 0, nullptr, nullptr)) {}

Client::~Client() { close(); }

void Client::close() {
  input_.reset();
  output_.reset();
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

std::unique_ptr<Client> Client::connectTcp(const std::string& host, int port,
                                           std::string* error) {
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
    const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool Client::sendPreamble(const std::string& user, const std::string& password,
                          const std::string& commandLine) {
  std::string preamble("\0\0", 2);
  preamble += user + '\0' + password + '\0' + commandLine + '\0';
  return sendBytes(preamble);
}

std::string Client::readBytes(size_t count, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string bytes;
  while (bytes.size() < count && waitReadable(socket_, remainingMs(deadline))) {
    char buffer[512];
    const ssize_t n = ::recv(socket_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

std::string Client::readUntilClosed(int timeoutMs) {
  return readBytes(std::string::npos / 2, timeoutMs);
}

int Client::waitForPing(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd entry{socket_, POLLPRI, 0};
    const int left = remainingMs(deadline);
    if (poll(&entry, 1, left) <= 0) return 0;
    char byte = 0;
    if (::recv(socket_, &byte, 1, MSG_OOB) == 1) return static_cast<uint8_t>(byte) == kPing;
    if (left == 0) return 0;
  }
}

bool Client::sendRequest(const Object& request) {
  return output_->writeRawByte(kSyncToken, XIO::kMaxBufferSize) &&
         output_->writeMessage(&request, true, XIO::kMaxBufferSize);
}

Response Client::readResponse(int timeoutMs) {
  Response response;
  // The channel may have read this answer's sync token with the last answer's messages.
  uint8_t held = 0;
  const std::string sync = input_->takeBufferedInput(&held, 1) == 1
                               ? std::string(1, static_cast<char>(held))
                               : readBytes(1, timeoutMs);
  if (sync.size() != 1 || static_cast<uint8_t>(sync[0]) != kSyncToken) {
    response.error = sync.empty() ? "no sync token" : "unexpected byte before the answer";
    return response;
  }
  Object* status = nullptr;
  if (!input_->readMessage(&status, XIO::kMaxBufferSize) || !status ||
      !status->isKindOf(Status::desc())) {
    if (status) status->release();
    response.error = "no status message";
    return response;
  }
  response.status = Ref<Status>::adopt(static_cast<Status*>(status));
  if (response.status->severity() < 7) {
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
    if (object) object->release();
    return {};
  }
  return Ref<Object>::adopt(object);
}

Ref<Table> makeRequest(int32_t code, const std::vector<Datum*>& arguments) {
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

Ref<Datum> valueFromText(const std::string& text) {
  if (text == "NULL") return Ref<Datum>::share(&nilDatum());
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
    return Ref<Datum>::adopt(new Text(text.substr(1, text.size() - 2).c_str()));
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (!text.empty() && *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX)
    return Ref<Datum>::adopt(new Number(static_cast<int32_t>(value)));
  return Ref<Datum>::adopt(new Text(text.c_str()));
}

std::string formatStatus(const Status& status) {
  std::ostringstream out;
  out << status.severityName() << " " << status.facilityName() << " 0x" << std::hex
      << status.code() << std::dec << ": " << status.message();
  return out.str();
}

std::string formatObject(const Object* object) {
  if (!object) return "(none)";
  if (!object->isKindOf(Table::desc())) {
    std::ostringstream out;
    object->printOn(out);
    return out.str();
  }
  const Table& table = *static_cast<const Table*>(object);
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
    for (size_t col = 0; col < row.size(); ++col)
      out << (col ? " | " : "") << row[col] << std::string(widths[col] - row[col].size(), ' ');
    out << '\n';
  }
  return out.str();
}

}  // namespace testclient

namespace testclient {

namespace {

// Reads little-endian numbers and counted blocks from the joined data of a batch's packets.
class ItemReader {
 public:
  explicit ItemReader(const std::string& bytes) : bytes_(bytes) {}
  bool atEnd() const { return at_ >= bytes_.size(); }
  bool take(size_t count, std::string* out) {
    if (bytes_.size() - at_ < count) return false;
    out->assign(bytes_, at_, count);
    at_ += count;
    return true;
  }
  template <class T>
  bool number(T* out) {
    std::string raw;
    if (!take(sizeof(T), &raw)) return false;
    uint64_t value = 0;
    for (size_t i = sizeof(T); i-- > 0;) value = value << 8 | static_cast<uint8_t>(raw[i]);
    if constexpr (std::is_floating_point_v<T>) {
      using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
      const Bits bits = static_cast<Bits>(value);
      std::memcpy(out, &bits, sizeof(T));
    } else {
      *out = static_cast<T>(value);
    }
    return true;
  }
  bool shortLength(uint32_t* length) {
    uint8_t first = 0;
    if (!number(&first)) return false;
    if (first < 254) {
      *length = first;
      return true;
    }
    if (first == 254) {
      uint16_t value = 0;
      if (!number(&value)) return false;
      *length = value;
      return true;
    }
    return number(length);
  }
  bool counted(uint8_t item, std::string* out) {
    uint32_t length = item & 0x3F;
    bool read = true;
    if (length == 61) {
      uint8_t value = 0;
      read = number(&value);
      length = value;
    } else if (length == 62) {
      uint16_t value = 0;
      read = number(&value);
      length = value;
    } else if (length == 63) {
      read = number(&length);
    }
    return read && take(length, out);
  }
  bool statusRecord(uint32_t* code, std::string* message) {
    uint32_t external = 0, length = 0;
    std::string facility;
    return number(code) && number(&external) && shortLength(&length) && take(length, &facility) &&
           shortLength(&length) && take(length, message);
  }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

std::string numberText(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

bool decodeItems(const std::string& data, RowBatch* batch) {
  ItemReader in(data);
  RowValue pending;
  while (!in.atEnd()) {
    uint8_t item = 0;
    in.number(&item);
    bool read = true;
    RowValue value = pending;
    bool isValue = true;
    if (item == rowpacket::kInt32) {
      int32_t v = 0;
      read = in.number(&v);
      value.text = std::to_string(v);
    } else if (item == rowpacket::kFloat) {
      float v = 0;
      read = in.number(&v);
      value.text = numberText(v);
    } else if (item == rowpacket::kDouble) {
      double v = 0;
      read = in.number(&v);
      value.text = numberText(v);
    } else if (item == rowpacket::kDate) {
      uint16_t year = 0;
      uint8_t month = 0, day = 0;
      read = in.number(&year) && in.number(&month) && in.number(&day);
      char text[16];
      std::snprintf(text, sizeof text, "%04u-%02u-%02u", year, month, day);
      value.text = text;
    } else if (item == rowpacket::kTime) {
      uint8_t hour = 0, minute = 0, second = 0;
      read = in.number(&hour) && in.number(&minute) && in.number(&second);
      char text[16];
      std::snprintf(text, sizeof text, "%02u:%02u:%02u", hour, minute, second);
      value.text = text;
    } else if (item == rowpacket::kNull) {
      value.isNull = true;
    } else if ((item & 0xC0) == rowpacket::kText || (item & 0xC0) == rowpacket::kNumericText) {
      read = in.counted(item, &value.text);
    } else if (item == rowpacket::kWarningRecord || item == rowpacket::kErrorRecord) {
      std::string message;
      read = in.statusRecord(&pending.statusCode, &message);
      isValue = false;
      if (read && item == rowpacket::kErrorRecord) {
        pending.inError = true;
        batch->values.push_back(pending);
        pending = RowValue();
      }
    } else if (item == rowpacket::kFinalRecord) {
      read = in.statusRecord(&batch->finalCode, &batch->finalMessage);
      isValue = false;
    } else {
      batch->error = "unknown item byte " + std::to_string(item);
      return false;
    }
    if (!read) {
      batch->error = "item cut short";
      return false;
    }
    if (isValue) {
      batch->values.push_back(value);
      pending = RowValue();
    }
  }
  return true;
}

}  // namespace

RowBatch decodeRows(const std::function<bool(uint8_t*)>& nextByte) {
  RowBatch batch;
  auto bytes = [&](size_t count, std::string* out) {
    out->clear();
    for (uint8_t byte = 0; out->size() < count; out->push_back(static_cast<char>(byte)))
      if (!nextByte(&byte)) return false;
    return true;
  };
  auto little = [](const std::string& raw, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<uint8_t>(raw[at + i]);
    return value;
  };
  std::string raw;
  if (!bytes(2, &raw) || static_cast<uint8_t>(raw[0]) != rowpacket::kMarker[0] ||
      static_cast<uint8_t>(raw[1]) != rowpacket::kMarker[1]) {
    batch.error = "no packet marker";
    return batch;
  }
  std::string data;
  for (bool first = true;; first = false) {
    uint8_t flags = 0;
    if (!nextByte(&flags)) {
      batch.error = "stream ended inside a batch";
      return batch;
    }
    if (flags == rowpacket::kDirect) {
      if (!bytes(4, &raw) || little(raw, 0, 4) < 5 || !bytes(little(raw, 0, 4) - 5, &raw)) {
        batch.error = "direct packet cut short";
        return batch;
      }
      data += raw;
      continue;
    }
    if (!bytes(2, &raw)) {
      batch.error = "packet header cut short";
      return batch;
    }
    uint32_t header = 3;
    const uint32_t length = little(raw, 0, 2);
    if (flags & rowpacket::kLeadingCount) {
      if (!bytes(2, &raw)) return batch;
      batch.hasLeadingCount = first;
      batch.leadingCount = static_cast<uint16_t>(little(raw, 0, 2));
      header += 2;
    }
    if (flags & rowpacket::kContinuation) {
      if (!bytes(2, &raw)) return batch;
      header += 2;
    }
    if (length < header || !bytes(length - header, &raw)) {
      batch.error = "packet cut short";
      return batch;
    }
    data += raw;
    if (flags & rowpacket::kLastPacket) {
      batch.callerEnd = (flags & rowpacket::kCallerEnd) != 0;
      break;
    }
  }
  batch.ok = decodeItems(data, &batch);
  return batch;
}

RowBatch Client::readRows() {
  uint8_t first = 0;
  if (!input_->readTag(&first)) {
    RowBatch batch;
    batch.error = "no answer";
    return batch;
  }
  if (first == rowpacket::kMarker[0]) {
    bool marker = true;
    return decodeRows([&](uint8_t* byte) {
      if (marker) {
        marker = false;
        *byte = first;
        return true;
      }
      return input_->readTag(byte);
    });
  }
  // A message: its version byte was the first byte.
  RowBatch batch;
  batch.error = "a message instead of rows";
  Object* status = nullptr;
  if (!input_->readObject(&status)) {
    if (status) status->release();
    return batch;
  }
  if (status && status->isKindOf(Status::desc()))
    batch.status = Ref<Status>::adopt(static_cast<Status*>(status));
  else
    batch.result = Ref<Object>::adopt(status);
  if (batch.status) batch.result = readMessage();
  return batch;
}

std::string formatRows(const RowBatch& batch, int32_t columns) {
  if (columns <= 0) columns = 1;
  std::vector<std::vector<std::string>> cells;
  std::vector<size_t> widths(static_cast<size_t>(columns), 1);
  for (size_t i = 0; i < batch.values.size(); ++i) {
    if (i % static_cast<size_t>(columns) == 0) cells.emplace_back();
    const RowValue& value = batch.values[i];
    std::string text = value.inError ? "<error>" : value.isNull ? "NULL" : value.text;
    widths[i % columns] = std::max(widths[i % columns], text.size());
    cells.back().push_back(std::move(text));
  }
  std::ostringstream out;
  out << cells.size() << " rows\n";
  for (const auto& row : cells) {
    for (size_t col = 0; col < row.size(); ++col)
      out << (col ? " | " : "") << row[col] << std::string(widths[col] - row[col].size(), ' ');
    out << '\n';
  }
  if (batch.finalCode) out << "final status 0x" << std::hex << batch.finalCode << std::dec << ": "
                           << batch.finalMessage << '\n';
  if (batch.callerEnd) out << "(end of data)\n";
  return out.str();
}

}  // namespace testclient
