// ODBCSvc: the handlers of the requests that translate or run a statement and bring back its
// rows, and the execute-result answer that starts the row transfer. A file of its own because
// it alone knows the two row modes.
#include <new>

#include "common/servererrors.h"
#include "dbaccess/cursor.h"
#include "dbaccess/qdcapsule.h"
#include "object/allocating.h"
#include "object/modulestatus.h"
#include "object/worsestatus.h"
#include "server/qdosvc.h"
#include "sqlparse/odbcparser.h"
#include "table/abstable.h"
#include "value/nildatum.h"

namespace {

constexpr int32_t kAskParameterDescription = 2;

void drop(Status* status) {
  if (status) status->release();
}

void putCell(Table& table, int32_t column, Datum* value) {
  if (value) drop(table.setCell(0, column, value));
}

// A native statement reaches the engine untranslated, so the translator's length limit is
// applied here instead, with the translator's answer: the engine's parse of a text far past it
// costs far more memory and time than any statement is worth. None for a statement within it.
Ref<Status> overlongNativeStatement(const Text* statement) {
  if (statement->getLength() <= ODBCParser::kStatementLimit) return {};
  return Ref<Status>::adopt(
      ErrorStatus::create(ODBCParser::kTextTruncated, false, "DATUMERR", "Text truncated."));
}

}  // namespace

// A text refused here replaces what the cursor held as a prepare refused by the cursor or the
// database does: an Execute then runs nothing, where a client that checks its Execute but not its
// Prepare would otherwise run the statement it meant to replace.
bool ODBCSvc::translateForCursor(Text* statement, Translation* translation) {
  if (nativeSQL_) {
    if (Ref<Status> refused = overlongNativeStatement(statement)) {
      cursor_->reset();
      sendFailure(refused.get());
      return false;
    }
    translation->kind = ODBCSQLTranslator::kPassedAsText;
    translation->sql = Ref<Text>::share(statement);
    return true;
  }
  // The request's one moment begins before the translator and the dictionary read the catalog:
  // the engine prepares and steps the translation in the read it opens. Only a shortcut: a
  // failed allocation leaves the translation to begin it.
  Ref<Status>::adopt(allocating([&] { capsule_->openRequestMoment(); }));
  Table* information = nullptr;
  Text* sql = nullptr;
  Text* second = nullptr;
  // No place for the positioned cursor: the engine resolves WHERE CURRENT OF by the name.
  Ref<Status> status = Ref<Status>::adopt(translator_->translate(
      statement, capsule_, dictionary_, static_cast<uint32_t>(cursor_->getTranslationOptions()),
      nullptr, &translation->kind, &information, &sql, &second));
  translation->information = Ref<Table>::adopt(information);
  translation->sql = Ref<Text>::adopt(sql);
  translation->second = Ref<Text>::adopt(second);
  if (severityOf(status.get()) < kFailureSeverity) return true;
  cursor_->reset();
  sendFailure(status.get());
  return false;
}

Ref<Status> ODBCSvc::sendRows(int32_t fetchCount, int32_t* fetched) {
  responseStatus_ = Ref<Status>();
  if (useREVU_) return Ref<Status>::adopt(cursor_->fetchToXIO(fetchCount, fetched, output_));
  AbsTable* rows = nullptr;
  Ref<Status> status =
      Ref<Status>::adopt(cursor_->fetchIntoTable(fetchCount, fetched, &rows, false));
  sendObject(rows ? static_cast<Object*>(rows) : &nilDatum());
  if (rows) rows->release();
  return status;
}

void ODBCSvc::NativeSQL() {
  Text* statement = nullptr;
  if (!textCell(1, &statement)) return;
  if (nativeSQL_) {
    responseStatus_ = overlongNativeStatement(statement);
    if (!responseStatus_) responseResult_ = Ref<Object>::share(statement);
    return sendResponse();
  }
  int32_t kind = 0;
  Table* information = nullptr;
  Text* sql = nullptr;
  Text* second = nullptr;
  Ref<Status> status = Ref<Status>::adopt(translator_->translate(
      statement, capsule_, dictionary_, 0, nullptr, &kind, &information, &sql, &second));
  if (information) information->release();
  if (second) second->release();
  // The translation status travels whatever its severity; after a failed one the NilDatum goes
  // in place of the text (and nothing after a fatal status), whatever text the translator left.
  Ref<Text> translated = Ref<Text>::adopt(sql);
  if (severityOf(status.get()) >= kFailureSeverity) translated = Ref<Text>();
  responseStatus_ = std::move(status);
  responseResult_ = Ref<Object>::adopt(translated.leak());
  sendResponse();
}

