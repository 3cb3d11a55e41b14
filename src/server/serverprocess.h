// The process-wide state of the server and the routines that end it: the one shutdown routine,
// the checks of system calls and of received requests, the shutdown-event thread and the
// protocol line. Start-up and the request loop both stand on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/commandline.h"
#include "stream/xio.h"

class ODBCSvc;
class Object;

struct ServerProcess {
  static constexpr uint32_t kTerminateBit = 0x4000;

  std::string logName;
  std::string logPath;
  int savedStdout = -1;
  int savedStderr = -1;
  int socketNumber = -1;
  int connection = -1;  // comms handle
  std::unique_ptr<XIO> inputChannel;
  std::unique_ptr<XIO> outputChannel;
  std::unique_ptr<ODBCSvc> service;
  std::atomic<uint32_t> terminateFlags{0};
  uint8_t inputTable[256] = {};
  uint8_t outputTable[256] = {};

  bool terminateRequested() const { return (terminateFlags.load() & kTerminateBit) != 0; }
  ServerProcess();
  ~ServerProcess();
};

ServerProcess& serverProcess();

// How the process is to end: the exit status and the message for the shutdown routine.
struct ServerEnd {
  int32_t status;
  std::string message;
};

inline constexpr int32_t kExitNormal = 0;
inline constexpr int32_t kExitUnresponsive = 1;
inline constexpr int32_t kExitTerminated = 15;
inline constexpr int32_t kExitFailure = -1;
inline constexpr const char* kUnresponsiveText =
    "The client is not responding to keep-alive pings.\nDisconnecting!";

// Releases everything, tells the client about a failure, restores the standard streams, deletes
// the log unless debugging, and exits with the status; returns only for status 0.
void serverShutdown(int32_t status, const char* message);

// The end for a system call that answered -1 (reported with its label and the system's text),
// or none.
std::optional<ServerEnd> ioFailure(int result, const char* label);
void checkIO(int result, const char* label);
// The end for a failed message read or a received object with a failing status, or none.
std::optional<ServerEnd> inputFailure(bool ok, XIO* xio, Object* object);
void INCHECK(bool ok, XIO* xio, Object* object);

// Waits on the named event and sets the terminate bit once it is signalled.
inline constexpr const char* kShutdownEventName = "/Zeltovane_SHUTDOWN_EVENT";
void shutdownEventThread();
// The same over any event name and flag word, for the tool's tests.
void waitForShutdownEvent(const char* name, std::atomic<uint32_t>& flags);

// "Protocol: %3.3d\n" for a given level, else 004 with the ORB option or 003.
std::string protocolLine(const ServerSettings& settings);
int sendProtocolNumber(int connection);
