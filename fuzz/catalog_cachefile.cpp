// Fuzz target of the account cache file: arbitrary bytes after a set-up byte become the account's
// ".zv_fileinfo", which the dictionary's first load reads with the cache-file flag set and names
// (bit 0 of the set-up byte turns name mapping on). The capsule makes no connection and no
// cursor, so a load goes no further than its listing, and a failed read reaches a ZV.FILEINFO
// that cannot run.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "catalog/qdodict.h"
#include "dbaccess/qdcapsule.h"
#include "platform/nihcl/nihcl.h"
#include "table/table.h"
#include "table/tableinitparser.h"
#include "value/number.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAccount = "FUZZ";

// The dictionary's view of a session: the database name, the schema and the flags, no cursors.
class CacheCapsule : public QdCapsule {
 public:
  CacheCapsule() : QdCapsule(Ref<Text>::adopt(new Text(kAccount)).get(), nullptr, nullptr,
                             nullptr, 0, 0, nullptr) {}
  Text* getSchemaName() const override { return new Text(kAccount); }
  Text* getCurrentOwner() override { return new Text(kAccount); }
  uint32_t getMaxCursors() override { return 1; }
  Cursor* newCursor() override { return nullptr; }
};

Ref<Table>* syntax = nullptr;
fs::path* workDirectory = nullptr;

void removeWorkDirectory() {
  std::error_code ignored;
  fs::remove_all(*workDirectory, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  const fs::path dir = fs::temp_directory_path() / ("fuzz_cachefile." + std::to_string(::getpid()));
  fs::create_directories(dir / kAccount);
  fs::current_path(dir);
  workDirectory = new fs::path(dir);
  std::atexit(removeWorkDirectory);
  ::setenv("ZV_USE_FILEINFO", "yes", 1);
  std::istringstream templates("\"CallZV_FILEINFO\", \"CALL *ZV.FILEINFO(?)\";");
  TableInitParser parser(templates, true, false, true, false);
  Table* table = nullptr;
  Ref<Status>::adopt(parser.parse(&table));
  syntax = new Ref<Table>(Ref<Table>::adopt(table));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  {
    std::ofstream out(fs::path(kAccount) / ".zv_fileinfo", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  ::setenv("ZV_NAME_MAPPING", (data[0] & 1) ? "yes" : "no", 1);
  auto* capsule = new CacheCapsule;
  {
    QdODBCDict dictionary(syntax->get(), nullptr, 0);
    dictionary.setCapsule(capsule);
    Ref<Status> status = Ref<Status>::adopt(dictionary._loadDictionary(nullptr));
    // Every local row is named, and its maps name the empty qualifier and that name.
    IndexedTable& map = *dictionary.localTableMap();
    for (int32_t row = 0; row < map.getNumRows() && dictionary.loaded(); ++row) {
      if (!map.getCell(row, 0)->isKindOf(Text::desc())) std::abort();
      Datum* columns = map.getCell(row, 6);
      if (!columns->isKindOf(AbsTable::desc())) std::abort();
      Text* owner = static_cast<AbsTable*>(columns)->getColumnName(1, 0);
      if (!owner || !owner->isEqual(*static_cast<Text*>(map.getCell(row, 0)))) std::abort();
    }
  }
  Ref<Status>::adopt(DBCapsule::destroy(capsule));
  return 0;
}
