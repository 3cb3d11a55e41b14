// The generic catalog base: the one entry point of the seven catalog requests, the result column
// sets and their description tables, the syntax-template lookup, the cursors of the dictionary's
// own queries and the ODBC search patterns. The database dictionary derives from it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "object/ref.h"
#include "object/status.h"
#include "table/table.h"
#include "value/text.h"

class AbsTable;
class Cursor;
class DBCapsule;

// One result column of a catalog answer: its name, SQL type code, declared length (CHAR and
// VARCHAR only), nullable and unsigned attributes.
struct CatalogColumn {
  const char* name;
  int16_t type;
  int16_t length;
  bool nullable;
  bool isUnsigned;
};

// A plain service object with one owner, who deletes it through the virtual destructor.
// Operations answer null for success or a status (with a reference for the caller unless it is
// one of the shared static statuses). Out places receive objects with one reference.
class ODBCDict {
 public:
  static constexpr int32_t kDescriptionColumns = 19;
  static constexpr int32_t kInitialDataRows = 10;

  ODBCDict(Table* syntax, int32_t traceLevel);
  ODBCDict(const ODBCDict&) = delete;
  ODBCDict& operator=(const ODBCDict&) = delete;
  virtual ~ODBCDict();

  virtual int32_t getContext();
  virtual Status* getInfo(DBCapsule* capsule, Datum* infoType, Datum** value);
  virtual Status* getTypeInfoTable(Table** table) = 0;
  virtual void setCapsule(DBCapsule* capsule);

  virtual Status* tables(Cursor* cursor, Table* request, Table* data);
  virtual Status* tablesTemplate(Table* request, Text** text, Table** parameters);
  virtual Status* tablesPostProcess(AbsTable* rows, Table* data);
  virtual Status* columns(Cursor* cursor, Table* request, Table* data);
  virtual Status* columnsTemplate(Table* request, Text** text, Table** parameters);
  virtual Status* columnsPostProcess(AbsTable* rows, Table* data);
  virtual Status* specialColumns(Cursor* cursor, Table* request, Table* data);
  virtual Status* specialColumnsTemplate(Table* request, Text** text, Table** parameters);
  virtual Status* specialColumnsPostProcess(AbsTable* rows, Table* data);
  virtual Status* statistics(Cursor* cursor, Table* request, Table* data);
  virtual Status* statisticsTemplate(Table* request, Text** text, Table** parameters);
  virtual Status* statisticsPostProcess(AbsTable* rows, Table* data);
  virtual Status* procedures(Cursor* cursor, Table* request, Table* data);
  virtual Status* proceduresTemplate(Table* request, Text** text, Table** parameters);
  virtual Status* proceduresPostProcess(AbsTable* rows, Table* data);
  virtual Status* procedureColumns(Cursor* cursor, Table* request, Table* data);
  virtual Status* procedureColumnsTemplate(Table* request, Text** text, Table** parameters);
  virtual Status* procedureColumnsPostProcess(AbsTable* rows, Table* data);
  virtual Status* getTypeInfo(Cursor* cursor, Table* request, Table* data);
  virtual Status* getTypeInfoTemplate(Table* request, Text** text, Table** parameters);
  virtual Status* getTypeInfoPostProcess(AbsTable* rows, Table* data);
  // The template text of a type from the syntax table: the table's own text, one reference
  // added. A missing or empty template is fatal (DBACCERR 0x700E00DE).
  virtual Status* getTemplate(Text* type, Text** text);

  // Answers catalog request 111 to 117 with its data and description tables, which the caller
  // owns whatever the status, unless the request was refused before they were made.
  Status* catalogRequest(Cursor* cursor, Table* request, Table** data, Table** description);

  // Names column `position` of the data table under construction and fills its row of the
  // description table.
  Status* describeColumn(int16_t position, const char* name, int16_t type, int16_t length,
                         bool nullable, bool isUnsigned);
  // A new text of the SQL type's name, or null outside -7 to 12.
  static Text* sqlTypeName(int16_t type);
  // The result column set of a request code, empty for codes outside 111 to 117.
  static std::pair<const CatalogColumn*, int32_t> columnSet(int16_t requestCode);

  // The cursor for one of the dictionary's own queries; always paired with releaseCursor,
  // which a DictionaryCursor does on every way out.
  Status* getCursor(Cursor** cursor);
  void releaseCursor(Cursor* cursor);

  // ODBC search patterns: "%" any sequence, "_" any one character, a backslash before "%",
  // "_" or a backslash makes it stand for itself.
  Status* matchesPattern(Text* name, Text* pattern, bool* matches);
  static Status* checkPattern(Text* pattern);
  static bool isValidPattern(Datum* pattern);
  // The regular expression that stands for a valid pattern.
  static std::string patternExpression(const Text& pattern);

  Table* syntaxTable() const { return syntax_.get(); }
  DBCapsule* capsule() const { return capsule_; }
  int32_t traceLevel() const { return traceLevel_; }
  Cursor* currentCursor() const { return currentCursor_; }

 protected:
  int32_t traceLevel_;
  Cursor* currentCursor_ = nullptr;
  DBCapsule* capsule_ = nullptr;
  Ref<Table> dataTable_;
  Ref<Table> descriptionTable_;
  Ref<Table> syntax_;

  using TemplateOperation = Status* (ODBCDict::*)(Table*, Text**, Table**);
  using PostProcessOperation = Status* (ODBCDict::*)(AbsTable*, Table*);
  Status* templateRun(Cursor* cursor, Table* request, Table* data, TemplateOperation make,
                      PostProcessOperation postProcess);

 private:
  Status* runRequest(int16_t code, Cursor* cursor, Table* request, Table* data);
  Status* describeColumns(const CatalogColumn* set, int32_t count);
  void endRequest();
};

// The cursor of one of the dictionary's own queries, held from construction to destruction:
// the capsule's internal use is left and a cursor the dictionary made is freed however the
// query ends (a failed status, an early return, an exception on its way up), so that a failed
// lookup leaves the session's transactions and limits as they were.
class DictionaryCursor {
 public:
  explicit DictionaryCursor(ODBCDict& dictionary);
  ~DictionaryCursor();
  DictionaryCursor(const DictionaryCursor&) = delete;
  DictionaryCursor& operator=(const DictionaryCursor&) = delete;

  Cursor* get() const { return cursor_; }
  // The status of getting the cursor, for the caller; "No more cursors." where none was given.
  Status* takeStatus() { return std::exchange(status_, nullptr); }

 private:
  ODBCDict& dictionary_;
  Cursor* cursor_ = nullptr;
  Status* status_ = nullptr;
};

// The template types of the syntax file, static texts handed to getTemplate by reference.
namespace templatetype {
Text& quendrixVersion();
Text& callFindIt();
Text& callFileInfo();
Text& tablesAssocs();
Text& tablesAssocsInSchema();
Text& tablesNAMVs();
Text& tablesNAMVsInSchema();
Text& savedLists();
Text& tableSLists();
}  // namespace templatetype
