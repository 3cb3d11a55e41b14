// ODBCSvc: the one handler that serves all seven catalog requests through the dictionary's
// generic catalog function. A file of its own so that the catalog's answers stay in one place.
#include "dbaccess/cursor.h"
#include "object/allocating.h"
#include "server/qdosvc.h"
#include "value/nildatum.h"

void ODBCSvc::Tables() {
  if (!lookUpCursor()) return;
  responseStatus_ = Ref<Status>();
  Table* data = nullptr;
  Table* description = nullptr;
  // The dictionary names the columns of its tables in standard containers: a failure to grow
  // one is the answer's "Out of memory.", never an answer cut short.
  Status* answered = nullptr;
  Status* shortOfMemory = allocating([&] {
    answered = dictionary_->catalogRequest(cursor_, request_.get(), &data, &description);
  });
  Ref<Status> status = Ref<Status>::adopt(shortOfMemory ? shortOfMemory : answered);
  Ref<Table> rows = Ref<Table>::adopt(data);
  Ref<Table> columns = Ref<Table>::adopt(description);
  if (status && status->severity() >= kFailureSeverity) return sendFailure(status.get());
  responseStatus_ = std::move(status);
  responseResult_ = Ref<Object>::adopt(columns.leak());
  sendResponse();
  sendObject(rows ? static_cast<Object*>(rows.get()) : &nilDatum());
}

void ODBCSvc::Columns() { Tables(); }
void ODBCSvc::SpecialColumns() { Tables(); }
void ODBCSvc::Statistics() { Tables(); }
void ODBCSvc::Procedures() { Tables(); }
void ODBCSvc::ProcedureColumns() { Tables(); }
void ODBCSvc::GetTypeInfo() { Tables(); }
