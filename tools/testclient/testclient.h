// The test client: speaks the server's start-up lines and login preamble, the request framing
// and XIO messages over one TCP connection, so that tests and people can drive a running
// server and read its answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "object/ref.h"
#include "object/status.h"
#include "stream/xio.h"
#include "table/table.h"
#include "value/datum.h"

namespace testclient {

inline constexpr uint8_t kSyncToken = 0xA5;
inline constexpr uint8_t kPing = 0xAE;

struct Response {
  bool ok = false;  // the sync token and the messages arrived
  std::string error;
  Ref<Status> status;
  Ref<Object> result;  // none after a fatal status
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
  // Urgent bytes received while waiting up to `timeoutMs` for one.
  int waitForPing(int timeoutMs);

  // The sync token and one XIO message holding the request.
  bool sendRequest(const Object& request);
  // The sync token, the status message and, unless the status is fatal, the result message.
  Response readResponse(int timeoutMs = 10000);
  // One further XIO message (catalog data tables).
  Ref<Object> readMessage();

  void close();

 private:
  int socket_;
  std::unique_ptr<XIO> input_;
  std::unique_ptr<XIO> output_;
};

// A one-row request: cell (0,0) the code, the further cells the arguments.
Ref<Table> makeRequest(int32_t code, const std::vector<Datum*>& arguments = {});
// A value made from the client's text: a number when it reads as one, NULL for "NULL", else a
// text ("'...'" strips the quotes).
Ref<Datum> valueFromText(const std::string& text);
// A table as a grid of its cells' texts, or any other object's printed form.
std::string formatObject(const Object* object);
std::string formatStatus(const Status& status);

}  // namespace testclient
