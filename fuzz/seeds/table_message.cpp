// Writes the seed corpus of fuzz_table_message: tables written by the system's own writer,
// without the version byte and the table's object token that the target puts in front.
#include <cstdio>
#include <string>

#include "object/ref.h"
#include "object/status.h"
#include "platform/nihcl/nihcl.h"
#include "stream/memorychannel.h"
#include "table/table.h"
#include "value/decimal.h"
#include "value/number.h"
#include "value/text.h"

namespace {

bool writeSeed(const std::string& folder, const char* name, const Table& table) {
  const XIOWriteResult message = writeXIOMessage(&table);
  // The table must be held once only, so that it travels unshared behind the token 0x16.
  if (!message.ok || message.bytes.size() < 2 || message.bytes[1] != 0x16) {
    std::fprintf(stderr, "%s: %s\n", name, message.statusMessage.c_str());
    return false;
  }
  const std::string path = folder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const size_t size = message.bytes.size() - 2;
  const bool written = std::fwrite(message.bytes.data() + 2, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

Ref<Table> table(int32_t rows, int32_t cols) { return Ref<Table>::adopt(new Table(rows, cols)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
    return 2;
  }
  NIHCL::initialize();
  const std::string folder = argv[1];

  Ref<Table> numbers = table(2, 1);
  numbers->setCell(0, 0, 5);
  numbers->setCell(1, 0, 7);

  Ref<Table> described = table(2, 3);
  described->setTitle("Title");
  described->setColumnName(0, "a");
  described->setColumnName(1, "b");
  described->setColumnName(1, "alias");
  described->setCell(0, 0, "text");
  described->setCell(0, 1, Ref<Number>::adopt(new Number(2.5)).get());
  described->setCell(1, 2, Ref<Decimal>::adopt(new Decimal("12.34", nullptr)).get());
  described->setCell(1, 0, table(1, 1).get());
  described->setStatus(nullStatus());
  described->setResizable(false);

  Ref<Table> withStatuses = table(0, 0);
  withStatuses->resize(3, 0);
  withStatuses->resize(3, 2);
  withStatuses->setCell(2, 1, "last");

  const bool ok =
      writeSeed(folder, "numbers", *numbers) && writeSeed(folder, "nil_cells", *table(2, 3)) &&
      writeSeed(folder, "no_cells", *table(0, 5)) && writeSeed(folder, "refused", *table(-1, 3)) &&
      writeSeed(folder, "described", *described) &&
      writeSeed(folder, "row_statuses", *withStatuses);
  return ok ? 0 : 1;
}
