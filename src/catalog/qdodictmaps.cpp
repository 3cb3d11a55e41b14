// The dictionary maps: finding or adding schema, table, column and index rows in keyed tables
// kept sorted by their database names, the ODBC names made for new rows, the column-map titles,
// and the lookups by ODBC and by database name. The layouts live here and nowhere else.
#include "catalog/qdodict.h"
#include "common/servererrors.h"
#include "object/worsestatus.h"
#include "value/number.h"

namespace {

constexpr int32_t kTableMapThreshold = 20;
constexpr int32_t kColumnMapThreshold = 10;
constexpr int32_t kIndexMapThreshold = 20;

Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

IndexedTable* mapIn(Datum* value) {
  return value && value->isKindOf(IndexedTable::desc()) ? static_cast<IndexedTable*>(value)
                                                        : nullptr;
}

// Null and values that are not texts count as empty, so an optional name part can be passed here
// unchecked.
bool isNonEmptyText(Datum* value) {
  const Text* text = textIn(value);
  return text && text->getLength() > 0;
}

// A second or third database name: the name itself when it is a text, else the empty text.
Datum* orEmpty(Datum* name) {
  return textIn(name) ? name : &serverconst::text(ServerText::emptyText);
}

// Both cells must hold a value. A key column that takes part in the order therefore has to be
// filled before its key row is compared.
int compareCells(const AbsTable& key, int32_t keyRow, const AbsTable& map, int32_t row,
                 int32_t col) {
  return key.getCell(keyRow, col)->compare(*map.getCell(row, col));
}

// The caller receives a reference of its own and must release it. A null place means the value was
// not asked for, and a null value clears the place. The cast does not check the type, so the value
// must already be known to be a T.
template <class T>
void handOut(T** place, Datum* value) {
  if (place) *place = value ? static_cast<T*>(value->ref()) : nullptr;
}

// Key tables are used through row 0 only. Adopting the returned status releases its reference, and
// a null value empties the cell.
void put(Table& table, int32_t col, Datum* value) {
  Ref<Status>::adopt(table.setCell(0, col, value));
}

Ref<IndexedTable> newMap(int32_t columns, int32_t threshold) {
  return Ref<IndexedTable>::adopt(new IndexedTable(0, columns, 0, threshold, true));
}

// Whether `row` is the one row of the sorted table map equal to the key, and so the row that a
// bisection finds.
bool isSoleEqualTableRow(const IndexedTable& map, const Table& key, int32_t row) {
  const auto equalAt = [&](int32_t r) {
    return QdODBCDict::_compareTableRows(key, 0, map, r) == 0;
  };
  if (row < 0 || row >= map.getNumRows() || !equalAt(row)) return false;
  // Equal rows are adjacent in a sorted map, so one look to each side shows whether the match is
  // unique. When it is not, the caller bisects, and the choice among equal rows stays with the
  // bisection.
  return !(row > 0 && equalAt(row - 1)) && !(row + 1 < map.getNumRows() && equalAt(row + 1));
}

// The column-name entries that carry the owning table's two ODBC names.
void nameOwner(IndexedTable& map, Text* odbcSchema, Text* odbcTable) {
  if (odbcSchema) Ref<Status>::adopt(map.setColumnName(0, *odbcSchema));
  if (odbcTable) Ref<Status>::adopt(map.setColumnName(1, *odbcTable));
}

}  // namespace

// Codes 0, 1 and 2 give 1, 3 and 7, each value keeping the bits of the one before. A code outside
// that range, negative ones included, gives 0.
int32_t QdODBCDict::accessKindOfTypeCode(int32_t typeCode) {
  constexpr int32_t kKinds[] = {1, 3, 7};
  return typeCode >= 0 && typeCode <= 2 ? kKinds[typeCode] : 0;
}

// A key row is reused from call to call and inserted whole, so a cell left from an earlier name
// would travel into the next new row.
void QdODBCDict::clearKeyRow(Table& key) {
  for (int32_t col = 0; col < key.getNumCols(); ++col) put(key, col, nullptr);
}

