// Name lookup for the translator and the catalog runs: schemas, tables, indexes and columns by
// their ODBC names over the dictionary maps, with the name rule, the defaults for what the maps
// do not know, and the decisions of when loading, ZV.FINDIT, the table description and the
// Statistics procedure fill a map. Kept apart from the maps themselves, which know only rows.
#include <cstdio>
#include <cstring>

#include "catalog/qdodict.h"
#include "dbaccess/dbcapsule.h"
#include "object/allocating.h"
#include "common/servererrors.h"
#include "object/modulestatus.h"
#include "object/worsestatus.h"
#include "value/number.h"

namespace {

constexpr int32_t kCurrentBit = 1;
constexpr int32_t kUnknownAccessKind = 7;
// Where the index-name map check reports itself, as the callers of the lookups know it.
constexpr const char* kAssertUnit = "qdodict";
constexpr int32_t kAssertLine = 4493;

// The answers for a table the maps do not know: shared, uncounted and never changed.
Text& unknownTableType() {
  static Text type("TABLE");
  return type;
}
Number& unknownAccessKind() {
  static Number kind(kUnknownAccessKind);
  return kind;
}

Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

bool isNonEmpty(const Text* text) { return text && text->getLength() > 0; }

template <class T>
void handOut(T** place, T* value) {
  if (place) *place = value ? static_cast<T*>(value->ref()) : nullptr;
}

// Takes a callee's status under the worse-status rule, a plain success counting as none.
Status* keep(Status* held, Status* fresh) { return keepWorse(held, successAsNone(fresh)); }

// A second or third database name that is an empty text is no name.
Ref<Text> nonEmptyOrNone(Ref<Text> name) { return isNonEmpty(name.get()) ? name : Ref<Text>{}; }

// A filler's status as the lookups take it: success dropped, a warning held, a failure ends.
Status* keepFillerStatus(Status* held, Status* fresh) { return keep(held, fresh); }

}  // namespace

Status* QdODBCDict::checkNameRule(Text* name) const {
  const Text& checked = name ? *name : emptyText();
  const bool hasNul = std::memchr(checked.chars(), '\0', checked.getLength()) != nullptr;
  if (hasNul || (nameMapping_ && !checked.isIdentifier()))
    return _nameRuleError(const_cast<Text*>(&checked));
  return nullptr;
}

Status* QdODBCDict::resolveSchema(Text* schemaName, bool* found, Text** dbSchemaName,
                                  IndexedTable** tableMap) {
  bool wasFound = false;
  Text* db = nullptr;
  IndexedTable* map = nullptr;
  Status* held = nullptr;
  if (!loaded_) held = keep(held, _loadDictionary(schemaName));
  if (severityOf(held) < 4 && isNonEmpty(schemaName)) held = keep(held, checkNameRule(schemaName));
  if (severityOf(held) < 4) {
    Number* flags = nullptr;
    wasFound = _findSchema(schemaName, &db, &flags, &map);
    const bool listed = flags && (flags->asInt32() & 1);
    const bool emptyLocalSchema = db && localSchemaName_ && db->isEqual(*localSchemaName_) &&
                                  (!map || map->getNumRows() == 0);
    if (flags) flags->release();
    if (!wasFound || !listed || emptyLocalSchema) {
      if (db) db->release();
      if (map) map->release();
      db = nullptr;
      map = nullptr;
      held = keep(held, _loadDictionary(schemaName));
      wasFound = _findSchema(schemaName, &db, nullptr, &map);
    }
  }
  if (!db && isNonEmpty(schemaName)) db = static_cast<Text*>(schemaName->ref());
  if (found) *found = wasFound && severityOf(held) < 4;
  if (dbSchemaName)
    *dbSchemaName = db;
  else if (db)
    db->release();
  if (tableMap)
    *tableMap = map;
  else if (map)
    map->release();
  return held;
}

