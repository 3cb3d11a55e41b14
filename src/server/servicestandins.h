// The translator front object and the database dictionary as far as the request service needs
// them until the translation and catalog layers provide their own: statements pass through
// untranslated, and the dictionary keeps the capsule and answers its information and catalog
// requests as not implemented. A file of its own so that it is removed whole once they land.
#pragma once

#include <cstdint>

#include "object/ref.h"
#include "object/status.h"
#include "table/table.h"
#include "value/text.h"

class Cursor;
class DBCapsule;
class Datum;

class QdODBCDict {
 public:
  QdODBCDict(Table* syntaxTable, Text* options, int32_t debugLevel);
  virtual ~QdODBCDict();
  QdODBCDict(const QdODBCDict&) = delete;
  QdODBCDict& operator=(const QdODBCDict&) = delete;

  // The context word handed to the translator and the capsule; this dictionary has none.
  uintptr_t getContext() const { return 0; }
  // Keeps the capsule without owning it.
  QdODBCDict* setCapsule(DBCapsule* capsule);
  DBCapsule* capsule() const { return capsule_; }

  // The status that the caller releases; *result receives a value or none.
  virtual Status* getInfo(DBCapsule* capsule, Datum* item, Datum** result);
  // Both tables are handed out (none here) whatever the status.
  virtual Status* catalogRequest(Cursor* cursor, Table* request, Table** data,
                                 Table** description);

 private:
  Ref<Table> syntaxTable_;
  Ref<Text> options_;
  int32_t debugLevel_;
  DBCapsule* capsule_ = nullptr;
};

class ODBCSQLTranslator {
 public:
  ODBCSQLTranslator(Table* syntaxTable, Text* options, int32_t debugLevel, uintptr_t context);
  virtual ~ODBCSQLTranslator();
  ODBCSQLTranslator(const ODBCSQLTranslator&) = delete;
  ODBCSQLTranslator& operator=(const ODBCSQLTranslator&) = delete;

  // Hands the statement on as database SQL: word 0, kind 21, no information table, the
  // statement's own text, no second text. Every object received is the caller's to release.
  virtual Status* translate(Text* statement, DBCapsule* capsule, QdODBCDict* dictionary,
                            int32_t options, int32_t* word, int32_t* kind, Table** information,
                            Text** sql, Text** secondText);

  static constexpr int32_t kPassedAsText = 21;

 private:
  Ref<Table> syntaxTable_;
  Ref<Text> options_;
  int32_t debugLevel_;
  uintptr_t context_;
};
