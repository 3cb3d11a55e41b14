// TableInitParser: the reader of the table-initializer notation into a Table of typed cells;
// it takes its tokens from the tokenizer in tableinittokenizer.h.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "object/ref.h"
#include "object/status.h"
#include "table/tableinittokenizer.h"

class Datum;
class Table;

// Reads the table-initializer notation (the format of every data file and of the catalog
// procedures' answers) from a text stream into a new Table:
//
//   rows separated by the row delimiter, cells by the column delimiter; quoted and escaped
//   tokens; nestable /* */ comments; Text(..), Number(..), Decimal(..), Money(..),
//   DateTime(..), Interval(..) and NilDatum(..) groups for typed cells; Table(..) for a nested
//   table; Columns(..) and Title(..) for the names and the title of the enclosing table;
//   optionally everything outside the outermost { } ignored.
//
// A bare cell is typed by the first value class that accepts its text (makeBareValue).
// One parser serves one parse().
class TableInitParser {
 public:
  // Deepest nesting of Table, Columns and Title groups that a text may use. Catalog answers are
  // outside input, so a deeper text is refused with a positioned error instead of recursing on.
  static constexpr int32_t kMaxNesting = 32;

  // Default characters: "(", ")", ";", ",", the double and the single quote, the backslash, and
  // "{" "}" when useBraces. firstRowIsData false: the first row of each table names its
  // columns. `reserved` has no effect.
  TableInitParser(std::istream& stream, bool firstRowIsData, bool reserved, bool dropEmptyRows,
                  bool useBraces);
  // Caller-chosen characters (braces when chars.openBrace is not NUL). Refused, so that parse()
  // answers the module's invalid-argument status without reading, when `reserved` is true, when
  // a bracket, delimiter, quote or escape is NUL or 0xFF, when a quote equals the escape, or when
  // the two brackets and two delimiters are not distinct from each other, the quotes and the
  // escape. The two quotes may be equal.
  TableInitParser(std::istream& stream, bool firstRowIsData, bool reserved, bool dropEmptyRows,
                  const TableInitDelimiters& chars);
  ~TableInitParser();
  TableInitParser(const TableInitParser&) = delete;
  TableInitParser& operator=(const TableInitParser&) = delete;

  // Reads the text. *out receives the new table with one reference for the caller; the answer
  // is the table's status with a reference the caller releases. A failure (severity 4 or more)
  // leaves the table empty, or, for a cell whose value failed, as it stood at that moment. When
  // no table can be made the answer is the shared out-of-memory status and *out is null.
  Status* parse(Table** out);

  // ---- Typing of cell values

  // True for exactly "Text", "Number", "Decimal", "Money", "DateTime", "Interval", "NilDatum".
  static bool isValueClassName(const char* name);
  // The value of a group of a value class (isValueClassName true): one reference for the caller
  // (the shared NilDatum is uncounted), carrying the outcome of the parse; null when out of
  // memory.
  static Datum* makeClassValue(const char* className, const char* token);
  // The value of a bare cell token: the first of integer, hexadecimal integer, Decimal, Money,
  // date, time of day, timestamp and Interval that accepts the text, else a Text. A value whose
  // text was recognised but failed otherwise is kept with its error. Null when out of memory.
  static Datum* makeBareValue(const char* token);

 private:
  struct Level;

  Table* parseTable(bool firstRowIsData);
  // Handles a group opened by `(`; answers false when the table failed.
  bool openGroup(Level& level, bool& expectClose, bool& groupNoted, std::string& className);
  bool readNameGroup(Level& level, bool title);
  bool shouldStoreLast(const Level& level, bool commentClosed, bool groupDone) const;
  // Stores the token (or pending value) as the next cell of the row; false after a failure,
  // which the table then carries.
  bool storeNextCell(Level& level);
  Ref<Status> storeCell(Level& level);
  Ref<Status> finish(Level& level);
  Table* fail(Level& level, Ref<Status> status);
  // The table as it stands, carrying the failure of its last cell store.
  Table* endAtFailedStore(Level& level);
  Ref<Status> structureError(const char* reason, int shownByte) const;

  TableInitDelimiters chars_;
  TableInitTokenizer tokenizer_;
  bool firstRowIsData_;
  bool dropEmptyRows_;
  bool braces_;
  // The constructor's refusal of its arguments.
  Ref<Status> status_;
  // The value of a finished group, waiting for the delimiter that stores it.
  Ref<Datum> pending_;
  int32_t depth_ = 0;
};
