// The database cursor: a Cursor that runs one client statement through one QBX statement
// handle, with the records that carry its result columns and parameters and the error contexts
// that turn QBX diagnostics into statuses. The operations are spread over the qdcurs*.cpp files
// by concern; this header is their one declaration.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/cursor.h"
#include "platform/qbx/interface/qbx.h"
#include "table/indexedtable.h"

class QdCapsule;
class QdCursor;

// One result column's QBX buffer and what the last SQLGetData left in it. The buffer has one
// byte beyond `bufferLength`, always NUL, so that a character value filled to its length still
// reads as a terminated text.
struct QbxColumnRecord {
  QbxColumnRecord() = default;
  QbxColumnRecord(const QbxColumnRecord&) = delete;
  QbxColumnRecord& operator=(const QbxColumnRecord&) = delete;
  ~QbxColumnRecord();

  // Clears what the last value wrote, forgets the status and marks nothing returned. Only the
  // bytes a value may have written since the last fill are cleared (all when that is not known),
  // so a large buffer holding short values costs little per row; a value that stayed within the
  // head is cleared with the head, a fixed size the compiler writes in a few stores.
  void reset() {
    if (dirtyLength >= 0 && dirtyLength <= static_cast<int32_t>(kHeadBytes))
      std::memset(buffer, 0, kHeadBytes);
    else
      clearWritten();
    if (status) releaseStatus();
    indicator = qbx::kNoTotal;
  }
  // Records how far the value just read can have written: its length and terminator.
  void noteValueWritten() {
    // A NULL writes nothing and a fixed-size value at most its 16-byte structure; a character
    // value its length and terminator, unless it was cut or its length is unknown.
    constexpr int32_t kLargestFixedValue = 16;
    if (indicator == qbx::kNullData)
      dirtyLength = kLargestFixedValue;
    else if (indicator >= 0 && indicator < bufferLength)
      dirtyLength = std::max(indicator + 1, kLargestFixedValue);
    else
      dirtyLength = bufferLength + 1;
  }
  // A new buffer of `length` bytes (plus the terminator) that reads as empty: its head and its
  // terminator are zero; false when none was made. The buffer is never shorter than its head.
  bool allocate(int32_t length);
  // As allocate, on a buffer of `length` that a record of the same length gave up.
  void adopt(char* given, int32_t length);
  // Hands the buffer over to its next record; the record keeps none.
  char* giveUpBuffer();
  // The bytes a buffer of `length` takes: the terminator's too, never less than the head.
  static size_t wholeBytes(int32_t length) {
    return std::max(static_cast<size_t>(length) + 1, kHeadBytes);
  }
  // The bytes every buffer has and a new one has zeroed: room for the largest fixed-size value
  // and for the short texts most columns hold.
  static constexpr size_t kHeadBytes = 64;
  void freeBuffer();
  // The character value's length, never past the buffer.
  uint32_t textLength() const;

  int16_t sqlType = 0;
  int16_t cType = 0;
  int32_t bufferLength = 0;
  char* buffer = nullptr;
  int32_t indicator = qbx::kNoTotal;
  Status* status = nullptr;
  // Bytes from the start that may be non-zero; -1 when unknown (a bound buffer QBX writes to, or
  // no buffer).
  int32_t dirtyLength = -1;

 private:
  void clearWritten();
  void releaseStatus();
};

// One statement parameter: the column record's fields, so that an output value is converted by
// the column code, then what binding needs to decide whether QBX must be told again.
struct QbxParameterRecord : QbxColumnRecord {
  QbxParameterRecord() = default;
  ~QbxParameterRecord();
  // After binding: the status is dropped; an unbound direction also clears the buffer.
  void reset();

  int32_t size = 0;
  // The client's value, held only while it is bound: the request's copy of it goes with the
  // request.
  Datum* value = nullptr;
  // Whether the value last bound was NULL, which a longer value must bind anew.
  bool boundNull = false;
  uint8_t rebind = 0;
  uint16_t direction = 0;
  // What the buffer really holds: a rebind is forced whenever a value needs more.
  int32_t allocated = 0;
};

// The QBX parameter type of a direction: 1 input, 2 output, anything else input and output.
int16_t qbxParameterType(uint16_t direction);

// Turns the diagnostics of one of the cursor's QBX calls into statuses.
class QbxErrorContext {
 public:
  explicit QbxErrorContext(QdCursor* cursor) : cursor_(cursor) {}
  virtual ~QbxErrorContext() = default;

  virtual void describe();
  // The call returned success; `extra` may receive a further status.
  virtual Status* onSuccess(Status** extra);
  // One diagnostic record to a new status in `extra`; answers null or the out-of-memory status.
  virtual Status* mapSqlState(const char* label, bool isError, const char* state, int32_t native,
                              const char* message, Status** extra);

