// The test harness of serverharness.h.
#include "serverharness.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include <sqlite3.h>

#include "platform/qbx/accounts/account.h"

namespace fs = std::filesystem;

namespace serverharness {

namespace {

// Binding with port 0 lets the kernel choose a free port, which getsockname then reads back into
// `address`. On failure the result is -1 and `*port` is left as it was; otherwise the caller owns
// the descriptor.
int loopbackListener(int* port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

// Everything a server's start needs, made before the fork: the tests start servers from several
// threads at once, and a forked child may find the allocator locked by another thread (the
// sanitizers' allocator is not made ready again at fork), so the child only changes directory
// and executes.
class ServerExec {
 public:
  ServerExec(const WorkDir& dir, const std::vector<std::string>& words, bool spawned)
      : directory_(dir.path()) {
    words_ = {QD_SERVER};
    words_.insert(words_.end(), words.begin(), words.end());
    // A value set before is copied by the loop below like other variables, so one is added only
    // when there was none.
    const bool eventGiven = std::getenv("QD_SHUTDOWN_EVENT") != nullptr;
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view entryText(*entry);
      const std::string_view name = entryText.substr(0, entryText.find('='));
      // TEMP is dropped because a new one is added below, so the server never sees two. ZELTODIR
      // is replaced only for a spawned server; a listening one inherits whatever this process has.
      if (name != "TEMP" && (name != "ZELTODIR" || !spawned)) environment_.push_back(*entry);
    }
    environment_.push_back("TEMP=" + dir.logDir());
    if (!eventGiven) environment_.push_back("QD_SHUTDOWN_EVENT=" + shutdownEventName());
    if (spawned) environment_.push_back("ZELTODIR=" + dir.path());
    // The pointers refer to the strings' own buffers, so they are taken only once both string
    // vectors are complete: a later push_back could move the strings and leave the pointers
    // dangling.
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
    for (std::string& entry : environment_) envp_.push_back(entry.data());
    envp_.push_back(nullptr);
  }

  [[noreturn]] void run() {
    // The codes tell a failed start apart in waitExit: 121 when the directory could not be
    // entered, 122 when the program could not be executed. _exit keeps the child from running the
    // exit handlers and flushing the stdio buffers copied from the parent.
    if (chdir(directory_.c_str()) != 0) _exit(121);
    execve(argv_[0], argv_.data(), envp_.data());
    _exit(122);
  }

 private:
  std::string directory_;
  std::vector<std::string> words_, environment_;
  // Null-terminated arrays for execve, pointing into `words_` and `environment_`.
  std::vector<char*> argv_, envp_;
};

pid_t start(const WorkDir& dir, const std::vector<std::string>& words, bool spawned) {
  ServerExec exec(dir, words, spawned);
  // A failed fork yields -1, which the Server destructor takes as nothing to end.
  const pid_t child = fork();
  if (child == 0) exec.run();
  return child;
}

}  // namespace

void execProgram(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(122);
}

void execServer(const WorkDir& dir, const std::vector<std::string>& words, bool spawned) {
  ServerExec(dir, words, spawned).run();
}

// Only EADDRINUSE counts as taken. With reuse set on both sides, a reservation that is bound but
// not listening does not hinder this bind, so the probe can be used while a PortReservation still
// holds the port.
bool portTaken(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool taken = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                     errno == EADDRINUSE;
  ::close(probe);
  return taken;
}

PortReservation::PortReservation() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const int reuse = 1;
  // The option comes last on purpose: set before the bind, it could let the kernel pick a port
  // that another reusable socket holds. If a step fails, `port_` stays 0.
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0)
    port_ = ntohs(address.sin_port);
}

void PortReservation::release() {
  if (socket_ >= 0) ::close(socket_);
  // Makes a second call harmless: the destructor releases too, and by then the old number may
  // belong to another descriptor.
  socket_ = -1;
}

std::string cheapPasswordHash() {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // The null pointer for the random bytes makes the library fetch its own, so each call gives a
  // different salt.
  if (crypt_gensalt_rn("$y$", 1, nullptr, 0, salt, sizeof salt) == nullptr) return {};
  crypt_data data{};
  const char* hash = crypt_r(kPassword, salt, &data);
  // crypt_r reports failure as null or as a string starting with '*', depending on the library;
  // both become an empty string here.
  return hash == nullptr || hash[0] == '*' ? std::string() : std::string(hash);
}

const std::string& shutdownEventName() {
  // Built once, with the id of the process that calls first. ServerExec asks for it before start()
  // forks, so the server receives the test process's name and not one made from its own id.
  static const std::string name = "/qdsrv-test-shutdown-" + std::to_string(getpid());
  return name;
}

