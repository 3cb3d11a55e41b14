// The database dictionary of one connection: the concrete catalog over the Quendrix database,
// with its maps and their loading state, the information values, the type information and the
// database version, and the small work objects its procedure calls and map searches reuse.
// Lifecycle and the text helpers are in qdodict.cpp, information values in qdodictinfo.cpp, the
// request runs in qdodictruns.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalog/odbcdict.h"
#include "catalog/uniquenames.h"
#include "common/textsubst.h"
#include "dbaccess/keptatversion.h"
#include "table/indexedtable.h"
#include "value/number.h"

class QdCapsule;

class QdODBCDict : public ODBCDict {
 public:
  // The most names ZV.FINDIT answered missing that the dictionary keeps at one version.
  static constexpr size_t kKeptMissesAtMost = 1024;
  size_t keptMisses() const { return findItMisses_.size(); }

  static constexpr uint32_t kWorkBufferSize = 4096;
  static constexpr int32_t kSchemaMapColumns = 4;
  static constexpr int32_t kTableMapColumns = 8;
  static constexpr int32_t kColumnMapColumns = 11;
  static constexpr int32_t kIndexMapColumns = 2;
  // The capsule's answer for a statement that names a table the database does not hold
  // (DBCAPERR), which the translator gives a name it cannot find too.
  static constexpr uint32_t kNonexistentTable = 0x4026001B;

  // The options text is not kept. A member that cannot be made is reported by complete().
  QdODBCDict(Table* syntax, Text* options, int32_t traceLevel);
  ~QdODBCDict() override;

  // Makes a dictionary with every member in place: "Out of memory." (and no dictionary) when
  // one could not be made, so that start-up fails instead of running with null members.
  static Status* create(Table* syntax, Text* options, int32_t traceLevel, QdODBCDict** out);
  bool complete() const;

  int32_t getContext() override { return 0; }
  Status* getInfo(DBCapsule* capsule, Datum* infoType, Datum** value) override;
  Status* getTypeInfoTable(Table** table) override;
  void setCapsule(DBCapsule* capsule) override { capsule_ = capsule; }

  Status* procedures(Cursor* cursor, Table* request, Table* data) override;
  Status* procedureColumns(Cursor* cursor, Table* request, Table* data) override;
  Status* getTypeInfo(Cursor* cursor, Table* request, Table* data) override;

  // The database version text: the held one, or the answer of the version template's query;
  // "0.0.0.0" (not held) when that query cannot be run.
  Status* getDatabaseVersion(DBCapsule* capsule, Text** version);

  // `input` itself (a new reference) when it holds no double quote, else a new text with
  // every double quote doubled.
  Status* doubleDoubleQuotes(Text* input, Text** output);
  // The statement of the "TableSLists" template for a table: the template's first "?" replaced
  // by the table name in double quotes, inner double quotes doubled. A template without "?"
  // gives the quoted name alone.
  Status* tableSListsStatement(Text* tableName, Text** statement);
  // Removes the trailing, then the leading space characters (tabs stay).
  static void trimBlanks(char* buffer);

  // The information table of the process as prepared, or null before the first getInfo; and
  // forgetting it, so that a test can prepare it again from another file.
  static Table* informationTable();
  static void forgetInformationTable();

