// Dictionary loading: the first load, which builds the local table map, names the account's
// files and enters the local schema, and the refresh on every call, which marks the relisted
// schemas and tables as not listed and merges the database's listing back into the maps.

#include "catalog/qdodict.h"
#include "catalog/uniquenames.h"
#include "common/servererrors.h"
#include "dbaccess/enginecaches.h"
#include "dbaccess/qdcapsule.h"
#include "object/allocating.h"
#include "object/modulestatus.h"
#include "object/worsestatus.h"

namespace {

// The source name that assertion statuses of the loader carry.
constexpr const char* kSourceName = "qdodict";

Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

IndexedTable* mapIn(Datum* value) {
  return value && value->isKindOf(IndexedTable::desc()) ? static_cast<IndexedTable*>(value)
                                                        : nullptr;
}

// The listing's columns that merging reads: the schema, the three database names and the type.
constexpr int32_t kMergedColumns[] = {0, 2, 3, 4, 5};

// Two cells the merge takes alike: equal texts, or neither a text (each then reads as absent).
bool sameForMerge(Datum* first, Datum* second) {
  const Text* a = textIn(first);
  const Text* b = textIn(second);
  return a && b ? a->isEqual(*b) : a == b;
}

bool sameListing(const AbsTable& kept, const AbsTable& fresh) {
  if (kept.getNumRows() != fresh.getNumRows()) return false;
  for (int32_t row = 0; row < fresh.getNumRows(); ++row)
    for (int32_t col : kMergedColumns)
      if (!sameForMerge(kept.getCell(row, col), fresh.getCell(row, col))) return false;
  return true;
}

}  // namespace

Status* QdODBCDict::_loadDictionary(Text* schema) {
  Status* held = nullptr;
  if (Status* shortOfMemory = allocating([&] { held = loadDictionary(schema); }))
    return shortOfMemory;
  return held;
}

Status* QdODBCDict::loadDictionary(Text* schema) {
  if (!capsule_) return assertFailed("_pCapsule != 0", kSourceName, __LINE__);
  NameSet schemaNames;
  NameSet tableNames;
  Status* held = nullptr;
  if (!loaded_) {
    bool stoppedAtCheck = false;
    held = firstLoad(schemaNames, tableNames, &stoppedAtCheck);
    if (stoppedAtCheck) return held;
    if (severityOf(held) >= 4) {
      loaded_ = true;
      return held;
    }
  }

  // The marks come before the listing is read, as it never reads the maps; a refresh of every
  // schema that may find its listing unchanged puts them off until it knows.
  const bool wholeRefresh = !schema && loaded_;
  const bool mayReuse = wholeRefresh && keptMergeFits();
  if (!mayReuse) markNotListed(schema);
  AbsTable* rows = nullptr;
  {
    // The listing templates are the dictionary's own texts, whose answers the engine may keep.
    CatalogListingScope ownListings;
    held = keepWorse(held, _queryAllTables(schema, &rows));
  }
  auto listing = Ref<AbsTable>::adopt(rows);
  const bool listed = listing && severityOf(held) < 4;
  if (mayReuse && listed && sameListing(*merged_->listing, *listing)) {
    markAsKeptMerge();
  } else {
    if (mayReuse) markNotListed(nullptr);
    if (listed) {
      Status* merged = mergeListing(*listing, schemaNames, tableNames);
      // The first load merges by name, which a later merge of the same listing does not; a
      // merge with a word to say says it again.
      if (wholeRefresh && !merged)
        merged = rememberMerge(listing);
      else if (!schema)
        merged_.reset();
      held = keepWorse(held, merged);
    }
  }
  loaded_ = true;
  return held;
}

bool QdODBCDict::keptMergeFits() const {
  if (!engineCachesEnabled() || !merged_ || merged_->rowsAdded != mapRowsAdded_) return false;
  const IndexedTable& schemas = *schemaMap_;
  if (static_cast<size_t>(schemas.getNumRows()) != merged_->schemas.size()) return false;
  for (int32_t row = 0; row < schemas.getNumRows(); ++row) {
    const MergedListing::Schema& kept = merged_->schemas[static_cast<size_t>(row)];
    const IndexedTable* tables = mapIn(schemas.getCell(row, 2));
    if (tables != kept.tables.get()) return false;
    if (tables && static_cast<size_t>(tables->getNumRows()) != kept.current.size()) return false;
  }
  return true;
}

// After a merge of every schema: the flags say which schemas it listed and the current bits
// which tables, since the marks were cleared before it.
Status* QdODBCDict::rememberMerge(Ref<AbsTable> listing) {
  merged_.reset();
  MergedListing kept;
  kept.listing = std::move(listing);
  kept.rowsAdded = mapRowsAdded_;
  const IndexedTable& schemas = *schemaMap_;
  Status* grown = allocating([&] {
    kept.schemas.resize(static_cast<size_t>(schemas.getNumRows()));
    for (int32_t row = 0; row < schemas.getNumRows(); ++row) {
      MergedListing::Schema& schema = kept.schemas[static_cast<size_t>(row)];
      schema.flags = schemas.getCell(row, 3)->asInt32();
      schema.tables = Ref<IndexedTable>::share(mapIn(schemas.getCell(row, 2)));
      if (!schema.tables) continue;
      const IndexedTable& tables = *schema.tables;
      schema.current.resize(static_cast<size_t>(tables.getNumRows()));
      for (int32_t t = 0; t < tables.getNumRows(); ++t)
        schema.current[static_cast<size_t>(t)] = (tables.getCell(t, 5)->asInt32() & 1) != 0;
    }
  });
  if (grown) return grown;
  merged_ = std::move(kept);
  return nullptr;
}

