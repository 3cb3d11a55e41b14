// Feeds arbitrary bytes to the login preamble of listening mode in the reads the server makes,
// checking that every field read keeps at most its 1022 characters and ends in a NUL, then hands
// the remote command line's words to the argument handler as start-up does, checking that they
// leave the local bounds no longer, the mode and the account as the local words set them, name no
// character map outside the qd folder, and that none of the log's lines for them begins with a
// text of the client's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nihcl/nihcl.h"
#include "server/commandline.h"
#include "server/preamble.h"
#include "server/startup.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// A field that is read keeps at most 1022 characters; one still being read may hold one more at
// the place that later bytes overwrite, and still ends in a NUL.
void checkField(const char* field, bool read) {
  const size_t within = read ? LoginPreamble::kKept + 1 : LoginPreamble::kFieldSize;
  check(std::memchr(field, '\0', within) != nullptr);
}

// Every line of the log's text for the words is one of the lines it writes.
void checkLogLines(std::string_view log) {
  constexpr std::string_view kStarts[] = {"Remote command line arguments:", "    Remote Arg = ",
                                          "Remote argument ", "Done scanning remote command line."};
  while (!log.empty()) {
    const size_t end = log.find('\n');
    check(end != std::string_view::npos);
    const std::string_view line = log.substr(0, end);
    bool known = false;
    for (std::string_view start : kStarts) known = known || line.starts_with(start);
    check(known);
    for (const char c : line) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    log.remove_prefix(end + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoginPreamble preamble;
  size_t at = 0;
  while (!preamble.complete() && at < size) {
    const size_t count = std::min<size_t>(static_cast<size_t>(preamble.wanted()), size - at);
    check(count >= 1);
    preamble.take(data + at, static_cast<int32_t>(count));
    at += count;
  }
  for (const char* field : {preamble.user(), preamble.password(), preamble.commandLine()})
    checkField(field, preamble.complete());
  if (!preamble.complete()) return 0;
  ServerSettings settings;
  settings.debugFlag = true;
  settings.listenPort = 1500;
  settings.inactivityMinutes = 30;
  settings.checkInterval = 20;
  char account[] = "DEMO";
  processArgument(settings, account);
  std::vector<std::string> words = remoteArguments(preamble.commandLine());
  checkLogLines(processRemoteArguments(settings, words));
  check(settings.listenPort == 1500 && settings.positionalCount == 1);
  check(std::string_view(settings.databaseName->chars()) == "DEMO");
  check(!settings.userName && !settings.password);
  check(settings.inactivityMinutes > 0 && settings.inactivityMinutes <= 30);
  check(settings.checkInterval >= 1 && settings.checkInterval <= 20);
  if (settings.charMapFile) {
    const std::string map = settings.charMapFile->chars();
    check(map.find('/') == std::string::npos && map.find("..") == std::string::npos);
  }
  return 0;
}