  // ---- The maps: find-or-add by database names (kept sorted), lookups by ODBC name (keyed) and
  // by database name (bisection). A null out place is skipped; handed-out objects carry a
  // reference. An in/out ODBC name is used for a new row when *odbcName holds one, and receives
  // the row's ODBC name when it is null.
  Status* _addSchema(Text* dbName, bool* found, Text** odbcName, IndexedTable** tableMap);
  Status* _addTable(IndexedTable* tableMap, Text* name1, Datum* name2, Datum* name3,
                    Text* tableType, int32_t accessKind, bool* found, Text** odbcName,
                    IndexedTable** columnMap, IndexedTable** indexMap);
  // `attributes` are DATA_TYPE, TYPE_NAME, PRECISION, LENGTH, SCALE, RADIX and NULLABLE.
  Status* _addColumn(IndexedTable* columnMap, Text* dbName, Datum* const attributes[7],
                     int32_t position, bool* found, Text** odbcName);
  Status* _addIndexName(IndexedTable* indexMap, Text* dbName, bool* found);
  Status* _makeODBCName(Text* name1, Datum* name2, Datum* name3, Text** odbcName);
  Status* _newColumnMap(Text* schema, Text* name1, Datum* name2, Text* odbcSchema, Text* odbcTable,
                        IndexedTable** map);
  Status* _newIndexNameMap(Text* odbcSchema, Text* odbcTable, IndexedTable** map);
  bool _findSchema(Text* odbcName, Text** dbName, Number** flags, IndexedTable** tableMap);
  bool _findTableInMap(IndexedTable* tableMap, Text* odbcName, Text** name1, Text** name2,
                       Text** name3, Text** tableType, Number** accessKind,
                       IndexedTable** columnMap, IndexedTable** indexMap);
  bool _findColumnByDbName(IndexedTable* columnMap, Text* dbName, Text** odbcName,
                           Datum* attributes[7]);
  bool _findIndexByDbName(IndexedTable* indexMap, Text* dbName, Text** odbcName);
  void _clearSchemaKeyRow() { clearKeyRow(*schemaKey_); }
  void _clearTableKeyRow() { clearKeyRow(*tableKey_); }
  void _clearColumnKeyRow() { clearKeyRow(*columnKey_); }
  void _clearIndexKeyRow() { clearKeyRow(*indexKey_); }
  static int _compareSchemaRows(const AbsTable& key, int32_t keyRow, const AbsTable& map,
                                int32_t row);
  static int _compareTableRows(const AbsTable& key, int32_t keyRow, const AbsTable& map,
                               int32_t row);
  static int _compareColumnRows(const AbsTable& key, int32_t keyRow, const AbsTable& map,
                                int32_t row);
  static int _compareIndexRows(const AbsTable& key, int32_t keyRow, const AbsTable& map,
                               int32_t row);
  static int _compareTableRowsForSort(const void* first, const void* second);
  // The access kind recorded for a catalog procedure's table type code.
  static int32_t accessKindOfTypeCode(int32_t typeCode);

  // ---- Catalog procedures over QBX statements of the dictionary's own.
  Status* _checkProcedureCall(int32_t env, int32_t dbc, int32_t stmt, int32_t returnCode,
                              const char* program);
  static Status* _checkResultCode(const char* resultCode, const char* program);
  static Status* _checkFileInfoResultCode(const char* resultCode);
  static Status* _fetchError(int32_t returnCode, const char* sqlState, const char* message,
                             int32_t messageLength);
  Status* _fetchBasicResultSet(int32_t env, int32_t dbc, int32_t stmt, const char* program,
                               Table** table);
  Status* _growWorkBuffer(uint32_t size);
  Status* _callStat(Text* qualifier, Text* name1, int32_t unique, int32_t accuracy,
                    Table** statistics);
  // The text of a result code; a fixed text of our own above the table's last code.
  static const char* resultCodeText(int32_t code);

  // ---- Table lookup by ZV.FINDIT and the name rule.
  // Without reportWarnings the warning of a positive result code (the table is not there) is
  // left out: a caller that drops warnings unseen need not have its message made.
  Status* _callFindIt(IndexedTable* tableMap, Text* tableName, bool* found, Text** name1,
                      Text** name2, Text** name3, Text** tableType, Number** accessKind,
                      IndexedTable** columnMap, IndexedTable** indexMap,
                      bool reportWarnings = true);
  static Status* _nameRuleError(Text* name);

  // ---- Table description.
  // *described (when given) says whether the database described the table and the map took it.
  // `markMissing`: a table the database no longer holds leaves the listings.
  Status* describeTableColumns(IndexedTable* columnMap, bool* described = nullptr,
                               bool markMissing = true);
  // The description a miss in a column map asks for: none when the map was described since the
  // last table lookup, for nothing the request could see has changed the table since; a request
  // looks its tables up first. A description that failed is not remembered, and with the
  // engine's caches switched off every miss describes.
  Status* describeAfterMiss(IndexedTable* columnMap, bool markMissing = true);
  void noteTableLookup() { ++tableLookups_; }
  // *tableMissing, when asked for: the failure says the database holds no such table.
  Status* _describeStatement(Text* statement, Table** description, bool* tableMissing = nullptr);
  Status* _registerIndexNames(Table* statistics, IndexedTable* indexMap);

