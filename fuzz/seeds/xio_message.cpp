// Writes the seed corpus of fuzz_xio_message: messages written by the system's own writer.
#include <cstdio>
#include <string>
#include <vector>

#include "object/ref.h"
#include "object/status.h"
#include "platform/nihcl/nihcl.h"
#include "stream/memorychannel.h"

namespace {

bool writeSeed(const std::string& folder, const char* name, const Object& object) {
  const XIOWriteResult message = writeXIOMessage(&object);
  if (!message.ok) {
    std::fprintf(stderr, "%s: %s\n", name, message.statusMessage.c_str());
    return false;
  }
  const std::string path = folder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written =
      std::fwrite(message.bytes.data(), 1, message.bytes.size(), file) == message.bytes.size();
  return std::fclose(file) == 0 && written;
}

Ref<Status> errorStatus(uint32_t code, bool isNull, const char* facility,
                        const std::string& message, int32_t externError) {
  return Ref<Status>::adopt(
      ErrorStatus::create(code, isNull, facility, message.c_str(), externError));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
    return 2;
  }
  NIHCL::initialize();
  const std::string folder = argv[1];
  const Ref<Status> shortError = errorStatus(0x70200009, false, "XIOERR", "bad", -1);
  const Ref<Status> nullError = errorStatus(0x40240005, true, "DAZOVUDA", std::string(29, 'm'), 7);
  const Ref<Status> longError =
      errorStatus(0x1024000A, false, "DAZOVUDA", std::string(300, 'x'), 65536);
  const Ref<Status> hugeError =
      errorStatus(0x40260012, false, "DBCAPERR", std::string(70000, 'y'), 0);
  bool ok =
      writeSeed(folder, "success", successStatus()) && writeSeed(folder, "null", nullStatus()) &&
      writeSeed(folder, "out_of_memory", outOfMemoryStatus()) &&
      writeSeed(folder, "error_short", *shortError) &&
      writeSeed(folder, "error_null", *nullError) && writeSeed(folder, "error_long", *longError) &&
      writeSeed(folder, "error_huge", *hugeError);
  return ok ? 0 : 1;
}
