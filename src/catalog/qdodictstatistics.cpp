// The Statistics request: the catalog procedure ZV.STAT computes the rows of one table, whose
// database names are replaced by the dictionary's ODBC names; the rows are sorted in the ODBC
// order and an index whose numbering breaks keeps only the rows before the gap. Every step of
// the post-processing is dumped to the log.
#include <iostream>

#include "catalog/qdodict.h"
#include "common/servererrors.h"
#include "object/allocating.h"
#include "object/worsestatus.h"
#include "table/tablestream.h"
#include "value/number.h"

namespace {

// Answers a statistics request by resolving the table, calling the procedure through _callStat and
// reworking its rows in a private table before copying them out. _postProcessStatistics runs the
// rework in a fixed order: renaming first, since sorting compares the ODBC names, then sorting,
// since the sequence check relies on rows of one index standing together in ascending order. The
// data table receives rows only when that has succeeded, and the row count stays 0 until the copy
// is complete. Severity 4 or more ends the work at each stage.
constexpr int32_t kStatisticsColumns = 13;
constexpr int32_t kReadableBit = 2;
enum StatisticsColumn : int32_t {
  kTableQualifier = 0,
  kTableName = 2,
  kNonUnique = 3,
  kIndexQualifier = 4,
  kIndexName = 5,
  kType = 6,
  kSeqInIndex = 7,
  kColumnName = 8,
};

Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

Status* keep(Status* held, Status* fresh) { return keepWorse(held, successAsNone(fresh)); }

void dump(const char* heading, Table* statistics) {
  std::cerr << '\n' << heading << "->TableStream:" << '\n';
  diagnosticTableStream().printTable(statistics, std::cerr, nullptr, &diagnosticPrintSetting());
  std::cerr << '\n';
}

// Drops the status of setCell, so a cell that could not be set does not stop the renaming.
void put(Table& table, int32_t row, int32_t col, Datum* value) {
  Ref<Status>::adopt(table.setCell(row, col, value));
}

}  // namespace

// The first differing column decides, and the sequence number comes last, so two rows of one index
// with numbers 1 and 2 compare as -1. The columns are fixed here and the record's own column is
// not used. NULL comes before other values.
int QdODBCDict::_compareStatisticsRows(const void* first, const void* second) {
  const auto* a = static_cast<const TableSortRecord*>(first);
  const auto* b = static_cast<const TableSortRecord*>(second);
  for (int32_t col : {kNonUnique, kType, kIndexQualifier, kIndexName, kSeqInIndex})
    if (int order =
            compareCatalogValues(a->table->getCell(a->row, col), b->table->getCell(b->row, col)))
      return order;
  return 0;
}

// Rewrites the rows in place. A row whose column is in the map gets ODBC names; a row of type 0
// needs no column and gets just the table and qualifier; the others are deleted. A null qualifier
// or table name is shown as empty text.
Status* QdODBCDict::_fixSQLStatisticsNames(Table* statistics, Text* qualifier, Text* tableName,
                                           IndexedTable* columnMap, IndexedTable* indexMap) {
  Status* held = nullptr;
  // The map is filled here only if it is still empty; statistics has described it already by this
  // point.
  if (columnMap && columnMap->getNumRows() == 0) {
    held = keep(held, describeTableColumns(columnMap));
    if (severityOf(held) >= 4) return held;
  }
  // Index names have to be registered before the loop, which looks the database names of the rows
  // up in the index map.
  held = keep(held, _registerIndexNames(statistics, indexMap));
  Datum* shownQualifier = qualifier ? static_cast<Datum*>(qualifier) : &emptyText();
  Datum* shownTable = tableName ? static_cast<Datum*>(tableName) : &emptyText();
  // Runs from the last row to the first, so deleting row r shifts only rows already handled.
  for (int32_t r = statistics->getNumRows() - 1; r >= 0; --r) {
    Text* odbcColumn = nullptr;
    const bool found = _findColumnByDbName(columnMap, textIn(statistics->getCell(r, kColumnName)),
                                           &odbcColumn, nullptr);
    auto ownedColumn = Ref<Text>::adopt(odbcColumn);
    if (found) {
      put(*statistics, r, kColumnName, odbcColumn);
      put(*statistics, r, kTableName, shownTable);
      // A NULL index qualifier stays NULL; another value is replaced by the table name.
      if (!statistics->getCell(r, kIndexQualifier)->isNil())
        put(*statistics, r, kIndexQualifier, shownTable);
      Text* odbcIndex = nullptr;
      // An index name that the map does not know keeps its database name.
      if (_findIndexByDbName(indexMap, textIn(statistics->getCell(r, kIndexName)), &odbcIndex))
        put(*statistics, r, kIndexName, odbcIndex);
      if (odbcIndex) odbcIndex->release();
      put(*statistics, r, kTableQualifier, shownQualifier);
    } else if (statistics->getCell(r, kType)->asInt32() == 0) {
      put(*statistics, r, kTableName, shownTable);
      put(*statistics, r, kTableQualifier, shownQualifier);
    } else {
      held = keep(held, statistics->deleteRows(r, 1));
      if (severityOf(held) >= 4) return held;
    }
  }
  return held;
}