  // ---- Loading: the first load (the local files and the local schema) and the refresh of the
  // schemas and tables from the database's listing.
  // With a schema only the schema-map rows of that database name are relisted. The load names
  // files and schemas in standard containers: where one cannot grow, the load answers "Out of
  // memory." (and is tried again by the next lookup), whoever asked for it.
  Status* _loadDictionary(Text* schema);
  Status* loadDictionary(Text* schema);
  // The local table map from the account cache file "<account>/.zv_fileinfo"; unchanged on
  // failure.
  Status* _readFileInfoCache();
  // The local table map from ZV.FILEINFO; replaced whenever the new map could be made.
  Status* _callFileInfo();
  // The listing of the database's tables (columns 0 to 6: schema, full name, three database
  // names, type, the number 7), sorted on the schema; handed out below severity 4.
  Status* _queryAllTables(Text* schema, AbsTable** listing);
  // Records in the select-list table, at *rowsInUse, the table's select lists that are saved
  // lists.
  Status* _findSelectLists(IndexedTable* selectLists, IndexedTable* savedLists, Text* tableName,
                           int32_t* rowsInUse, Cursor* cursor);
  // Appends to the listing one row per list of the given select-list row.
  Status* _addSelectListRows(AbsTable* target, IndexedTable* selectLists, Text* baseName,
                             Text* tableType, Datum* secondName, Text* rowName, int32_t sourceRow,
                             int32_t* nextFreeRow, int32_t selectListRow);
  // The local schema's table map, or null before a load has added the local schema.
  IndexedTable* localSchemaTableMap() const { return localSchemaTableMap_.get(); }
  Text* localSchemaName() const { return localSchemaName_.get(); }
  bool useFileInfo() const { return useFileInfo_; }

  // ---- Name lookup and the request runs
  // Lookups for the translator and the runs. Every given out place is written, also on failure,
  // with new references (or null); a null place is skipped. A table the maps do not know answers
  // found false, type "TABLE" and access kind 7.
  Status* findTable(Text* schemaName, Text* tableName, bool searchOwnSchema, bool keepOwnSchema,
                    bool* found, Text** schemaOut, IndexedTable** tableMap, Text** name1,
                    Text** name2, Text** name3, Text** tableType, Number** accessKind,
                    IndexedTable** columnMap, IndexedTable** indexMap);
  Status* resolveSchema(Text* schemaName, bool* found, Text** dbSchemaName,
                        IndexedTable** tableMap);
  Status* LookupTableInfo(IndexedTable* tableMap, Text* tableName, bool* found, Text** name1,
                          Text** name2, Text** name3, Text** tableType, Number** accessKind,
                          IndexedTable** columnMap, IndexedTable** indexMap);
  Status* findIndex(Text* tableName, Text* indexName, bool* found, Text** dbIndexName,
                    IndexedTable* indexMap);
  Status* findColumnInMap(IndexedTable* columnMap, Text* columnName, bool* found,
                          Text** dbColumnName);
  // A new one-column table of the ODBC column names in the table's column order, as the
  // database holds the table in this request.
  Status* columnNamesInOrder(IndexedTable* columnMap, Table** names);
  Status* _loadIndexNames(Text* tableName, IndexedTable* indexMap);
  // The name-rule check: the name-rule error when name mapping is on and `name` is no
  // identifier, else none.
  Status* checkNameRule(Text* name) const;

