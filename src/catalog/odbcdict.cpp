// The catalog base's lifecycle, its default slots, the catalog request entry point, the template
// run and the cursors of the dictionary's own queries. Column sets, templates and patterns have
// files of their own.
#include "catalog/odbcdict.h"

#include "common/servererrors.h"
#include "dbaccess/cursor.h"
#include "dbaccess/dbcapsule.h"
#include "object/modulestatus.h"
#include "object/worsestatus.h"
#include "value/number.h"

namespace {

// Answers a catalog request in one pass: the request code selects a column set, the data and
// description tables are built from it, and the virtual operation for that code fills the data
// table. An operation based on a template makes a statement, executes it on the request's cursor,
// fetches the rows and lets a post-process store them. The request's cursor and tables sit in
// members while it runs and are cleared at its end, so one dictionary serves one request at a
// time. Queries of the dictionary's own borrow that cursor or allocate one from the capsule.
Status* notImplemented() { return &serverError(ServerError::functionNotImplemented); }

// The run operation of each request code, in code order from 111.
using RunOperation = Status* (ODBCDict::*)(Cursor*, Table*, Table*);
// The pointers name virtual functions, so a call through them reaches a derived class's override.
// The order must match that of the column sets, which are indexed by the same code.
constexpr RunOperation kRuns[] = {
    &ODBCDict::tables,      &ODBCDict::columns,    &ODBCDict::specialColumns,
    &ODBCDict::statistics,  &ODBCDict::procedures, &ODBCDict::procedureColumns,
    &ODBCDict::getTypeInfo,
};

}  // namespace

ODBCDict::ODBCDict(Table* syntax, int32_t traceLevel)
    : traceLevel_(traceLevel), syntax_(Ref<Table>::share(syntax)) {
  // Fills the process-wide type-name table before any request can read it.
  Ref<Text>::adopt(sqlTypeName(0));
}

ODBCDict::~ODBCDict() = default;

int32_t ODBCDict::getContext() { return -1; }

Status* ODBCDict::getInfo(DBCapsule*, Datum*, Datum**) { return notImplemented(); }

// The pointer is borrowed and must not change while a cursor from getCursor is out: releaseCursor
// leaves internal use on whichever capsule is set then.
void ODBCDict::setCapsule(DBCapsule* capsule) { capsule_ = capsule; }

Status* ODBCDict::tables(Cursor* cursor, Table* request, Table* data) {
  return templateRun(cursor, request, data, &ODBCDict::tablesTemplate,
                     &ODBCDict::tablesPostProcess);
}
Status* ODBCDict::columns(Cursor* cursor, Table* request, Table* data) {
  return templateRun(cursor, request, data, &ODBCDict::columnsTemplate,
                     &ODBCDict::columnsPostProcess);
}
Status* ODBCDict::tablesTemplate(Table*, Text**, Table**) { return notImplemented(); }
Status* ODBCDict::tablesPostProcess(AbsTable*, Table*) { return notImplemented(); }
Status* ODBCDict::columnsTemplate(Table*, Text**, Table**) { return notImplemented(); }
Status* ODBCDict::columnsPostProcess(AbsTable*, Table*) { return notImplemented(); }
Status* ODBCDict::specialColumns(Cursor*, Table*, Table*) { return notImplemented(); }
Status* ODBCDict::specialColumnsTemplate(Table*, Text**, Table**) { return notImplemented(); }
Status* ODBCDict::specialColumnsPostProcess(AbsTable*, Table*) { return notImplemented(); }
Status* ODBCDict::statistics(Cursor*, Table*, Table*) { return notImplemented(); }
Status* ODBCDict::statisticsTemplate(Table*, Text**, Table**) { return notImplemented(); }
Status* ODBCDict::statisticsPostProcess(AbsTable*, Table*) { return notImplemented(); }
Status* ODBCDict::procedures(Cursor*, Table*, Table*) { return notImplemented(); }
Status* ODBCDict::proceduresTemplate(Table*, Text**, Table**) { return notImplemented(); }
Status* ODBCDict::proceduresPostProcess(AbsTable*, Table*) { return notImplemented(); }
Status* ODBCDict::procedureColumns(Cursor*, Table*, Table*) { return notImplemented(); }
Status* ODBCDict::procedureColumnsTemplate(Table*, Text**, Table**) { return notImplemented(); }
Status* ODBCDict::procedureColumnsPostProcess(AbsTable*, Table*) { return notImplemented(); }
Status* ODBCDict::getTypeInfo(Cursor*, Table*, Table*) { return notImplemented(); }
Status* ODBCDict::getTypeInfoTemplate(Table*, Text**, Table**) { return notImplemented(); }
Status* ODBCDict::getTypeInfoPostProcess(AbsTable*, Table*) { return notImplemented(); }