WorkDir::WorkDir(bool withSyntaxFile) {
  std::string pattern = (fs::temp_directory_path() / "qdsrv-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real path. Every early return
  // from here on leaves `ready_` false.
  if (!mkdtemp(pattern.data())) return;
  path_ = pattern;
  std::error_code error;
  fs::create_directory(logDir(), error);
  for (const char* file : {"typeinfo.zvs", "getinfo.zvs", "raduzod.zvs"})
    if (withSyntaxFile || std::string(file) != "raduzod.zvs")
      fs::copy_file(fs::path(QD_DATA) / file, fs::path(path_) / file, error);
  fs::copy(fs::path(QD_DATA) / "qd", fs::path(path_) / "qd", fs::copy_options::recursive, error);
  if (!qbx::Account::create(path_, "DEMO", {}).ok) return;
  std::unique_ptr<qbx::Account> account;
  if (!qbx::Account::open(path_, "DEMO", &account).ok) return;
  if (!account->addUser(kUser, kPassword, true).ok) return;
  // The account's tool hashes at the full cost; each of the user's logins would pay it again.
  const std::string hash = cheapPasswordHash();
  // The hash can stand between quotes as it is, since crypt's output contains no single quote.
  const std::string update = "UPDATE main.zv_users SET password_hash = '" + hash +
                             "' WHERE user_name = '" + kUser + "'";
  ready_ = !hash.empty() &&
           sqlite3_exec(account->database(), update.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

WorkDir::~WorkDir() {
  std::error_code ignored;
  // The path is empty when no directory was made. The error code overload keeps the destructor
  // from throwing.
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

std::vector<std::string> WorkDir::logFiles() const {
  std::vector<std::string> files;
  std::error_code error;
  // With an error code, a missing log directory gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(logDir(), error))
    files.push_back(entry.path().string());
  return files;
}

std::unique_ptr<Server> Server::startListening(const WorkDir& dir,
                                              const std::vector<std::string>& words, int port) {
  // The first word is "0" where a spawned server gets its descriptor number. Port 40123, for
  // example, gives "0", "-s40123" and then the caller's words.
  std::vector<std::string> all = {"0", "-s" + std::to_string(port)};
  all.insert(all.end(), words.begin(), words.end());
  auto server = std::unique_ptr<Server>(new Server);
  server->pid_ = start(dir, all, false);
  return server;
}

std::unique_ptr<Server> Server::listen(const WorkDir& dir, const std::vector<std::string>& words) {
  // Declared before `server`, so it outlives it here: on a timeout the server is killed first and
  // its port let go afterwards.
  PortReservation reserved;
  const int port = reserved.port();
  auto server = startListening(dir, words, port);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (!server->client_ && std::chrono::steady_clock::now() < deadline) {
    // Until the server listens, the reserved port refuses connections, so a failed attempt only
    // means trying again.
    server->client_ = testclient::Client::connectTcp("127.0.0.1", port, nullptr);
    if (!server->client_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return server->client_ ? std::move(server) : nullptr;
}

std::unique_ptr<Server> Server::listenUnconnected(const WorkDir& dir,
                                                 const std::vector<std::string>& words) {
  PortReservation reserved;
  const int port = reserved.port();
  auto server = startListening(dir, words, port);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  // Polls by probing the port instead of connecting, so the server sees no connection from the
  // wait itself.
  while (!portTaken(port) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return portTaken(port) ? std::move(server) : nullptr;
}

std::unique_ptr<Server> Server::spawn(const WorkDir& dir, const std::vector<std::string>& words) {
  int port = 0;
  const int listener = loopbackListener(&port);
  auto server = std::unique_ptr<Server>(new Server);
  // Connecting before accept works in one thread because the kernel completes the handshake and
  // queues the connection on the listener.
  server->client_ = testclient::Client::connectTcp("127.0.0.1", port, nullptr);
  const int accepted = accept(listener, nullptr, nullptr);  // inherited: no CLOEXEC
  ::close(listener);
  if (!server->client_ || accepted < 0) return nullptr;
  std::vector<std::string> all = {std::to_string(accepted)};
  all.insert(all.end(), words.begin(), words.end());
  // The descriptor keeps its number across fork and exec, so the first word is valid in the
  // server. This process then closes its copy; otherwise the client would not see the end of the
  // connection when the server closes its side.
  server->pid_ = start(dir, all, true);
  ::close(accepted);
  return server;
}

int Server::waitExit(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    // Checked before the deadline, so a timeout of 0 still notices a process that has already
    // ended.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Once reaped, the process id may be given to another process, so the destructor must not
      // signal it.
      reaped_ = true;
      // A signal is reported as in a shell: SIGKILL, number 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Server::~Server() {
  // The test for a positive id matters: kill with -1 would signal every process this user may
  // signal.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this wait is short, and it leaves no zombie behind.
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace serverharness
