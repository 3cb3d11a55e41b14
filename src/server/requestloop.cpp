// The passes of the request loop: wait slices with keep-alive pings, the sync token, the
// request message and its service.
#include "server/requestloop.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <iostream>
#include <string>
#include <utility>

#include "common/logtext.h"
#include "platform/qbx/interface/qbx.h"
#include "server/busfault.h"
#include "server/qdosvc.h"
#include "transport/comms.h"
#include "transport/commstransport.h"
#include "transport/sockets.h"

namespace {

constexpr std::string_view kUnexpectedDataStart = "unexpected receive data:\n";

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

// Waits are measured on the steady clock, which no setting of the wall clock moves.
using WaitClock = std::chrono::steady_clock;

// The state of the receive that waits for the client: between requests (for the sync token) or
// inside a message; since when the inactivity budget runs (the start of the wait for the next
// request, or the arrival of the message's first byte: the rest of a message comes within the
// budget however it is spread over receives); the empty slices of the current receive; and how a
// wait between requests ended the server.
struct ReceiveWait {
  bool betweenRequests = false;
  WaitClock::time_point since{};
  int64_t emptySlices = 0;
  std::optional<ServerEnd> end;
};

ReceiveWait& receiveWait() {
  static ReceiveWait wait;
  return wait;
}

bool hasBudget(const ServerSettings& settings) { return settings.inactivityMinutes > 0; }

bool budgetIsSpent(const ServerSettings& settings, WaitClock::time_point since) {
  // No budget: the client may idle for ever, and only the shutdown event ends the wait.
  if (!hasBudget(settings)) return false;
  return WaitClock::now() - since >= std::chrono::minutes(settings.inactivityMinutes);
}

// After a receive that waited a whole check interval for nothing, or that a terminate signal
// cut short; none when the next slice may begin. With an inactivity budget: the debug dots
// between requests, the keep-alive ping, and the end once the budget counted from `since` is
// spent. Without one the slices are there only for the terminate bit: no ping, so a client that
// cannot take one is not ended for it. The bit ends a wait inside a message as well as one
// between requests: nothing of a request has run before its message is whole. A slice that a
// signal cut short is no idle slice: it ends the wait with no ping.
std::optional<ServerEnd> afterEmptySlice(ServerProcess& process, const ServerSettings& settings,
                                         bool betweenRequests, WaitClock::time_point since,
                                         int64_t* emptySlices) {
  if (!hasBudget(settings) || process.stopWorkRequested()) return terminationEnd(process);
  if (betweenRequests && settings.debugFlag) {
    if (*emptySlices == 0) std::cerr << " (checking to verify client health too)\n   ";
    std::cerr << '.';
  }
  ++*emptySlices;
  if (auto end = ping(process)) return end;
  if (budgetIsSpent(settings, since)) return ServerEnd{kExitUnresponsive, kUnresponsiveText};
  return terminationEnd(process);
}

bool isCleanDisconnect(const Status& status) {
  return status.code() == xiostatus::kConnectionClosedRemotely ||
         status.externError() == sockets::kConnectionReset;
}

// The bytes after a stray one only fill in the message: a client that sends none within the
// budget, or before the terminate bit is set (the only end of this wait without a budget), ends
// the server just the same.
int receiveAfterStrayByte(ServerProcess& process, const ServerSettings& settings,
                          uint8_t* following) {
  const WaitClock::time_point since = WaitClock::now();
  int64_t emptySlices = 0;
  int kind = 0, systemError = 0;
  int more;
  while ((more = comms_receive_once(process.connection, following, kUnexpectedReadMax, &kind,
                                    &systemError)) == 0)
    if (afterEmptySlice(process, settings, false, since, &emptySlices)) break;
  return more > 0 ? more : 0;
}

// The sync token comes through the input channel, whose receive takes in the request behind it
// as well, or that holds it already when the client sent it before reading the last answer. The
// receive waits for it in slices of the check interval.
std::optional<ServerEnd> readSyncToken(ServerProcess& process, const ServerSettings& settings) {
  XIO& input = *process.inputChannel;
  uint8_t byte = 0;
  receiveWait().betweenRequests = true;
  const bool read = input.readRawByte(&byte, ODBCSvc::kBufferSize);
  receiveWait().betweenRequests = false;
  receiveWait().since = WaitClock::now();
  if (!read) {
    if (std::optional<ServerEnd> end = std::exchange(receiveWait().end, std::nullopt)) return end;
    const Status& failure = *input.status();
    if (isCleanDisconnect(failure)) {
      std::cerr << "Clean disconnect from client." << std::endl;
      return ServerEnd{kExitNormal, "Normal exit"};
    }
    return checkedComms(-1, "system error while reading synchronization token",
                        failure.externError());
  }
  if (byte == ODBCSvc::kSyncToken) return std::nullopt;

  uint8_t following[kUnexpectedReadMax];
  int more = static_cast<int>(input.takeBufferedInput(following, kUnexpectedReadMax));
  if (more == 0) more = receiveAfterStrayByte(process, settings, following);
  std::string text = unexpectedDataText(byte, following, more);
  // The client's bytes begin no line of the log's own.
  std::string logText =
      std::string(kUnexpectedDataStart) + readableInLog(text.substr(kUnexpectedDataStart.size()));
  return ServerEnd{kExitFailure, std::move(text), std::move(logText)};
}

}  // namespace

