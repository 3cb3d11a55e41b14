// The translator front objects: pass-through classification, the parser made once and reset per
// statement, and the retry as database SQL.
#include "translate/sqltranslator.h"

#include <new>

#include "catalog/qdodict.h"
#include "common/regexp.h"
#include "dbaccess/dbcapsule.h"
#include "dbaccess/statementinfo.h"
#include "object/allocating.h"
#include "object/status.h"
#include "object/worsestatus.h"
#include "table/table.h"
#include "translate/odbcqd.h"
#include "value/text.h"

namespace {

// Only this exact status code counts as a match in matches(); an answer with another code, or with
// no status at all, means the pattern did not match.
constexpr uint32_t kFoundMatch = 0x170004;

// One row of the table classify() walks: a pattern and the kind it answers.
struct Classification {
  const char* pattern;
  int32_t kind;
};

// Tested in this order: the first match gives the kind.
constexpr Classification kClassifications[] = {
    {"^[ \t\n\r]*[Ss][Ee][Ll][Ee][Cc][Tt][ \t]+", SQLTranslator::kSelectKind},
    {"^[ \t\n\r]*[Bb][Ee][Gg][Ii][Nn][ \t]+", SQLTranslator::kProcedureKind},
};

// Both patterns are built on the first call, whichever index it asks for, and are then shared by
// every translator. Any index but 0 gives the BEGIN pattern, so another row in kClassifications
// needs another static here as well.
Regexp& classifier(size_t i) {
  static Regexp select(kClassifications[0].pattern);
  static Regexp begin(kClassifications[1].pattern);
  return i == 0 ? select : begin;
}

// Both the status and the result belong to this function once match() returns, so the code is read
// before the status is released and the result is dropped unread.
bool matches(Regexp& pattern, Text* statement) {
  Datum* result = nullptr;
  Status* status = Regexp::match(pattern, statement, &result);
  const bool found = status && status->code() == kFoundMatch;
  if (status) status->release();
  if (result) result->release();
  return found;
}

// Gives the caller a reference of its own to a borrowed object. Null passes through, so optional
// texts and absent statuses need no test at the call.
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

// A caller may pass null for any output it does not want. Clearing before any work means an early
// return leaves null pointers and kind -1 rather than old values.
void SQLTranslator::clearOutputs(Cursor** positionedCursor, int32_t* statementKind,
                                 Table** statementInfo, Text** translatedText, Text** secondText) {
  if (positionedCursor) *positionedCursor = nullptr;
  if (statementKind) *statementKind = -1;
  if (statementInfo) *statementInfo = nullptr;
  if (translatedText) *translatedText = nullptr;
  if (secondText) *secondText = nullptr;
}

// Leading blanks, tabs and line breaks are skipped, but the keyword itself must be followed by a
// blank or tab: "\n select 1" gives 15, while "SELECT*" or "BEGIN" followed directly by a line
// break gives -1.
int32_t SQLTranslator::classify(Text* statement) {
  for (size_t i = 0; i < std::size(kClassifications); ++i)
    if (matches(classifier(i), statement)) return kClassifications[i].kind;
  return -1;
}

Status* SQLTranslator::translate(Text* statement, DBCapsule*, QdODBCDict*, uint32_t,
                                 Cursor** positionedCursor, int32_t* statementKind,
                                 Table** statementInfo, Text** translatedText, Text** secondText) {
  clearOutputs(positionedCursor, statementKind, statementInfo, translatedText, secondText);
  // The kind is worked out only when the translated text is asked for too; otherwise it stays -1.
  if (statement && translatedText) {
    *translatedText = newReference(statement);
    if (statementKind) *statementKind = classify(statement);
  }
  // The second text is the same object as the first, with a reference of its own, so the caller
  // releases each separately.
  if (secondText) *secondText = newReference(translatedText ? *translatedText : nullptr);
  return nullptr;
}

// ---- ODBCSQLTranslator

ODBCSQLTranslator::ODBCSQLTranslator(Table* syntaxTable, Text* options, int32_t traceLevel,
                                     int32_t dictionaryContext)
    : SQLTranslator(syntaxTable, options, traceLevel, dictionaryContext) {}

// Defined here because the unique_ptr member needs the complete parser type to delete it, and the
// header only declares that type.
ODBCSQLTranslator::~ODBCSQLTranslator() = default;

Status* ODBCSQLTranslator::passThrough(Text* statement, Cursor** positionedCursor,
                                       int32_t* statementKind, Table** statementInfo,
                                       Text** translatedText, Text** secondText) {
  clearOutputs(positionedCursor, statementKind, statementInfo, translatedText, secondText);
  if (statementKind) *statementKind = kPassedAsText;
  if (translatedText) *translatedText = newReference(statement);
  return nullptr;
}

// Gathers what the cache key needs besides the statement text. False also covers an allocation
// that failed while filling the setting; the statement is then translated without the cache.
bool ODBCSQLTranslator::keepable(Text* statement, DBCapsule* capsule, QdODBCDict* dictionary,
                                 uint32_t optionBits, bool wantsSecondText,
                                 TranslationCache::Setting* setting) const {
  if (!statement || !capsule || !dictionary || traceLevel() > 0 || dictionary->traceLevel() > 0)
    return false;
  auto qualifier = Ref<Datum>::adopt(capsule->getCurrentQualifier());
  const bool isText = qualifier && qualifier->isKindOf(Text::desc());
  // No qualifier and a nil one are both accepted and leave qualifierIsText false, which keeps them
  // apart in the key from a text qualifier of length zero.
  if (qualifier && !isText && !qualifier->isNil()) return false;
  return !Ref<Status>::adopt(allocating([&] {
    setting->optionBits = optionBits;
    setting->secondText = wantsSecondText;
    setting->nameMapping = dictionary->nameMapping();
    setting->qualifierIsText = isText;
    if (isText) {
      const Text& text = *static_cast<Text*>(qualifier.get());
      setting->qualifier.assign(text.chars(), text.getLength());
    }
  }));
}

// Runs the parser and collects its outputs in `made`. `parsed` turns true only once yyparse has
// run, which lets translate() tell a refused statement from a failed setup.
Status* ODBCSQLTranslator::parse(Text* statement, DBCapsule* capsule, QdODBCDict* dictionary,
                                 uint32_t optionBits, TranslationCache::Translation* made,
                                 Cursor** cursor, bool wantsSecondText, bool* parsed) {
  *parsed = false;
  Status* current = nullptr;
  if (!parser_) {
    parser_.reset(new (std::nothrow) QdODBCParser(dictionaryContext(), statement, capsule,
                                                  dictionary, optionBits, wantsSecondText));
    if (!parser_) return &outOfMemoryStatus();
    current = parser_->status();
  } else {
    // The parser outlives the statement, so everything the last one left must be reset before the
    // next parse.
    current = parser_->reset(statement, capsule, dictionary, optionBits, wantsSecondText);
  }
  // A status below failure severity does not stop the parse. The parser's status is borrowed,
  // hence the new reference for the caller.
  if (severityOf(current) >= kFailureSeverity) return newReference(current);
  // The outcome is taken from output() below, not from yyparse's return value.
  parser_->yyparse();
  *parsed = true;
  Table* info = nullptr;
  Text* text = nullptr;
  Text* second = nullptr;
  current = parser_->output(*cursor, made->kind, info, text, wantsSecondText ? &second : nullptr);
  // The three Refs take over the references output() handed out, so they are released even if
  // translate() gives up on a failure.
  made->information = Ref<Table>::adopt(info);
  made->sql = Ref<Text>::adopt(text);
  made->second = Ref<Text>::adopt(second);
  return newReference(current);
}

// With an unchanged catalog version, a keepable statement is parsed and noted the first time,
// parsed again and kept the second, and answered from the cache the third.
Status* ODBCSQLTranslator::translate(Text* statement, DBCapsule* capsule, QdODBCDict* dictionary,
                                     uint32_t optionBits, Cursor** positionedCursor,
                                     int32_t* statementKind, Table** statementInfo,
                                     Text** translatedText, Text** secondText) {
  clearOutputs(positionedCursor, statementKind, statementInfo, translatedText, secondText);
  const bool wantsSecondText = secondText != nullptr;
  TranslationCache::Setting setting;
  std::vector<int64_t> version;
  const bool keeps =
      keepable(statement, capsule, dictionary, optionBits, wantsSecondText, &setting);
  // The catalog version is read only for a text kept or met lately: one met for the first time
  // is only noted, and costs no read of its own.
  const bool met = keeps && kept_.metBefore(*statement, setting);
  if (met && Ref<Status>::adopt(allocating([&] {
        if (!capsule->catalogVersion(&version)) version.clear();
      }))) {
    // An empty version stands for none read: find() then misses and keep() only notes the meeting.
    version.clear();
  }
  TranslationCache::Translation made;
  Cursor* cursor = nullptr;
  Status* current = nullptr;
  // After a miss parse() fills `made` afresh, so nothing left by a copy that failed midway reaches
  // the caller.
  if (!met || !kept_.find(*statement, setting, version, &made)) {
    bool parsed = false;
    current =
        parse(statement, capsule, dictionary, optionBits, &made, &cursor, wantsSecondText, &parsed);
    if (severityOf(current) >= kFailureSeverity) {
      // Only a statement the parser read and refused is retried as database SQL.
      if (parsed && capsule && capsule->getRetryAsDatabaseSQL()) {
        // The refusal is dropped here because passThrough() answers success in its place.
        current->release();
        return passThrough(statement, positionedCursor, statementKind, statementInfo,
                           translatedText, secondText);
      }
      return current;
    }
    // What read a cursor of the connection, answered a warning or carries a refusal for later
    // is made again each time.
    const bool refused = statementinfo::deferredRefusal(made.information.get()) != nullptr;
    // Called even when no version was read, since that call is what lets metBefore() recognise the
    // text next time. A warning in `current` is enough to prevent keeping.
    if (keeps && !current && !cursor && !refused) kept_.keep(*statement, setting, version, made);
  }
  // Null after a cache hit, as no translation with a cursor is ever kept.
  if (positionedCursor) *positionedCursor = cursor;
  if (statementKind) *statementKind = made.kind;
  // leak() passes the reference on to the caller; an output not asked for stays in `made` and is
  // released with it.
  if (statementInfo) *statementInfo = made.information.leak();
  if (translatedText) *translatedText = made.sql.leak();
  if (secondText) *secondText = made.second.leak();
  return current;
}
