// Feeds arbitrary bytes to the login preamble of listening mode in the reads the server makes,
// checking that every field read keeps at most its 1022 characters and ends in a NUL, then hands
// the remote command line's words to the argument handler as start-up does, checking that they
// leave the local bounds no longer and name no character map outside the qd folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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
  settings.listenPort = 1500;
  settings.inactivityMinutes = 30;
  settings.checkInterval = 20;
  for (std::string& word : remoteArguments(preamble.commandLine()))
    processRemoteArgument(settings, word.data());
  check(settings.inactivityMinutes > 0 && settings.inactivityMinutes <= 30);
  check(settings.checkInterval >= 1 && settings.checkInterval <= 20);
  if (settings.charMapFile) {
    const std::string map = settings.charMapFile->chars();
    check(map.find('/') == std::string::npos && map.find("..") == std::string::npos);
  }
  return 0;
}
