// The table printer: headers, column titles, cells and nested tables in the notation.
#include "table/tablestream.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "object/ref.h"
#include "table/abstable.h"
#include "value/datumconstraint.h"
#include "value/namecltn.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// A cell whose status has this code gets only the short mark WS from printCell, not its full
// status text.
constexpr uint32_t kWarningSuppressedCode = 0x10030025;

using Delimiters = TableStream::Delimiters;

using CString = std::unique_ptr<char, decltype(&std::free)>;

// The string from asNewString is released with std::free, so the pointer carries that deleter. A
// null answer stays an empty pointer, which printCell takes as a failed allocation.
CString textOf(const Datum& value) { return CString(value.asNewString(), &std::free); }

// The printing of one table at one nesting level.
class TablePrinter {
 public:
  TablePrinter(TableStream& stream, std::ostream& out, const Datum* delimiterSetting,
               int32_t settings, int32_t indent)
      : stream_(stream),
        out_(out),
        delimiterSetting_(delimiterSetting),
        d_(TableStream::delimiters(delimiterSetting)),
        settings_(settings),
        indent_(indent) {}

  bool print(const AbsTable& table, int32_t impliedRow, const char* impliedColumn);

 private:
  bool has(int32_t bit) const { return (settings_ & bit) != 0; }

  void lineBreak() {
    if (has(TableStream::kCarriageReturns)) out_ << '\r';
    out_ << std::endl;
  }
  void indentation() {
    for (int32_t i = 0; i < indent_; ++i) out_ << "    ";
  }
  // The indentation comes after the break, so the next header piece, or the closing comment sign,
  // starts at this table's level without indenting itself.
  void endHeaderLine() {
    lineBreak();
    indentation();
  }
  // A newline delimiter ends the line by itself. Any other delimiter is written first and then
  // followed by a line break, so with ';' a row ends in a semicolon and a newline.
  void rowEnd() {
    if (d_.row == '\n' && has(TableStream::kCarriageReturns)) {
      out_ << "\r\n";
    } else {
      out_ << d_.row;
    }
    if (d_.row != '\n') lineBreak();
  }
  // Title, status and note parts each depend on their own settings, so any of them may come first.
  // Each calls this, and only the first call writes the opening sign.
  void openHeader() {
    if (headerOpen_) return;
    out_ << "/*";
    headerOpen_ = true;
  }
  void escaped(const char* text, bool quoted) {
    TableStream::writeEscaped(out_, text, d_.quote, d_.escape, quoted);
  }

  void printHeader(const AbsTable& table, int32_t impliedRow, const char* impliedColumn);
  void printAliases(const AbsTable& table);
  void printColumnTitles(const AbsTable& table);
  bool printCell(const AbsTable& table, int32_t row, int32_t col);
  bool printNested(const AbsTable& nested, const AbsTable& table, int32_t row, int32_t col);

  TableStream& stream_;
  std::ostream& out_;
  // Kept undecoded beside d_, because a nested table goes through printTable again, which takes
  // the setting as a value and decodes it anew.
  const Datum* delimiterSetting_;
  Delimiters d_;
  int32_t settings_;
  int32_t indent_;
  // Stays set after the comment is closed: printColumnTitles reads it to learn whether a header
  // was printed before the titles.
  bool headerOpen_ = false;
};

void TablePrinter::printHeader(const AbsTable& table, int32_t impliedRow,
                               const char* impliedColumn) {
  if (has(TableStream::kHeader)) {
    const Text* title = table.getTitle();
    if (title->getLength() > 0) {
      // The title is part of the notation, not of the comment, so it has to be written before
      // openHeader.
      out_ << "Title(";
      escaped(title->chars(), true);
      out_ << ")";
      endHeaderLine();
    }
    openHeader();
    if (impliedColumn) {
      out_ << "Implied Title: Contents of " << impliedColumn << " column, row " << impliedRow;
      endHeaderLine();
    }
    out_ << "Type: Table(" << table.getNumRows() << " rows, " << table.getNumCols() << " cols)";
    endHeaderLine();
  }
  // Statuses do not depend on kHeader. With kStatuses alone, a table with a status opens the
  // comment here and the type line is missing.
  if (has(TableStream::kStatuses) && table.severity() > 0) {
    openHeader();
    out_ << "Table Status: ";
    table.getStatus()->printOn(out_);
    endHeaderLine();
  }
  if (has(TableStream::kHeader) && !has(TableStream::kNoColumnTitles)) {
    openHeader();
    printAliases(table);
    out_ << "Note: The first line is the column titles.";
    endHeaderLine();
  }
  if (headerOpen_) {
    out_ << "*/";
    lineBreak();
  }
}

