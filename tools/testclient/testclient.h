// The test client: speaks the server's start-up lines and login preamble, the request framing
// and XIO messages over one TCP connection, so that tests and people can drive a running
// server and read its answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "object/ref.h"
#include "object/status.h"
#include "stream/xio.h"
#include "table/table.h"
#include "value/datum.h"

namespace testclient {

class SocketInput;

inline constexpr uint8_t kSyncToken = 0xA5;
inline constexpr uint8_t kPing = 0xAE;

struct Response {
  bool ok = false;  // the sync token and the messages arrived
  std::string error;
  Ref<Status> status;
  Ref<Object> result;  // none after a fatal status
  Ref<Object> data;    // catalog answers below failure: the data table after the description
};

// Catalog requests answer their rows as one more message after the description table.
inline constexpr int32_t kFirstCatalogRequest = 111;
inline constexpr int32_t kLastCatalogRequest = 117;
inline bool isCatalogRequest(int32_t code) {
  return code >= kFirstCatalogRequest && code <= kLastCatalogRequest;
}

// One batch of a fetched-row packet stream, its values in row order as texts.
struct RowValue {
  std::string text;         // the value's printed form; empty for NULL
  uint32_t statusCode = 0;  // the status record before the value (0x0F/0x10), 0 for none
  bool isNull = false;
  bool inError = false;  // a value in error: only its record was sent
};

struct RowBatch {
  bool ok = false;
  std::string error;
  bool hasLeadingCount = false;
  uint16_t leadingCount = 0;
  bool callerEnd = false;  // no further rows will follow
  uint32_t finalCode = 0;  // the final status record's code word, 0 without one
  std::string finalMessage;
  std::vector<RowValue> values;
  // A batch that was not one: the answer the server gave instead (a Fetch that failed).
  Ref<Status> status;
  Ref<Object> result;
};

class Client {
 public:
  // Takes over a connected socket.
  explicit Client(int socket);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Connects to host:port; null with *error set on failure.
  static std::unique_ptr<Client> connectTcp(const std::string& host, int port, std::string* error);

  int socket() const { return socket_; }
  // The login preamble of listening mode: two initial bytes, then the user name, the password
  // and the remote command line, each ending in a NUL.
  bool sendPreamble(const std::string& user, const std::string& password,
                    const std::string& commandLine);
  bool sendBytes(const std::string& bytes);
  // Up to `count` bytes, fewer when the peer closes or `timeoutMs` passes.
  std::string readBytes(size_t count, int timeoutMs);
  // Everything until the peer closes or `timeoutMs` passes.
  std::string readUntilClosed(int timeoutMs);
  // What arrives until the peer closes or sends nothing for `quietMs`: a text sent at once, of a
  // length no one told, without waiting for the peer to close.
  std::string readUntilQuiet(int quietMs);
  // Urgent bytes received while waiting up to `timeoutMs` for one.
  int waitForPing(int timeoutMs);

  // The sync token and one XIO message holding the request.
  bool sendRequest(const Object& request);
  // The sync token, the status message and, unless the status is fatal, the result message;
  // the wait for the sync token is generous for a loaded machine and ends when it is there.
  Response readResponse(int timeoutMs = 60000);
  // A catalog answer: readResponse, then, unless the status is a failure, the data table.
  Response readCatalogResponse(int timeoutMs = 60000);
  // One further XIO message (catalog data tables).
  Ref<Object> readMessage();
  // The next packet stream; when a message arrives instead (a refused Fetch: the status and
  // a NilDatum), both are read into status and result and ok stays false.
  RowBatch readRows();
  // The same into *batch, whose values' storage is kept: a reader of many large batches keeps
  // one RowBatch, so that each batch costs its decoding and not the allocator's fresh pages.
  void readRowsInto(RowBatch* batch);

  // Whether the server has closed (or reset) the connection, without waiting: bytes that wait to
  // be read, or none yet, mean it is there; keep-alive pings waiting in-band are taken.
  bool peerEnded();

  void close();

 private:
  int socket_;
  SocketInput* socketInput_ = nullptr;  // under input_, which owns it
  std::unique_ptr<XIO> input_;
  std::unique_ptr<XIO> output_;
};

// A one-row request: cell (0,0) the code, the further cells the arguments.
Ref<Table> makeRequest(int32_t code, const std::vector<Datum*>& arguments = {});
// A value made from the client's text: a number when it reads as one, NULL for "NULL", else a
// text ("'...'" strips the quotes).
Ref<Datum> valueFromText(const std::string& text);
// A cell's printed form, exact: a Decimal's or Money's digits, a double's shortest form that
// reads back as the same double; "NULL" for NULL, "<table>" for a table inside a cell.
std::string cellText(const Datum* cell);
std::string shortestText(double value);
// A table as a grid of its cells' texts, or any other object's printed form.
std::string formatObject(const Object* object);
std::string formatStatus(const Status& status);
// The values of a batch as a grid of `columns` columns.
std::string formatRows(const RowBatch& batch, int32_t columns);
// Decodes one packet stream from `nextByte` (false at the end of input); exposed for tests.
RowBatch decodeRows(const std::function<bool(uint8_t*)>& nextByte);

}  // namespace testclient
