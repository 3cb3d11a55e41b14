// The start-up steps of the server process, in their order, and the process entry.
#include "server/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <new>
#include <thread>

#include "common/logtext.h"
#include "platform/nihcl/nihcl.h"
#include "platform/qbx/interface/qbx.h"
#include "server/preamble.h"
#include "server/qdosvc.h"
#include "server/requestloop.h"
#include "server/serverprocess.h"
#include "transport/charmap.h"
#include "transport/comms.h"
#include "transport/commstransport.h"
#include "transport/sockets.h"

namespace {

constexpr size_t kMaxPath = 260;
constexpr const char* kSeparator =
    "----------------------------------------------------------------------\n";
constexpr const char* kVersion = "3.7";

constexpr const char* kLogPreamble =
    "This is the Qd/ODBC server debug log.  There is one log per server,\n"
    "and one server per ODBC connection.  The log is an informal trace of\n"
    "the server's actions: startup, then a series of requests and\n"
    "responses.\n";

void fail(const char* message) { serverShutdown(kExitFailure, message); }

void checkComms(int result, const char* label, int systemError) {
  if (result == -1) errno = systemError;
  checkIO(result, label);
}

void wipe(char* bytes, size_t count) {
  volatile char* at = bytes;
  for (size_t i = 0; i < count; ++i) at[i] = 0;
}

void wipe(Text* secret) {
  if (secret) wipe(secret->chars(), std::strlen(secret->chars()));
}

void openLog(ServerProcess& process) {
  const char* temp = std::getenv("TEMP");
  if (!temp) temp = std::getenv("TMPDIR");
  if (!temp) temp = "/tmp";
  const std::string directory = logDirectory(temp);
  if (directory.empty()) fail("Bad temporary path");

  const std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  process.logName = logFileName(local, static_cast<uint32_t>(getpid()));
  process.logPath = directory + process.logName;

  process.savedStdout = dup(1);
  process.savedStderr = dup(2);
  // A fresh file of our own: never one that exists already, never through a link.
  const int log = ::open(process.logPath.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (log < 0) {
    process.logPath.clear();
    fail("Unable to open log file");
  }
  std::fflush(stdout);
  dup2(log, 1);
  dup2(log, 2);
  ::close(log);
}

std::string versionLine() { return std::string("Qd/ODBC Server Version ") + kVersion + "\n"; }

void writeBanner() {
  std::cerr << versionLine() << "A server of ODBC connections to the Quendrix database.\n\n";
}

void logArguments(int argc, char** argv) {
  std::cerr << kLogPreamble << '\n' << "Command line arguments:\n";
  for (int i = 1; i < argc; ++i) std::cerr << "    Arg " << i << " = " << argv[i] << '\n';
  std::cerr << '\n';
}

void enterZeltoDirectory(const ServerSettings& settings) {
  if (settings.debugFlag) std::cerr << "Changing directory to ZELTODIR";
  const char* directory = std::getenv("ZELTODIR");
  if (!directory) fail("...\n ZELTODIR environment variable not found.");
  if (settings.debugFlag) std::cerr << ' ' << directory;
  const size_t length = std::strlen(directory);
  if (length == 0 || length > kMaxPath)
    fail("...\n invalid pathname specified in ZELTODIR environment variable.");
  if (chdir(directory) != 0) fail("...\n unable to change to ZELTODIR directory.");
  if (settings.debugFlag) std::cerr << "...done.\n";
}

// The socket layer would take the port's low 16 bits: another port than the one announced.
void requireListenablePort(const ServerSettings& settings) {
  const std::string refusal = listenPortRefusal(settings);
  if (!refusal.empty()) fail(refusal.c_str());
}

void writeIfTerminal(int descriptor, const std::string& text) {
  if (descriptor < 0 || text.empty() || isatty(descriptor) != 1) return;
  const ssize_t written = ::write(descriptor, text.data(), text.size());
  (void)written;  // a terminal that refuses the line leaves nowhere to tell it
}

// A person who started the server by hand sees there what the log says of the connection.
void noteOnTerminal(const ServerProcess& process, const std::string& text) {
  writeIfTerminal(process.savedStderr, text);
}

void sendStartOk(ServerProcess& process, const char* bytes, int count) {
  int kind = 0, systemError = 0;
  checkComms(comms_send(process.connection, bytes, count, &kind, &systemError, 0),
             "write(START OK):", systemError);
}

// A descriptor that is no socket (standard input on a terminal, when the first word is missing
// or 0) would only fail at the first write, with no error of its own to name.
void requireClientSocket(ServerProcess& process) {
  struct stat info;
  const int error = fstat(process.socketNumber, &info) != 0 ? errno
                    : S_ISSOCK(info.st_mode)              ? 0
                                                          : ENOTSOCK;
  if (error == 0) return;
  const std::string descriptor = process.socketNumber == 0
                                     ? "Descriptor 0 (standard input)"
                                     : "Descriptor " + std::to_string(process.socketNumber);
  const std::string line = descriptor +
                           " is not the client's socket: spawned mode serves the client connected "
                           "on the descriptor that the first word names.\n";
  std::cerr << line;
  process.failureRemedyNote = line;
  checkComms(-1, "opening fd", error);
}

void adoptSocket(ServerProcess& process, const ServerSettings& settings) {
  requireClientSocket(process);
  int kind = 0, systemError = 0;
  process.connection = comms_open_socket(0, process.socketNumber, &kind, &systemError);
  checkComms(process.connection, "opening fd", systemError);
  if (settings.debugFlag) std::cerr << "Sending \"START OK\" to client...";
  sendStartOk(process, "START OK\n", 9);
  if (settings.debugFlag) std::cerr << "sent.\n";
}

// Spawned mode's password from a file, for callers that must not put it on a command line
// (which every local user can read): systemd's LoadCredential= gives such a file. It is read
// only when the command line's password word is empty, so the command-line form keeps working.
constexpr const char* kPasswordFileVariable = "QD_PASSWORD_FILE";
// As long as a password of the login preamble may be.
constexpr size_t kLongestPassword = 1022;

// The file's content without one final line end; an error text when it cannot be used.
const char* readPasswordFile(const char* path, Ref<Text>* password) {
  // Without O_NONBLOCK the open of a FIFO would wait until someone writes to it, holding the
  // client meanwhile; the kind is checked on the open descriptor, so the name cannot change in
  // between. The reads of a regular file never wait, with the flag or without it.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return "Unable to read the password file named by QD_PASSWORD_FILE.";
  struct stat info;
  const char* refusal = nullptr;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    refusal = "Unable to read the password file named by QD_PASSWORD_FILE.";
  else if ((info.st_mode & 077) != 0)
    refusal = "The password file named by QD_PASSWORD_FILE is open to other users.";
  char chars[kLongestPassword + 3] = {};
  size_t length = 0;
  while (!refusal && length < sizeof chars - 1) {
    const ssize_t got = ::read(fd, chars + length, sizeof chars - 1 - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) refusal = "Unable to read the password file named by QD_PASSWORD_FILE.";
    if (got <= 0) break;
    length += static_cast<size_t>(got);
  }
  ::close(fd);
  if (length > 0 && chars[length - 1] == '\n') chars[--length] = '\0';
  if (length > 0 && chars[length - 1] == '\r') chars[--length] = '\0';
  if (!refusal && (length > kLongestPassword || std::memchr(chars, '\0', length)))
    refusal = "The password file named by QD_PASSWORD_FILE holds no password of at most 1022 "
              "characters.";
  if (!refusal) *password = Ref<Text>::adopt(new Text(chars));
  wipe(chars, sizeof chars);
  return refusal;
}

void takePasswordFromFile(ServerSettings& settings) {
  const char* path = std::getenv(kPasswordFileVariable);
  if (!path || (settings.password && settings.password->chars()[0] != '\0')) return;
  Ref<Text> password;
  if (const char* refusal = readPasswordFile(path, &password)) {
    std::cerr << "Password file: " << path << '\n';
    fail(refusal);
  }
  settings.password = password;
  if (settings.debugFlag) std::cerr << "Password read from the file named by QD_PASSWORD_FILE.\n";
}

// Ends the server where the terminate bit is set: the wait for the preamble looks at it in
// slices of the check interval, as every later wait for the client does, and a terminate signal
// ends the slice at once.
void shutDownAtTerminationEnd(const ServerProcess& process) {
  if (auto end = terminationEnd(process)) serverShutdown(end->status, end->message.c_str());
}

// Waits until the client's socket is readable by the deadline: a client that is slower than
// that ends the server as a failed read that timed out.
void waitForPreambleBytes(ServerProcess& process, const ServerSettings& settings,
                          const LoginPreamble& preamble,
                          std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    shutDownAtTerminationEnd(process);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    const int32_t sliceMs = static_cast<int32_t>(
        std::clamp<int64_t>(left, 0, int64_t{settings.checkInterval} * 1000));
    const int ready =
        sockets::waitReadable(process.socketNumber, sliceMs / 1000, sliceMs % 1000 * 1000);
    checkIO(ready, preamble.label());
    if (ready == sockets::kWoken) continue;
    if (ready > 0) return;
    if (left <= sliceMs) checkComms(-1, preamble.label(), ETIMEDOUT);
  }
}

// One read of the login preamble, which must be complete by the deadline.
void receivePreamble(ServerProcess& process, const ServerSettings& settings,
                     LoginPreamble& preamble, std::chrono::steady_clock::time_point deadline) {
  uint8_t bytes[LoginPreamble::kInitialBytes];
  waitForPreambleBytes(process, settings, preamble, deadline);
  int kind = 0, systemError = 0;
  const int got =
      comms_receive(process.connection, bytes, preamble.wanted(), &kind, &systemError, 0);
  checkComms(got < 0 ? -1 : got, preamble.label(), systemError ? systemError : ECONNRESET);
  preamble.take(bytes, got);
}

void readLoginPreamble(ServerProcess& process, ServerSettings& settings) {
  LoginPreamble preamble;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(LoginPreamble::kTimeLimitSeconds);
  while (!preamble.complete()) receivePreamble(process, settings, preamble, deadline);
  settings.userName = Ref<Text>::adopt(new Text(preamble.user()));
  settings.password = Ref<Text>::adopt(new Text(preamble.password()));

  std::vector<std::string> words = remoteArguments(preamble.commandLine());
  std::cerr << processRemoteArguments(settings, words);
}

// The listen's failure ends the server as every failed system call does, with the same lines;
// where the reason is one a person can act on, the terminal names it last.
void requireListeningPort(ServerProcess& process, int32_t port, int systemError) {
  if (process.connection != -1) return;
  const std::string reason = listenFailureReason(port, systemError);
  if (!reason.empty()) process.failureRemedyNote = reason + "\n";
  checkComms(process.connection, ("listening on port " + std::to_string(port)).c_str(),
             systemError);
}

// When the shutdown event has ended the wait, the other thread is ending the process: this one
// only waits for that.
void leaveAcceptWait(ServerProcess& process) {
  if (!endAcceptWait(process))
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void acceptClient(ServerProcess& process, ServerSettings& settings) {
  const std::string port = std::to_string(settings.listenPort);
  // Said once the port listens, so that a port that cannot be had is never announced; the wait
  // for the client begins after the lines, which the watch threads' end must not meet.
  bool waiting = false;
  const auto listening = [&] {
    std::cerr << "\nListening on port " << port << "..." << std::endl;
    noteOnTerminal(process, "Listening on port " + port + "...\n" + process.unwatchedEventNote);
    beginAcceptWait(process);
    waiting = true;
    // A signal that came before the wait began would go unseen until a client arrived.
    if (auto end = terminationEnd(process)) {
      leaveAcceptWait(process);
      serverShutdown(end->status, end->message.c_str());
    }
  };
  int kind = 0, systemError = 0;
  const int connection = comms_listen(0, port.c_str(), &kind, &systemError, listening);
  if (waiting) leaveAcceptWait(process);
  process.connection = connection;
  requireListeningPort(process, settings.listenPort, systemError);
  process.socketNumber = comms_socket_from_handle(process.connection, &kind, &systemError);
  checkComms(process.socketNumber, "comms_socket_from_handle()", systemError);
  readLoginPreamble(process, settings);
  if (settings.debugFlag) std::cerr << "Sending \"START OK\"...";
  sendStartOk(process, "\0START OK\n", 10);
  if (settings.debugFlag) std::cerr << "sent.\n";
}

// The event is opened here, before the thread starts, so that a signal given once start-up has
// gone past this point is never missed.
void startEventThread(ServerProcess& process, const ServerSettings& settings) {
  if (settings.debugFlag) std::cerr << "Setting signal traps...";
  if (!startTerminateWatch(process, settings)) fail("Unable to create event thread.");
  if (settings.debugFlag) std::cerr << "done.\n";
}

void switchKeepAliveOn(const ServerProcess& process, const ServerSettings& settings) {
  if (settings.debugFlag) std::cerr << "Attempting to clean up the socket...";
  checkIO(sockets::setKeepAlive(process.socketNumber), "setsockopt(SO_KEEPALIVE)");
  // A request's answer is often two messages; without this the second waits for the client's
  // delayed acknowledgement. Not every socket is TCP, so a refusal changes nothing.
  sockets::setNoDelay(process.socketNumber);
  if (!settings.debugFlag) return;
  std::cerr << "done.\n"
            << "Inactivity timeout: " << settings.inactivityMinutes << " minutes.\n"
            << "Client check interval: " << settings.checkInterval << " seconds.\n"
            << "Done initializing environment and network.\n\n"
            << kSeparator
            << "Initializing Qd/ODBC server software and connecting through the QBX:\n";
}

// Only protocol level 6 has a request reader; every other level is refused before any request.
void settleProtocol(ServerSettings& settings) {
  if (settings.clientProtocolCap != ServerSettings::kNotGiven)
    settings.protocolLevel = minInt(settings.protocolLevel, settings.clientProtocolCap);
  if (settings.protocolLevel == ServerSettings::kHighestProtocol) return;
  char text[160];
  if (settings.protocolLevel == ServerSettings::kNotGiven)
    std::snprintf(text, sizeof text,
                  "Unsupported protocol: no protocol level was given; this server reads "
                  "requests at protocol level 6 only (-R6).");
  else
    std::snprintf(text, sizeof text,
                  "Unsupported protocol level %d: this server reads requests at protocol "
                  "level 6 only (-R6).",
                  settings.protocolLevel);
  fail(text);
}

void makeChannels(ServerProcess& process, const ServerSettings& settings) {
  const bool mapped = loadCharacterMap(settings.charMapFile.get(), "qd", process.outputTable,
                                       process.inputTable);
  const uint8_t* input = mapped ? process.inputTable : nullptr;
  const uint8_t* output = mapped ? process.outputTable : nullptr;
  process.inputChannel = makeXIO(process.connection, true, XIO::kServerMode, input, output,
                                 clientWaits(process, settings));
  process.outputChannel = makeXIO(process.connection, true, XIO::kServerMode, input, output,
                                  clientWaits(process, settings));
  if (!process.inputChannel || !process.outputChannel)
    fail("Out of memory during database capsule construction");
}

// The login's waits for another connection's lock end on a terminate signal, as a statement's
// do; the request loop later adds the client's going.
bool loginMustStop() { return serverProcess().stopWorkRequested(); }

void makeService(ServerProcess& process, ServerSettings& settings) {
  qbx::setInterruptCheck(&loginMustStop);
  Status* status = nullptr;
  process.service.reset(new (std::nothrow)
                            ODBCSvc(settings.databaseName.get(), settings.userName.get(),
                                    settings.password.get(), settings.optionsText.get(),
                                    settings.debugLevel, &status));
  wipe(settings.password.get());
  settings.password = Ref<Text>();
  if (!process.service) fail("Out of memory during database capsule construction");
  if (status && status->severity() != 0) {
    // A login that a terminate signal cut short failed for the signal: the server ends as the
    // signal asks, without the refusal's wait for the client.
    if (process.stopWorkRequested()) {
      status->release();
      serverShutdown(kExitTerminated, kTerminatedText);
    }
    // The text may name the client's account and user: in the log it stays on its one line.
    const std::string text = startupFailureText(*status);
    status->release();
    serverShutdown(kExitFailure, text.c_str(), readableInLog(text).c_str());
  }
  if (status) status->release();
}

void sendCapsuleOk(ServerProcess& process, const ServerSettings& settings) {
  if (settings.debugFlag) std::cerr << "Sending \"CAPSULE OK\" to client...";
  int kind = 0, systemError = 0;
  checkComms(comms_send(process.connection, "CAPSULE OK\n", 11, &kind, &systemError, 0),
             "system error while sending startup interlock", systemError);
  checkIO(sendProtocolNumber(process.connection), "system error while sending protocol number");
  if (settings.debugFlag) std::cerr << "sent.\n";
}

// A receive from the client waits at most one check interval, so that the request loop sees the
// terminate bit in between, with or without an inactivity budget, and with one pings an idle
// client.
void setWaitSlice(const ServerProcess& process, const ServerSettings& settings) {
  checkIO(sockets::setReceiveTimeout(process.socketNumber, settings.checkInterval),
          "setsockopt(SO_RCVTIMEO)");
}

}  // namespace

std::string logDirectory(const char* temp) {
  std::string directory = temp ? temp : "";
  if (directory.empty() || directory.size() > kMaxPath) return {};
  for (char& c : directory)
    if (c == '\\') c = '/';
  if (directory.back() != '/') directory += '/';
  return directory;
}

std::string logFileName(const struct tm& local, uint32_t processId) {
  char name[96];
  std::snprintf(name, sizeof name, "%s.%02d%02d%02d.%02d%02d%02d.%lu", "log.TCP", local.tm_year,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<unsigned long>(processId));
  return name;
}

std::string startupFailureText(const Status& status) {
  char text[512];
  std::snprintf(text, sizeof text, "%.256s (Facility: %s, Severity: %s, Code: %d, External Code: %d)",
                status.message(), status.facilityName(), status.severityName(),
                static_cast<int>(status.errorId()), static_cast<int>(status.externError()));
  return text;
}

std::vector<std::string> remoteArguments(const char* commandLine) {
  std::vector<std::string> words;
  std::string word;
  for (const char* at = commandLine;; ++at) {
    if (*at == ' ' || *at == '\t' || *at == '\0') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      if (*at == '\0') break;
    } else {
      word += *at;
    }
  }
  size_t skip = !words.empty() && words[0] == "exec" ? 1 : 0;
  skip = std::min(words.size(), skip + 1);
  return {words.begin() + static_cast<std::ptrdiff_t>(skip), words.end()};
}