void ODBCSvc::Prepare() {
  Text* statement = nullptr;
  if (!lookUpCursor() || !textCell(2, &statement)) return;
  Translation translation;
  if (!translateForCursor(statement, &translation)) return;
  Datum* parameters = nullptr;
  Table* results = nullptr;
  Ref<Status> status = Ref<Status>::adopt(
      cursor_->prepare(translation.kind, translation.information.get(), translation.sql.get(),
                       translation.second.get(), &parameters, &results));
  Ref<Datum> parameterDescription = Ref<Datum>::adopt(parameters);
  Ref<Table> resultDescription = Ref<Table>::adopt(results);
  if (severityOf(status.get()) >= kFailureSeverity) return sendFailure(status.get());
  Ref<Table> answer = Ref<Table>::adopt(new Table(1, 4));
  if (!answer || answer->getNumCols() != 4) return sendFailure(&outOfMemoryStatus());
  putCell(*answer, 0, parameterDescription.get());
  putCell(*answer, 1, resultDescription.get());
  responseStatus_ = std::move(status);
  responseResult_ = Ref<Object>::adopt(answer.leak());
  sendResponse();
}

void ODBCSvc::Describe() {
  if (!lookUpCursor()) return;
  Datum* parameters = nullptr;
  Table* results = nullptr;
  Ref<Status> status = Ref<Status>::adopt(cursor_->describe(&parameters, &results));
  Ref<Datum> parameterDescription = Ref<Datum>::adopt(parameters);
  Ref<Table> resultDescription = Ref<Table>::adopt(results);
  Ref<Table> answer = Ref<Table>::adopt(new Table(1, 2));
  if (!answer || answer->getNumCols() != 2) return sendFailure(&outOfMemoryStatus());
  putCell(*answer, 0, parameterDescription.get());
  putCell(*answer, 1, resultDescription.get());
  responseStatus_ = std::move(status);
  responseResult_ = Ref<Object>::adopt(answer.leak());
  sendResponse();
}

namespace {

// What execute, execDirect and moreResults hand out, released together.
struct ExecuteOutputs {
  Datum* parameterDescription = nullptr;
  Table* resultDescription = nullptr;
  Number* rowCount = nullptr;
  Number* moreData = nullptr;
  Number* committed = nullptr;
  Table* outputParameters = nullptr;
  ExecuteOutputs() = default;
  ExecuteOutputs(const ExecuteOutputs&) = delete;
  ExecuteOutputs& operator=(const ExecuteOutputs&) = delete;
  ~ExecuteOutputs() {
    for (Object* object :
         std::initializer_list<Object*>{parameterDescription, resultDescription, rowCount, moreData,
                                        committed, outputParameters})
      if (object) object->release();
  }
};

}  // namespace

void ODBCSvc::Execute() {
  Table* parameters = nullptr;
  int32_t fetchCount = 0;
  int32_t flags = 0;
  if (!lookUpCursor() || !tableCell(2, &parameters) || !numberCell(3, &fetchCount) ||
      !numberCell(4, &flags))
    return;
  bool isCall = false;
  Ref<Status> callStatus = Ref<Status>::adopt(cursor_->isProcedureCall(&isCall));
  if (severityOf(callStatus.get()) >= kFailureSeverity) return sendFailure(callStatus.get());
  const bool askParameters = flags == kAskParameterDescription || isCall;
  ExecuteOutputs out;
  Ref<Status> status = Ref<Status>::adopt(
      cursor_->execute(&out.parameterDescription, &out.resultDescription, &out.rowCount,
                       &out.moreData, &out.committed, &out.outputParameters, parameters));
  if (severityOf(status.get()) >= kFailureSeverity) return sendFailure(status.get());
  sendExecuteResult(fetchCount, out.moreData, out.committed, out.parameterDescription, out.rowCount,
                    out.resultDescription, out.outputParameters, askParameters, true);
}

