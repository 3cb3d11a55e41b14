// Table description: a table's column map filled from the description of "SELECT * FROM" the
// table (the dictionary's own, alike for every user), once per request however often the
// request misses in it, and its index-name map from the rows of a Statistics result.
#include <cstdio>
#include <string>

#include "catalog/qdodict.h"
#include "common/servererrors.h"
#include "dbaccess/cursor.h"
#include "dbaccess/enginecaches.h"
#include "dbaccess/qbxdiagnostics.h"
#include "object/allocating.h"
#include "object/worsestatus.h"
#include "value/nildatum.h"

namespace {

constexpr uint32_t kCannotPrepare = 0x3024003A;

bool hasNumericRadix(int16_t sqlType) {
  constexpr int16_t kTypes[] = {-6, -5, 2, 3, 4, 5, 6, 7, 8};
  for (int16_t t : kTypes)
    if (t == sqlType) return true;
  return false;
}

Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

}  // namespace

Status* QdODBCDict::_describeStatement(Text* statement, Table** description, bool* tableMissing) {
  *description = nullptr;
  if (tableMissing) *tableMissing = false;
  Table* described = nullptr;
  Status* held = nullptr;
  {
    DictionaryCursor query(*this);
    held = query.takeStatus();
    Cursor* cursor = query.get();
    // The description is the dictionary's own, the same for every user: what a user may read
    // is judged where its own statement names the table.
    CatalogDescribeScope own;
    if (severityOf(held) < 4)
      held = keepWorse(held, cursor->prepare(15, nullptr, statement, nullptr, nullptr, nullptr));
    if (severityOf(held) < 4) {
      Datum* parameters = nullptr;
      held = keepWorse(held, cursor->describe(&parameters, &described));
      if (parameters) parameters->release();
    }
  }
  auto owned = Ref<Table>::adopt(described);
  // A lock met by the probe is the request's, as it would be met by the client's statement.
  if (isLockConflict(held)) return held;
  if (severityOf(held) >= 4) {
    if (tableMissing) *tableMissing = held->code() == kNonexistentTable;
    const int32_t external = held->externError();
    held->release();
    char message[200];
    std::snprintf(message, sizeof message,
                  "Qd/ODBC dictionary cannot prepare SQL statement [%.150s].",
                  statement ? statement->chars() : "");
    return ErrorStatus::create(kCannotPrepare, true, "DAZOVUDA", message, external);
  }
  *description = owned.leak();
  return held;
}

void QdODBCDict::markNotCurrent(IndexedTable& columnMap) {
  IndexedTable* tableMap = nullptr;
  if (!_findSchema(columnMap.getColumnName(0, 0), nullptr, nullptr, &tableMap)) {
    if (tableMap) tableMap->release();
    return;
  }
  auto ownedMap = Ref<IndexedTable>::adopt(tableMap);
  Number* kind = nullptr;
  Text* table = columnMap.getColumnName(1, 0);
  if (tableMap && table &&
      _findTableInMap(tableMap, table, nullptr, nullptr, nullptr, nullptr, &kind, nullptr,
                      nullptr) &&
      kind) {
    Ref<Status>::adopt(kind->set(kind->asInt32() & ~int32_t{1}));
  }
  if (kind) kind->release();
}

Status* QdODBCDict::describeTableColumns(IndexedTable* columnMap, bool* described,
                                         bool markMissing) {
  if (described) *described = false;
  if (!columnMap) return &serverError(ServerError::invalidRequest);
  auto statement = Ref<Text>::adopt(new Text("SELECT * FROM "));
  if (!statement) return &outOfMemoryStatus();
  statement->append(*columnMap->getTitle());
  Table* made = nullptr;
  bool missing = false;
  Status* status = _describeStatement(statement.get(), &made, &missing);
  auto description = Ref<Table>::adopt(made);
  const bool failed = severityOf(status) > 0;
  // Only a table the database no longer holds leaves the listings: one the user may not read,
  // or one behind another connection's lock, is listed as the dictionary holds it.
  if (missing && markMissing) markNotCurrent(*columnMap);
  if (status) status->release();
  if (!description) return nullptr;

  // The description replaces the rows: a dropped column leaves the map, positions stay unique.
  Ref<Status>::adopt(columnMap->resize(0, kColumnMapColumns));
  columnMap->dropIndex();
  Datum* radix = &serverconst::number(ServerNumber::numericRadix);
  for (int32_t r = 0; r < description->getNumRows(); ++r) {
    Text* name = textIn(description->getCell(r, 1));
    if (!name) continue;
    Datum* type = description->getCell(r, 2);
    Datum* const attributes[7] = {
        type,
        description->getCell(r, 14),
        description->getCell(r, 4),
        description->getCell(r, 3),
        description->getCell(r, 5),
        hasNumericRadix(type->asInt16()) ? radix : static_cast<Datum*>(&nilDatum()),
        description->getCell(r, 7),
    };
    Status* added = _addColumn(columnMap, name, attributes, r, nullptr, nullptr);
    if (severityOf(added) >= 4) return added;
    if (added) added->release();
  }
  const int32_t rows = columnMap->getNumRows();
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t position = columnMap->getCell(r, 9)->asInt32();
    if (position >= 0 && position < rows) Ref<Status>::adopt(columnMap->setCell(position, 10, r));
  }
  if (described) *described = !failed;
  return nullptr;
}

// An unqualified column of a join misses in the maps of every other table of its FROM list, so
// without this a join of n tables would describe each of them once per column.
Status* QdODBCDict::describeAfterMiss(IndexedTable* columnMap, bool markMissing) {
  if (describedAt_ != tableLookups_) {
    described_.clear();
    describedAt_ = tableLookups_;
  }
  const bool marks = engineCachesEnabled();
  if (marks && described_.count(columnMap)) return nullptr;
  bool described = false;
  Status* status = describeTableColumns(columnMap, &described, markMissing);
  if (!marks || !described || severityOf(status) >= 4) return status;
  // Unmarked, the map is described again at its next miss; the request fails as out of memory.
  return keepWorse(status, allocating([&] { described_.insert(columnMap); }));
}

Status* QdODBCDict::_registerIndexNames(Table* statistics, IndexedTable* indexMap) {
  if (!statistics || !indexMap) return nullptr;
  for (int32_t r = 0; r + 1 < statistics->getNumRows(); ++r) {
    Text* name = textIn(statistics->getCell(r, 5));
    if (!name) continue;
    Status* added = _addIndexName(indexMap, name, nullptr);
    if (severityOf(added) >= 4) return added;
    if (added) added->release();
  }
  return nullptr;
}