int QdODBCDict::_compareSchemaRows(const AbsTable& key, int32_t keyRow, const AbsTable& map,
                                   int32_t row) {
  return compareCells(key, keyRow, map, row, 1);
}
int QdODBCDict::_compareColumnRows(const AbsTable& key, int32_t keyRow, const AbsTable& map,
                                   int32_t row) {
  return compareCells(key, keyRow, map, row, 1);
}
int QdODBCDict::_compareIndexRows(const AbsTable& key, int32_t keyRow, const AbsTable& map,
                                  int32_t row) {
  return compareCells(key, keyRow, map, row, 1);
}
int QdODBCDict::_compareTableRows(const AbsTable& key, int32_t keyRow, const AbsTable& map,
                                  int32_t row) {
  // Column 1 decides first, then 2, then 3: rows that share column 1 are ordered by column 2, and
  // column 3 matters only when both agree. Bisection depends on this order, so a change here must
  // also reach every map already sorted by it.
  for (int32_t col = 1; col <= 3; ++col)
    if (int r = compareCells(key, keyRow, map, row, col)) return r;
  return 0;
}
// Has the signature that qsort expects. A record names its table and row, so small records can be
// sorted without moving table rows, and sharing _compareTableRows keeps the result in the order
// that bisectKey searches.
int QdODBCDict::_compareTableRowsForSort(const void* first, const void* second) {
  const auto* a = static_cast<const TableSortRecord*>(first);
  const auto* b = static_cast<const TableSortRecord*>(second);
  return _compareTableRows(*a->table, a->row, *b->table, b->row);
}

// The row returned is the match when equal is set, and otherwise the place where the key must be
// inserted to keep the map sorted. An empty map gives row 0 and no match without bisecting.
int32_t QdODBCDict::bisectKey(IndexedTable& map, TableKeyComparison compare, const Table& key,
                              bool* equal) {
  *equal = false;
  if (map.getNumRows() == 0) return 0;
  // Starting at 1 means that a match is reported only if the bisection itself stores 0. The range
  // test beside it is for an insertion place just past the last row.
  int32_t last = 1;
  const int32_t row = map.bisect(compare, key, 0, &last);
  *equal = last == 0 && row < map.getNumRows();
  return row;
}

// Changes the text in place until no row has it in column 0, the ODBC name. The caller must
// therefore pass a text of its own, not one that is also in use as a database name.
Status* QdODBCDict::uniqueName(IndexedTable& map, Text* name) {
  bool first = true;
  while (map.lookupRow(*name, 0) >= 0) {
    // The first clash adds a suffix; later clashes advance the name that already has one, so
    // suffixes do not pile up.
    Status* step = first ? name->addUniqueSuffix() : name->nextUniqueName();
    first = false;
    if (severityOf(step) >= 4) return step;
    if (step) step->release();
  }
  return nullptr;
}

Status* QdODBCDict::insertKeyRow(IndexedTable& map, Table& key, int32_t row) {
  Status* status = map.insertRows(key, row, 1);
  // The new row shifts those after it, so row numbers held in an index from before would no longer
  // fit. The index goes before the status is examined, on failure as well as on success.
  map.dropIndex();
  if (severityOf(status) >= 4) return status;
  if (status) status->release();
  return nullptr;
}

// Joins the non-empty parts with underscores, so ORDERS, an empty second name and 1999 give
// ORDERS_1999, and turns the result into an identifier when name mapping is on. A status below
// severity 4 can come back together with a name, so the caller has to release both.
Status* QdODBCDict::_makeODBCName(Text* name1, Datum* name2, Datum* name3, Text** odbcName) {
  *odbcName = nullptr;
  auto name = Ref<Text>::adopt(new Text(name1 ? *name1 : emptyText()));
  if (!name) return &outOfMemoryStatus();
  for (Datum* part : {name2, name3}) {
    if (!isNonEmptyText(part)) continue;
    name->append("_");
    name->append(*textIn(part));
  }
  Status* status = nullptr;
  if (nameMapping_) status = keepWorse(status, name->makeIdentifier());
  // The text keeps its own status from the appends. It is only borrowed here, so a reference is
  // added before it is merged with the status to be returned.
  if (name->severity() > 0)
    status = keepWorse(status, static_cast<Status*>(name->getStatus()->ref()));
  if (severityOf(status) >= 4) return status;
  *odbcName = name.leak();
  return status;
}

