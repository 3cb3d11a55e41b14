// The shutdown routine, the checks that end the server, the shutdown-event thread and the
// protocol line.
#include "server/serverprocess.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "object/object.h"
#include "object/status.h"
#include "server/qdosvc.h"
#include "transport/comms.h"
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

// Only a semaphore that no other user can reach may stop the server.
bool ownedByThisUserOnly(const char* name) {
  struct stat info;
  const std::string path = std::string("/dev/shm/sem.") + (name[0] == '/' ? name + 1 : name);
  if (::stat(path.c_str(), &info) != 0) return true;  // a system that keeps them elsewhere
  return info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

void serverShutdown(int32_t status, const char* message) {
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
  std::cerr << "Server shutting down: " << message << std::endl;

  if (status < 0 && process.connection >= 0) {
    int kind = 0, systemError = 0;
    comms_send(process.connection, message, static_cast<int>(std::strlen(message)), &kind,
               &systemError, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
  }
  if (process.connection >= 0) comms_close(process.connection);
  process.connection = -1;

  restoreStandardStreams(process);
  if (!settings.debugFlag && !process.logPath.empty()) ::unlink(process.logPath.c_str());
  process.logPath.clear();
  process.logPath.shrink_to_fit();

  if (status != 0) std::exit(status);
}

std::optional<ServerEnd> ioFailure(int result, const char* label) {
  if (result != -1) return std::nullopt;
  const int error = errno;
  std::cerr << "\nserver: ";
  std::cout.flush();
  std::cerr.flush();
  std::cerr << label << ": " << std::strerror(error) << std::endl;
  return ServerEnd{kExitFailure, "I/O error"};
}

void checkIO(int result, const char* label) {
  if (auto end = ioFailure(result, label)) serverShutdown(end->status, end->message.c_str());
}

std::optional<ServerEnd> inputFailure(bool ok, XIO* xio, Object* object) {
  if (!ok || xio->statusSeverity() != 0) {
    printInCheckHeader(ok, xio, object);
    std::cerr << "server: error reading instream\n";
    printStatusLine(*xio->status(), "extern code");
    return ServerEnd{kExitFailure, "New streaming input error"};
  }
  const Datum* datum = object && object->isKindOf(Datum::desc())
                           ? static_cast<const Datum*>(object) : nullptr;
  const Status* own = datum ? datum->getStatus() : nullptr;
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

void waitForShutdownEvent(const char* name, std::atomic<uint32_t>& flags) {
  sem_t* event = sem_open(name, 0);
  if (event == SEM_FAILED) return;
  if (!ownedByThisUserOnly(name)) {
    std::cerr << "Shutdown event " << name << " ignored: other users can signal it.\n";
    sem_close(event);
    return;
  }
  while (sem_wait(event) != 0 && errno == EINTR) {
  }
  // The event stays set for every other server that waits on it.
  sem_post(event);
  sem_close(event);
  flags.fetch_or(ServerProcess::kTerminateBit);
}

void shutdownEventThread() {
  waitForShutdownEvent(kShutdownEventName, serverProcess().terminateFlags);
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