// Counts through the rows of an index and compares the count with the stored sequence number.
// After a change of index, numbers 1, 2, 4, 5 keep the first two rows: the third is counted as 3,
// and from there on rows are removed until the index qualifier or name changes. Needs the order of
// _compareStatisticsRows.
Status* QdODBCDict::_repairSeqInIndex(Table* statistics) {
  if (!statistics || statistics->getNumRows() == 0) return nullptr;
  Datum* qualifier = statistics->getCell(0, kIndexQualifier);
  Datum* name = statistics->getCell(0, kIndexName);
  // The reference pair stays valid while rows are removed: the table's cells hold it.
  Ref<Datum> heldQualifier = Ref<Datum>::share(qualifier);
  Ref<Datum> heldName = Ref<Datum>::share(name);
  int32_t count = 0;
  bool broken = false;
  // The header has no increment, because a deletion moves the next row to position r; r advances
  // only past a row that stays.
  for (int32_t r = 1; r < statistics->getNumRows();) {
    Datum* rowQualifier = statistics->getCell(r, kIndexQualifier);
    Datum* rowName = statistics->getCell(r, kIndexName);
    if (!rowQualifier->isEqual(*heldQualifier) || !rowName->isEqual(*heldName)) {
      heldQualifier = Ref<Datum>::share(rowQualifier);
      heldName = Ref<Datum>::share(rowName);
      count = 0;
      broken = false;
    }
    ++count;
    if (!broken && statistics->getCell(r, kSeqInIndex)->asInt32() != count) broken = true;
    if (broken) {
      Ref<Status>::adopt(statistics->deleteRows(r, 1));
      continue;
    }
    ++r;
  }
  return nullptr;
}

// Returns null on success and otherwise the severe status of the renaming or the sort; milder
// statuses are released here.
Status* QdODBCDict::_postProcessStatistics(Table* statistics, Text* qualifier, Text* tableName,
                                           IndexedTable* columnMap, IndexedTable* indexMap) {
  dump("ZV.STAT output table", statistics);
  Status* fixed = _fixSQLStatisticsNames(statistics, qualifier, tableName, columnMap, indexMap);
  if (severityOf(fixed) >= 4) return fixed;
  if (fixed) fixed->release();
  dump("after _fixSQLStatisticsNames", statistics);
  Status* sorted = successAsNone(statistics->sortRows(&_compareStatisticsRows, 0));
  if (severityOf(sorted) >= 4) return sorted;
  if (sorted) sorted->release();
  dump("Statistics table after sorting.", statistics);
  Ref<Status>::adopt(_repairSeqInIndex(statistics));
  dump("after repairing the SEQ_IN_INDEX column.", statistics);
  return nullptr;
}

