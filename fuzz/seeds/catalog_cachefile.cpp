// Writes the seed corpus of fuzz_catalog_cachefile: cache files of file-info entries printed by
// TableStream as the administration tool writes them, behind the set-up byte.
#include <sstream>
#include <string>

#include "object/ref.h"
#include "seedfolder.h"
#include "table/table.h"
#include "table/tablestream.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// One row of the cache file; the two columns without a field here are handled in printed().
struct Entry {
  const char* kind;
  const char* file;
  const char* sub;
  int32_t typeCode;
};

// Lays the entries out in a table of six columns and returns its printed text. Column 2 is "main"
// in each row and column 4 is never set, so it stays as the new table has it.
std::string printed(std::initializer_list<Entry> entries) {
  Ref<Table> table = Ref<Table>::adopt(new Table(static_cast<int32_t>(entries.size()), 6));
  int32_t row = 0;
  for (const Entry& e : entries) {
    Ref<Status>::adopt(table->setCell(row, 0, e.kind));
    Ref<Status>::adopt(table->setCell(row, 1, e.file));
    Ref<Status>::adopt(table->setCell(row, 2, "main"));
    Ref<Status>::adopt(table->setCell(row, 3, e.sub));
    Ref<Status>::adopt(table->setCell(row, 5, e.typeCode));
    ++row;
  }
  Ref<Text> delimiters = Ref<Text>::adopt(new Text(",;"));
  Number settings(int32_t{TableStream::kNoColumnTitles | TableStream::kBareValues});
  std::ostringstream out;
  TableStream("seeds").printTable(table.get(), out, delimiters.get(), &settings);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    const std::string files = printed({{"F", "AUDIT", "", 0},
                                       {"F", "CUSTOMERS", "", 2},
                                       {"M", "CUSTOMERS", "PHONES", 2},
                                       {"F", "PRODUCTS", "", 1}});
    // Built from a count and a character because the same form must work for '\0' below, where a
    // string literal would end at once and add no byte. The two seeds differ in this first byte
    // alone.
    folder.write("files-mapped", std::string(1, '\1') + files);
    folder.write("files-unmapped", std::string(1, '\0') + files);
    // The three names differ only in the character between A and B: a space, a hyphen and an
    // underscore.
    folder.write("same-names", std::string(1, '\1') +
                                   printed({{"F", "A B", "", 2}, {"F", "A-B", "", 2},
                                            {"F", "A_B", "", 5}}));
    // The set-up byte with no entries behind it.
    folder.write("empty", std::string(1, '\1'));
  });
}
