// The translator front objects the request service owns: the pass-through base, which hands a
// statement on as written and classifies it by its first word, and the ODBC translator, which
// drives the grammar-action parser and falls back to passing the statement on when the
// connection asks for it. Service objects, outside the object root.
#pragma once

#include <cstdint>
#include <memory>

#include "object/ref.h"
#include "translate/translationcache.h"

class Cursor;
class DBCapsule;
class QdODBCDict;
class QdODBCParser;
class Status;
class Table;
class Text;

class SQLTranslator {
 public:
  static constexpr int32_t kSelectKind = 15;
  static constexpr int32_t kProcedureKind = 13;
  static constexpr int32_t kPassedAsText = 21;

  // The options text is not used; the syntax table is held for the object's life.
  SQLTranslator(Table* syntaxTable, Text* options, int32_t traceLevel, int32_t dictionaryContext);
  virtual ~SQLTranslator();
  SQLTranslator(const SQLTranslator&) = delete;
  SQLTranslator& operator=(const SQLTranslator&) = delete;

  // Every output is cleared first; whatever is handed out carries a reference for the caller.
  // Answers a counted status or none; below severity 4 is success.
  virtual Status* translate(Text* statement, DBCapsule* capsule, QdODBCDict* dictionary,
                            uint32_t optionBits, Cursor** positionedCursor, int32_t* statementKind,
                            Table** statementInfo, Text** translatedText, Text** secondText);

  // 15 for a SELECT followed by a blank or tab, 13 for BEGIN so followed, else -1.
  static int32_t classify(Text* statement);

  int32_t traceLevel() const { return traceLevel_; }
  int32_t dictionaryContext() const { return dictionaryContext_; }

 protected:
  static void clearOutputs(Cursor** positionedCursor, int32_t* statementKind, Table** statementInfo,
                           Text** translatedText, Text** secondText);

 private:
  Ref<Table> syntaxTable_;
  int32_t traceLevel_;
  int32_t dictionaryContext_;
};

class ODBCSQLTranslator : public SQLTranslator {
 public:
  ODBCSQLTranslator(Table* syntaxTable, Text* options, int32_t traceLevel,
                    int32_t dictionaryContext);
  ~ODBCSQLTranslator() override;

  Status* translate(Text* statement, DBCapsule* capsule, QdODBCDict* dictionary,
                    uint32_t optionBits, Cursor** positionedCursor, int32_t* statementKind,
                    Table** statementInfo, Text** translatedText, Text** secondText) override;

  // The statement as database SQL: kind 21, no information table, no second text.
  static Status* passThrough(Text* statement, Cursor** positionedCursor, int32_t* statementKind,
                             Table** statementInfo, Text** translatedText, Text** secondText);

  // The parser, made by the first translation; none before.
  QdODBCParser* parser() const { return parser_.get(); }
  // The translations kept by their text (see translationcache.h).
  const TranslationCache& keptTranslations() const { return kept_; }

 private:
  // The settings a translation of `statement` would be kept under; false where none may be kept
  // (a trace that must show the dictionary's work, a qualifier that is no text).
  bool keepable(Text* statement, DBCapsule* capsule, QdODBCDict* dictionary, uint32_t optionBits,
                bool wantsSecondText, TranslationCache::Setting* setting) const;
  Status* parse(Text* statement, DBCapsule* capsule, QdODBCDict* dictionary, uint32_t optionBits,
                TranslationCache::Translation* made, Cursor** cursor, bool wantsSecondText,
                bool* parsed);

  std::unique_ptr<QdODBCParser> parser_;
  TranslationCache kept_;
};
