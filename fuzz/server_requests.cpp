// Fuzz target of the request loop: arbitrary bytes from the client of a server whose start-up
// is complete, over a socket pair, served by the real service on a temporary demo account.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/nihcl/nihcl.h"
#include "platform/qbx/accounts/account.h"
#include "server/qdosvc.h"
#include "server/requestloop.h"
#include "transport/comms.h"
#include "transport/commstransport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "fuzz-Secret-1";

ServerProcess* process = nullptr;
ServerSettings* settings = nullptr;

// A working directory with the data files and the account, then the service connected to it.
bool startService() {
  std::string pattern = (fs::temp_directory_path() / "qdsrv-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  std::error_code error;
  for (const char* file : {"typeinfo.zvs", "getinfo.zvs", "raduzod.zvs"})
    fs::copy_file(fs::path(QD_DATA) / file, fs::path(pattern) / file, error);
  if (!qbx::Account::create(pattern, "DEMO", {}).ok) return false;
  std::unique_ptr<qbx::Account> account;
  if (!qbx::Account::open(pattern, "DEMO", &account).ok ||
      !account->addUser("demo", kPassword, true).ok)
    return false;
  if (chdir(pattern.c_str()) != 0) return false;

  process = new ServerProcess;
  settings = new ServerSettings;
  settings->inactivityMinutes = 0;  // no wait slices: the bytes are all there
  Status* status = nullptr;
  Ref<Text> database = Ref<Text>::adopt(new Text("DEMO"));
  Ref<Text> user = Ref<Text>::adopt(new Text("demo"));
  Ref<Text> password = Ref<Text>::adopt(new Text(kPassword));
  Ref<Text> options = Ref<Text>::adopt(new Text("-R6"));
  process->service.reset(
      new ODBCSvc(database.get(), user.get(), password.get(), options.get(), 0, &status));
  if (status) {
    status->release();
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  comms_init();
  // The loop's log lines would only slow the runs down.
  std::cerr.rdbuf(nullptr);
  if (!startService()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  // The client's bytes, then its end of sending; the answers are drained so that no write of
  // the server blocks.
  std::thread client([&] {
    for (size_t sent = 0; sent < size;) {
      const ssize_t n = ::send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(ends[1], SHUT_WR);
    char sink[4096];
    while (::recv(ends[1], sink, sizeof sink, 0) > 0) {
    }
  });

  int kind = 0, systemError = 0;
  process->socketNumber = ends[0];
  process->connection = comms_open_socket(0, ends[0], &kind, &systemError);
  if (process->connection >= 0) {
    process->inputChannel = makeXIO(process->connection, true, XIO::kServerMode, nullptr, nullptr);
    process->outputChannel = makeXIO(process->connection, true, XIO::kServerMode, nullptr, nullptr);
    runRequestLoop(*process, *settings);
    process->inputChannel.reset();
    process->outputChannel.reset();
    comms_close(process->connection);
  } else {
    ::close(ends[0]);
  }
  process->connection = -1;
  client.join();
  ::close(ends[1]);
  return 0;
}