// The title is the quoted database name: schema S, name1 ORDERS and name2 1999 give
// "S"."ORDERS"_"1999". An empty schema is left out together with its dot, while an empty name1
// still gives a pair of quotes.
Status* QdODBCDict::_newColumnMap(Text* schema, Text* name1, Datum* name2, Text* odbcSchema,
                                  Text* odbcTable, IndexedTable** map) {
  *map = nullptr;
  auto quoted = [this](Datum* name, Ref<Text>& out) {
    Text* doubled = nullptr;
    Status* status = doubleDoubleQuotes(textIn(name), &doubled);
    out = Ref<Text>::adopt(doubled);
    return status;
  };
  auto title = Ref<Text>::adopt(new Text());
  auto made = newMap(kColumnMapColumns, kColumnMapThreshold);
  if (!title || !made) return &outOfMemoryStatus();
  Ref<Text> part;
  const auto appendQuoted = [&](Datum* name) -> Status* {
    // Any status at all, not just a severe one, ends the work here, and the map pointer then stays
    // null.
    if (Status* status = quoted(name, part)) return status;
    title->append("\"");
    title->append(*part);
    title->append("\"");
    return nullptr;
  };
  if (isNonEmptyText(schema)) {
    if (Status* status = appendQuoted(schema)) return status;
    title->append(".");
  }
  if (Status* status = appendQuoted(isNonEmptyText(name1) ? name1 : &emptyText())) return status;
  if (isNonEmptyText(name2)) {
    title->append("_");
    if (Status* status = appendQuoted(name2)) return status;
  }
  Ref<Status>::adopt(made->setTitle(title.get()));
  nameOwner(*made, odbcSchema, odbcTable);
  *map = made.leak();
  return nullptr;
}

Status* QdODBCDict::_newIndexNameMap(Text* odbcSchema, Text* odbcTable, IndexedTable** map) {
  *map = nullptr;
  auto made = newMap(kIndexMapColumns, kIndexMapThreshold);
  if (!made) return &outOfMemoryStatus();
  nameOwner(*made, odbcSchema, odbcTable);
  *map = made.leak();
  return nullptr;
}

// Finds the row of dbName or inserts one with an empty table map. An ODBC name passed in is used
// as it stands for a new row and is not written back. With a null one the name in the row is
// handed out.
Status* QdODBCDict::_addSchema(Text* dbName, bool* found, Text** odbcName,
                               IndexedTable** tableMap) {
  if (found) *found = false;
  if (tableMap) *tableMap = nullptr;
  if (!dbName) return &serverError(ServerError::invalidRequest);
  IndexedTable& map = *schemaMap_;
  _clearSchemaKeyRow();
  put(*schemaKey_, 1, dbName);
  bool equal = false;
  const int32_t row = bisectKey(map, &_compareSchemaRows, *schemaKey_, &equal);
  if (equal) {
    // Column 3 becomes 1 for found and new rows alike; _findSchema hands this cell out as the
    // flags.
    Ref<Status>::adopt(map.setCell(row, 3, int32_t{1}));
  } else {
    Ref<Text> name;
    if (odbcName && *odbcName) {
      name = Ref<Text>::share(*odbcName);
    } else {
      Text* derived = nullptr;
      // Without mapping, or for an empty name, a copy is made rather than sharing dbName, because
      // uniqueName edits the text in place and dbName is the sort key of this row.
      Status* status = !nameMapping_ || dbName->getLength() == 0
                           ? ((derived = new Text(*dbName)) ? nullptr : &outOfMemoryStatus())
                           : dbName->makeIdentifier(&derived);
      name = Ref<Text>::adopt(derived);
      if (severityOf(status) >= 4) return status;
      if (status) status->release();
      if (Status* failed = uniqueName(map, name.get())) return failed;
    }
    auto tables = newMap(kTableMapColumns, kTableMapThreshold);
    if (!tables) return &outOfMemoryStatus();
    Ref<Status>::adopt(tables->setTitle(dbName));
    // Column name 0 of the table map carries the schema's ODBC name. _addTable reads it from there
    // to label the column and index maps of its tables.
    Ref<Status>::adopt(tables->setColumnName(0, *name));
    put(*schemaKey_, 0, name.get());
    put(*schemaKey_, 2, tables.get());
    Ref<Status>::adopt(schemaKey_->setCell(0, 3, int32_t{1}));
    if (Status* failed = insertKeyRow(map, *schemaKey_, row)) return failed;
    ++mapRowsAdded_;
  }
  if (found) *found = equal;
  if (odbcName && !*odbcName) handOut(odbcName, map.getCell(row, 0));
  if (tableMap) *tableMap = mapIn(map.getCell(row, 2));
  if (tableMap && *tableMap) (*tableMap)->ref();
  return nullptr;
}

