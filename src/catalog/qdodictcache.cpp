// The local table map of the account's own files, rebuilt at the first load from one of two
// sources that give the same entries: the account cache file or the ZV.FILEINFO procedure.
// Kept apart from the loader because both sources read outside text into the map.
#include <cstdio>
#include <fstream>
#include <string>

#include "catalog/qdodict.h"
#include "dbaccess/dictionarystatement.h"
#include "dbaccess/qdcapsule.h"
#include "object/worsestatus.h"
#include "table/tableinitparser.h"

namespace {

constexpr const char* kCacheFileName = ".zv_fileinfo";
constexpr const char* kFileInfoProgram = "ZV.FILEINFO";
constexpr int32_t kLocalMapColumns = 8;
constexpr int32_t kLocalMapThreshold = 20;
constexpr int32_t kFileInfoGrowth = 50;
constexpr int32_t kResultCodeArea = 8;

Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

Ref<IndexedTable> newLocalMap(int32_t rows) {
  auto map = Ref<IndexedTable>::adopt(
      new IndexedTable(rows, kLocalMapColumns, 0, kLocalMapThreshold, true));
  if (map) Ref<Status>::adopt(map->setTitle(&emptyText()));
  return map;
}

// The access kind of cell 5: a type code of a Number, else the value model's integer as it is.
int32_t accessKindOfCell(Datum* cell) {
  if (cell->isKindOf(Number::desc())) return QdODBCDict::accessKindOfTypeCode(cell->asInt32());
  return cell->isNil() ? 0 : cell->asInt32();
}

Status* unableToOpen(const std::string& file) {
  char message[160];
  std::snprintf(message, sizeof message, "Unable to open file: %.128s", file.c_str());
  return ErrorStatus::create(statuscode::make(4, MODULERR, 6), false, "MODULERR", message);
}

// The characters of an output area up to its indicator, at most the area less one.
std::string areaText(const char* area, int32_t indicator, int32_t areaSize) {
  if (indicator < 0) return {};
  const int32_t length = std::min(indicator, areaSize - 1);
  std::string text(area, static_cast<size_t>(length));
  const size_t nul = text.find('\0');
  return nul == std::string::npos ? text : text.substr(0, nul);
}

}  // namespace

Status* QdODBCDict::fillLocalRow(IndexedTable& map, int32_t row, const AbsTable& entries,
                                 int32_t entry) {
  auto cell = [&](int32_t col) {
    return entries.getCell(entry, col);  // past the end of the row: NULL
  };
  Text* name1 = textIn(cell(1));
  Datum* name2 = cell(3);
  Datum* name3 = cell(4);
  IndexedTable* columns = nullptr;
  Status* status = _newColumnMap(nullptr, name1, name2, nullptr, nullptr, &columns);
  auto ownedColumns = Ref<IndexedTable>::adopt(columns);
  if (severityOf(status) >= 4) return status;
  IndexedTable* indexes = nullptr;
  status = keepWorse(status, _newIndexNameMap(nullptr, nullptr, &indexes));
  auto ownedIndexes = Ref<IndexedTable>::adopt(indexes);
  if (severityOf(status) >= 4) return status;

  auto kind = Ref<Number>::adopt(new Number(accessKindOfCell(cell(5))));
  if (!kind) return keepWorse(status, &outOfMemoryStatus());
  Ref<Status>::adopt(map.setCell(row, 1, name1));
  Ref<Status>::adopt(map.setCell(row, 2, name2));
  Ref<Status>::adopt(map.setCell(row, 3, name3->isNil() ? &emptyText() : name3));
  Ref<Status>::adopt(map.setCell(row, 4, "TABLE"));
  Ref<Status>::adopt(map.setCell(row, 5, kind.get()));
  Ref<Status>::adopt(map.setCell(row, 6, columns));
  Ref<Status>::adopt(map.setCell(row, 7, indexes));
  return status;
}

// Cuts the new map to its rows, sorts it by the database names and makes it the local map.
Status* QdODBCDict::installLocalTableMap(Ref<IndexedTable> map, int32_t rows) {
  Status* status = successAsNone(map->resize(rows, kLocalMapColumns));
  if (severityOf(status) < 4)
    status = keepWorse(status, successAsNone(map->sortRows(&_compareTableRowsForSort, 1)));
  map->dropIndex();
  localTableMap_ = std::move(map);
  return status;
}

