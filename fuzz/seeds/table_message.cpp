// Writes the seed corpus of fuzz_table_message: tables written by the system's own writer,
// without the version byte and the table's object token that the target puts in front.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "object/ref.h"
#include "object/status.h"
#include "seedfolder.h"
#include "stream/memorychannel.h"
#include "table/table.h"
#include "value/decimal.h"
#include "value/number.h"
#include "value/text.h"

namespace {

void writeSeed(SeedFolder& folder, const char* name, const Table& table) {
  const XIOWriteResult message = writeXIOMessage(&table);
  // The table must be held once only, so that it travels unshared behind the token 0x16.
  if (!message.ok || message.bytes.size() < 2 || message.bytes[1] != 0x16) {
    folder.fail(name, message.statusMessage);
    return;
  }
  folder.write(name, std::span(message.bytes).subspan(2));
}

Ref<Table> table(int32_t rows, int32_t cols) { return Ref<Table>::adopt(new Table(rows, cols)); }

// A 1 x 2 table with column information (two texts under tag 9): no writer makes one, so it is
// read from bytes spliced from the texts' own messages.
Ref<Table> withColumnInfo() {
  std::vector<uint8_t> message = {0x03, 0x16, 0x05, 0x02, 0, 0, 0, 1, 0x06, 0x02, 0, 0, 0, 2,
                                  0x09, 0xC6, 0x01, 0x02, 0, 0, 0, 2};
  for (const char* characters : {"x", "y"}) {
    Ref<Text> text = Ref<Text>::adopt(new Text(characters));
    const XIOWriteResult written = writeXIOMessage(text.get());
    if (!written.ok) return {};
    message.push_back(0x02);
    message.insert(message.end(), written.bytes.begin() + 1, written.bytes.end());
  }
  message.insert(message.end(), {0x00, 0x00});
  XIOReadResult read = readXIOMessage(message);
  if (!read.ok || !read.object || !read.object->isKindOf(Table::desc())) return {};
  return Ref<Table>::share(static_cast<Table*>(read.object.get()));
}

// Tables of 1 x 2 cells, each level's two cells holding the same table of the level below: the
// writer sends each table once and refers back to it, so a few bytes a level reach 2^levels
// paths. The printed form of a table shows every path, so the seed keeps to a few levels.
Ref<Table> sharedNested(int32_t levels) {
  Ref<Table> top = table(1, 1);
  top->setCell(0, 0, 7);
  for (int32_t level = 0; level < levels; ++level) {
    Ref<Table> next = table(1, 2);
    next->setCell(0, 0, top.get());
    next->setCell(0, 1, top.get());
    top = next;
  }
  return top;
}

// A 49 x 63 table without cells, followed by bytes after its end tag: an input the fuzzer
// reported as slow, kept as it was found.
constexpr uint8_t kWideWithoutCells[] = {
    0x06, 0x01, 0x00, 0x3F, 0x02, 0x01, 0x00, 0x0F, 0x05, 0x02, 0x00, 0x00,
    0x00, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x76, 0x02,
    0x76, 0x07, 0x76, 0x02, 0x76, 0x02, 0x00, 0x01, 0x00, 0x76, 0x31, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x76, 0x02, 0x76, 0x07, 0x76,
    0x02, 0x76, 0x02, 0x00, 0x01, 0x00, 0x76, 0x07, 0x76, 0x02, 0x76, 0x00,
    0x02, 0x76, 0x07, 0x76, 0x02, 0x76, 0x02, 0x76, 0x02, 0x76, 0x02, 0x76,
    0x07, 0x76, 0x02, 0x76, 0x02, 0x76, 0x07, 0x76, 0x02, 0x76, 0x02, 0x76,
    0x02, 0x76, 0x07, 0x76, 0x02, 0x07, 0x76, 0x02, 0x76, 0x00, 0x02, 0x76,
    0x07, 0x76, 0x02, 0x76, 0x02, 0x76, 0x02, 0x76, 0x02, 0x76, 0x07, 0x76,
    0x02, 0x76, 0x02, 0x76, 0x07, 0x76, 0x02, 0x76, 0x02, 0x76, 0x02, 0x76,
    0x07, 0x76, 0x02, 0x76, 0x02, 0x76, 0x02, 0x76, 0x02, 0x02, 0x76, 0x5B,
};

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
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

    writeSeed(folder, "numbers", *numbers);
    writeSeed(folder, "nil_cells", *table(2, 3));
    writeSeed(folder, "no_cells", *table(0, 5));
    writeSeed(folder, "refused", *table(-1, 3));
    writeSeed(folder, "described", *described);
    writeSeed(folder, "row_statuses", *withStatuses);
    writeSeed(folder, "shared_nested", *sharedNested(12));
    folder.write("wide_without_cells", std::span(kWideWithoutCells));
    if (Ref<Table> info = withColumnInfo(); info && info->hasColumnInfo())
      writeSeed(folder, "column_info", *info);
    else
      folder.fail("column_info", "the table with column information did not read");
  });
}
