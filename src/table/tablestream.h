// The printer of tables in the table-initializer notation, for the log.
#pragma once

#include <cstdint>
#include <ostream>

class AbsTable;
class Datum;
class Number;

// Writes tables in the table-initializer notation, framed by optional comment blocks (title,
// size, statuses, column aliases), for the log. What settings 0 and 0x01 print reads back with
// a TableInitParser over newline rows and the printer's column delimiter, taking the first row
// as the column names and dropping empty rows.
class TableStream {
 public:
  // Bits of the print settings.
  enum Setting : int32_t {
    kHeader = 0x01,           // title line and header comment; a comment for a null or nil table
    kStatuses = 0x02,         // table, row and cell statuses as comments
    kRefCounts = 0x04,        // each cell's reference count in a comment before it
    kNoColumnTitles = 0x08,   // no column-titles row, alias lines or note
    kCarriageReturns = 0x10,  // a carriage return before every newline
    kBareValues = 0x20,       // no Table( ) around nested tables, no Class( ) around values
    kNoNestedHeader = 0x100,  // nested tables without the header comment
  };

  // The characters a delimiter setting stands for.
  struct Delimiters {
    char column = ',';
    char row = '\n';
    char quote = '"';
    char escape = '\\';
  };
  // The setting's text (at most 4 characters) gives the column delimiter, the row delimiter,
  // the quote and the escape; a missing character, or a null setting, keeps the default.
  static Delimiters delimiters(const Datum* setting);

  // The name is a label, cut to 63 characters.
  explicit TableStream(const char* name);
  // Named "TableStream".
  TableStream();

  const char* name() const { return name_; }

  // Prints the table; `table` may also be null or the NULL value, which print a comment line
  // (with kHeader). A value that is no table prints nothing. `delimiters` (may be null) is a value
  // whose text gives the column delimiter, the row delimiter, the quote and the escape character, a
  // missing one taking the default ",", newline, the double quote, the backslash. `settings` (may
  // be null: 0) is read as a 32-bit integer of Setting bits. `echo`, when given, receives a counted
  // reference to the table. `indent` is the nesting level; a nested table names its place by
  // `impliedRow` and `impliedColumn` (may be null). Answers false for a null table and when a
  // value's text could not be allocated (printing stops there), and for a value that is no table.
  bool printTable(const Datum* table, std::ostream& out, const Datum* delimiters = nullptr,
                  const Datum* settings = nullptr, Datum** echo = nullptr, int32_t indent = 0,
                  int32_t impliedRow = 0, const char* impliedColumn = nullptr);

  // Writes the attributes of one column from the table's column hooks: its updatability
  // ("NOT_UPDATABLE ", "UPDATABLE ", "INSERT/UPDATABLE ", else "BAD_UPDATABILITY! "), its
  // searchability ("SEARCHABLE " or "NOT_SEARCHABLE ") and its prototype: a table as
  // "Prototype SubTable(" + the table printed one level deeper than `indent` + ")" and a line
  // break, any other value through its printOn. Answers false when the prototype table could not
  // be printed.
  bool printColumnAttributes(const AbsTable& table, int32_t col, std::ostream& out,
                             const Datum* delimiters = nullptr, const Datum* settings = nullptr,
                             int32_t indent = 0);

  // Writes text with the quote and escape characters, parentheses and unprintable bytes
  // escaped, between quotes when `quoted`.
  static void writeEscaped(std::ostream& out, const char* text, char quote, char escape,
                           bool quoted);

 private:
  char name_[64];
};

// The ready printer named "TableStream" and its print setting, a Number holding 67 (headers and
// statuses; bit 0x40 is not read), for diagnostic dumps of intermediate tables.
TableStream& diagnosticTableStream();
const Number& diagnosticPrintSetting();
