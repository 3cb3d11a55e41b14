// The translator's symbol table: a stack of scopes, one per nested query, each with the tables
// and select-list aliases the statement made visible, and the snapshot of the outermost scope
// that ORDER BY and FOR UPDATE OF are resolved against. A unit of its own because the translator
// core, the table references and every clause body share it through the parser.
#pragma once

#include <cstdint>
#include <ostream>

#include "object/object.h"
#include "object/ref.h"
#include "sqlparse/tokenposition.h"

class Datum;
class IndexedTable;
class QdODBCDict;
class Status;
class Table;
class Text;

// A table name as the client wrote it: qualifier (or none) and table or correlation name. The
// members are borrowed; from the statement they are token texts carrying their positions.
struct ODBCTableName {
  Text* qual = nullptr;
  Text* tbl = nullptr;
};

// A table's names on the database side, as the dictionary answered them (all borrowed).
struct QdTableName {
  Text* qual = nullptr;
  Text* table = nullptr;
  Text* name2 = nullptr;
  Text* name3 = nullptr;
  IndexedTable* columnMap = nullptr;
  IndexedTable* indexMap = nullptr;
};

class QdSymbolTable : public Object {
 public:
  // Columns of a scope row and of a TABLES row.
  enum ScopeColumn : int32_t { kIsAllocated, kTables, kTablesSize, kAliases, kAliasesSize };
  enum TableColumn : int32_t {
    kOdbcQualifier = 0,
    kOdbcTable = 1,
    kDbQualifier = 3,
    kDbTable = 4,
    kDbName2 = 5,
    kDbName3 = 6,
    kColumnMap = 7,
  };

  static constexpr uint32_t kAmbiguousColumn = 0x40260049;
  static constexpr uint32_t kUndefinedTable = 0x4026004A;
  static constexpr uint32_t kNonexistentColumn = 0x4026001F;

  // Stores the construction status (a reference for the caller, none for success) in `status`.
  QdSymbolTable(QdODBCDict* dictionary, Status** status);
  QdSymbolTable(const QdSymbolTable& other);
  QdSymbolTable& operator=(const QdSymbolTable&) = delete;
  ~QdSymbolTable() override;

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override;
  void printOn(std::ostream& out) const override;

  // Every operation below answers a counted status, none for success.
  Status* pushScope();
  Status* popScope();
  Status* clear();
  // Refuses, as an ambiguous reference, a table whose database-side name differs only in case
  // from one already visible.
  Status* addTable(const ODBCTableName& odbcTbl, const QdTableName& qdTbl);
  Status* addAlias(Text* alias);
  // Resolves one column reference; the results are written only on success, each name a new
  // reference for the caller.
  Status* resolveColumn(const ODBCTableName& odbcColQual, Text* odbcCol,
                        const TokenPosition& position, bool notFoundOk, bool searchAliases,
                        bool inCursorSpec, bool isStar, bool& isAlias, QdTableName& qdTbl,
                        Text*& qdCol);
  // New one-column tables of ODBC column names (references for the caller).
  Status* columnsOfScope(Table** names);
  Status* columnsOfTable(const ODBCTableName& reference, Table** cols);
  Status* checkHeight(int32_t height) const;
  Status* matches(const ODBCTableName& reference, Datum* defnQual, Datum* defnTbl,
                  bool& matched) const;
  // Always none: the table keeps no pending status.
  Status* status() const { return nullptr; }

  int32_t top() const { return tos_; }
  bool snapshotTaken() const { return firstScopeHasBeenCached_; }

 private:
  Table* levelTable(const Table& stack, int32_t level, int32_t column) const;
  int32_t levelCount(const Table& stack, int32_t level, int32_t column) const;
  Status* appendColumnNames(IndexedTable* columnMap, Table& names);
  Status* snapshotFirstLevel();
  Status* recycleSnapshot();
  Status* checkCaseTwins(const ODBCTableName& odbcTbl, const Text& dbTable) const;
  Status* resolveInLevel(const Table& stack, int32_t level, const ODBCTableName& qual, Text* column,
                         bool searchAliases, bool isStar, bool& tableSeen, bool& match,
                         bool& twoMatches, bool& isAlias, QdTableName& found,
                         Ref<Text>& foundColumn);

  Table* cachedFirstScope_ = nullptr;
  bool firstScopeHasBeenCached_ = false;
  QdODBCDict* dictionary_ = nullptr;
  Table* stack_ = nullptr;
  int32_t tos_ = -1;
  // The emptied pair of tables level 0 takes when the next snapshot takes its own; none
  // while a snapshot holds them.
  Table* spareTables_ = nullptr;
  Table* spareAliases_ = nullptr;
};