  Status* tables(Cursor* cursor, Table* request, Table* data) override;
  Status* columns(Cursor* cursor, Table* request, Table* data) override;
  Status* specialColumns(Cursor* cursor, Table* request, Table* data) override;
  Status* statistics(Cursor* cursor, Table* request, Table* data) override;
  static int _compareTablesRows(const void* first, const void* second);
  Status* _addColumnsRows(IndexedTable* tableMap, Text* qualifier, Text* tablePattern,
                          Text* columnPattern, Table* data, int32_t* rowCount);
  static int _compareColumnsRows(const void* first, const void* second);
  Status* _callSpCols(int32_t columnType, Text* qualifier, Text* name1, Text* name2,
                      int32_t scope, int32_t nullable, Table** work);
  Status* _addSpecialColumnsRows(Table* work, IndexedTable* columnMap, Text* name1, Table* data,
                                 int32_t* rowCount);
  Status* _postProcessStatistics(Table* statistics, Text* qualifier, Text* tableName,
                                 IndexedTable* columnMap, IndexedTable* indexMap);
  Status* _fixSQLStatisticsNames(Table* statistics, Text* qualifier, Text* tableName,
                                 IndexedTable* columnMap, IndexedTable* indexMap);
  static int _compareStatisticsRows(const void* first, const void* second);
  static Status* _repairSeqInIndex(Table* statistics);
  // Reading the runs' arguments: a borrowed Text (null for NULL) or a number (0 for NULL); false
  // when the cell holds another kind of value. A cell past the end of the row reads as NULL.
  static bool requestText(Table* request, int32_t cell, Text** text);
  static bool requestNumber(Table* request, int32_t cell, int32_t* value);
  // Owners are not supported: only NULL, the empty text and "%" are accepted.
  static bool isAcceptedOwner(const Text* owner);
  // The value order of the catalog answers: NULL first, then the values' own comparison.
  static int compareCatalogValues(const Datum* first, const Datum* second);
  // A catalog procedure's failure as the runs report it: a warning (severity 3) with the same
  // facility, number and message, so that the rows read before it still count. Takes `failure`.
  static Status* _procedureWarning(Status* failure);
  // The capsule's current qualifier when it is a Text (a new reference), else null.
  Text* currentQualifierText() const;
  // ---- end of name lookup and the request runs

  // The dictionary's own schema (its database name), which table maps compare their title with.
  void setLocalSchemaName(Text* name) { localSchemaName_ = Ref<Text>::share(name); }
  void setNameMapping(bool on) { nameMapping_ = on; }

  IndexedTable* schemaMap() const { return schemaMap_.get(); }
  IndexedTable* localTableMap() const { return localTableMap_.get(); }
  bool loaded() const { return loaded_; }
  bool nameMapping() const { return nameMapping_; }
  uint32_t workBufferCapacity() const { return workCapacity_; }

 private:
  Ref<Table> typeInfo_;
  Ref<Text> version_;
  bool nameMapping_ = true;
  bool useFileInfo_ = true;
  bool loaded_ = false;
  Ref<IndexedTable> schemaMap_;
  Ref<IndexedTable> localTableMap_;
  Ref<IndexedTable> localSchemaTableMap_;
  Ref<Text> localSchemaName_;
  std::unique_ptr<char[]> workBuffer_;
  uint32_t workCapacity_ = 0;
  Ref<Table> schemaKey_;
  Ref<Table> tableKey_;
  Ref<Table> columnKey_;
  Ref<Table> indexKey_;
  // The table map and row that the last table added found or made: a merge adds a sorted
  // listing's tables in their order, so the row after it is tried before a bisection.
  const IndexedTable* lastTableMap_ = nullptr;
  int32_t lastTableRow_ = -1;
  Ref<Table> oneRowParameters_;
  Ref<Table> oneCellInformation_;
  std::unique_ptr<TextSubstituter> substituter_;
  // The column maps described since table lookup number describedAt_.
  uint64_t tableLookups_ = 0;
  uint64_t describedAt_ = 0;
  std::unordered_set<const IndexedTable*> described_;
  // The names ZV.FINDIT answered missing, by the schema asked in and the name, at the catalog
  // version they were asked at (the engine's cache rules, in its design): the engine answers the
  // same at that version, so they are not asked again until it moves. Only a clean answer is
  // kept (no status, no trace to show its warning), and at most kKeptMissesAtMost names, the
  // oldest forgotten first, as the translator bounds its kept translations.
  KeptAtVersion<bool> findItMisses_{kKeptMissesAtMost};
  // The key of `name` in `tableMap`'s schema and the catalog version now; false where no miss
  // may be kept (a trace, no version, no room).
  bool findItMissKey(IndexedTable& tableMap, const Text& name, std::string* key,
                     std::vector<int64_t>* now);
  // Whether ZV.FINDIT answered `name` missing in `tableMap` at the version `now`; a version
  // other than the one the misses were kept at forgets them.
  bool knownMissing(const std::string& key, const std::vector<int64_t>& now);
  void rememberMissing(std::string key, std::vector<int64_t> now);