void ODBCSvc::ExecDirect() {
  Text* statement = nullptr;
  Table* parameters = nullptr;
  int32_t fetchCount = 0;
  if (!lookUpCursor() || !textCell(2, &statement) || !tableCell(3, &parameters) ||
      !numberCell(4, &fetchCount))
    return;
  Translation translation;
  if (!translateForCursor(statement, &translation)) return;
  ExecuteOutputs out;
  Ref<Status> status = Ref<Status>::adopt(
      cursor_->execDirect(translation.kind, translation.information.get(), translation.sql.get(),
                          &out.parameterDescription, &out.resultDescription, &out.rowCount,
                          &out.moreData, &out.committed, &out.outputParameters, parameters));
  if (severityOf(status.get()) >= kFailureSeverity) return sendFailure(status.get());
  sendExecuteResult(fetchCount, out.moreData, out.committed, out.parameterDescription, out.rowCount,
                    out.resultDescription, out.outputParameters, true, true);
}

void ODBCSvc::MoreResults() {
  int32_t fetchCount = 0;
  if (!lookUpCursor() || !numberCell(2, &fetchCount)) return;
  ExecuteOutputs out;
  Ref<Status> status = Ref<Status>::adopt(cursor_->moreResults(
      &out.resultDescription, &out.rowCount, &out.moreData, &out.committed, &out.outputParameters));
  if (severityOf(status.get()) >= kFailureSeverity) return sendFailure(status.get());
  sendExecuteResult(fetchCount, out.moreData, out.committed, &nilDatum(), out.rowCount,
                    out.resultDescription, out.outputParameters, true, false);
}

void ODBCSvc::Fetch() {
  int32_t fetchCount = 0;
  if (!lookUpCursor(true) || !numberCell(2, &fetchCount, true)) return;
  sendRows(fetchCount, nullptr);
}

void ODBCSvc::sendExecuteResult(int32_t fetchCount, Number* moreData, Number* committed,
                                Datum* parameterDescription, Number* rowCount,
                                Table* resultDescription, Table* outputParameters,
                                bool askParameterDescription, bool askResultDescription) {
  responseStatus_ = Ref<Status>();
  const char* missing = !moreData               ? "pMoreData != 0"
                        : !committed            ? "pCommitted != 0"
                        : !parameterDescription ? "pParamDesc != 0"
                        : !resultDescription    ? "pResultDesc != 0"
                                                : nullptr;
  if (missing) {
    Ref<Status> status = Ref<Status>::adopt(assertFailed(missing, "qdosvc", __LINE__));
    return sendFailure(status.get());
  }
  Ref<Table> answer = Ref<Table>::adopt(new Table(1, 6));
  if (!answer || answer->getNumCols() != 6) return sendFailure(&outOfMemoryStatus());
  putCell(*answer, 3, moreData);
  putCell(*answer, 4, committed);
  if (askParameterDescription) putCell(*answer, 1, parameterDescription);
  putCell(*answer, 5, outputParameters);

  if (resultDescription->getNumRows() == 0) {
    putCell(*answer, 0, &executeResultKind(rowCount ? 1 : 0));
    putCell(*answer, 2, rowCount);
    responseResult_ = Ref<Object>::adopt(answer.leak());
    return sendResponse();
  }
  if (askResultDescription) {
    // The cursor hands out the same description from execute to execute while its statement
    // stays the same: its bytes are kept with it.
    resultDescription->keepXIOForm();
    putCell(*answer, 2, resultDescription);
  }
  putCell(*answer, 0, &executeResultKind(useREVU_ ? 10 : 2));
  responseResult_ = Ref<Object>::adopt(answer.leak());
  // The answer and the first rows leave in one send: the client reads both before it acts, and
  // a second send costs both sides a wake-up.
  sendResponse(false);
  int32_t fetched = 0;
  Ref<Status> status = sendRows(fetchCount, &fetched);
  // Whatever path the rows took, nothing of the answer stays behind.
  output_->flush();
  // In row-packet mode the stream carried the status; it is kept until the next request.
  if (useREVU_) responseStatus_ = std::move(status);
}