// One line per column that has more than one name: the main name, then its aliases.
void TablePrinter::printAliases(const AbsTable& table) {
  const auto& names = table.getColumnNames().entries();
  bool anyAlias = false;
  for (int32_t col = 0; col < table.getNumCols(); ++col) {
    const Text* main = nullptr;
    int32_t count = 0;
    // For a column with the entries A, B and C, the first pass only remembers A, the second writes
    // "A: Aliases: B" and the third adds the column delimiter and C, giving "A: Aliases: B,C" with
    // the default comma.
    for (const auto& entry : names) {
      if (entry.column != col) continue;
      if (++count == 1) {
        main = entry.name.get();
        continue;
      }
      // The heading waits for the first real alias, so a table whose columns have one name each
      // prints no heading at all.
      if (!anyAlias) {
        out_ << "Column Attributes:";
        endHeaderLine();
        anyAlias = true;
      }
      if (count == 2) {
        out_ << main->chars() << ": Aliases: ";
      } else {
        out_ << d_.column;
      }
      escaped(entry.name->chars(), false);
    }
    if (count > 1) endHeaderLine();
  }
}

void TablePrinter::printColumnTitles(const AbsTable& table) {
  // After a header the cursor is at the start of a fresh line and needs the indentation. Without
  // one the titles continue the line already open, for instance right behind "Table(".
  if (table.getNumCols() > 0 && headerOpen_) indentation();
  for (int32_t col = 0; col < table.getNumCols(); ++col) {
    if (col) out_ << d_.column;
    // A column without a name leaves its field empty, but the delimiter is still written, so later
    // titles keep their positions.
    if (const Text* name = table.getColumnName(col, 0)) escaped(name->chars(), true);
  }
  rowEnd();
}

// Goes back through the stream's printTable one level deeper, passing the row and column name that
// the nested header shows as its implied title. A false answer travels up through printCell and
// print and ends the outer table too.
bool TablePrinter::printNested(const AbsTable& nested, const AbsTable& table, int32_t row,
                               int32_t col) {
  const bool bare = has(TableStream::kBareValues);
  if (bare) {
    lineBreak();
  } else {
    out_ << "Table(";
  }
  // The reduced bits are also what deeper levels receive, so the header stays off all the way
  // down: 0x103 becomes 0x102, which still prints statuses.
  const int32_t nestedSettings =
      has(TableStream::kNoNestedHeader) ? settings_ & ~TableStream::kHeader : settings_;
  // printTable reads its settings from a value, so the bits are wrapped in a Number that lives
  // until this method returns.
  Ref<Number> settings = Ref<Number>::adopt(new Number(nestedSettings));
  const Text* column = table.getColumnName(col, 0);
  const bool printed = stream_.printTable(&nested, out_, delimiterSetting_, settings.get(), nullptr,
                                          indent_ + 1, row, column ? column->chars() : nullptr);
  if (!printed) return false;
  if (!bare) {
    // The nested rows end with a line break, so the closing parenthesis is set on its own line at
    // the level of the outer table.
    indentation();
    out_ << ")";
  }
  return true;
}

