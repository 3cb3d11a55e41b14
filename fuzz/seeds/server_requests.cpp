// Writes the seed corpus of fuzz_server_requests: request streams as a client sends them, the
// sync token before each request message, and the bytes that end the loop.
#include <string>
#include <vector>

#include "seedfolder.h"
#include "stream/memorychannel.h"
#include "table/table.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// The sync byte is part of the result, so several requests can be joined with + into one stream. A
// null argument gives a table of one column, not a second cell left empty.
std::string request(int32_t code, Datum* argument = nullptr) {
  Ref<Table> table = Ref<Table>::adopt(new Table(1, argument ? 2 : 1));
  Ref<Number> number = Ref<Number>::adopt(new Number(code));
  // A status that setCell returns must be released here; a refusal does not stop the seed from
  // being written.
  if (Status* st = table->setCell(0, 0, number.get())) st->release();
  if (argument)
    if (Status* st = table->setCell(0, 1, argument)) st->release();
  const XIOWriteResult message = writeXIOMessage(table.get());
  std::string bytes(1, static_cast<char>(0xA5));
  bytes.append(message.bytes.begin(), message.bytes.end());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    Ref<Number> infoType = Ref<Number>::adopt(new Number(int32_t{17}));
    Ref<Text> sql = Ref<Text>::adopt(new Text("SELECT * FROM ORDERS"));
    folder.write("no_operation", request(-1));
    folder.write("old_and_invalid", request(99) + request(127));
    folder.write("options_and_info", request(102) + request(101, infoType.get()));
    // Codes 100 to 126 inclusive give 27 requests in one stream, none with an argument; the 99 and
    // 127 of old_and_invalid lie just outside this range.
    folder.write("every_code", [] {
      std::string all;
      for (int32_t code = 100; code <= 126; ++code) all += request(code);
      return all;
    }());
    folder.write("exec_direct", request(122, sql.get()));
    folder.write("unexpected", "ABC");
    // request() builds tables only, so this message of another class gets its sync byte by hand.
    const Ref<Status> status = Ref<Status>::adopt(
        ErrorStatus::create(0x40240032, false, "DAZOVUDA", "not a request"));
    const XIOWriteResult message = writeXIOMessage(status.get());
    folder.write("not_a_table",
                 std::string(1, static_cast<char>(0xA5)) +
                     std::string(message.bytes.begin(), message.bytes.end()));
  });
}