Status* ODBCDict::catalogRequest(Cursor* cursor, Table* request, Table** data,
                                 Table** description) {
  if (!cursor || !request) return &invalidArgumentStatus3();
  // A request table that carries an error is answered with that error; the added reference is the
  // caller's, since the table keeps its own.
  if (request->severity() > 0) return static_cast<Status*>(request->getStatus()->ref());
  if (!data || !description) return &invalidArgumentStatus3();

  // The request's cursor and tables are the dictionary's until the request ends, however it
  // ends: an exception on its way up leaves no cursor behind that a later request would use.
  struct RequestScope {
    ODBCDict& dictionary;
    ~RequestScope() { dictionary.endRequest(); }
  } scope{*this};
  currentCursor_ = cursor;
  const int16_t code = request->getCell(0, 0)->asInt16();
  const auto [set, count] = columnSet(code);
  if (!set) {
    *data = nullptr;
    *description = nullptr;
    return &serverError(ServerError::invalidRequest);
  }

  // The description has one row per result column. Code 111 has 5 columns, so it gets 5 rows of 19
  // cells and a data table of 10 rows by 5 columns. Both must exist before describeColumns, which
  // works through the members.
  descriptionTable_ = Ref<Table>::adopt(new Table(count, kDescriptionColumns));
  dataTable_ = Ref<Table>::adopt(new Table(kInitialDataRows, count));
  if (!descriptionTable_ || !dataTable_) return &outOfMemoryStatus();
  if (Status* failure = describeColumns(set, count)) return failure;
  // The status is held back because the tables go to the caller even when the operation fails.
  // Leaking them first leaves endRequest nothing to release.
  Status* status = runRequest(code, cursor, request, dataTable_.get());
  *data = dataTable_.leak();
  *description = descriptionTable_.leak();
  return status;
}

Status* ODBCDict::describeColumns(const CatalogColumn* set, int32_t count) {
  for (int32_t c = 0; c < count; ++c) {
    const CatalogColumn& column = set[c];
    Status* status = describeColumn(static_cast<int16_t>(c), column.name, column.type,
                                    column.length, column.nullable, column.isUnsigned);
    if (severityOf(status) > 0) return status;
    if (status) status->release();
  }
  return nullptr;
}

Status* ODBCDict::runRequest(int16_t code, Cursor* cursor, Table* request, Table* data) {
  // Code 115 gives index 4, procedures. The index is not checked here: catalogRequest has already
  // refused codes without a column set.
  return (this->*kRuns[code - 111])(cursor, request, data);
}

void ODBCDict::endRequest() {
  dataTable_ = {};
  descriptionTable_ = {};
  currentCursor_ = nullptr;
}

Status* ODBCDict::templateRun(Cursor* cursor, Table* request, Table* data, TemplateOperation make,
                              PostProcessOperation postProcess) {
  Text* text = nullptr;
  Table* parameters = nullptr;
  Status* status = (this->*make)(request, &text, &parameters);
  // Adopted before the status is examined, so a template operation that fails after making either
  // object leaks nothing.
  auto ownedText = Ref<Text>::adopt(text);
  auto ownedParameters = Ref<Table>::adopt(parameters);
  if (severityOf(status) >= 1) return status;
  if (status) status->release();

  Number* committed = nullptr;
  status = cursor->execDirect(15, nullptr, text, nullptr, nullptr, nullptr, nullptr, &committed,
                              nullptr, parameters);
  // Released ahead of the status check so that the failing path is covered too.
  if (committed) committed->release();
  ownedParameters = {};
  ownedText = {};
  if (severityOf(status) >= 1) return status;
  if (status) status->release();

  int32_t fetched = 0;
  AbsTable* rows = nullptr;
  status = cursor->fetchIntoTable(-1, &fetched, &rows, false);
  auto ownedRows = Ref<AbsTable>::adopt(rows);
  // Running out of rows is a normal end of the fetch and counts as success.
  if (status && status->code() == serverError(ServerError::endOfData).code()) {
    status->release();
    status = nullptr;
  }
  if (severityOf(status) >= 1) return status;
  if (status) status->release();

  // The run answers null whatever the post-process returns. The rows are released on return, so a
  // post-process needs its own reference to anything it keeps.
  if (Status* ignored = (this->*postProcess)(rows, data)) ignored->release();
  return nullptr;
}

// The dictionary's statements run as the capsule's internal use, from here to releaseCursor.
Status* ODBCDict::getCursor(Cursor** cursor) {
  *cursor = nullptr;
  // Within a request the dictionary's queries share the request's cursor instead of allocating
  // another.
  if (currentCursor_) {
    *cursor = currentCursor_;
    if (capsule_) capsule_->enterInternalUse();
    return nullptr;
  }
  if (!capsule_) return nullptr;
  uint32_t number = 0;
  Status* status = capsule_->allocateCursor(&number);
  if (severityOf(status) >= 4) return status;
  if (status) status->release();
  status = capsule_->getCursor(number, cursor);
  // Entered only with a cursor in hand, because releaseCursor returns early on a null one and
  // would not leave internal use again.
  if (*cursor) capsule_->enterInternalUse();
  return status;
}

DictionaryCursor::DictionaryCursor(ODBCDict& dictionary) : dictionary_(dictionary) {
  status_ = dictionary_.getCursor(&cursor_);
  // Having no capsule yields neither cursor nor status, so the missing cursor is turned into an
  // error here.
  if (severityOf(status_) < 4 && !cursor_)
    status_ = keepWorse(status_, &serverError(ServerError::noMoreCursors));
}

DictionaryCursor::~DictionaryCursor() {
  dictionary_.releaseCursor(cursor_);
  if (status_) status_->release();
}

void ODBCDict::releaseCursor(Cursor* cursor) {
  if (!cursor || !capsule_) return;
  capsule_->leaveInternalUse();
  // The request's cursor belongs to the caller and is not freed. It is recognised by the member,
  // so a DictionaryCursor must be destroyed before the request ends.
  if (cursor == currentCursor_) return;
  if (Status* status = capsule_->freeCursor(cursor)) status->release();
}
