// Pass-through translation of servicestandins.h.
#include "server/servicestandins.h"

#include "object/modulestatus.h"

// Returns a copy of each statement's own text as the SQL, whatever table, options or levels the
// constructor was given.
ODBCSQLTranslator::ODBCSQLTranslator(Table* syntaxTable, Text* options, int32_t debugLevel,
                                     int32_t context)
    : syntaxTable_(Ref<Table>::share(syntaxTable)),
      options_(Ref<Text>::share(options)),
      debugLevel_(debugLevel),
      context_(context) {}

ODBCSQLTranslator::~ODBCSQLTranslator() = default;

Status* ODBCSQLTranslator::translate(Text* statement, DBCapsule*, QdODBCDict*, int32_t,
                                     int32_t* word, int32_t* kind, Table** information,
                                     Text** sql, Text** secondText) {
  // Outputs are reset before the arguments are checked, so a refused call leaves kind -1 and null
  // pointers, not the caller's old values.
  if (word) *word = 0;
  if (kind) *kind = -1;
  if (information) *information = nullptr;
  if (sql) *sql = nullptr;
  if (secondText) *secondText = nullptr;
  // The other outputs are optional and may be null.
  if (!statement || !kind || !sql) return &invalidArgumentStatus();
  Text* copy = new Text(*statement);
  if (!copy) return &outOfMemoryStatus();
  *kind = kPassedAsText;
  *sql = copy;
  return &successStatus();
}
