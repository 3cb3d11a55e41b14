// The database dictionary of one connection: the concrete catalog over the Quendrix database,
// with its maps and their loading state, the information values, the type information and the
// database version, and the small work objects its procedure calls and map searches reuse.
// Lifecycle and the text helpers are in qdodict.cpp, information values in qdodictinfo.cpp, the
// request runs in qdodictruns.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "catalog/odbcdict.h"
#include "common/textsubst.h"
#include "table/indexedtable.h"

class QdCapsule;

class QdODBCDict : public ODBCDict {
 public:
  static constexpr uint32_t kWorkBufferSize = 4096;
  static constexpr int32_t kSchemaMapColumns = 4;
  static constexpr int32_t kTableMapColumns = 8;
  static constexpr int32_t kColumnMapColumns = 11;
  static constexpr int32_t kIndexMapColumns = 2;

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
  // Removes the trailing, then the leading space characters (tabs stay).
  static void trimBlanks(char* buffer);

  // The information table of the process as prepared, or null before the first getInfo; and
  // forgetting it, so that a test can prepare it again from another file.
  static Table* informationTable();
  static void forgetInformationTable();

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
  Ref<Table> oneRowParameters_;
  Ref<Table> oneCellInformation_;
  std::unique_ptr<TextSubstituter> substituter_;

  Status* prepareInformationTable(DBCapsule* capsule);
  Status* informationValue(DBCapsule* capsule, int16_t infoType, Datum** value);
  Status* askQbx(DBCapsule* capsule, int16_t infoType, int32_t row, Datum** value);
  Text* queryVersion(QdCapsule& capsule);
};

// The QBX result of a dictionary statement as a status, labelled "CheckHDbc()".
Status* CheckHDbc(int32_t returnCode, int32_t statement);
