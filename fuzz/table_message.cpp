// Reads arbitrary bytes as the body of one Table message (after the version byte and the
// table's object token), then uses what was read the way the server does.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <streambuf>
#include <vector>

#include "object/ref.h"
#include "platform/nihcl/nihcl.h"
#include "stream/memorychannel.h"
#include "table/table.h"

namespace {

// Swallows what printOn writes.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

void use(Table& table) {
  writeXIOMessage(&table);
  for (int32_t row = 0; row < table.getNumRows() && row < 4; ++row)
    for (int32_t col = 0; col < table.getNumCols() && col < 4; ++col) table.getCell(row, col);
  table.getColumnIndex("a");
  table.getColumnName(0, 0);
  table.getRowStatus(0);
  // Operations whose cost grows with the dimensions run on tables of a size a request has.
  // The printed form is among them: it walks every column, cells or none.
  if ((uint64_t(table.getNumRows()) + 2) * (uint64_t(table.getNumCols()) + 2) > 4096) return;
  NullBuffer buffer;
  std::ostream out(&buffer);
  table.printOn(out);
  if (table.getNumCols() > 0) table.sortByColumn(0);
  if (table.getNumRows() > 1) table.deleteRows(0, 1);
  table.insertColumns(0, 1);
  table.setCell(1, 1, int32_t{1});
  // Column information from the wire follows its columns through these.
  Ref<Table>::adopt(table.getColumns(1, 2));
  Ref<Table>::adopt(table.copyNested(nullptr));
  Ref<Table>::adopt(new Table(static_cast<const AbsTable&>(table)));
  if (table.getNumCols() > 1) table.deleteColumns(1, 1);
  writeXIOMessage(&table);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> message = {0x03, 0x16};
  message.insert(message.end(), data, data + size);
  XIOReadResult read = readXIOMessage(message);
  if (read.ok && read.object && read.object->isKindOf(Table::desc()))
    use(static_cast<Table&>(*read.object));
  return 0;
}
