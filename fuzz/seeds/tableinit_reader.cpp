// Writes the seed corpus of fuzz_tableinit_reader: tables printed by TableStream with several
// settings, each behind the set-up byte that the target reads first.
#include <sstream>
#include <string>

#include "object/ref.h"
#include "seedfolder.h"
#include "table/table.h"
#include "table/tablestream.h"
#include "value/datetime.h"
#include "value/decimal.h"
#include "value/interval.h"
#include "value/money.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// printTable gets the settings as the address of a local Number, so that object has to last
// through the call.
std::string printed(const Table& table, int32_t settings) {
  TableStream stream("seeds");
  std::ostringstream out;
  Number setting(settings);
  stream.printTable(&table, out, nullptr, &setting);
  return out.str();
}

// Takes over the caller's reference, so the result of new can be passed directly. The value is
// released once the cell has been set: do not pass null, and do not use the pointer afterwards.
void put(Table& table, int32_t row, int32_t col, Datum* value) {
  table.setCell(row, col, value);
  value->release();
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    Ref<Table> values = Ref<Table>::adopt(new Table(2, 8));
    values->setTitle("values");
    values->setColumnName(0, "text");
    values->setColumnName(0, "alias");
    values->setColumnName(1, "number");
    values->setCell(0, 0, "a \"quoted\" (text)\t\xe9");
    values->setCell(0, 1, int32_t{42});
    put(*values, 0, 2, new Decimal("12.50", nullptr));
    put(*values, 0, 3, new Money("$3", nullptr));
    put(*values, 0, 4, new DateTime("12/25/99 13:45:30", nullptr, 1, 6, 0));
    put(*values, 0, 5, new Interval("3 12:30:15", nullptr, 13, 3, 6));
    put(*values, 0, 6, new Number(1.5));
    Ref<Table> nested = Ref<Table>::adopt(new Table(1, 2));
    nested->setCell(0, 0, "x");
    nested->setCell(0, 1, int32_t{1});
    // This cell is set without put() because the Ref releases its own reference at the end of the
    // scope; put() would release it a second time.
    values->setCell(0, 7, nested.get());
    values->setCell(1, 0, "second");

    // The settings are combined bits: 0x0F is the four lowest, 0x29 is 0x20 + 0x08 + 0x01, and
    // 0x11 adds 0x10 to the 0x01 of printed_header.
    const struct {
      const char* name;
      int32_t settings;
    } seeds[] = {{"printed_plain", 0},
                 {"printed_header", 1},
                 {"printed_statuses", 0x0F},
                 {"printed_bare", 0x29},
                 {"printed_crlf", 0x11}};
    // The set-up byte 5 makes the target read the printer's output.
    for (const auto& seed : seeds)
      folder.write(seed.name, '\x05' + printed(*values, seed.settings));
  });
}