// The marks that merging the kept listing again would leave; a cell is written only where a
// lookup, a description or a failed refresh has changed it since.
void QdODBCDict::markAsKeptMerge() {
  IndexedTable& schemas = *schemaMap_;
  for (int32_t row = 0; row < schemas.getNumRows(); ++row) {
    const MergedListing::Schema& kept = merged_->schemas[static_cast<size_t>(row)];
    if (schemas.getCell(row, 3)->asInt32() != kept.flags)
      Ref<Status>::adopt(schemas.setCell(row, 3, kept.flags));
    if (!kept.tables) continue;
    IndexedTable& tables = *kept.tables;
    for (int32_t t = 0; t < tables.getNumRows(); ++t) {
      const int32_t kind = tables.getCell(t, 5)->asInt32();
      const int32_t marked = kept.current[static_cast<size_t>(t)] ? kind | 1 : kind & ~1;
      if (marked != kind) Ref<Status>::adopt(tables.setCell(t, 5, marked));
    }
  }
}

Status* QdODBCDict::firstLoad(NameSet& schemaNames, NameSet& tableNames, bool* stoppedAtCheck) {
  *stoppedAtCheck = false;
  nameMapping_ = capsule_->getNameMapping() != 0;
  // The schema name as the connect learned it: the owner may be its identifier form.
  auto* qd = dynamic_cast<QdCapsule*>(capsule_);
  localSchemaName_ = Ref<Text>::adopt(qd ? qd->getSchemaName() : capsule_->getCurrentOwner());
  if (!localSchemaName_) return &outOfMemoryStatus();
  useFileInfo_ = capsule_->getUseFileInfo() != 0;

  Status* held = useFileInfo_ ? _readFileInfoCache() : nullptr;
  if (!useFileInfo_ || severityOf(held) >= 4) {
    if (held) held->release();
    held = _callFileInfo();
  }
  if (severityOf(held) >= 4) return held;

  held = keepWorse(held, nameLocalFiles(tableNames));
  if (severityOf(held) >= 4) return held;
  tableNames.clear();

  bool found = false;
  Text* odbcSchema = nullptr;
  IndexedTable* tableMap = nullptr;
  Status* added = _addSchema(localSchemaName_.get(), &found, &odbcSchema, &tableMap);
  auto ownedName = Ref<Text>::adopt(odbcSchema);
  auto ownedMap = Ref<IndexedTable>::adopt(tableMap);
  held = keepWorse(held, added);
  if (severityOf(held) >= 4) return held;

  if (Status* failed = checkLocalSchema(found, odbcSchema, tableMap)) {
    *stoppedAtCheck = true;
    if (!found) localSchemaAddedByFailedLoad_ = true;
    if (held) held->release();
    return failed;
  }
  localSchemaAddedByFailedLoad_ = false;
  held = keepWorse(held, uniquenames::remember(schemaNames, *odbcSchema));
  if (severityOf(held) >= 4) return held;
  localSchemaTableMap_ = ownedMap;
  return held;
}

// The ODBC names of the local files, unique among them; their maps name the empty qualifier
// and the file's ODBC name.
Status* QdODBCDict::nameLocalFiles(NameSet& tableNames) {
  IndexedTable& map = *localTableMap_;
  Status* held = nullptr;
  for (int32_t row = 0; row < map.getNumRows(); ++row) {
    Text* made = nullptr;
    held = keepWorse(held, _makeODBCName(textIn(map.getCell(row, 1)), map.getCell(row, 2),
                                         map.getCell(row, 3), &made));
    auto name = Ref<Text>::adopt(made);
    if (severityOf(held) >= 4) break;
    if (!name) {
      held = keepWorse(held, &outOfMemoryStatus());
      break;
    }
    held = keepWorse(held, uniquenames::makeUnique(tableNames, *name));
    if (severityOf(held) >= 4) break;
    Ref<Status>::adopt(map.setCell(row, 0, name.get()));
    for (int32_t col : {6, 7}) {
      if (IndexedTable* owned = mapIn(map.getCell(row, col))) {
        Ref<Status>::adopt(owned->setColumnName(0, emptyText()));
        Ref<Status>::adopt(owned->setColumnName(1, *name));
      }
    }
  }
  map.dropIndex();
  return held;
}