// Writes one field in a fixed order: reference count, value, status. The kind of the value decides
// its form, and false means that a text could not be made or a nested table failed.
bool TablePrinter::printCell(const AbsTable& table, int32_t row, int32_t col) {
  const Datum& cell = *table.getCell(row, col);
  if (has(TableStream::kRefCounts)) out_ << "/*" << cell.refCount() << "*/" << std::flush;
  if (cell.isA() == &Text::desc()) {
    escaped(static_cast<const Text&>(cell).chars(), true);
  } else if (cell.isKindOf(AbsTable::desc())) {
    if (!printNested(static_cast<const AbsTable&>(cell), table, row, col)) return false;
  } else if (!cell.isNil()) {
    // Only values that are not nil get here. A nil cell writes no value, so its field is empty
    // between the delimiters except for possible comments.
    CString text = textOf(cell);
    if (!text) return false;
    if (cell.isKindOf(Number::desc())) {
      out_ << text.get();
    } else if (cell.isKindOf(DatumConstraint::desc())) {
      // A constraint is shown as a comment, which leaves the field itself without a value in the
      // notation.
      out_ << "/* " << text.get() << " */";
    } else if (has(TableStream::kBareValues)) {
      out_ << text.get();
    } else {
      out_ << cell.className() << "(" << text.get() << ")";
    }
  }
  if (has(TableStream::kStatuses) && cell.severity() > 0) {
    if (cell.statusCode() == kWarningSuppressedCode) {
      out_ << "/*WS*/";
    } else {
      out_ << "/* Cell Status: ";
      cell.printStatusOn(out_);
      out_ << " */";
    }
  }
  return true;
}

bool TablePrinter::print(const AbsTable& table, int32_t impliedRow, const char* impliedColumn) {
  printHeader(table, impliedRow, impliedColumn);
  if (!has(TableStream::kNoColumnTitles)) printColumnTitles(table);
  // Numbers that a stream formats come out with two decimals; the stream's own settings come
  // back only when the whole table was printed.
  const std::ios_base::fmtflags flags = out_.flags();
  const std::streamsize precision = out_.precision();
  // This affects floating-point values inserted directly into the stream, where 3.14159 would come
  // out as 3.14. Cell texts arrive as finished strings and keep their digits. A nested table that
  // prints fully restores the format it found, so the outer table goes on with two decimals.
  out_.setf(std::ios_base::fixed, std::ios_base::floatfield);
  out_.setf(std::ios_base::showpoint);
  out_.precision(2);
  if (table.getNumRows() == 0 || table.getNumCols() == 0) {
    indentation();
    out_ << "/* The table has no cells */";
    lineBreak();
  }
  for (int32_t row = 0; row < table.getNumRows(); ++row) {
    const Status* rowStatus = table.getRowStatus(row);
    if (has(TableStream::kStatuses) && rowStatus->severity() > 0) {
      indentation();
      out_ << "/* Row Status: " << rowStatus->message() << " */";
      lineBreak();
    }
    // A table with rows but no columns still runs this loop for its row statuses; only the row
    // text is skipped.
    if (table.getNumCols() == 0) continue;
    indentation();
    for (int32_t col = 0; col < table.getNumCols(); ++col) {
      if (col) out_ << d_.column;
      if (!printCell(table, row, col)) return false;
    }
    rowEnd();
  }
  out_.flags(flags);
  out_.precision(precision);
  return true;
}

}  // namespace

TableStream::Delimiters TableStream::delimiters(const Datum* setting) {
  Delimiters d;
  if (!setting) return d;
  // Four characters and a terminator. The zeros matter: a position the text does not reach stays
  // zero and keeps its default, so the setting "|" changes the column delimiter alone and "|;"
  // also the row delimiter.
  char chars[5] = {};
  setting->asString(chars, sizeof chars);
  // The pointers lead into d, so writing through field changes the result. The index is the
  // character's position in the setting.
  for (auto [index, field] :
       {std::pair{0, &d.column}, {1, &d.row}, {2, &d.quote}, {3, &d.escape}}) {
    if (chars[index]) *field = chars[index];
  }
  return d;
}

TableStream::TableStream(const char* name) {
  // snprintf cuts a longer name and still writes the terminator, so name_ is a valid string for
  // any length.
  std::snprintf(name_, sizeof name_, "%s", name ? name : "");
}

TableStream::TableStream() : TableStream("TableStream") {}