std::string unexpectedDataText(uint8_t first, const uint8_t* following, int32_t count) {
  std::string text(kUnexpectedDataStart);
  text += static_cast<char>(first);
  for (int32_t i = 0; i < count && following[i] != 0 && text.size() < kUnexpectedTextMax; ++i)
    text += static_cast<char>(following[i]);
  return text;
}

std::optional<ServerEnd> serveOneRequest(ServerProcess& process, const ServerSettings& settings) {
  if (settings.debugFlag) std::cerr << kSeparator << "Reading synchronization token...";
  if (auto end = terminationEnd(process)) return end;
  if (auto end = readSyncToken(process, settings)) return end;
  // The request's lines wait to be written together once its answer has left.
  holdInLog(settings.debugFlag ? "read.\nReading request..." : "Reading request...");

  Object* request = nullptr;
  const bool ok = process.inputChannel->readMessage(&request, ODBCSvc::kBufferSize);
  if (std::optional<ServerEnd> end = std::exchange(receiveWait().end, std::nullopt)) {
    if (request) request->release();
    return end;
  }
  if (auto end = inputFailure(ok, process.inputChannel.get(), request)) {
    if (request) request->release();
    return end;
  }
  holdInLog("read.\n");

  qbx::beginRequest();
  Status* status = process.service->handleRequest(process.outputChannel.get(), request);
  qbx::endRequest();
  if (status && status->severity() > 3 && settings.debugFlag) {
    std::cerr << "An error occurred while responding to the request: ";
    std::cerr.flush();
    status->printOn(std::cerr);
    std::cerr << '\n';
  }
  request->release();
  if (status) status->release();
  writeHeldLog();
  return std::nullopt;
}

CommsWaits clientWaits(ServerProcess& process, const ServerSettings& settings) {
  CommsWaits waits;
  // Nothing waits while the log holds lines.
  waits.beforeReceive = [&process, &settings]() -> Ref<Status> {
    writeHeldLog();
    ReceiveWait& wait = receiveWait();
    wait.emptySlices = 0;
    if (wait.betweenRequests) {
      wait.since = WaitClock::now();
      return {};
    }
    // A client that sends a message a byte at a time never lets a slice pass empty.
    if (budgetIsSpent(settings, wait.since))
      return commsFailureStatus(commserror::kReceiveTimeout, 0);
    // Nor does it let the terminate bit be seen after a slice.
    std::optional<ServerEnd> end = terminationEnd(process);
    if (!end) return {};
    wait.end = std::move(end);
    return commsFailureStatus(commserror::kFailedLocally, 0);
  };
  waits.beforeSendWaits = writeHeldLog;
  // A terminate signal stops the answer that waits for a client that takes nothing; the
  // shutdown event lets it finish, as it lets the rest of the work in hand.
  waits.endSendWait = [&process] { return process.stopWorkRequested(); };
  // Every receive waits in slices, with or without a budget, so that a server sees the terminate
  // bit within one check interval wherever it waits for its client (a terminate signal ends the
  // slice at once), and with a budget pings an idle client. A message that has begun is waited
  // for like the next request: a client that holds one open for the whole budget is not
  // responding.
  waits.afterEmptySlice = [&process, &settings]() -> Ref<Status> {
    ReceiveWait& wait = receiveWait();
    std::optional<ServerEnd> end =
        afterEmptySlice(process, settings, wait.betweenRequests, wait.since, &wait.emptySlices);
    if (!end) return {};
    const int error = errno;
    const int kind = end->status == kExitUnresponsive ? commserror::kReceiveTimeout
                                                      : commserror::kFailedLocally;
    // A budget spent inside a message is a failed read of it; a terminate ends the server as
    // between requests.
    if (wait.betweenRequests || end->status == kExitTerminated) wait.end = std::move(end);
    return commsFailureStatus(kind, error);
  };
  const int64_t budget = int64_t{settings.inactivityMinutes} * 60;
  waits.sendTimeoutSeconds = static_cast<int32_t>(std::clamp<int64_t>(budget, 0, INT32_MAX));
  return waits;
}

namespace {

// A statement that runs on after its client has gone serves nobody, nor one whose server was told
// by a signal to end.
bool statementMustStop() {
  const ServerProcess& process = serverProcess();
  return process.stopWorkRequested() || sockets::peerHasClosed(process.socketNumber);
}

}  // namespace

ServerEnd runRequestLoop(ServerProcess& process, const ServerSettings& settings) {
  qbx::setInterruptCheck(&statementMustStop);
  busfault::watchMappedFiles(process);
  for (;;)
    if (auto end = serveOneRequest(process, settings)) return *end;
}
