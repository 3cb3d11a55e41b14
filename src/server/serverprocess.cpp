// The shutdown routine, the checks that end the server, the threads that watch for the shutdown
// event and the terminate signals, and the protocol line.
#include "server/serverprocess.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "object/object.h"
#include "object/status.h"
#include "server/boundedwrite.h"
#include "server/qdosvc.h"
#include "transport/comms.h"
#include "transport/sockets.h"
#include "value/datum.h"

ServerProcess::ServerProcess() = default;
ServerProcess::~ServerProcess() = default;

ServerProcess& serverProcess() {
  static ServerProcess* process = new ServerProcess;
  return *process;
}

namespace {

void restoreStandardStreams(ServerProcess& process) {
  if (process.savedStdout >= 0) {
    dup2(process.savedStdout, 1);
    ::close(process.savedStdout);
    process.savedStdout = -1;
  }
  if (process.savedStderr >= 0) {
    dup2(process.savedStderr, 2);
    ::close(process.savedStderr);
    process.savedStderr = -1;
  }
}

// The reason of the last system call that failed, as its line in the log.
std::string& failedCallLine() {
  static std::string line;
  return line;
}

// A failure text that begins "...\n " goes on from the step's debug line in the log ("Changing
// directory to ZELTODIR..."), a line the terminal never shows: there it is a line of its own.
std::string_view asOneLine(std::string_view message) {
  constexpr std::string_view kGoesOnFromDebugLine = "...\n ";
  if (message.starts_with(kGoesOnFromDebugLine)) message.remove_prefix(kGoesOnFromDebugLine.size());
  return message;
}

// A person who started the server by hand sees how it ended: the shutdown line goes to the
// terminal that standard error was before the log took it, after what to do about a failure
// (read first, where it is the line a person acts on) and a failed call's line. Standard error
// that is not a terminal (a spawning service, socket activation) gets nothing more.
void noteEndOnTerminal(const ServerProcess& process, const char* message) {
  if (process.savedStderr < 0 || isatty(process.savedStderr) != 1) return;
  struct stat terminal, current;
  if (fstat(process.savedStderr, &terminal) != 0 || fstat(2, &current) != 0 ||
      (terminal.st_dev == current.st_dev && terminal.st_ino == current.st_ino))
    return;  // the log never took standard error: the line is on the terminal already
  // A terminal whose output is held (Ctrl-S, a window no one reads) keeps the server from
  // ending a moment at the most, and a slow one still gets the lines whole.
  boundedwrite::writeToTerminal(
      process.savedStderr,
      process.failureRemedyNote + failedCallLine() + terminalShutdownLine(message));
}

void printInCheckHeader(bool ok, XIO* xio, Object* object) {
  std::cerr << "INCHECK(bool ok = " << (ok ? 1 : 0) << ", XIO* xio = " << std::hex
            << reinterpret_cast<uintptr_t>(xio) << ", Datum* p = "
            << reinterpret_cast<uintptr_t>(object) << std::dec << ")\n";
}

void printStatusLine(const Status& status, const char* externLabel) {
  std::cerr << "code = 0x" << std::hex << status.code() << std::dec
            << ", severity = " << status.severity() << ", " << externLabel << " = "
            << status.externError() << ", message = " << status.message() << '\n';
}

// Every step of the shutdown routine but the exit. `withConnection` false leaves the comms
// handle table alone, for the watch threads (see terminateFromWatchThread).
void releaseEverything(int32_t status, const char* message, bool withConnection = true,
                       const char* logMessage = nullptr) {
  if (!logMessage) logMessage = message;
  writeHeldLog();
  ServerProcess& process = serverProcess();
  ServerSettings& settings = serverSettings();
  settings.databaseName = Ref<Text>();
  settings.userName = Ref<Text>();
  settings.password = Ref<Text>();
  settings.optionsText = Ref<Text>();

  process.outputChannel.reset();
  process.inputChannel.reset();
  process.service.reset();

  std::cout.flush();
  std::fflush(stdout);
  std::cerr.flush();
  std::cerr << "Server shutting down: " << logMessage << std::endl;
  noteEndOnTerminal(process, logMessage);

  if (withConnection && status < 0 && process.connection >= 0) {
    int kind = 0, systemError = 0;
    comms_send(process.connection, message, static_cast<int>(std::strlen(message)), &kind,
               &systemError, 0);
    // The client's time to read the text; a terminate signal meanwhile need not wait for it.
    sockets::sleepUnlessWoken(5000);
  }
  if (withConnection) {
    if (process.connection >= 0) comms_close(process.connection);
    process.connection = -1;
  }

  restoreStandardStreams(process);
  if (!settings.debugFlag && !process.logPath.empty()) ::unlink(process.logPath.c_str());
  process.logPath.clear();
  process.logPath.shrink_to_fit();
}

}  // namespace

