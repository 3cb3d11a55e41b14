// The passes of the request loop: wait slices with keep-alive pings, the sync token, the
// request message and its service.
#include "server/requestloop.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iostream>
#include <string>
#include <utility>

#include "platform/qbx/qbx.h"
#include "server/qdosvc.h"
#include "transport/comms.h"
#include "transport/commstransport.h"
#include "transport/sockets.h"

namespace {

constexpr const char* kSeparator =
    "----------------------------------------------------------------------\n";

std::optional<ServerEnd> checkedComms(int result, const char* label, int systemError) {
  if (result == -1) errno = systemError;
  return ioFailure(result, label);
}

// Sends the keep-alive ping as one urgent byte, with the socket non-blocking for the one
// attempt: a client that cannot take it now is not responding.
std::optional<ServerEnd> ping(ServerProcess& process) {
  if (auto end = ioFailure(sockets::setNonBlocking(process.socketNumber, true),
                           "ioctlsocket(FIONBIO)"))
    return end;
  CommsConnection* connection = comms_connection_from_handle(process.connection);
  const int sent = connection ? connection->send(&kKeepAlivePing, 1, MSG_OOB) : -1;
  if (sent == 0) return ServerEnd{kExitUnresponsive, kUnresponsiveText};
  if (sent == -1 && connection) errno = connection->systemError();
  if (auto end = ioFailure(sent, "write(WTOKEN)")) return end;
  return ioFailure(sockets::setNonBlocking(process.socketNumber, false), "ioctlsocket(FIONBIO)");
}

// Waits for the socket to become readable within the inactivity budget, pinging after every
// empty slice; none when it is readable (or the budget is 0, which waits in the read itself).
// Between requests (`idle`) the terminate bit is polled before every slice and the slices show
// in the debug log; inside a message the server finishes its work first.
std::optional<ServerEnd> waitForClient(ServerProcess& process, const ServerSettings& settings,
                                       bool idle) {
  const int64_t budget = int64_t{settings.inactivityMinutes} * 60;
  int64_t elapsed = 0;
  bool sliceRan = false;
  while (elapsed < budget) {
    if (idle && process.terminateRequested())
      return ServerEnd{kExitTerminated, "Caught terminate signal"};
    const int ready = sockets::waitReadable(process.socketNumber, settings.checkInterval, 0);
    if (auto end = ioFailure(ready, "select: waiting for token")) return end;
    if (ready > 0) return std::nullopt;
    if (idle && settings.debugFlag) {
      if (!sliceRan) std::cerr << " (checking to verify client health too)\n   ";
      std::cerr << '.';
    }
    sliceRan = true;
    if (auto end = ping(process)) return end;
    elapsed += settings.checkInterval;
  }
  if (sliceRan) return ServerEnd{kExitUnresponsive, kUnresponsiveText};
  return std::nullopt;
}

// Set when the socket was just seen readable, so that the receive behind it need not wait
// again; the channel's wait before a receive takes it.
bool& socketSeenReadable() {
  static bool seen = false;
  return seen;
}

bool isCleanDisconnect(const Status& status) {
  return status.code() == xiostatus::kConnectionClosedRemotely ||
         status.externError() == sockets::kConnectionReset;
}

// The sync token comes through the input channel, whose receive takes in the request behind it
// as well, or that holds it already when the client sent it before reading the last answer.
std::optional<ServerEnd> readSyncToken(ServerProcess& process, const ServerSettings& settings) {
  XIO& input = *process.inputChannel;
  uint8_t byte = 0;
  if (!input.readRawByte(&byte, ODBCSvc::kBufferSize)) {
    const Status& failure = *input.status();
    if (isCleanDisconnect(failure)) {
      std::cerr << "Clean disconnect from client." << std::endl;
      return ServerEnd{kExitNormal, "Normal exit"};
    }
    return checkedComms(-1, "system error while reading synchronization token",
                        failure.externError());
  }
  if (byte == ODBCSvc::kSyncToken) return std::nullopt;

  // The bytes after a stray one only fill in the message: a client that sends none within the
  // budget ends the server just the same.
  uint8_t following[kUnexpectedReadMax];
  int more = static_cast<int>(input.takeBufferedInput(following, kUnexpectedReadMax));
  int kind = 0, systemError = 0;
  if (more == 0 && !waitForClient(process, settings, false))
    more = comms_receive(process.connection, following, kUnexpectedReadMax, &kind, &systemError, 0);
  return ServerEnd{kExitFailure, unexpectedDataText(byte, following, more > 0 ? more : 0)};
}

// "Reading request..." waits to be written with the "read." after it, one write for both,
// unless something else is logged or waited for before the message is in.
bool& readingLineHeld() {
  static bool held = false;
  return held;
}

void writeHeldReadingLine() {
  if (std::exchange(readingLineHeld(), false)) std::cerr << "Reading request...";
}

}  // namespace

