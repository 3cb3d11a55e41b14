// Feeds arbitrary bytes to the login preamble of listening mode in the reads the server makes,
// checking that every field read keeps at most its 1022 characters and ends in a NUL, then hands
// the remote command line's words to the argument handler as start-up does.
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
  for (std::string& word : remoteArguments(preamble.commandLine()))
    processArgument(settings, word.data());
  return 0;
}
