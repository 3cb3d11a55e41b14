// Writes the seed corpus of fuzz_xio_message: messages written by the system's own writer.
#include <string>

#include "object/ref.h"
#include "object/status.h"
#include "seedfolder.h"
#include "stream/memorychannel.h"
#include "table/table.h"
#include "value/binary.h"
#include "value/datetime.h"
#include "value/decimal.h"
#include "value/interval.h"
#include "value/money.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// A message the writer refuses is reported under the seed's name with the writer's own text, and
// no seed is written for it.
void writeSeed(SeedFolder& folder, const char* name, const Object& object) {
  const XIOWriteResult message = writeXIOMessage(&object);
  if (message.ok)
    folder.write(name, message.bytes);
  else
    folder.fail(name, message.statusMessage);
}

// The Ref adopts the new status without adding a reference. The message goes through c_str(), so
// it would end at an embedded zero byte.
Ref<Status> errorStatus(uint32_t code, bool isNull, const char* facility,
                        const std::string& message, int32_t externError) {
  return Ref<Status>::adopt(
      ErrorStatus::create(code, isNull, facility, message.c_str(), externError));
}

// A request-like table holding a value of every class, one cell shared with another.
Ref<Table> tableOfValues() {
  Ref<Table> table = Ref<Table>::adopt(new Table(2, 5));
  table->setTitle("values");
  table->setColumnName(0, "code");
  const Ref<Datum> values[] = {
      Ref<Datum>::adopt(new Number(int32_t{122})),
      Ref<Datum>::adopt(new Text("SELECT * FROM t")),
      Ref<Datum>::adopt(new Decimal("-12.50", nullptr)),
      Ref<Datum>::adopt(new Money("$3.25", nullptr)),
      Ref<Datum>::adopt(new DateTime("12/25/99 13:45:30", nullptr, 1, 6, 0)),
      Ref<Datum>::adopt(new Interval("3 12:30:15", nullptr, 13, 3, 6)),
      Ref<Datum>::adopt(new Binary("\x01\x00\xff", 3, true)),
      Ref<Datum>::adopt(new Number(2.5)),
  };
  int32_t cell = 0;
  for (const Ref<Datum>& value : values) {
    // Fills row by row: index 4 goes to (0,4), index 5 to (1,0) and the last, index 7, to (1,2). A
    // value added to the list moves those after it, and a tenth would land on the shared cell
    // (1,4).
    table->setCell(cell / 5, cell % 5, value.get());
    ++cell;
  }
  // The same Text object as in (0,1), not an equal copy, so the writer meets one object twice;
  // (1,3) stays unset.
  table->setCell(1, 4, values[1].get());
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    writeSeed(folder, "success", successStatus());
    writeSeed(folder, "null", nullStatus());
    writeSeed(folder, "out_of_memory", outOfMemoryStatus());
    writeSeed(folder, "error_short", *errorStatus(0x70200009, false, "XIOERR", "bad", -1));
    // The temporary Ref lives until the end of the whole statement, so the dereferenced status
    // stays valid while it is written.
    writeSeed(folder, "error_null",
              *errorStatus(0x40240005, true, "DAZOVUDA", std::string(29, 'm'), 7));
    // 300 characters exceed what one length byte can count (255), and the extern error 65536 is
    // one above the 16-bit maximum.
    writeSeed(folder, "error_long",
              *errorStatus(0x1024000A, false, "DAZOVUDA", std::string(300, 'x'), 65536));
    // 70000 characters exceed 65535, the most a 16-bit length can count.
    writeSeed(folder, "error_huge",
              *errorStatus(0x40260012, false, "DBCAPERR", std::string(70000, 'y'), 0));
    writeSeed(folder, "table_of_values", *tableOfValues());
  });
}
