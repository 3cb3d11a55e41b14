// Pass-through translation and the capsule-keeping dictionary of servicestandins.h.
#include "server/servicestandins.h"

#include "common/servererrors.h"
#include "object/modulestatus.h"

QdODBCDict::QdODBCDict(Table* syntaxTable, Text* options, int32_t debugLevel)
    : syntaxTable_(Ref<Table>::share(syntaxTable)),
      options_(Ref<Text>::share(options)),
      debugLevel_(debugLevel) {}

QdODBCDict::~QdODBCDict() = default;

QdODBCDict* QdODBCDict::setCapsule(DBCapsule* capsule) {
  capsule_ = capsule;
  return this;
}

Status* QdODBCDict::getInfo(DBCapsule*, Datum*, Datum** result) {
  if (!result) return &invalidArgumentStatus();
  *result = nullptr;
  return &serverError(ServerError::functionNotImplemented);
}

Status* QdODBCDict::catalogRequest(Cursor* cursor, Table* request, Table** data,
                                   Table** description) {
  if (data) *data = nullptr;
  if (description) *description = nullptr;
  if (!cursor || !request) return &invalidArgumentStatus();
  if (request->getStatus()->severity() != 0) {
    Status* own = request->getStatus();
    own->addRef();
    return own;
  }
  return &serverError(ServerError::functionNotImplemented);
}

ODBCSQLTranslator::ODBCSQLTranslator(Table* syntaxTable, Text* options, int32_t debugLevel,
                                     uintptr_t context)
    : syntaxTable_(Ref<Table>::share(syntaxTable)),
      options_(Ref<Text>::share(options)),
      debugLevel_(debugLevel),
      context_(context) {}

ODBCSQLTranslator::~ODBCSQLTranslator() = default;

Status* ODBCSQLTranslator::translate(Text* statement, DBCapsule*, QdODBCDict*, int32_t,
                                     int32_t* word, int32_t* kind, Table** information,
                                     Text** sql, Text** secondText) {
  if (word) *word = 0;
  if (kind) *kind = -1;
  if (information) *information = nullptr;
  if (sql) *sql = nullptr;
  if (secondText) *secondText = nullptr;
  if (!statement || !kind || !sql) return &invalidArgumentStatus();
  Text* copy = new Text(*statement);
  if (!copy) return &outOfMemoryStatus();
  *kind = kPassedAsText;
  *sql = copy;
  return &successStatus();
}