  static void clearKeyRow(Table& key);
  // The row of the key in the map by bisection; `equal` tells a hit from an insertion row.
  static int32_t bisectKey(IndexedTable& map, TableKeyComparison compare, const Table& key,
                           bool* equal);
  Status* uniqueName(IndexedTable& map, Text* name);
  Status* insertKeyRow(IndexedTable& map, Table& key, int32_t row);
  void markNotCurrent(IndexedTable& columnMap);
  int32_t environmentHandle() const;
  int32_t connectionHandle() const;
  Status* prepareInformationTable(DBCapsule* capsule);
  Status* informationValue(DBCapsule* capsule, int16_t infoType, Datum** value);
  Status* askQbx(DBCapsule* capsule, int16_t infoType, int32_t row, Datum** value);
  Text* queryVersion(QdCapsule& capsule);

  // Loading's working state: the ODBC names given out in one load, compared as values.
  using NameSet = uniquenames::NameSet;
  // Set when a first load stopped at a consistency check after adding the local schema's row,
  // so that the retry accepts that row.
  bool localSchemaAddedByFailedLoad_ = false;
  Status* firstLoad(NameSet& schemaNames, NameSet& tableNames, bool* stoppedAtCheck);
  Status* nameLocalFiles(NameSet& tableNames);
  Status* checkLocalSchema(bool found, Text* odbcSchema, IndexedTable* tableMap);
  void markNotListed(Text* schema);
  Status* mergeListing(AbsTable& listing, NameSet& schemaNames, NameSet& tableNames);
  Status* enterListedSchema(Text* schema, NameSet& schemaNames, Ref<IndexedTable>& tableMap,
                            bool* byName);
  Status* mergeListedTable(IndexedTable& tableMap, const AbsTable& listing, int32_t row,
                           bool byName, NameSet& tableNames);

  // What the last refresh of every schema merged without a word and marked: its listing, and per
  // schema-map row the table map, the flags and the current bit of every table row. A refresh
  // whose listing is the same one, over maps that gained no row since, marks those rows again
  // instead of merging the listing anew; never while the engine's caches are switched off.
  struct MergedListing {
    struct Schema {
      Ref<IndexedTable> tables;
      int32_t flags = 0;
      std::vector<bool> current;
    };
    Ref<AbsTable> listing;
    uint64_t rowsAdded = 0;
    std::vector<Schema> schemas;
  };
  std::optional<MergedListing> merged_;
  // Rows inserted into the schema map and the table maps since the dictionary was made.
  uint64_t mapRowsAdded_ = 0;
  bool keptMergeFits() const;
  // "Out of memory." when the record cannot be made; nothing is kept then.
  Status* rememberMerge(Ref<AbsTable> listing);
  void markAsKeptMerge();
  Status* fillLocalRow(IndexedTable& map, int32_t row, const AbsTable& entries, int32_t entry);
  Status* installLocalTableMap(Ref<IndexedTable> map, int32_t rows);
  Status* runListingStatement(Cursor* cursor, Text* templateType, Text* schema,
                              AbsTable** rows);
  Status* savedListsOf(Cursor* cursor, Ref<IndexedTable>& savedLists, bool* noSavedLists);
};

// The QBX result of a dictionary statement as a status, labelled "CheckHDbc()".
Status* CheckHDbc(int32_t returnCode, int32_t statement);
