// Name lookup for the translator and the catalog runs: schemas, tables, indexes and columns by
// their ODBC names over the dictionary maps. Until the maps are loaded every lookup answers
// "not found" with the defaults: the given names, type "TABLE" and access kind 7.
#include "catalog/qdodict.h"
#include "value/number.h"

namespace {

Text& unknownTableType() {
  static Text type("TABLE");
  return type;
}
Number& unknownAccessKind() {
  static Number kind(int32_t{7});
  return kind;
}

template <class T>
void handOut(T** place, T* value) {
  if (place) *place = value ? static_cast<T*>(value->ref()) : nullptr;
}

}  // namespace

Status* QdODBCDict::checkNameRule(Text*) const { return nullptr; }

Status* QdODBCDict::resolveSchema(Text* schemaName, bool* found, Text** dbSchemaName,
                                  IndexedTable** tableMap) {
  if (found) *found = false;
  handOut(dbSchemaName, schemaName);
  handOut<IndexedTable>(tableMap, nullptr);
  return nullptr;
}

Status* QdODBCDict::LookupTableInfo(IndexedTable*, Text* tableName, bool* found, Text** name1,
                                    Text** name2, Text** name3, Text** tableType,
                                    Number** accessKind, IndexedTable** columnMap,
                                    IndexedTable** indexMap) {
  if (found) *found = false;
  handOut(name1, tableName);
  handOut<Text>(name2, nullptr);
  handOut<Text>(name3, nullptr);
  handOut(tableType, &unknownTableType());
  handOut(accessKind, &unknownAccessKind());
  handOut<IndexedTable>(columnMap, nullptr);
  handOut<IndexedTable>(indexMap, nullptr);
  return nullptr;
}

Status* QdODBCDict::findTable(Text*, Text* tableName, bool, bool, bool* found, Text** schemaOut,
                              IndexedTable** tableMap, Text** name1, Text** name2, Text** name3,
                              Text** tableType, Number** accessKind, IndexedTable** columnMap,
                              IndexedTable** indexMap) {
  handOut<Text>(schemaOut, nullptr);
  handOut<IndexedTable>(tableMap, nullptr);
  return LookupTableInfo(nullptr, tableName, found, name1, name2, name3, tableType, accessKind,
                         columnMap, indexMap);
}

Status* QdODBCDict::findIndex(Text*, Text* indexName, bool* found, Text** dbIndexName,
                              IndexedTable*) {
  if (found) *found = false;
  handOut(dbIndexName, indexName);
  return nullptr;
}

Status* QdODBCDict::findColumnInMap(IndexedTable*, Text* columnName, bool* found,
                                    Text** dbColumnName) {
  if (found) *found = false;
  handOut(dbColumnName, columnName);
  return nullptr;
}

Status* QdODBCDict::columnNamesInOrder(IndexedTable*, Table** names) {
  *names = new Table(0, 1);
  return *names ? nullptr : &outOfMemoryStatus();
}

Status* QdODBCDict::_loadIndexNames(Text*, IndexedTable*) { return nullptr; }
