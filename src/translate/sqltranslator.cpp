// The translator front objects: pass-through classification, the parser made once and reset per
// statement, and the retry as database SQL.
#include "translate/sqltranslator.h"

#include <new>

#include "catalog/qdodict.h"
#include "common/regexp.h"
#include "dbaccess/dbcapsule.h"
#include "object/status.h"
#include "object/worsestatus.h"
#include "table/table.h"
#include "translate/odbcqd.h"
#include "value/text.h"

namespace {

constexpr uint32_t kFoundMatch = 0x170004;

struct Classification {
  const char* pattern;
  int32_t kind;
};

// Tested in this order: the first match gives the kind.
constexpr Classification kClassifications[] = {
    {"^[ \t\n\r]*[Ss][Ee][Ll][Ee][Cc][Tt][ \t]+", SQLTranslator::kSelectKind},
    {"^[ \t\n\r]*[Bb][Ee][Gg][Ii][Nn][ \t]+", SQLTranslator::kProcedureKind},
};

Regexp& classifier(size_t i) {
  static Regexp select(kClassifications[0].pattern);
  static Regexp begin(kClassifications[1].pattern);
  return i == 0 ? select : begin;
}

bool matches(Regexp& pattern, Text* statement) {
  Datum* result = nullptr;
  Status* status = Regexp::match(pattern, statement, &result);
  const bool found = status && status->code() == kFoundMatch;
  if (status) status->release();
  if (result) result->release();
  return found;
}

template <class T>
T* newReference(T* object) {
  if (object) object->addRef();
  return object;
}

}  // namespace

// ---- SQLTranslator

SQLTranslator::SQLTranslator(Table* syntaxTable, Text*, int32_t traceLevel,
                             int32_t dictionaryContext)
    : syntaxTable_(Ref<Table>::share(syntaxTable)),
      traceLevel_(traceLevel),
      dictionaryContext_(dictionaryContext) {}

SQLTranslator::~SQLTranslator() = default;

void SQLTranslator::clearOutputs(Cursor** positionedCursor, int32_t* statementKind,
                                 Table** statementInfo, Text** translatedText, Text** secondText) {
  if (positionedCursor) *positionedCursor = nullptr;
  if (statementKind) *statementKind = -1;
  if (statementInfo) *statementInfo = nullptr;
  if (translatedText) *translatedText = nullptr;
  if (secondText) *secondText = nullptr;
}

int32_t SQLTranslator::classify(Text* statement) {
  for (size_t i = 0; i < std::size(kClassifications); ++i)
    if (matches(classifier(i), statement)) return kClassifications[i].kind;
  return -1;
}

Status* SQLTranslator::translate(Text* statement, DBCapsule*, QdODBCDict*, uint32_t,
                                 Cursor** positionedCursor, int32_t* statementKind,
                                 Table** statementInfo, Text** translatedText, Text** secondText) {
  clearOutputs(positionedCursor, statementKind, statementInfo, translatedText, secondText);
  if (statement && translatedText) {
    *translatedText = newReference(statement);
    if (statementKind) *statementKind = classify(statement);
  }
  if (secondText) *secondText = newReference(translatedText ? *translatedText : nullptr);
  return nullptr;
}

// ---- ODBCSQLTranslator

ODBCSQLTranslator::ODBCSQLTranslator(Table* syntaxTable, Text* options, int32_t traceLevel,
                                     int32_t dictionaryContext)
    : SQLTranslator(syntaxTable, options, traceLevel, dictionaryContext) {}

ODBCSQLTranslator::~ODBCSQLTranslator() = default;

Status* ODBCSQLTranslator::passThrough(Text* statement, Cursor** positionedCursor,
                                       int32_t* statementKind, Table** statementInfo,
                                       Text** translatedText, Text** secondText) {
  clearOutputs(positionedCursor, statementKind, statementInfo, translatedText, secondText);
  if (statementKind) *statementKind = kPassedAsText;
  if (translatedText) *translatedText = newReference(statement);
  return nullptr;
}

Status* ODBCSQLTranslator::translate(Text* statement, DBCapsule* capsule, QdODBCDict* dictionary,
                                     uint32_t optionBits, Cursor** positionedCursor,
                                     int32_t* statementKind, Table** statementInfo,
                                     Text** translatedText, Text** secondText) {
  clearOutputs(positionedCursor, statementKind, statementInfo, translatedText, secondText);
  const bool wantsSecondText = secondText != nullptr;
  Status* current = nullptr;
  if (!parser_) {
    parser_.reset(new (std::nothrow) QdODBCParser(dictionaryContext(), statement, capsule,
                                                  dictionary, optionBits, wantsSecondText));
    if (!parser_) return &outOfMemoryStatus();
    current = parser_->status();
  } else {
    current = parser_->reset(statement, capsule, dictionary, optionBits, wantsSecondText);
  }
  if (severityOf(current) >= kFailureSeverity) return newReference(current);

  parser_->yyparse();
  Cursor* cursor = nullptr;
  int32_t kind = -1;
  Table* info = nullptr;
  Text* text = nullptr;
  Text* second = nullptr;
  current = parser_->output(cursor, kind, info, text, wantsSecondText ? &second : nullptr);
  if (severityOf(current) >= kFailureSeverity) {
    if (capsule && capsule->getRetryAsDatabaseSQL())
      return passThrough(statement, positionedCursor, statementKind, statementInfo, translatedText,
                         secondText);
    return newReference(current);
  }
  if (positionedCursor) *positionedCursor = cursor;
  if (statementKind) *statementKind = kind;
  if (statementInfo)
    *statementInfo = info;
  else if (info)
    info->release();
  if (translatedText)
    *translatedText = text;
  else if (text)
    text->release();
  if (secondText) *secondText = second;
  return newReference(current);
}
