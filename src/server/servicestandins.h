// The translator front object as far as the request service needs it until the translation
// layer provides its own: statements pass through untranslated, as with "-nativeSQL". A file
// of its own so that it is removed whole once the translator lands.
#pragma once

#include <cstdint>

#include "object/ref.h"
#include "object/status.h"
#include "table/table.h"
#include "value/text.h"

class DBCapsule;
class QdODBCDict;

class ODBCSQLTranslator {
 public:
  ODBCSQLTranslator(Table* syntaxTable, Text* options, int32_t debugLevel, int32_t context);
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
  int32_t context_;
};