// Finds or inserts the table keyed by its three database names. For a table already present,
// tableType and accessKind are ignored apart from bit 0 of the stored kind, which gets set. Maps
// handed out carry a reference that the caller must release.
Status* QdODBCDict::_addTable(IndexedTable* tableMap, Text* name1, Datum* name2, Datum* name3,
                              Text* tableType, int32_t accessKind, bool* found, Text** odbcName,
                              IndexedTable** columnMap, IndexedTable** indexMap) {
  if (found) *found = false;
  if (columnMap) *columnMap = nullptr;
  if (indexMap) *indexMap = nullptr;
  if (!tableMap || !name1) return &serverError(ServerError::invalidRequest);
  IndexedTable& map = *tableMap;
  _clearTableKeyRow();
  put(*tableKey_, 1, name1);
  put(*tableKey_, 2, orEmpty(name2));
  put(*tableKey_, 3, orEmpty(name3));
  // Tables that arrive in sorted order are found one row after the last, so after row 4 only row 5
  // and its neighbours are compared. The remembered position is just a hint: the row is compared
  // with the key again before it is used.
  bool equal = lastTableMap_ == &map && isSoleEqualTableRow(map, *tableKey_, lastTableRow_ + 1);
  const int32_t row =
      equal ? lastTableRow_ + 1 : bisectKey(map, &_compareTableRows, *tableKey_, &equal);
  lastTableMap_ = &map;
  lastTableRow_ = row;
  if (equal) {
    const int32_t kind = map.getCell(row, 5)->asInt32();
    // Sets bit 0 and keeps the others, so a stored 2 becomes 3 and a 6 becomes 7.
    Ref<Status>::adopt(map.setCell(row, 5, kind | 1));
  } else {
    Ref<Text> name;
    if (odbcName && *odbcName) {
      name = Ref<Text>::share(*odbcName);
    } else {
      Text* derived = nullptr;
      Status* status = _makeODBCName(name1, name2, name3, &derived);
      name = Ref<Text>::adopt(derived);
      if (severityOf(status) >= 4) return status;
      if (status) status->release();
      if (Status* failed = uniqueName(map, name.get())) return failed;
    }
    Text* title = map.getTitle();
    // Tables of the local schema get column-map titles without a schema prefix.
    const bool ownSchema = localSchemaName_ && title->isEqual(*localSchemaName_);
    Text* odbcSchema = map.getColumnName(0, 0);
    IndexedTable* columns = nullptr;
    IndexedTable* indexes = nullptr;
    Status* status = _newColumnMap(ownSchema ? nullptr : title, name1, orEmpty(name2), odbcSchema,
                                   name.get(), &columns);
    // Ownership is taken before the status is tested, so that an early return releases the map.
    auto ownedColumns = Ref<IndexedTable>::adopt(columns);
    if (status) return status;
    status = _newIndexNameMap(odbcSchema, name.get(), &indexes);
    auto ownedIndexes = Ref<IndexedTable>::adopt(indexes);
    if (status) return status;
    put(*tableKey_, 0, name.get());
    put(*tableKey_, 4, tableType);
    Ref<Status>::adopt(tableKey_->setCell(0, 5, accessKind));
    put(*tableKey_, 6, columns);
    put(*tableKey_, 7, indexes);
    if (Status* failed = insertKeyRow(map, *tableKey_, row)) return failed;
    ++mapRowsAdded_;
  }
  if (found) *found = equal;
  if (odbcName && !*odbcName) handOut(odbcName, map.getCell(row, 0));
  if (columnMap) handOut(columnMap, mapIn(map.getCell(row, 6)));
  if (indexMap) handOut(indexMap, mapIn(map.getCell(row, 7)));
  return nullptr;
}

// A column already present keeps its attributes and position; the arguments are used for a new row
// only. A null attributes array leaves columns 2 to 8 of the new row empty.
Status* QdODBCDict::_addColumn(IndexedTable* columnMap, Text* dbName, Datum* const attributes[7],
                               int32_t position, bool* found, Text** odbcName) {
  if (found) *found = false;
  if (!columnMap || !dbName) return &serverError(ServerError::invalidRequest);
  IndexedTable& map = *columnMap;
  _clearColumnKeyRow();
  put(*columnKey_, 1, dbName);
  bool equal = false;
  const int32_t row = bisectKey(map, &_compareColumnRows, *columnKey_, &equal);
  if (!equal) {
    Ref<Text> name;
    if (odbcName && *odbcName) {
      name = Ref<Text>::share(*odbcName);
    } else {
      Text* derived = nullptr;
      Status* status = _makeODBCName(dbName, nullptr, nullptr, &derived);
      name = Ref<Text>::adopt(derived);
      if (severityOf(status) >= 4) return status;
      if (status) status->release();
      if (Status* failed = uniqueName(map, name.get())) return failed;
    }
    put(*columnKey_, 0, name.get());
    for (int32_t i = 0; i < 7; ++i) put(*columnKey_, 2 + i, attributes ? attributes[i] : nullptr);
    Ref<Status>::adopt(columnKey_->setCell(0, 9, position));
    if (Status* failed = insertKeyRow(map, *columnKey_, row)) return failed;
  }
  if (found) *found = equal;
  if (odbcName && !*odbcName) handOut(odbcName, map.getCell(row, 0));
  return nullptr;
}

