// The process-wide state of the server and the routines that end it: the one shutdown routine,
// the checks of system calls and of received requests, the threads that watch for the shutdown
// event and the terminate signals, and the protocol line. Start-up and the request loop both stand on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/commandline.h"
#include "server/shutdownevent.h"
#include "stream/xio.h"

class ODBCSvc;
class Object;

struct ServerProcess {
  // Set by the shutdown event and by a terminate signal: the server ends before the next request.
  static constexpr uint32_t kTerminateBit = 0x4000;
  // Set by a terminate signal alone: the work in hand stops too (the statement that runs is
  // interrupted, a send that waits gives up), where the event lets it finish.
  static constexpr uint32_t kStopWorkBit = 0x8000;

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
  shutdownevent::Watch shutdownEvent;
  // A listening server blocks in its accept where no check of the terminate bit can run, so
  // while it waits there the thread that saw the shutdown event or a terminate signal ends the
  // process itself. Whichever thread moves this word away from kWaiting first decides who goes
  // on.
  enum class AcceptWait : uint8_t { kNotWaiting, kWaiting, kEndedByWatch };
  std::atomic<AcceptWait> acceptWait{AcceptWait::kNotWaiting};
  // For a person at the terminal: why qdshutdown cannot stop this server, or empty when it
  // watches its shutdown event.
  std::string unwatchedEventNote;
  // For a person at the terminal: what to do about the failure the server ends with, where a
  // person can act on it, said first, before the failed call's line and the shutdown line (which
  // give the log's words); empty for none.
  std::string failureRemedyNote;
  uint8_t inputTable[256] = {};
  uint8_t outputTable[256] = {};

  bool terminateRequested() const { return (terminateFlags.load() & kTerminateBit) != 0; }
  bool stopWorkRequested() const { return (terminateFlags.load() & kStopWorkBit) != 0; }
  ServerProcess();
  ~ServerProcess();
};

ServerProcess& serverProcess();

// How the process is to end: the exit status and the message for the shutdown routine.
struct ServerEnd {
  int32_t status;
  std::string message;
  // The message as the log shows it, where it holds a client's bytes; empty: the message.
  std::string logMessage = {};
};

inline constexpr int32_t kExitNormal = 0;
inline constexpr int32_t kExitUnresponsive = 1;
inline constexpr int32_t kExitTerminated = 15;
// A database file was cut short while the engine read it through its mapping (busfault.h).
inline constexpr int32_t kExitDatabaseFileTruncated = 3;
inline constexpr int32_t kExitFailure = -1;
inline constexpr const char* kUnresponsiveText =
    "The client is not responding to keep-alive pings.\nDisconnecting!";
inline constexpr const char* kTerminatedText = "Caught terminate signal";

// The one check of the terminate bit that every wait of the main thread makes, in each of its
// slices: the end for a server whose shutdown event or terminate signal came, or none.
std::optional<ServerEnd> terminationEnd(const ServerProcess& process);

// Standard error, which becomes the log, is buffered in full from the start of the process, so
// that a request's lines can wait there: every output to std::cerr still goes out at once (it
// flushes after each), and the lines waiting go first.
void bufferStandardError();
// Puts text into the log without writing it yet: a request's lines wait until its answer has
// left. Whatever writes to standard error next writes them first, in one call with its own.
void holdInLog(std::string_view text);
// Writes what the log holds: once the answer has left, before anything waits, and first when the
// process ends.
void writeHeldLog();

// Releases everything, tells the client about a failure, restores the standard streams, deletes
// the log unless debugging, and exits with the status; returns only for status 0.
void serverShutdown(int32_t status, const char* message);
// The same, the message as the log and the terminal show it given apart from the client's, for a
// message that holds a client's text (whose control bytes must not make lines of their own).
void serverShutdown(int32_t status, const char* message, const char* logMessage);

// The end for a system call that answered -1 (reported with its label and the system's text),
// or none.
std::optional<ServerEnd> ioFailure(int result, const char* label);
void checkIO(int result, const char* label);
// False for a failed message read or a received object that is missing or has a failing status.
bool inputIsSound(bool ok, const XIO* xio, const Object* object);
// The end for input that is not sound (reported), or none.
std::optional<ServerEnd> inputFailure(bool ok, XIO* xio, Object* object);
void INCHECK(bool ok, XIO* xio, Object* object);

// The line for a person at the terminal when the server watches no shutdown event: the event's
// name (empty when the name itself is unusable) and why.
std::string unwatchedEventLine(const std::string& name, shutdownevent::Problem problem);
// The shutdown line as a terminal shows it: the message on one line.
std::string terminalShutdownLine(std::string_view message);

// Opens the existing named event for the shutdown-event thread to wait on; false when there is
// none or it is refused (the reason is logged, and kept as the terminal's line), and the server
// can then not be stopped this way.
bool openShutdownEvent(ServerProcess& process, const ServerSettings& settings);
// Waits on the opened event and sets the terminate bit once it is signalled; a server still
// waiting for its client is ended at once.
void shutdownEventThread();
// From here on SIGTERM (a service manager's stop) and SIGINT (a terminal's interrupt) no longer
// end the process where they land but wait for the thread that terminateSignalThread runs. A
// signal the process was started with ignored (nohup, `trap "" INT TERM`) stays ignored. Called
// first of all, before any other thread starts, so that every thread keeps them waiting.
void holdTerminateSignals();
// Waits for SIGTERM or SIGINT and then ends the server as the shutdown event does, but stopping
// the work in hand as well and raising the wake-up (transport/sockets.h), so that no wait of the
// main thread lasts to the end of its slice. A second signal then takes its default action: it
// ends the process at once. (Two signals of one kind that the kernel holds pending together are
// one signal: it queues no second one of a kind that is still pending.)
void terminateSignalThread();
// Opens the wake-up and starts the thread of the shutdown event (when it can be opened) and that
// of the terminate signals; false when a thread cannot be started.
bool startTerminateWatch(ServerProcess& process, const ServerSettings& settings);
// Around the accept of listening mode: false from the end when the event or a signal ended the
// wait, and the caller must then leave the process to the thread that saw it.
void beginAcceptWait(ServerProcess& process);
bool endAcceptWait(ServerProcess& process);

// "Protocol: %3.3d\n" for a given level, else 004 with the ORB option or 003.
std::string protocolLine(const ServerSettings& settings);
int sendProtocolNumber(int connection);