Status* QdODBCDict::_readFileInfoCache() {
  Text* database = capsule_ ? capsule_->getDatabaseName() : nullptr;
  std::string file = database ? std::string(database->chars(), database->getLength()) : "";
  if (database) database->release();
  file += "/";
  file += kCacheFileName;

  std::ifstream in(file, std::ios::binary);
  if (!in) return unableToOpen(file);
  TableInitParser parser(in, true, false, false, false);
  Table* parsed = nullptr;
  Status* held = successAsNone(parser.parse(&parsed));
  auto entries = Ref<Table>::adopt(parsed);
  if (severityOf(held) >= 4) return held;
  if (!entries) return keepWorse(held, &outOfMemoryStatus());

  auto map = newLocalMap(entries->getNumRows());
  if (!map) return keepWorse(held, &outOfMemoryStatus());
  int32_t rows = 0;
  for (; rows < entries->getNumRows(); ++rows) {
    // A row without a file name ends the entries: the empty row after a final ";".
    if (!textIn(entries->getCell(rows, 1))) break;
    Status* filled = fillLocalRow(*map, rows, *entries, rows);
    const bool failed = severityOf(filled) >= 4;
    held = keepWorse(held, filled);
    if (failed) break;
  }
  // A row that could not be made leaves the rows completed before it.
  return keepWorse(held, installLocalTableMap(std::move(map), rows));
}

Status* QdODBCDict::_callFileInfo() {
  auto map = newLocalMap(kFileInfoGrowth);
  if (!map) return &outOfMemoryStatus();
  int32_t rows = 0;
  const int32_t env = environmentHandle();
  const int32_t dbc = connectionHandle();
  DictionaryStatement call(env, dbc);

  Text* found = nullptr;
  Status* held = getTemplate(&templatetype::callFileInfo(), &found);
  auto text = Ref<Text>::adopt(found);
  char code[kResultCodeArea] = {};
  int32_t codeIndicator = 0;
  auto step = [&](DictionaryStatement::ReturnCode rc) {
    held = keepWorse(held, _checkProcedureCall(env, dbc, call.handle(), rc, kFileInfoProgram));
    return severityOf(held) < 4;
  };
  if (severityOf(held) < 4 && step(call.allocate()) &&
      step(call.bindTextOutput(1, code, kResultCodeArea, &codeIndicator)) &&
      step(call.execDirect(text->chars(), static_cast<int32_t>(text->getLength()) + 1))) {
    const std::string result = areaText(code, codeIndicator, kResultCodeArea);
    held = keepWorse(held, _checkFileInfoResultCode(result.c_str()));
    DictionaryStatement::ReturnCode rc = DictionaryStatement::kSuccess;
    while ((rc = call.fetch()) == DictionaryStatement::kSuccess) {
      if (rows >= map->getNumRows()) {
        Status* grown = successAsNone(map->resize(rows + kFileInfoGrowth, kLocalMapColumns));
        if (severityOf(grown) >= 4) {
          held = keepWorse(held, grown);
          break;
        }
        if (grown) grown->release();
      }
      Table* entry = nullptr;
      held =
          keepWorse(held, _fetchBasicResultSet(env, dbc, call.handle(), kFileInfoProgram, &entry));
      auto owned = Ref<Table>::adopt(entry);
      if (severityOf(held) >= 4) break;
      if (!entry || entry->getNumRows() == 0) continue;
      held = keepWorse(held, fillLocalRow(*map, rows, *entry, 0));
      if (severityOf(held) >= 4) break;
      ++rows;
    }
    if (severityOf(held) < 4 && rc != DictionaryStatement::kNoData) {
      char state[6] = {};
      char message[256] = {};
      int32_t native = 0;
      int16_t length = 0;
      call.firstRecord(state, &native, message, sizeof message, &length);
      state[5] = '\0';
      message[sizeof message - 1] = '\0';
      held = keepWorse(held, _fetchError(rc, state, message, length));
    }
  }
  // A failed procedure leaves the map it could make: empty, or the rows read before the failure.
  held = keepWorse(held, installLocalTableMap(std::move(map), rows));
  call.drop();
  return held;
}
