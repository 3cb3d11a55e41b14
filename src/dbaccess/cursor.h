// The generic statement cursor: the state every statement handle carries, the skeleton of
// execute, execute-direct and more-results, the statement-options report and the fetch sizing
// rules. It knows nothing of QBX; the database cursor supplies every operation that talks to
// the database.
#pragma once

#include <cstdint>

#include "object/ref.h"
#include "object/status.h"
#include "table/table.h"
#include "value/number.h"
#include "value/text.h"

class AbsTable;
class DBCapsule;
class RowStream;
class XIO;

// A service object made by its capsule, which owns and deletes it. Out pointers receive counted
// references that the caller releases; an operation answers null for success, else a status
// with a reference for the caller.
class Cursor {
 public:
  enum State : uint32_t { kAllocated = 0, kPrepared = 1, kExecuted = 2, kEndOfData = 4 };
  static constexpr int32_t kResultColumns = 19;

  Cursor(DBCapsule* capsule, int32_t traceLevel);
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  virtual ~Cursor();

  // The shared description of a statement without a result set: 0 rows, 19 columns.
  static Table& emptyDescription();

  virtual Status* setCursorName(Text* name);
  virtual Text* getCursorName();
  virtual Status* getStmtOptions(Table** options);
  virtual Status* setStmtOption(Number* option, Datum* value, Datum** inEffect) = 0;
  virtual Status* prepare(int32_t kind, Table* information, Text* text, Text* secondText,
                          Datum** parameterDescription, Table** resultDescription) = 0;
  virtual Status* describe(Datum** parameterDescription, Table** resultDescription);
  virtual Status* execute(Datum** parameterDescription, Table** resultDescription,
                          Number** rowCount, Number** moreData, Number** committed,
                          Table** outputParameters, Table* parameters);
  virtual Status* execDirect(int32_t kind, Table* information, Text* text,
                             Datum** parameterDescription, Table** resultDescription,
                             Number** rowCount, Number** moreData, Number** committed,
                             Table** outputParameters, Table* parameters);
  virtual Status* moreResults(Table** resultDescription, Number** rowCount, Number** moreData,
                              Number** committed, Table** outputParameters);
  virtual int32_t getStatementType();
  virtual Status* isProcedureCall(bool* isCall);
  virtual Status* positionedSuffix(Text** suffix) = 0;
  virtual int32_t getTranslationOptions();
  virtual int32_t getRowCount();
  virtual Status* close() = 0;
  virtual Status* bindParameters() = 0;
  virtual Status* executeStatement() = 0;
  virtual Status* fetchToXIO(int32_t rows, int32_t* fetched, XIO* channel) = 0;
  virtual Status* fetchIntoTable(int32_t rows, int32_t* fetched, AbsTable** table,
                                 bool withNames) = 0;
  virtual Status* reservedOperation1(void* argument) = 0;
  virtual Status* getOutputParameters(Table** outputParameters, bool take) = 0;
  virtual Status* reservedOperation2() = 0;
  virtual Status* reservedOperation3() = 0;
  virtual Status* resetStatement() = 0;

  // Fetch sizing: the first row capacity, the next buffer size, and the rows one fetch asks for.
  virtual int32_t initialRowCapacity(int32_t requested, int32_t columns);
  virtual int32_t nextBufferSize(int32_t current, int32_t requested, int32_t columns);
  virtual Status* rowsToFetch(int32_t requested, int32_t lastRequest, int32_t fetched,
                              int32_t maxRows, int32_t* count);

  // Back to Allocated: run by prepare and when the capsule parks the cursor. The name, the
  // options, the trace level and the row stream survive.
  void reset();

  uint32_t state() const { return state_; }

 protected:
  int32_t traceLevel_;
  DBCapsule* capsule_;
  Ref<Text> name_;
  Ref<Text> statementText_;
  Ref<Text> sourceText_;
  uint32_t state_ = kAllocated;
  int32_t statementType_ = -1;
  int32_t savedStatementType_ = -1;
  Ref<Datum> parameterDescription_;
  Ref<Table> resultDescription_;
  int32_t markerCount_ = -1;
  Ref<Table> parameterValues_;
  Ref<Table> outputParameters_;
  int32_t valueColumn_ = 3;
  int32_t rowsAffected_ = -1;
  int32_t rowsFetched_ = -1;
  int32_t lastFetchRequest_ = -2;
  int32_t outputCount_ = 0;
  RowStream* rowStream_ = nullptr;
  Ref<Table> optionsTable_;
  int32_t maxLength_;
  int32_t maxRows_;
  int32_t translationOptions_;
  int32_t option1953_;

  // Takes the capsule's per-cursor defaults again (made or handed out from the parked set).
  void copyCapsuleDefaults();

 private:
  Status* checkParameterTable() const;
  Status* gatherRowCount(Number** rowCount) const;
};
