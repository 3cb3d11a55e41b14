// The database cursor: a Cursor that runs one client statement through one QBX statement
// handle. Parking and reuse are what the capsule needs of it; the statement work (prepare,
// binding, execution, description, fetching) answers "Function not implemented." until it is
// written.
#pragma once

#include <cstdint>

#include "dbaccess/cursor.h"
#include "platform/qbx/qbx.h"
#include "table/indexedtable.h"

class QdCapsule;

class QdCursor : public Cursor {
 public:
  QdCursor(QdCapsule* capsule, IndexedTable* typeInfo, int32_t traceLevel);
  ~QdCursor() override;

  // Before the capsule keeps the cursor for reuse: a statement handle is made sure of and the
  // cursor resets itself.
  Status* park();
  // When the capsule hands the parked cursor out again: the capsule's trace level and
  // per-cursor defaults, the empty name and no options table.
  void reuse();

  Status* setStmtOption(Number* option, Datum* value, Datum** inEffect) override;
  Status* prepare(int32_t kind, Table* information, Text* text, Text* secondText,
                  Datum** parameterDescription, Table** resultDescription) override;
  Status* positionedSuffix(Text** suffix) override;
  Status* close() override;
  Status* bindParameters() override;
  Status* executeStatement() override;
  Status* fetchToXIO(int32_t rows, int32_t* fetched, XIO* channel) override;
  Status* fetchIntoTable(int32_t rows, int32_t* fetched, AbsTable** table,
                         bool withNames) override;
  Status* reservedOperation1(void* argument) override;
  Status* getOutputParameters(Table** outputParameters, bool take) override;
  Status* reservedOperation2() override;
  Status* reservedOperation3() override;
  Status* resetStatement() override;

 private:
  QdCapsule* qdCapsule_;
  Ref<IndexedTable> typeInfo_;
  qbx::HSTMT statementHandle_ = qbx::kNullHandle;
  Status* pendingStatus_ = nullptr;

  Status* allocateStatement();
};