namespace {

const char* updatabilityName(int32_t updatability) {
  constexpr const char* kNames[] = {"NOT_UPDATABLE ", "UPDATABLE ", "INSERT/UPDATABLE "};
  // The range test comes before the array access, so an unexpected code from the table's hook
  // gives the error word and not a read past the array.
  return updatability >= 0 && updatability <= 2 ? kNames[updatability] : "BAD_UPDATABILITY! ";
}

}  // namespace

bool TableStream::printColumnAttributes(const AbsTable& table, int32_t col, std::ostream& out,
                                        const Datum* delimiters, const Datum* settings,
                                        int32_t indent) {
  out << updatabilityName(table.getColumnUpdatability(col));
  out << (table.isColumnSearchable(col) ? "SEARCHABLE " : "NOT_SEARCHABLE ");
  const Datum* prototype = table.getColumnPrototype(col);
  if (!prototype->isKindOf(AbsTable::desc())) {
    prototype->printOn(out);
    return true;
  }
  out << "Prototype SubTable(";
  // No implied column is passed, so the prototype's header has no implied title line. The closing
  // parenthesis follows even after a failure, and the result is handed on.
  const bool printed = printTable(prototype, out, delimiters, settings, nullptr, indent + 1);
  out << ")" << std::endl;
  return printed;
}

bool TableStream::printTable(const Datum* table, std::ostream& out, const Datum* delimiters,
                             const Datum* settings, Datum** echo, int32_t indent,
                             int32_t impliedRow, const char* impliedColumn) {
  const int32_t bits = settings ? settings->asInt32() : 0;
  const bool header = (bits & kHeader) != 0;
  const auto lineBreak = [&] {
    if (bits & kCarriageReturns) out << '\r';
    out << std::endl;
  };
  // The order of the three tests matters: null must be ruled out before any call on the value, and
  // nil before the class test, since a nil value need not be a table. After them the cast to
  // AbsTable holds.
  if (!table) {
    if (header) out << "/* The table pointer is NULL */";
    lineBreak();
    return false;
  }
  if (table->isNil()) {
    if (header) out << "/* The table is actually a nil/null datum */";
    lineBreak();
    return true;
  }
  if (!table->isKindOf(AbsTable::desc())) return false;
  TablePrinter printer(*this, out, delimiters, bits, indent);
  if (!printer.print(static_cast<const AbsTable&>(*table), impliedRow, impliedColumn)) return false;
  // Reached only after a complete print; earlier returns leave *echo untouched. The added
  // reference belongs to the caller, who has to release it.
  if (echo) {
    auto* shared = const_cast<Datum*>(table);
    shared->addRef();
    *echo = shared;
  }
  return true;
}

// With the default characters, a"b followed by a tab is written as a\"b\t, and the byte 1 as \x01.
// The text ends at its first zero byte.
void TableStream::writeEscaped(std::ostream& out, const char* text, char quote, char escape,
                               bool quoted) {
  if (quoted) out << quote;
  for (const char* p = text; *p; ++p) {
    // isprint is undefined for negative values, which a plain char can hold from 0x80 up, so the
    // byte is made unsigned first.
    const auto byte = static_cast<unsigned char>(*p);
    if (*p == quote || *p == escape || *p == '(' || *p == ')') {
      // Parentheses enclose values and tables in the notation, so they are escaped inside texts as
      // well, quoted or not.
      out << escape << *p;
    } else if (byte >= 0x80 || !std::isprint(byte)) {
      out << escape;
      switch (byte) {
        case 8:
          out << 'b';
          break;
        case 9:
          out << 't';
          break;
        case 10:
          out << 'n';
          break;
        case 13:
          out << 'r';
          break;
        default: {
          char hex[3];
          // A byte is at most ff, so two digits and the terminator fill the buffer exactly.
          std::snprintf(hex, sizeof hex, "%02x", byte);
          out << 'x' << hex;
        }
      }
    } else {
      out << *p;
    }
  }
  if (quoted) out << quote;
}

TableStream& diagnosticTableStream() {
  // Created at the first call and shared by all callers afterwards.
  static TableStream stream("TableStream");
  return stream;
}

const Number& diagnosticPrintSetting() {
  static const Number setting(int32_t{67});
  return setting;
}
