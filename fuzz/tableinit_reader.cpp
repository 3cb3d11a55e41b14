// Reads arbitrary bytes as a table-initializer text, in the reader set-ups the server uses, and
// prints what was read the way the log does, then reads the printed text back.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "object/ref.h"
#include "platform/nihcl/nihcl.h"
#include "table/table.h"
#include "table/tableinitparser.h"
#include "table/tablestream.h"
#include "value/number.h"

namespace {

// Swallows what the printer writes.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

Ref<Table> read(TableInitParser& parser) {
  Table* table = nullptr;
  Ref<Status>::adopt(parser.parse(&table));
  return Ref<Table>::adopt(table);
}

// Newline rows with empty rows dropped: the character map ("=", all rows data) and the
// printer's output ("," and the first row as names).
Ref<Table> readNewlineRows(std::istream& in, char colDelim, bool firstRowIsData) {
  TableInitDelimiters chars;
  chars.rowDelim = '\n';
  chars.colDelim = colDelim;
  TableInitParser parser(in, firstRowIsData, false, true, chars);
  return read(parser);
}

// The first byte picks the set-up: 0 data files, 1 syntax templates, 2 braces, 3 first row as
// names, 4 the character map's newline rows, 5 the printer's output.
Ref<Table> readText(uint8_t mode, const std::string& text) {
  std::istringstream in(text);
  switch (mode % 6) {
    case 4:
      return readNewlineRows(in, '=', true);
    case 5:
      return readNewlineRows(in, ',', false);
    default: {
      TableInitParser parser(in, mode % 6 != 3, false, mode % 6 == 1, mode % 6 == 2);
      return read(parser);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Ref<Table> table =
      readText(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!table) return 0;

  TableStream stream("fuzz");
  NullBuffer buffer;
  std::ostream log(&buffer);
  Number everything(int32_t{0x1F});
  stream.printTable(table.get(), log, nullptr, &everything);

  std::ostringstream printed;
  Number plain(int32_t{1});
  stream.printTable(table.get(), printed, nullptr, &plain);
  std::istringstream in(printed.str());
  readNewlineRows(in, ',', false);
  return 0;
}