std::string unexpectedDataText(uint8_t first, const uint8_t* following, int32_t count) {
  std::string text = "unexpected receive data:\n";
  text += static_cast<char>(first);
  for (int32_t i = 0; i < count && following[i] != 0 && text.size() < kUnexpectedTextMax; ++i)
    text += static_cast<char>(following[i]);
  return text;
}

std::optional<ServerEnd> serveOneRequest(ServerProcess& process, const ServerSettings& settings) {
  if (settings.debugFlag) std::cerr << kSeparator << "Reading synchronization token...";
  if (process.terminateRequested()) return ServerEnd{kExitTerminated, "Caught terminate signal"};
  if (process.inputChannel->bufferedInput() == 0) {
    if (auto end = waitForClient(process, settings, true)) return end;
    socketSeenReadable() = true;
  }
  const std::optional<ServerEnd> syncEnd = readSyncToken(process, settings);
  socketSeenReadable() = false;
  if (syncEnd) return syncEnd;
  if (settings.debugFlag) std::cerr << "read.\n";
  readingLineHeld() = true;

  Object* request = nullptr;
  const bool ok = process.inputChannel->readMessage(&request, ODBCSvc::kBufferSize);
  if (!inputIsSound(ok, process.inputChannel.get(), request)) writeHeldReadingLine();
  if (auto end = inputFailure(ok, process.inputChannel.get(), request)) {
    if (request) request->release();
    return end;
  }
  std::cerr << (std::exchange(readingLineHeld(), false) ? "Reading request...read.\n" : "read.\n");

  Status* status = process.service->handleRequest(process.outputChannel.get(), request);
  if (status && status->severity() > 3 && settings.debugFlag) {
    std::cerr << "An error occurred while responding to the request: ";
    std::cerr.flush();
    status->printOn(std::cerr);
    std::cerr << '\n';
  }
  request->release();
  if (status) status->release();
  return std::nullopt;
}

CommsWaits clientWaits(ServerProcess& process, const ServerSettings& settings) {
  CommsWaits waits;
  // A message that has begun is waited for like the next request: a client that stops in the
  // middle of one for the whole budget is not responding.
  waits.beforeReceive = [&process, &settings]() -> Ref<Status> {
    writeHeldReadingLine();
    if (std::exchange(socketSeenReadable(), false)) return {};
    const std::optional<ServerEnd> end = waitForClient(process, settings, false);
    if (!end) return {};
    return commsFailureStatus(
        end->status == kExitUnresponsive ? commserror::kReceiveTimeout : commserror::kFailedLocally,
        errno);
  };
  const int64_t budget = int64_t{settings.inactivityMinutes} * 60;
  waits.sendTimeoutSeconds = static_cast<int32_t>(std::clamp<int64_t>(budget, 0, INT32_MAX));
  return waits;
}

namespace {

// A statement that runs on after its client has gone serves nobody.
bool clientHasGone() { return sockets::peerHasClosed(serverProcess().socketNumber); }

}  // namespace

ServerEnd runRequestLoop(ServerProcess& process, const ServerSettings& settings) {
  qbx::setInterruptCheck(&clientHasGone);
  for (;;)
    if (auto end = serveOneRequest(process, settings)) return *end;
}