bool QdODBCDict::findItMissKey(IndexedTable& tableMap, const Text& name, std::string* key,
                               std::vector<int64_t>* now) {
  if (traceLevel_ > 0 || !capsule_) return false;
  const Text* schema = tableMap.getTitle();
  // The schema's length first, so that no two pairs run together.
  const Status* failed = allocating([&] {
    const uint32_t length = schema ? schema->getLength() : 0;
    key->append(reinterpret_cast<const char*>(&length), sizeof length);
    if (schema) key->append(schema->chars(), length);
    key->append(name.chars(), name.getLength());
    if (!capsule_->catalogVersion(now)) now->clear();
  });
  return !failed && !now->empty();
}

bool QdODBCDict::knownMissing(const std::string& key, const std::vector<int64_t>& now) {
  bool known = false;
  Ref<Status>::adopt(
      allocating([&] { known = findItMisses_.at(now) && findItMisses_.find(key) != nullptr; }));
  return known;
}

void QdODBCDict::rememberMissing(std::string key, std::vector<int64_t> now) {
  // A failed allocation only leaves the name to be asked again.
  Ref<Status>::adopt(allocating([&] {
    if (findItMisses_.at(now)) findItMisses_.keep(key, true);
  }));
}

Status* QdODBCDict::LookupTableInfo(IndexedTable* tableMap, Text* tableName, bool* found,
                                    Text** name1, Text** name2, Text** name3, Text** tableType,
                                    Number** accessKind, IndexedTable** columnMap,
                                    IndexedTable** indexMap) {
  noteTableLookup();
  Text* name = tableName ? tableName : &emptyText();
  bool wasFound = false;
  Text *first = nullptr, *second = nullptr, *third = nullptr, *type = nullptr;
  Number* kind = nullptr;
  IndexedTable *columns = nullptr, *indexes = nullptr;
  Status* held = checkNameRule(name);
  if (!held) {
    wasFound =
        _findTableInMap(tableMap, name, &first, &second, &third, &type, &kind, &columns, &indexes);
    std::vector<int64_t> now;
    std::string key;
    const bool keeps = !wasFound && tableMap && findItMissKey(*tableMap, *name, &key, &now);
    if (keeps && knownMissing(key, now)) {
      // Answered as ZV.FINDIT answered the same name at this version: not there.
    } else if (!wasFound && tableMap) {
      // Only the trace shows a warning of the call; the lookup goes on past it either way.
      Status* asked = _callFindIt(tableMap, name, &wasFound, &first, &second, &third, &type, &kind,
                                  &columns, &indexes, traceLevel_ > 0);
      if (keeps && !asked && !wasFound) rememberMissing(std::move(key), std::move(now));
      if (asked && traceLevel_ > 0)
        std::fprintf(stderr,
                     "QdODBCDict::LookupTableInfo(tableMap):\n    ZV.FINDIT() returned %s\n",
                     asked->message());
      if (severityOf(asked) < 4) {
        if (asked) asked->release();
      } else {
        held = asked;
        wasFound = false;
      }
    }
  }
  if (wasFound && kind && !(kind->asInt32() & kCurrentBit)) {
    if (columns) {
      Ref<Status>::adopt(columns->resize(0, kColumnMapColumns));
      columns->dropIndex();
    }
    if (indexes) {
      Ref<Status>::adopt(indexes->resize(0, kIndexMapColumns));
      indexes->dropIndex();
    }
  }
  auto ownFirst = Ref<Text>::adopt(first);
  auto ownSecond = nonEmptyOrNone(Ref<Text>::adopt(second));
  auto ownThird = nonEmptyOrNone(Ref<Text>::adopt(third));
  auto ownType = Ref<Text>::adopt(type);
  auto ownKind = Ref<Number>::adopt(kind);
  auto ownColumns = Ref<IndexedTable>::adopt(columns);
  auto ownIndexes = Ref<IndexedTable>::adopt(indexes);
  if (found) *found = wasFound;
  handOut(name1, ownFirst ? ownFirst.get() : name);
  handOut(name2, ownSecond.get());
  handOut(name3, ownThird.get());
  handOut(tableType, ownType ? ownType.get() : &unknownTableType());
  handOut(accessKind, ownKind ? ownKind.get() : &unknownAccessKind());
  handOut(columnMap, ownColumns.get());
  handOut(indexMap, ownIndexes.get());
  return held;
}

