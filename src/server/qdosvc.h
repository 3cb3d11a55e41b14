// ODBCSvc: the per-connection request service. It makes the dictionary, the translator and the
// capsule, reads each request's code, calls the handler of the code and frames the answers on
// the output channel.
#pragma once

#include <cstdint>

#include "catalog/qdodict.h"
#include "object/ref.h"
#include "object/status.h"
#include "table/table.h"
#include "table/tablestream.h"
#include "translate/sqltranslator.h"
#include "value/number.h"
#include "value/text.h"

class AbsTable;
class Cursor;
class QdCapsule;
class XIO;

class ODBCSvc {
 public:
  static constexpr int32_t kBufferSize = 4096;
  static constexpr uint8_t kSyncToken = 0xA5;
  static constexpr int32_t kNoOperation = -1;
  static constexpr int32_t kFirstRequest = 100;
  static constexpr int32_t kLastRequest = 126;

  // *status (when given) receives none on success, else the worst status met; without a place
  // that status is kept and answers every request.
  ODBCSvc(Text* databaseName, Text* userName, Text* password, Text* options, int32_t debugLevel,
          Status** status);
  virtual ~ODBCSvc();
  ODBCSvc(const ODBCSvc&) = delete;
  ODBCSvc& operator=(const ODBCSvc&) = delete;

  // Answers one request; the status returned is the caller's to release (none after an
  // ordinary request).
  Status* handleRequest(XIO* output, Object* request);

  // The name of a request code, "UnrecognizedRequest" for a code that names none.
  static const char* requestName(int32_t code);

  bool nativeSQL() const { return nativeSQL_; }
  bool useREVU() const { return useREVU_; }
  QdCapsule* capsule() const { return capsule_; }

  virtual void nullRequest();
  virtual void GetInfo();
  virtual void GetOptions();
  virtual void SetOption();
  virtual void AllocateCursor();
  virtual void CloseCursor();
  virtual void FreeCursor();
  virtual void GetCursorName();
  virtual void SetCursorName();
  virtual void GetStmtOptions();
  virtual void SetStmtOption();
  virtual void Tables();
  virtual void Columns();
  virtual void SpecialColumns();
  virtual void Statistics();
  virtual void Procedures();
  virtual void ProcedureColumns();
  virtual void GetTypeInfo();
  virtual void NativeSQL();
  virtual void Prepare();
  virtual void Describe();
  virtual void Execute();
  virtual void ExecDirect();
  virtual void sendExecuteResult(int32_t fetchCount, Number* moreData, Number* committed,
                                 Datum* parameterDescription, Number* rowCount,
                                 Table* resultDescription, Table* outputParameters,
                                 bool askParameterDescription, bool askResultDescription);
  virtual void Fetch();
  virtual void MoreResults();
  virtual void Transact();
  virtual void GetRequests();
  virtual void TransactState();

  // Framing: each answers false once a write failed.
  bool sendSyncToken();
  bool sendObject(const Object* object, bool flush = true);
  void sendDefaultResponse();
  // `flush` false leaves the answer in the output buffer for what follows it in the same send
  // (the rows after an execute result); the caller then flushes.
  void sendResponse(bool flush = true);

  // The two flags that whole words of the options text set: "-nativeSQL" when its first
  // occurrence is a whole word; row packets unless the last "-XIO" comes after the last "-REVU".
  static void readOptionFlags(const char* text, bool* nativeSQL, bool* useREVU);

  // The execute-result kinds 0, 1, 2 and 10, shared and uncounted.
  static Number& executeResultKind(int32_t kind);

 private:
  using Handler = void (ODBCSvc::*)();
  static const Handler kHandlers[kLastRequest - kFirstRequest + 1];

  void construct(Text* databaseName, Text* userName, Text* password, Text* options);
  void setOptionFlags(const Text* options);
  Status* readSyntaxTable();
  // None, or "Out of memory." when the shared answers of every request could not be made.
  static Status* makeSharedAnswers();
  // Keeps the worse status; true while construction may go on.
  bool keep(Status* status);
  void logStartupLines(Text* databaseName, Text* userName, Text* password, Text* options) const;
  void answerUnrecognized(int32_t code);
  bool writeMessage(const Object* object, bool flush);

  // A fatal status is the last message of a standard response; the failure answer and a Fetch's
  // failure carry the NilDatum after every status.
  static constexpr int32_t kFatalSeverity = 7;
  static bool isFatal(const Status* status) {
    return status && status->severity() >= kFatalSeverity;
  }

  // Shared by the handlers.
  // Sync byte, the status, the shared NilDatum, whatever the severity.
  void sendFailure(Status* status);
  // The status and the shared NilDatum without the sync byte: how a Fetch fails.
  void sendStatusAndNil(Status* status);
  // Puts the cursor named by cell (0,1) into cursor_; answers with the failure answer (or, for a
  // Fetch, its own form) and false when there is none or the cell holds no number.
  bool lookUpCursor(bool forFetch = false);
  // Answers the invalid-request status for a cell the handler cannot read; always false.
  bool refuseRequest(bool forFetch = false);
  // A cell that must hold a number, read as 32 bits; false (answered) when it holds anything else.
  bool numberCell(int32_t column, int32_t* value, bool forFetch = false);
  // A cell that must hold a text (the statement); false (answered) otherwise.
  bool textCell(int32_t column, Text** text);
  // A cell that holds a table or NULL (parameter values, option tables); NULL reads as none.
  bool tableCell(int32_t column, Table** table);
  // The statement handed to the translator, or the native replacement; every object handed out
  // is the caller's. A status of severity 4 or more has been answered and false returned.
  struct Translation {
    int32_t kind = 0;
    Ref<Table> information;
    Ref<Text> sql;
    Ref<Text> second;
  };
  bool translateForCursor(Text* statement, Translation* translation);
  // Sends the rows of the next batch in the row mode of this connection; the fetch status is
  // handed back unsent (it travels with the rows).
  Ref<Status> sendRows(int32_t fetchCount, int32_t* fetched);

  bool nativeSQL_ = false;
  int32_t debugLevel_ = 0;
  bool useREVU_ = true;
  QdODBCDict* dictionary_ = nullptr;
  ODBCSQLTranslator* translator_ = nullptr;
  QdCapsule* capsule_ = nullptr;
  TableStream* logger_ = nullptr;
  Ref<Number> printFlags_;
  Ref<Table> request_;
  Ref<Status> responseStatus_;
  Cursor* cursor_ = nullptr;
  Ref<Table> syntaxTable_;
  Ref<Object> responseResult_;
  XIO* output_ = nullptr;
  Ref<Status> startupStatus_;
  // Construction's held status (one reference) until it is handed out.
  Status* held_ = nullptr;
};

// Whole words of the options text: an occurrence that starts the text or follows a blank and
// that ends the text or is followed by a blank.
bool firstOccurrenceIsWholeWord(const char* text, const char* word);
// The position of the last whole-word occurrence, or -1.
int32_t lastWholeWordPosition(const char* text, const char* word);