int serverMain(int argc, char** argv) {
  // Before anything else, so that no terminate signal meets the process with its default
  // action; the executable holds them earlier still, before the static constructors run.
  holdTerminateSignals();
  // Help is answered before anything else is read: no log, no ZELTODIR, exit 0.
  if (asksForHelp(argc, argv)) {
    const std::string usage = commandLineUsage();
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
  bufferStandardError();
  NIHCL::initialize();
  ServerProcess& process = serverProcess();
  ServerSettings& settings = serverSettings();
  // The words are handled first of all, so that the user name and password are blanked in the
  // process's argument list before anything else runs.
  process.socketNumber = argc > 1 ? std::atoi(argv[1]) : 0;
  for (int i = 2; i < argc; ++i) processArgument(settings, argv[i]);
  // Standard error is still the terminal of whoever typed the words, if anyone did.
  if (isatty(2) == 1) writeIfTerminal(2, commandLineNotes(settings, argc, argv));

  openLog(process);
  writeBanner();
  if (settings.debugFlag) logArguments(argc, argv);
  if (settings.versionOnly) {
    noteOnTerminal(process, versionLine());
    std::cerr.flush();
    std::exit(0);
  }
  if (settings.debugFlag) std::cerr << kSeparator << "Initializing environment and network:\n";
  if (settings.listenPort == 0)
    enterZeltoDirectory(settings);
  else
    requireListenablePort(settings);
  comms_init();
  // Before the connection, so that a listening server waiting for its client can be stopped.
  startEventThread(process, settings);
  if (settings.listenPort == 0) {
    adoptSocket(process, settings);
    noteOnTerminal(process, process.unwatchedEventNote);
    takePasswordFromFile(settings);
  } else {
    acceptClient(process, settings);
  }
  switchKeepAliveOn(process, settings);
  settleProtocol(settings);
  makeChannels(process, settings);
  makeService(process, settings);
  sendCapsuleOk(process, settings);
  setWaitSlice(process, settings);
  if (settings.debugFlag)
    std::cerr << "Done initializing Qd/ODBC server software and connecting through the QBX.\n\n";

  const ServerEnd end = runRequestLoop(process, settings);
  serverShutdown(end.status, end.message.c_str(),
                 (end.logMessage.empty() ? end.message : end.logMessage).c_str());
  return 0;
}