Status* QdODBCDict::findTable(Text* schemaName, Text* tableName, bool searchOwnSchema,
                              bool keepOwnSchema, bool* found, Text** schemaOut,
                              IndexedTable** tableMap, Text** name1, Text** name2, Text** name3,
                              Text** tableType, Number** accessKind, IndexedTable** columnMap,
                              IndexedTable** indexMap) {
  Text* name = tableName ? tableName : &emptyText();
  Status* held = nullptr;
  bool wasFound = false;
  Ref<Text> schema, first, second, third, type;
  Ref<Number> kind;
  Ref<IndexedTable> map, columns, indexes;
  auto lookIn = [&](IndexedTable* in) {
    Text *f = nullptr, *s = nullptr, *t = nullptr, *ty = nullptr;
    Number* k = nullptr;
    IndexedTable *c = nullptr, *i = nullptr;
    held = keep(held, LookupTableInfo(in, name, &wasFound, &f, &s, &t, &ty, &k, &c, &i));
    first = Ref<Text>::adopt(f);
    second = Ref<Text>::adopt(s);
    third = Ref<Text>::adopt(t);
    type = Ref<Text>::adopt(ty);
    kind = Ref<Number>::adopt(k);
    columns = Ref<IndexedTable>::adopt(c);
    indexes = Ref<IndexedTable>::adopt(i);
  };
  auto resolve = [&](Text* wanted) {
    bool schemaFound = false;
    Text* db = nullptr;
    IndexedTable* schemaMap = nullptr;
    held = keep(held, resolveSchema(wanted, &schemaFound, &db, &schemaMap));
    schema = Ref<Text>::adopt(db);
    map = Ref<IndexedTable>::adopt(schemaMap);
    return schemaFound && severityOf(held) < 4;
  };

  if (!loaded_) held = keep(held, _loadDictionary(schemaName));
  if (severityOf(held) < 4) {
    if (schemaName) {
      if (resolve(schemaName)) lookIn(map.get());
    } else if (!searchOwnSchema) {
      lookIn(localTableMap_.get());
      if (!wasFound && severityOf(held) < 4) {
        auto qualifier = Ref<Text>::adopt(currentQualifierText());
        if (resolve(qualifier.get())) lookIn(map.get());
      }
    } else {
      schema = localSchemaName_;
      lookIn(localSchemaTableMap_.get());
    }
  }
  if (severityOf(held) >= 4) wasFound = false;
  if (!keepOwnSchema && schema && localSchemaName_ && schema->isEqual(*localSchemaName_))
    schema = {};
  if (found) *found = wasFound;
  handOut(schemaOut, schema.get());
  handOut(tableMap, map.get());
  handOut(name1, first ? first.get() : name);
  handOut(name2, nonEmptyOrNone(second).get());
  handOut(name3, nonEmptyOrNone(third).get());
  handOut(tableType, type ? type.get() : &unknownTableType());
  handOut(accessKind, kind ? kind.get() : &unknownAccessKind());
  handOut(columnMap, columns.get());
  handOut(indexMap, indexes.get());
  return held;
}

Status* QdODBCDict::findIndex(Text* tableName, Text* indexName, bool* found, Text** dbIndexName,
                              IndexedTable* indexMap) {
  Text* name = indexName ? indexName : &emptyText();
  Status* held = checkNameRule(name);
  int32_t row = -1;
  if (!held && indexMap) {
    row = indexMap->lookupRow(*name, 0);
    if (row < 0) {
      held = keepFillerStatus(held, _loadIndexNames(tableName, indexMap));
      if (severityOf(held) < 4) row = indexMap->lookupRow(*name, 0);
    }
  }
  Text* db = row >= 0 ? textIn(indexMap->getCell(row, 1)) : nullptr;
  if (found) *found = row >= 0;
  handOut(dbIndexName, db ? db : name);
  return held;
}