// Follows the same path as _addColumn, but the ODBC name is always derived and a new row fills
// only columns 0 and 1.
Status* QdODBCDict::_addIndexName(IndexedTable* indexMap, Text* dbName, bool* found) {
  if (found) *found = false;
  if (!indexMap || !dbName) return &serverError(ServerError::invalidRequest);
  IndexedTable& map = *indexMap;
  _clearIndexKeyRow();
  put(*indexKey_, 1, dbName);
  bool equal = false;
  const int32_t row = bisectKey(map, &_compareIndexRows, *indexKey_, &equal);
  if (!equal) {
    Text* derived = nullptr;
    Status* status = _makeODBCName(dbName, nullptr, nullptr, &derived);
    auto name = Ref<Text>::adopt(derived);
    if (severityOf(status) >= 4) return status;
    if (status) status->release();
    if (Status* failed = uniqueName(map, name.get())) return failed;
    put(*indexKey_, 0, name.get());
    if (Status* failed = insertKeyRow(map, *indexKey_, row)) return failed;
  }
  if (found) *found = equal;
  return nullptr;
}

// An empty or null name stands for the local schema. It hands out the local table map even while
// the result, which is loaded_, is false.
bool QdODBCDict::_findSchema(Text* odbcName, Text** dbName, Number** flags,
                             IndexedTable** tableMap) {
  if (!isNonEmptyText(odbcName)) {
    if (dbName) *dbName = nullptr;
    // A new Number starts with the reference the caller will own, so it does not go through
    // handOut, which would add a second one.
    if (flags) *flags = new Number(int32_t{1});
    handOut(tableMap, localTableMap_.get());
    return loaded_;
  }
  const int32_t row = schemaMap_->lookupRow(*odbcName, 0);
  if (row < 0) {
    if (dbName) *dbName = nullptr;
    if (flags) *flags = nullptr;
    if (tableMap) *tableMap = nullptr;
    return false;
  }
  handOut(dbName, schemaMap_->getCell(row, 1));
  handOut(flags, schemaMap_->getCell(row, 3));
  handOut(tableMap, mapIn(schemaMap_->getCell(row, 2)));
  return true;
}

// Each output that was asked for is set on both paths, to null when the table is missing, so
// callers need not clear them first.
bool QdODBCDict::_findTableInMap(IndexedTable* tableMap, Text* odbcName, Text** name1, Text** name2,
                                 Text** name3, Text** tableType, Number** accessKind,
                                 IndexedTable** columnMap, IndexedTable** indexMap) {
  const int32_t row = tableMap && odbcName ? tableMap->lookupRow(*odbcName, 0) : -1;
  auto cell = [&](int32_t col) { return row >= 0 ? tableMap->getCell(row, col) : nullptr; };
  handOut(name1, textIn(cell(1)));
  handOut(name2, textIn(cell(2)));
  handOut(name3, textIn(cell(3)));
  handOut(tableType, textIn(cell(4)));
  handOut(accessKind, cell(5) && cell(5)->isKindOf(Number::desc()) ? cell(5) : nullptr);
  handOut(columnMap, mapIn(cell(6)));
  handOut(indexMap, mapIn(cell(7)));
  return row >= 0;
}

// Searches by the sorted column 1 with the shared column key row, so a key being prepared for
// _addColumn would be lost by a call in between.
bool QdODBCDict::_findColumnByDbName(IndexedTable* columnMap, Text* dbName, Text** odbcName,
                                     Datum* attributes[7]) {
  bool equal = false;
  int32_t row = -1;
  if (columnMap && dbName) {
    _clearColumnKeyRow();
    put(*columnKey_, 1, dbName);
    row = bisectKey(*columnMap, &_compareColumnRows, *columnKey_, &equal);
    // Emptied again so that the key row does not hold on to dbName after the search.
    _clearColumnKeyRow();
  }
  handOut(odbcName, equal ? columnMap->getCell(row, 0) : nullptr);
  if (attributes)
    for (int32_t i = 0; i < 7; ++i)
      handOut(&attributes[i], equal ? columnMap->getCell(row, 2 + i) : nullptr);
  return equal;
}

// Uses the keyed lookup on column 1, unlike the column search, and so leaves the index key row
// untouched.
bool QdODBCDict::_findIndexByDbName(IndexedTable* indexMap, Text* dbName, Text** odbcName) {
  const int32_t row = indexMap && dbName ? indexMap->lookupRow(*dbName, 1) : -1;
  handOut(odbcName, row >= 0 ? indexMap->getCell(row, 0) : nullptr);
  return row >= 0;
}
