// The request runs of the database dictionary that need no maps: Procedures and
// ProcedureColumns, which answer empty, and GetTypeInfo, which answers the type information.
#include "catalog/qdodict.h"
#include "object/worsestatus.h"

namespace {

constexpr int32_t kTypeInfoColumns = 15;

Status* emptyAnswer(Table* data) {
  Status* status = data->resize(0, data->getNumCols());
  if (severityOf(status) > 0) return status;
  if (status) status->release();
  return nullptr;
}

}  // namespace

Status* QdODBCDict::procedures(Cursor*, Table*, Table* data) { return emptyAnswer(data); }

Status* QdODBCDict::procedureColumns(Cursor*, Table*, Table* data) { return emptyAnswer(data); }

// Every type whatever the type asked for, in the file's order.
Status* QdODBCDict::getTypeInfo(Cursor*, Table*, Table* data) {
  Table* read = nullptr;
  if (Status* status = getTypeInfoTable(&read)) {
    if (severityOf(status) > 0) return status;
    status->release();
  }
  auto types = Ref<Table>::adopt(read);
  const int32_t rows = types->getNumRows();
  if (rows > 0) {
    Status* copied = data->setSubTable(0, 0, rows - 1, kTypeInfoColumns - 1, *types);
    if (severityOf(copied) > 0) return copied;
    if (copied) copied->release();
  }
  types = {};
  Status* resized = data->resize(rows, kTypeInfoColumns);
  if (severityOf(resized) > 0) return resized;
  if (resized) resized->release();
  return nullptr;
}