Status* QdODBCDict::findColumnInMap(IndexedTable* columnMap, Text* columnName, bool* found,
                                    Text** dbColumnName) {
  Text* name = columnName ? columnName : &emptyText();
  Status* held = nullptr;
  int32_t row = -1;
  if (columnMap) {
    held = checkNameRule(name);
    if (!held) {
      row = columnMap->lookupRow(*name, 0);
      if (row < 0) {
        held = keepFillerStatus(held, describeAfterMiss(columnMap));
        if (severityOf(held) < 4) row = columnMap->lookupRow(*name, 0);
      }
    }
  }
  Text* db = row >= 0 ? textIn(columnMap->getCell(row, 1)) : nullptr;
  if (found) *found = row >= 0;
  handOut(dbColumnName, db ? db : name);
  return held;
}

Status* QdODBCDict::columnNamesInOrder(IndexedTable* columnMap, Table** names) {
  *names = nullptr;
  Status* held = nullptr;
  // A star list names the columns the database holds now, which another connection may have
  // changed since the map was filled: the map is described again, once per request, as a miss
  // in it is. A description that fails leaves the map and the listings as they were: a table
  // gone is the statement's own failure.
  if (columnMap) {
    held = keepFillerStatus(held, describeAfterMiss(columnMap, false));
    if (severityOf(held) >= 4) return held;
  }
  // Sized by the map as described now: a column dropped since leaves no row behind.
  const int32_t rows = columnMap ? columnMap->getNumRows() : 0;
  auto result = Ref<Table>::adopt(new Table(rows, 1));
  if (!result) {
    if (held) held->release();
    return &outOfMemoryStatus();
  }
  for (int32_t k = 0; k < rows; ++k) {
    Datum* order = columnMap->getCell(k, 10);
    const int32_t row = order->isNil() ? -1 : order->asInt32();
    Datum* columnName = row >= 0 && row < rows ? columnMap->getCell(row, 0) : nullptr;
    Status* set = result->setCell(k, 0, columnName);
    if (severityOf(set) >= 4) {
      if (held) held->release();
      return set;
    }
    Ref<Status>::adopt(set);
  }
  *names = result.leak();
  return held;
}

// Index names come from the Statistics procedure for the table the map belongs to; the map's
// own column names say which table that is.
Status* QdODBCDict::_loadIndexNames(Text* tableName, IndexedTable* indexMap) {
  if (!indexMap) return nullptr;
  Text* odbcSchema = indexMap->getColumnName(0, 0);
  Text* odbcTable = indexMap->getColumnName(1, 0);
  if (!odbcSchema || !odbcTable) return nullptr;
  if (!tableName || odbcTable->compare(*tableName) != 0)
    return assertFailed("! lpODBCTable->strcmp(*pODBCTable)", kAssertUnit, kAssertLine);

  bool found = false;
  Text *schema = nullptr, *first = nullptr;
  if (isNonEmpty(odbcSchema)) {
    Ref<Status>::adopt(findTable(odbcSchema, odbcTable, false, true, &found, &schema, nullptr,
                                 &first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  } else {
    // A file of the account: ZV.STAT takes it with an empty qualifier.
    Ref<Status>::adopt(LookupTableInfo(localTableMap_.get(), odbcTable, &found, &first, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr));
  }
  auto ownSchema = Ref<Text>::adopt(schema);
  auto ownFirst = Ref<Text>::adopt(first);
  if (!found) return nullptr;

  Table* rows = nullptr;
  Ref<Status>::adopt(
      _callStat(ownSchema ? ownSchema.get() : &emptyText(), ownFirst.get(), 1, 1, &rows));
  auto statistics = Ref<Table>::adopt(rows);
  if (!statistics) return nullptr;
  for (int32_t r = 0; r + 1 < statistics->getNumRows(); ++r) {
    Text* indexName = textIn(statistics->getCell(r, 5));
    if (statistics->getCell(r, 4)->isNil() || !indexName) continue;
    Status* added = _addIndexName(indexMap, indexName, nullptr);
    if (severityOf(added) >= 4) return added;
    if (added) added->release();
  }
  return nullptr;
}
