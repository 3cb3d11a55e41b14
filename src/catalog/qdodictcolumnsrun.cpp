// The Columns request over the dictionary maps: every matching table of the local table map and
// of one named schema, its column map brought up to date from the table's description, its
// columns listed in select-list order.
#include "catalog/qdodict.h"
#include "common/servererrors.h"
#include "object/worsestatus.h"
#include "value/number.h"

namespace {

constexpr int32_t kColumnsColumns = 13;
constexpr int32_t kGrowth = 50;
constexpr int32_t kSelectOrder = 12;

Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

// Borrowed like textIn's result: no reference is added, and a null or another kind of value gives
// null, which callers take as "skip this row".
IndexedTable* mapIn(Datum* value) {
  return value && value->isKindOf(IndexedTable::desc()) ? static_cast<IndexedTable*>(value)
                                                        : nullptr;
}

// Every bit of the mask must be set: kind 7 passes mask 3, kind 1 does not, and a cell that holds
// no Number fails.
bool hasBits(Datum* kind, int32_t bits) {
  return kind && kind->isKindOf(Number::desc()) && (kind->asInt32() & bits) == bits;
}

// Only the exact text "%" counts; any other pattern, "%%" included, goes through matchesPattern.
bool isMatchAll(const Text* pattern) { return pattern->compare("%") == 0; }

Status* keep(Status* held, Status* fresh) { return keepWorse(held, successAsNone(fresh)); }

// A missing or empty name pattern stands for every name, and the request says so too.
Text* patternOrAll(Table* request, int32_t cell, Text* given) {
  if (given && given->getLength() > 0) return given;
  Text& all = serverconst::text(ServerText::matchAllPattern);
  // Only an empty text is overwritten in the request; a NULL cell stays NULL.
  if (request && given) Ref<Status>::adopt(request->setCell(0, cell, &all));
  return &all;
}

int32_t orderOf(const AbsTable& table, int32_t row) {
  Datum* order = table.getCell(row, kSelectOrder);
  return order->isNil() ? 0 : order->asInt32();
}

}  // namespace