// The arguments start at cell 2 with the qualifier. Without an error, a missing table name or an
// unknown table gives an empty answer.
Status* QdODBCDict::statistics(Cursor*, Table* request, Table* data) {
  int32_t unique = 0, accuracy = 0;
  Text *qualifierArgument = nullptr, *owner = nullptr, *tableName = nullptr;
  const bool wellFormed = requestText(request, 2, &qualifierArgument) &&
                          requestText(request, 3, &owner) && requestText(request, 4, &tableName) &&
                          requestNumber(request, 5, &unique) &&
                          requestNumber(request, 6, &accuracy);
  Status* held = nullptr;
  int32_t rows = 0;

  // One table found: its columns described, the procedure's rows renamed, sorted, repaired and
  // copied. The columns are described for every request, as Columns and SpecialColumns describe
  // them: another connection may have renamed one since the map was filled, and an index row of
  // a column the map does not hold would be dropped.
  auto answer = [&](Text* procedureQualifier, Text* shownQualifier, Text* name1,
                    IndexedTable* columnMap, IndexedTable* indexMap) {
    held = keep(held, describeTableColumns(columnMap));
    if (severityOf(held) >= 4) return;
    Table* made = nullptr;
    Status* called = _callStat(procedureQualifier, name1, unique, accuracy, &made);
    auto table = Ref<Table>::adopt(made);
    // No table means that the call produced nothing to process, so its status is held as it is.
    // With a table, a failure becomes a warning and the rows are processed.
    if (!table) {
      held = keepWorse(held, called);
      return;
    }
    held = keep(held, _procedureWarning(called));
    Status* processed =
        _postProcessStatistics(table.get(), shownQualifier, tableName, columnMap, indexMap);
    if (severityOf(processed) >= 4) {
      held = keepWorse(held, processed);
      return;
    }
    if (processed) processed->release();
    // Leaves before the copy, whose last row index would be -1. Row and column ends are inclusive:
    // five rows are copied up to cell (4, 12).
    if (table->getNumRows() == 0) return;
    Status* copied = successAsNone(data->resize(table->getNumRows(), kStatisticsColumns));
    if (severityOf(copied) < 4)
      copied = keepWorse(copied, successAsNone(data->setSubTable(0, 0, table->getNumRows() - 1,
                                                                 kStatisticsColumns - 1, *table)));
    if (severityOf(copied) >= 4) {
      held = keepWorse(held, copied);
      return;
    }
    if (copied) copied->release();
    // Set last, so that the final resize empties the data table if a step before this failed.
    rows = table->getNumRows();
  };

  auto body = [&]() {
    if (!wellFormed) {
      held = &serverError(ServerError::invalidRequest);
      return;
    }
    if (!isAcceptedOwner(owner)) {
      held = &serverError(ServerError::featureNotProvided);
      return;
    }
    // An empty name is refused, unlike a null one, which passes here and ends in an empty answer
    // below.
    if (tableName && tableName->getLength() == 0) {
      held =
          ErrorStatus::create(serverError(ServerError::featureNotProvided).code(), true, "DBCAPERR",
                              serverError(ServerError::featureNotProvided).message());
      return;
    }
    if (!loaded_) held = keep(held, _loadDictionary(nullptr));
    if (severityOf(held) >= 4 || !tableName) return;

    Ref<Text> qualifier = Ref<Text>::share(qualifierArgument);
    bool found = false;
    Text* first = nullptr;
    Number* kind = nullptr;
    IndexedTable *columns = nullptr, *indexes = nullptr;
    if (!qualifier || qualifier->getLength() == 0) {
      Ref<Status>::adopt(LookupTableInfo(localTableMap_.get(), tableName, &found, &first, nullptr,
                                         nullptr, nullptr, &kind, &columns, &indexes));
      auto ownFirst = Ref<Text>::adopt(first);
      auto ownKind = Ref<Number>::adopt(kind);
      auto ownColumns = Ref<IndexedTable>::adopt(columns);
      auto ownIndexes = Ref<IndexedTable>::adopt(indexes);
      if (found) {
        // A local table hides one of the same name under the current qualifier: if it cannot be
        // read, the answer stays empty and the search ends.
        if (!kind || !(kind->asInt32() & kReadableBit) || !columns) return;
        // The qualifier is null or empty on this path, and the renaming shows both as empty text.
        answer(&emptyText(), qualifier.get(), first, columns, indexes);
        return;
      }
      // From here on the current qualifier stands in for the missing one and is also what the rows
      // show, while the procedure gets the schema that findTable returns.
      qualifier = Ref<Text>::adopt(currentQualifierText());
    }
    if (!qualifier || qualifier->getLength() == 0) return;
    Text* schema = nullptr;
    Ref<Status>::adopt(findTable(qualifier.get(), tableName, false, true, &found, &schema, nullptr,
                                 &first, nullptr, nullptr, nullptr, nullptr, &columns, &indexes));
    auto ownSchema = Ref<Text>::adopt(schema);
    auto ownFirst = Ref<Text>::adopt(first);
    auto ownColumns = Ref<IndexedTable>::adopt(columns);
    auto ownIndexes = Ref<IndexedTable>::adopt(indexes);
    if (found && columns) answer(schema, qualifier.get(), first, columns, indexes);
  };
  // A container that could not grow (the column names of the procedure's rows) ends the answer
  // with "Out of memory.", the statuses held until then released.
  if (Status* shortOfMemory = allocating(body)) {
    if (held) held->release();
    held = shortOfMemory;
    rows = 0;
  }

  Ref<Status>::adopt(data->resize(rows, kStatisticsColumns));
  return held;
}
