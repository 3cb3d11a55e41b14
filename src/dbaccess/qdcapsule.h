// The database session: the capsule that holds the server's one connection to the database
// through QBX. Connecting, the current qualifier and owner, parking and reuse of cursors and the
// end of the connection are in qdcapsule.cpp; options and transactions in qdcapsuleoptions.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "dbaccess/dbcapsule.h"
#include "platform/qbx/interface/qbx.h"

class QdCursor;

class QdCapsule : public DBCapsule {
 public:
  // Reads "typeinfo.zvs" from the working directory, makes the capsule and connects it; on
  // success *capsule receives it. The user name and password are checked by the database at
  // connect.
  static Status* create(QdCapsule** capsule, Text* database, Text* user, Text* password,
                        Text* options, int32_t traceLevel, uintptr_t dictionaryContext);

  QdCapsule(Text* database, Text* user, Text* password, Text* options, int32_t traceLevel,
            uintptr_t dictionaryContext, IndexedTable* typeInfo);
  ~QdCapsule() override;

  // Folds a checked call's diagnostics into `held`; usable without a capsule.
  static Status* mapQbxResult(const char* label, int32_t& returnCode, Status* held,
                              qbx::HENV env, qbx::HDBC dbc, qbx::HSTMT stmt, int32_t traceLevel);
  Status* checkConnectionResult(const char* label, int32_t traceLevel);
  Status* checkStatementResult(const char* label, qbx::HSTMT stmt, int32_t traceLevel);

  Status* Connect();
  Status* takeStatus() override;
  Status* Disconnect() override;
  Datum* getCurrentQualifier() override;
  bool catalogVersion(std::vector<int64_t>* version) override {
    return qbx::catalogVersionOf(connectionHandle_, version);
  }
  void openRequestMoment() override { qbx::openRequestMoment(connectionHandle_); }
  Text* getCurrentOwner() override;
  Status* allocateCursor(uint32_t* number) override;
  Status* freeCursor(uint32_t number) override;
  using DBCapsule::freeCursor;
  uint32_t getMaxCursors() override;
  Cursor* newCursor() override;
  Status* spareQuery(Datum** out) override;
  Status* setConnectOption(Number* option, Datum* value, Datum** inEffect) override;
  Status* transact(int32_t ignored, int32_t completionType) override;
  Status* statementCompleted(Cursor* cursor, Number** committed) override;
  Status* getTransactState(Number** state) override;
  Status* spareOperation(void* first, void* second) override;

  Status* pushOptionToCursors(int32_t optionNumber, Number* option, Datum* value);
  Status* commit();
  Status* rollback();
  Status* beginTransaction();
  // SQLGetInfo on the connection, for the dictionary; the taken pending status.
  Status* QBXGetInfo(int16_t infoType, void* buffer, int16_t bufferSize, int16_t* length);

  qbx::HENV getHenv() const { return environmentHandle_; }
  qbx::HDBC getHdbc() const { return connectionHandle_; }
  IndexedTable* typeInfo() const { return typeInfo_.get(); }
  // The schema name the connect learned, unchanged.
  virtual Text* getSchemaName() const { return Ref<Text>(schemaName_).leak(); }
  // Manual mode: the cursor clears the boundary before it begins the transaction. The
  // dictionary's own statements leave the boundary to the client's next statement.
  bool boundarySet() const { return boundary_ != 0 && !internalUse(); }
  void clearBoundary() { boundary_ = 0; }
  // The bytes the parameter buffers of all the session's cursors hold together: one message's
  // budget bounds them all, not each cursor's, or a client would multiply it by its cursors.
  uint64_t parameterBytes() const { return parameterBytes_; }
  void changeParameterBytes(uint64_t released, uint64_t taken) {
    parameterBytes_ = parameterBytes_ - released + taken;
  }

 private:
  qbx::HENV environmentHandle_ = qbx::kNullHandle;
  qbx::HDBC connectionHandle_ = qbx::kNullHandle;
  qbx::HSTMT schemaStatementHandle_ = qbx::kNullHandle;
  Ref<IndexedTable> typeInfo_;
  int32_t lastReturnCode_ = 0;
  Status* pendingStatus_ = nullptr;
  Ref<Text> schemaName_;
  Ref<Text> schemaIdentifier_;
  std::unique_ptr<Cursor*[]> parkedCursors_;
  uint64_t parameterBytes_ = 0;

  void readEnvironmentFlags();
  bool connectFailed() const;
  bool checkedConnectCall(const char* label, qbx::RETCODE rc);
  Status* connectSteps();
  void releaseConnection(bool disconnect);
  void connectDelay() const;
  Status* learnSchema(char* accountBuffer);
  // The qualifier or owner once a cursor exists: the schema in its mapped form when blank.
  template <class T>
  T* currentOrSchema(Ref<T>& value);
  Status* endTransaction(int16_t type, const char* label);
  void foldPending(Status* status);
  Status* checkedWith(const char* label, qbx::RETCODE rc);
  Status* setTableRow(int32_t row, Datum* value);
  Status* setKeyedRow(int32_t option, Datum* value);
  Status* setPerCursorDefault(int32_t optionNumber, Number* option, Datum* value,
                              int32_t& target, Datum** inEffect);
  Status* setFlagOption(int32_t& flag, uint32_t value, bool minusOneKeeps, int32_t row,
                        Datum** inEffect);
  Status* setTextOption(int16_t qbxOption, const char* label, Ref<Datum>& field, Datum* value,
                        int32_t row, Datum** inEffect);
  Status* setIsolation(uint32_t value, Datum* given, Datum** inEffect);
  Status* setAutocommit(uint32_t value, Datum** inEffect);
  Status* setRetry(int32_t value, Datum** inEffect);
};