std::string unwatchedEventLine(const std::string& name, shutdownevent::Problem problem) {
  const std::string event = name.empty() ? "Shutdown event" : "Shutdown event " + name;
  const std::string why = problem == shutdownevent::Problem::kMissing
                              ? "No shutdown event " + name + " exists"
                              : event + " ignored: " + shutdownevent::problemText(problem);
  return why + ": qdshutdown cannot stop this server.\n";
}

std::string terminalShutdownLine(std::string_view message) {
  std::string line = "Server shutting down: " + std::string(asOneLine(message));
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line + "\n";
}

void bufferStandardError() {
  static char buffer[64 * 1024];
  std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
}

void holdInLog(std::string_view text) {
  if (std::streambuf* log = std::cerr.rdbuf())
    log->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeHeldLog() { std::cerr.flush(); }

void serverShutdown(int32_t status, const char* message) {
  serverShutdown(status, message, message);
}

void serverShutdown(int32_t status, const char* message, const char* logMessage) {
  releaseEverything(status, message, true, logMessage);
  if (status != 0) std::exit(status);
}

std::optional<ServerEnd> ioFailure(int result, const char* label) {
  if (result != -1) return std::nullopt;
  const int error = errno;
  std::cerr << "\nserver: ";
  std::cout.flush();
  std::cerr.flush();
  std::cerr << label << ": " << std::strerror(error) << std::endl;
  failedCallLine() = std::string("server: ") + label + ": " + std::strerror(error) + "\n";
  return ServerEnd{kExitFailure, "I/O error"};
}

void checkIO(int result, const char* label) {
  if (auto end = ioFailure(result, label)) serverShutdown(end->status, end->message.c_str());
}

namespace {

const Status* ownStatusOf(const Object* object) {
  const Datum* datum = object && object->isKindOf(Datum::desc())
                           ? static_cast<const Datum*>(object) : nullptr;
  return datum ? datum->getStatus() : nullptr;
}

}  // namespace

bool inputIsSound(bool ok, const XIO* xio, const Object* object) {
  if (!ok || xio->statusSeverity() != 0 || !object) return false;
  const Status* own = ownStatusOf(object);
  return !own || own->severity() == 0;
}

std::optional<ServerEnd> inputFailure(bool ok, XIO* xio, Object* object) {
  if (!ok || xio->statusSeverity() != 0) {
    printInCheckHeader(ok, xio, object);
    std::cerr << "server: error reading instream\n";
    printStatusLine(*xio->status(), "extern code");
    return ServerEnd{kExitFailure, "New streaming input error"};
  }
  const Status* own = ownStatusOf(object);
  if (!object || (own && own->severity() != 0)) {
    printInCheckHeader(ok, xio, object);
    std::cerr << "server: error on received request object\n";
    if (own) printStatusLine(*own, "externCode");
    return ServerEnd{kExitFailure, "New streaming input error"};
  }
  return std::nullopt;
}

void INCHECK(bool ok, XIO* xio, Object* object) {
  if (auto end = inputFailure(ok, xio, object)) {
    if (object) object->release();
    serverShutdown(end->status, end->message.c_str());
  }
}

bool openShutdownEvent(ServerProcess& process, const ServerSettings& settings) {
  const std::optional<std::string> name = shutdownevent::nameFromEnvironment();
  if (!name) {
    std::cerr << "Shutdown event ignored: " << shutdownevent::problemText(
                     shutdownevent::Problem::kBadName) << ".\n";
    process.unwatchedEventNote = unwatchedEventLine({}, shutdownevent::Problem::kBadName);
    return false;
  }
  const shutdownevent::Problem problem = process.shutdownEvent.open(*name);
  if (problem == shutdownevent::Problem::kNone) return true;
  if (problem == shutdownevent::Problem::kMissing) {
    if (settings.debugFlag) std::cerr << "No shutdown event " << *name << ".\n";
  } else {
    std::cerr << "Shutdown event " << *name << " ignored: " << shutdownevent::problemText(problem)
              << ".\n";
  }
  process.unwatchedEventNote = unwatchedEventLine(*name, problem);
  return false;
}

std::optional<ServerEnd> terminationEnd(const ServerProcess& process) {
  if (!process.terminateRequested()) return std::nullopt;
  return ServerEnd{kExitTerminated, kTerminatedText};
}

namespace {

// Sets the bits for the main thread to see in its waits, and for a terminate signal ends those
// waits at once (the bits first, so that a wait that wakes finds them); a server still waiting
// for its client is ended here and now.
void terminateFromWatchThread(ServerProcess& process, uint32_t bits) {
  process.terminateFlags.fetch_or(bits);
  if ((bits & ServerProcess::kStopWorkBit) != 0) sockets::raiseWakeUp();
  auto waiting = ServerProcess::AcceptWait::kWaiting;
  if (!process.acceptWait.compare_exchange_strong(waiting,
                                                  ServerProcess::AcceptWait::kEndedByWatch))
    return;
  // The main thread is in comms_listen, and will only sleep once it is back (endAcceptWait
  // fails), so the routine runs here, and the exit skips the static destructors that thread may
  // still reach. The two threads cannot meet on anything: between beginAcceptWait and its
  // endAcceptWait the main thread touches only what comms_listen makes, the listening socket,
  // the accepted connection and its slot in the comms handle table, and this routine touches
  // none of them (process.connection is set only after a successful endAcceptWait, and the
  // handle table is left alone). The kernel closes an accepted socket at the exit. Of the two
  // watch threads only the one whose exchange above succeeded gets here.
  releaseEverything(kExitTerminated, kTerminatedText, false);
  std::_Exit(kExitTerminated);
}

// The terminate signals the signal thread waits for: those not ignored when the process began.
// Written once, before any other thread starts.
sigset_t heldSignals;

}  // namespace

void shutdownEventThread() {
  ServerProcess& process = serverProcess();
  process.shutdownEvent.waitForSignal();
  terminateFromWatchThread(process, ServerProcess::kTerminateBit);
}

// Linux queues a blocked signal even when its action is to ignore it, and sigwait would take
// it: a signal ignored at start is therefore left out of the set, and stays ignored.
void holdTerminateSignals() {
  sigemptyset(&heldSignals);
  for (const int signal : {SIGTERM, SIGINT}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&heldSignals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &heldSignals, nullptr);
}

// After the first signal this thread lets the signals through again, under their default
// action, and stays to receive them: a second one ends the process at once, wherever the first
// one's end has got to.
void terminateSignalThread() {
  int received = 0;
  while (sigwait(&heldSignals, &received) != 0) {
  }
  pthread_sigmask(SIG_UNBLOCK, &heldSignals, nullptr);
  terminateFromWatchThread(serverProcess(),
                           ServerProcess::kTerminateBit | ServerProcess::kStopWorkBit);
  for (;;) pause();
}

bool startTerminateWatch(ServerProcess& process, const ServerSettings& settings) {
  // Without a wake-up a terminate signal is still seen, at the end of each wait's slice.
  sockets::openWakeUp();
  try {
    if (openShutdownEvent(process, settings)) std::thread(shutdownEventThread).detach();
    if (!sigisemptyset(&heldSignals)) std::thread(terminateSignalThread).detach();
  } catch (...) {
    return false;
  }
  return true;
}

void beginAcceptWait(ServerProcess& process) {
  process.acceptWait.store(ServerProcess::AcceptWait::kWaiting);
}

bool endAcceptWait(ServerProcess& process) {
  auto waiting = ServerProcess::AcceptWait::kWaiting;
  return process.acceptWait.compare_exchange_strong(waiting,
                                                    ServerProcess::AcceptWait::kNotWaiting);
}

std::string protocolLine(const ServerSettings& settings) {
  char line[32];
  if (settings.protocolLevel != ServerSettings::kNotGiven)
    std::snprintf(line, sizeof line, "Protocol: %3.3d\n", settings.protocolLevel);
  else
    std::snprintf(line, sizeof line, "Protocol: %s\n", settings.orbProtocol ? "004" : "003");
  return line;
}

int sendProtocolNumber(int connection) {
  const std::string line = protocolLine(serverSettings());
  int kind = 0, systemError = 0;
  return comms_send(connection, line.data(), static_cast<int>(line.size()), &kind, &systemError,
                    0);
}