 protected:
  QdCursor* cursor_;
};

// SQLGetData on one result column: conversion problems become warnings on the value.
class ColumnErrorContext : public QbxErrorContext {
 public:
  ColumnErrorContext(QdCursor* cursor, QbxColumnRecord* record, int32_t column)
      : QbxErrorContext(cursor), record_(record), column_(column) {}

  void describe() override;
  Status* onSuccess(Status** extra) override;
  Status* mapSqlState(const char* label, bool isError, const char* state, int32_t native,
                      const char* message, Status** extra) override;

 private:
  QbxColumnRecord* record_;
  int32_t column_;
};

// 0x30260044 "Empty string found in date/time column." (WARNING, DBCAPERR).
Status& emptyDateTimeStatus();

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
  // How many descriptions a statement took back: for the tests that compare it with its slow path.
  uint64_t descriptionsTakenBack() const { return descriptionsTakenBack_; }

  Status* setStmtOption(Number* option, Datum* value, Datum** inEffect) override;
  Status* prepare(int32_t kind, Table* information, Text* text, Text* secondText,
                  Datum** parameterDescription, Table** resultDescription) override;
  Status* describe(Datum** parameterDescription, Table** resultDescription) override;
  int32_t getStatementType() override;
  Status* isProcedureCall(bool* isCall) override;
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

  // The cursor's type for a kind-21 text, by its first word: 24 SELECT, 23 DELETE, INSERT or
  // UPDATE, 25 CALL, 22 anything else.
  static int32_t classifyStatement(const char* text, uint32_t length);
  // The "?" markers of a statement text outside quoted strings, as a new Number.
  static Status* countMarkers(const Text* text, Number** count);

  // Diagnostics.
  void checkReturnCode(const char* label, qbx::HSTMT stmt, qbx::HDBC dbc);
  Status* processDiagnostics(const char* label, qbx::HSTMT stmt, qbx::HDBC dbc,
                             QbxErrorContext& context, int32_t& returnCode, Status* current);
  int32_t traceLevel() const { return traceLevel_; }
  DBCapsule* capsule() const { return capsule_; }

  // Description, buffers and conversions.
  void describeResultSet();
  // A description built for an earlier statement of this cursor, kept by the database's number
  // for it: a statement the database describes with the same number (the same program, kept by
  // the database since) takes it back rather than ask for every column again.
  void keepDescriptionForNextStatement();
  Ref<Table> takeKeptDescription(int16_t count);
  void describeColumnsByName(Table& description, const Table& names) const;
  // The translator's names for the program's columns as they are (`program`, their names as the
  // database gives them), or null where they cannot be made.
  Ref<Table> translatorNamesFor(const std::vector<std::string>& program);
  // The column names of the translator's names, as the database would name those columns.
  std::vector<std::string> translatedNames() const;
  // Where the database described the statement again (its tables changed since), what the
  // cursor built of the old description goes: the description and the column buffers. The
  // translator's names stay, to be taken again for the columns they still name.
  void followDatabaseDescription();
  void learnNameLimits();
  void releaseResultDescription();
  void prepareColumnBuffers();
  void allocateColumnBuffers();
  void getColumnData(int32_t column, QbxColumnRecord& record);
  // The current row's columns in order, read as getColumnData reads each but in as few QBX calls
  // as their answers allow, the first `alreadyRead` with the fetch; each record goes to `deliver`
  // (record, index from 0) once read. Stops when the pending status fails; answers whether the
  // row was read whole.
  template <class Deliver>
  bool readRow(int32_t alreadyRead, Deliver&& deliver);
  void columnToDatum(QbxColumnRecord& record, Datum** out);
  void columnToRowStream(QbxColumnRecord& record);
  void releaseColumnBuffers();
  void freeColumnRecords();

  // Parameters and the statement handle.
  void allocateStatement();
  void collectOutputParameters();
  void outputParameterValue(QbxParameterRecord& record, Datum** out);
  void freeParameterRecords();

  // The biggest buffer one column or parameter gets: sizes from a precision are cut to it.
  static constexpr int64_t kMaxBufferBytes = 16 * 1024 * 1024;

 private:
  // The pending status: a new one replaces it only when worse; plain success is never kept.
  void merge(Status* status);
  bool failed() const { return pendingStatus_ && pendingStatus_->severity() >= 4; }
  Status* takePending();
  void call(qbx::RETCODE rc, const char* label, qbx::HDBC dbc = qbx::kNullHandle);
  void callOnConnection(qbx::RETCODE rc, const char* label);

  bool isProcedureType() const { return statementType_ == 13 || statementType_ == 25; }
  bool isQueryType() const;
  static bool isNotDmlType(int32_t type);
  void traceStatement(const Text* text) const;

  // Binding.
  Status* checkDefaultValues() const;
  void makeParameterRecords();
  void compareParameterRecords();
  bool readParameterRow(int32_t row, uint16_t& direction, int16_t& sqlType, uint32_t& precision,
                        Datum*& value);
  // Whether the parameters' buffers, once bound, and every other cursor's hold no more than the
  // message budget together.
  bool parameterBuffersWithinBudget() const;
  // Tells the capsule what the records' buffers and the engine's copies of their input values
  // hold now.
  void countParameterBytes();
  // The bytes of the records' input values that the engine copies and keeps past the request
  // that runs the statement: a query's or call's, whose result reads them until its end.
  uint64_t engineCopyBytes() const;
  bool keepsResultOpen() const { return isQueryType() || isProcedureType(); }
  // The records' values dropped once bound: the buffers hold them from here on.
  void forgetBoundValues();
  // What the engine holds copied of the values once it ran, replaced or closed the statement.
  void noteEngineCopies(uint64_t bytes);
  void noteCopiesOfRun();
  // A call's records are given back once its outputs are read or it failed: their buffers are
  // sized for the most the outputs may write back, and the engine forgets them too.
  void releaseCallParameters();
  Status* runStatement();
  int32_t rowsChangedByPrepare();
  void bindRecord(int32_t number, QbxParameterRecord& record);
  void writeParameterValue(QbxParameterRecord& record);
  void prepareOutputTable();

  // Fetching.
  template <class PutColumns>
  int32_t fetchLoop(int32_t count, const char* label, bool withColumns, PutColumns&& putColumns);
  // The next row and as many of its columns as the fetch's and their answers allow, in one call;
  // answers the columns read, 0 when the fetch answered other than plain success.
  int32_t fetchWithColumns();
  int32_t readRowColumns(int32_t first);
  // Plain success with the indicator set leaves nothing for the diagnostics to read, and a row's
  // columns mostly answer that.
  static bool answeredPlainly(const QbxColumnRecord& record, int32_t returnCode) {
    return returnCode == qbx::kSuccess && record.indicator != qbx::kNoTotal;
  }
  void readColumnDiagnostics(int32_t column, QbxColumnRecord& record, int32_t& returnCode);
  Ref<Status> putMarkedColumn(QbxColumnRecord& record);
  void endOfDataReached();
  void checkMaxRows();
  Status* putRowToTable(Table& table, int32_t row);

  // Description.
  // One row of the description; the name the database gives the column joins `program`.
  Status* describeColumn(Table& description, int32_t i, char* name, char* tableName, char* label,
                         std::vector<std::string>& program);
  int32_t numericAttribute(int32_t column, int16_t attribute);
  void textAttribute(int32_t column, int16_t attribute, char* buffer, int16_t size);

  QdCapsule* qdCapsule_;
  qbx::HSTMT statementHandle_ = qbx::kNullHandle;
  int32_t lastReturnCode_ = 0;
  Status* pendingStatus_ = nullptr;
  Ref<IndexedTable> typeInfo_;
  int32_t columnCount_ = 0;
  std::unique_ptr<QbxColumnRecord[]> columns_;
  // Where a row call puts each column: the records' buffers and indicators.
  std::unique_ptr<qbx::ColumnTarget[]> columnTargets_;
  int32_t parameterCount_ = 0;
  std::unique_ptr<QbxParameterRecord[]> parameters_;
  // What the records' buffers and the engine's copies hold, as the capsule counts it.
  uint64_t parameterBytes_ = 0;
  // The engine keeps its own copy of each input value while the run that bound it reads it: until
  // the result's end, its close, the next run or the statement's end. What it keeps of the last
  // run, and what the bind that precedes the next one will make it keep.
  uint64_t engineCopiedBytes_ = 0;
  uint64_t boundCopyBytes_ = 0;
  Ref<Table> selectListNames_;
  // The names the database gave the program's columns when the translator's names were first
  // taken for them: a description made again takes the translator's row of each column that
  // still has its name.
  std::vector<std::string> namedProgram_;
  // QBXDescriptionNumber's answer when the description was last found current.
  uint64_t descriptionNumber_ = 0;
  struct KeptDescription {
    uint64_t number = 0;
    Ref<Table> table;
    bool named = false;  // its names are the translator's
    std::vector<std::string> program;  // the program's names where they are
  };
  KeptDescription keptDescription_;
  uint64_t descriptionsTakenBack_ = 0;
  char attributeScratch_[2] = {};
  int16_t attributeScratchSize_ = 2;
  QbxErrorContext errorContext_;
};