Status* QdODBCDict::checkLocalSchema(bool found, Text* odbcSchema, IndexedTable* tableMap) {
  // A row that an attempt stopped by a later check added is this schema's own, not a clash.
  if (found && !localSchemaAddedByFailedLoad_)
    return assertFailed("! lbFound", kSourceName, __LINE__);
  Text* title = tableMap ? tableMap->getTitle() : nullptr;
  if (!title || !localSchemaName_->isEqual(*title))
    return assertFailed("_pLocalSchemaName->isEqual(&currentTableMap->getTitle())", kSourceName,
                        __LINE__);
  auto owner = Ref<Text>::adopt(capsule_->getCurrentOwner());
  if (!odbcSchema || !owner || !odbcSchema->isEqual(*owner))
    return assertFailed("pThisQualifier->isEqual(pOrigQualifier)", kSourceName, __LINE__);
  return nullptr;
}

void QdODBCDict::markNotListed(Text* schema) {
  IndexedTable& schemas = *schemaMap_;
  for (int32_t row = 0; row < schemas.getNumRows(); ++row) {
    Text* name = textIn(schemas.getCell(row, 1));
    if (schema && (!name || !name->isEqual(*schema))) continue;
    if (schemas.getCell(row, 3)->asInt32() != 0)
      Ref<Status>::adopt(schemas.setCell(row, 3, int32_t{0}));
    IndexedTable* tables = mapIn(schemas.getCell(row, 2));
    if (!tables) continue;
    for (int32_t t = 0; t < tables->getNumRows(); ++t) {
      const int32_t kind = tables->getCell(t, 5)->asInt32();
      if (kind & 1) Ref<Status>::adopt(tables->setCell(t, 5, kind & ~1));
    }
  }
}

Status* QdODBCDict::mergeListing(AbsTable& listing, NameSet& schemaNames, NameSet& tableNames) {
  Status* held = nullptr;
  Ref<Text> previous;
  Ref<IndexedTable> tableMap;
  bool byName = true;
  for (int32_t row = 0; row < listing.getNumRows() && severityOf(held) < 4; ++row) {
    Text* schema = textIn(listing.getCell(row, 0));
    // A row without a schema or a table name names nothing the maps could hold.
    if (!schema || !textIn(listing.getCell(row, 2))) continue;
    if (!previous || !schema->isEqual(*previous)) {
      tableNames.clear();
      previous = Ref<Text>::share(schema);
      if (Status* failed = enterListedSchema(schema, schemaNames, tableMap, &byName))
        return keepWorse(held, failed);
    }
    if (tableMap) held = keepWorse(held, mergeListedTable(*tableMap, listing, row, byName, tableNames));
  }
  return held;
}

// The schema's row and table map, and how its rows merge: by name at the first load (and for
// a schema without rows yet), else through the rows already there. Answers only a failure.
Status* QdODBCDict::enterListedSchema(Text* schema, NameSet& schemaNames,
                                      Ref<IndexedTable>& tableMap, bool* byName) {
  bool found = false;
  IndexedTable* map = nullptr;
  Status* added = nullptr;
  if (!loaded_ && !schema->isEqual(*localSchemaName_)) {
    Text* made = nullptr;
    added = _makeODBCName(schema, nullptr, nullptr, &made);
    auto odbcSchema = Ref<Text>::adopt(made);
    if (severityOf(added) < 4 && odbcSchema) {
      if (added) added->release();
      added = uniquenames::makeUnique(schemaNames, *odbcSchema);
      Text* given = odbcSchema.get();
      if (severityOf(added) < 4) added = keepWorse(added, _addSchema(schema, &found, &given, &map));
    }
    *byName = true;
  } else {
    Text* derived = nullptr;
    added = _addSchema(schema, &found, &derived, &map);
    if (derived) derived->release();
    *byName = !(found && map && map->getNumRows() > 0);
  }
  tableMap = Ref<IndexedTable>::adopt(map);
  if (severityOf(added) >= 4) return added;
  if (added) added->release();
  // A refresh that enters the local schema after a failed first load completes it.
  if (!localSchemaTableMap_ && tableMap && schema->isEqual(*localSchemaName_))
    localSchemaTableMap_ = tableMap;
  return nullptr;
}

Status* QdODBCDict::mergeListedTable(IndexedTable& tableMap, const AbsTable& listing, int32_t row,
                                     bool byName, NameSet& tableNames) {
  Text* name1 = textIn(listing.getCell(row, 2));
  Datum* name2 = listing.getCell(row, 3);
  Datum* name3 = listing.getCell(row, 4);
  Text* tableType = textIn(listing.getCell(row, 5));
  if (!byName)
    return _addTable(&tableMap, name1, name2, name3, tableType, 7, nullptr, nullptr, nullptr,
                     nullptr);
  Text* made = nullptr;
  Status* status = _makeODBCName(name1, name2, name3, &made);
  auto odbcName = Ref<Text>::adopt(made);
  if (severityOf(status) >= 4 || !odbcName) return status;
  if (status) status->release();
  status = uniquenames::makeUnique(tableNames, *odbcName);
  Text* given = odbcName.get();
  if (severityOf(status) < 4)
    status = keepWorse(status, _addTable(&tableMap, name1, name2, name3, tableType, 7, nullptr,
                                         &given, nullptr, nullptr));
  return status;
}