// Orders by qualifier, then table name, then select-list position as a number, so position 10
// follows 9. Cell 1 is left out because it is NULL in every row.
int QdODBCDict::_compareColumnsRows(const void* first, const void* second) {
  const auto* a = static_cast<const TableSortRecord*>(first);
  const auto* b = static_cast<const TableSortRecord*>(second);
  for (int32_t col : {0, 2})
    if (int order =
            compareCatalogValues(a->table->getCell(a->row, col), b->table->getCell(b->row, col)))
      return order;
  const int32_t x = orderOf(*a->table, a->row);
  const int32_t y = orderOf(*b->table, b->row);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Appends at *rowCount and advances it, so calls for several maps can share one data table. On an
// error the rows already counted stay. A null map adds nothing.
Status* QdODBCDict::_addColumnsRows(IndexedTable* tableMap, Text* qualifier, Text* tablePattern,
                                    Text* columnPattern, Table* data, int32_t* rowCount) {
  if (!tableMap) return nullptr;
  // The local table map needs both low bits of the access kind, other maps only the lowest: kind 1
  // is listed from a schema's map but not from the local one.
  const int32_t mask = tableMap == localTableMap_.get() ? 3 : 1;
  const bool everyTable = isMatchAll(tablePattern);
  const bool everyColumn = isMatchAll(columnPattern);
  Status* held = nullptr;
  for (int32_t t = 0; t < tableMap->getNumRows(); ++t) {
    if (!hasBits(tableMap->getCell(t, 5), mask)) continue;
    Text* tableName = textIn(tableMap->getCell(t, 0));
    IndexedTable* columns = mapIn(tableMap->getCell(t, 6));
    if (!tableName || !columns) continue;
    bool matches = true;
    if (!everyTable) held = keep(held, matchesPattern(tableName, tablePattern, &matches));
    if (severityOf(held) >= 4) return held;
    if (!matches) continue;
    // The description can add rows to the map, so the row count and the order cells are read only
    // after it.
    held = keep(held, describeTableColumns(columns));
    if (severityOf(held) >= 4) return held;

    const int32_t count = columns->getNumRows();
    for (int32_t k = 0; k < count; ++k) {
      Datum* order = columns->getCell(k, 10);
      // Cell 10 of row k is not about row k: it names the map row of the column at select-list
      // place k. If row 0 holds 2 there, row 2 is listed first. NULL or an index outside the map
      // is passed over.
      const int32_t r = order->isNil() ? -1 : order->asInt32();
      if (r < 0 || r >= count) continue;
      Text* columnName = textIn(columns->getCell(r, 0));
      if (!columnName) continue;
      // When every column is wanted, `matches` is still true from the table check above.
      if (!everyColumn) held = keep(held, matchesPattern(columnName, columnPattern, &matches));
      if (severityOf(held) >= 4) return held;
      if (!matches) continue;
      if (data->getNumRows() <= *rowCount) {
        held = keep(held, data->resize(*rowCount + kGrowth, kColumnsColumns));
        if (severityOf(held) >= 4) return held;
      }
      const int32_t row = *rowCount;
      Ref<Status>::adopt(data->setCell(row, 0, qualifier));
      Ref<Status>::adopt(data->setCell(row, 1, static_cast<Datum*>(nullptr)));
      Ref<Status>::adopt(data->setCell(row, 2, tableName));
      Ref<Status>::adopt(data->setCell(row, 3, columnName));
      // Map cells 2 to 8 land in answer cells 4 to 10.
      for (int32_t attribute = 2; attribute <= 8; ++attribute)
        Ref<Status>::adopt(data->setCell(row, attribute + 2, columns->getCell(r, attribute)));
      Ref<Status>::adopt(data->setCell(row, 11, static_cast<Datum*>(nullptr)));
      Ref<Status>::adopt(data->setCell(row, kSelectOrder, columns->getCell(r, 9)));
      ++*rowCount;
    }
  }
  return held;
}

Status* QdODBCDict::columns(Cursor*, Table* request, Table* data) {
  Text *qualifier = nullptr, *owner = nullptr, *tableName = nullptr, *columnName = nullptr;
  Status* held = nullptr;
  int32_t written = 0;
  const bool wellFormed = requestText(request, 2, &qualifier) && requestText(request, 3, &owner) &&
                          requestText(request, 4, &tableName) &&
                          requestText(request, 5, &columnName);

  // A lambda, so that each early return still reaches the trimming and sorting below.
  auto body = [&]() {
    if (!wellFormed) {
      held = &serverError(ServerError::invalidRequest);
      return;
    }
    Ref<Text> schema = Ref<Text>::share(qualifier ? qualifier : &emptyText());
    if (!isAcceptedOwner(owner)) {
      held = &serverError(ServerError::featureNotProvided);
      return;
    }
    // The request's cells may be replaced below, so the texts are held here.
    Ref<Text> tables = Ref<Text>::share(patternOrAll(request, 4, tableName));
    Ref<Text> columnsWanted = Ref<Text>::share(patternOrAll(request, 5, columnName));
    // Loading can replace localTableMap_, so its pointer is taken only afterwards.
    held = keep(held, _loadDictionary(nullptr));
    if (severityOf(held) >= 4) return;

    // An empty qualifier lists the local tables under the empty name, then goes on to the current
    // qualifier's schema; a named one lists that schema alone.
    if (schema->getLength() == 0) {
      held = keep(held, _addColumnsRows(localTableMap_.get(), &emptyText(), tables.get(),
                                        columnsWanted.get(), data, &written));
      if (severityOf(held) >= 4) return;
      schema = Ref<Text>::adopt(currentQualifierText());
    }
    if (!schema || schema->getLength() == 0) return;
    Number* flags = nullptr;
    IndexedTable* map = nullptr;
    const bool found = _findSchema(schema.get(), nullptr, &flags, &map);
    auto ownedFlags = Ref<Number>::adopt(flags);
    auto ownedMap = Ref<IndexedTable>::adopt(map);
    // An unknown schema, or one whose lowest flag bit is clear, adds no rows and raises no error.
    if (found && flags && (flags->asInt32() & 1) && map)
      held = keep(held, _addColumnsRows(map, schema.get(), tables.get(), columnsWanted.get(), data,
                                        &written));
  };
  body();

  // Cuts off the spare rows left by growing in steps of 50; a malformed request ends with zero
  // rows.
  Ref<Status>::adopt(data->resize(written, kColumnsColumns));
  held = keep(held, data->sortRows(&_compareColumnsRows, 0));
  return held;
}
