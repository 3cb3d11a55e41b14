// Writes the seed corpus of fuzz_xio_channel: a control byte, then sync bytes and messages
// written by the system's own writer, with stray bytes between them.
#include <string>
#include <vector>

#include "object/ref.h"
#include "object/status.h"
#include "seedfolder.h"
#include "stream/memorychannel.h"
#include "table/table.h"
#include "value/number.h"
#include "value/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes message(const Object& object) { return writeXIOMessage(&object).bytes; }

// A request table like the client's: the code in (0,0), arguments after it.
Ref<Table> request(int32_t code, const char* argument) {
  Ref<Table> table = Ref<Table>::adopt(new Table(1, 2));
  table->setCell(0, 0, code);
  table->setCell(0, 1, argument);
  return table;
}

Bytes stream(uint8_t control, const std::vector<Bytes>& parts) {
  Bytes joined = {control};
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    const Bytes sync = {0xA5};
    const Bytes execDirect = message(*request(122, "SELECT name FROM staff WHERE id = ?"));
    const Bytes noOperation = message(*request(-1, ""));
    const Bytes longText = message(*Ref<Text>::adopt(new Text(std::string(9000, 't').c_str())));
    folder.write("one_request", stream(0x00, {sync, execDirect}));
    folder.write("requests_in_small_reads", stream(0x07, {sync, noOperation, sync, execDirect}));
    folder.write("long_text_translated", stream(0x80, {sync, longText}));
    folder.write("stray_bytes_between",
                 stream(0x01, {{0xAE, 0x00}, sync, noOperation, {0x41, 0x42}, sync, execDirect}));
    folder.write("status_after_version_error",
                 stream(0x00, {sync, {0x07}, sync, message(successStatus())}));
    Bytes cut = execDirect;
    cut.resize(cut.size() / 2);
    folder.write("message_cut_short", stream(0x03, {sync, cut}));
  });
}
