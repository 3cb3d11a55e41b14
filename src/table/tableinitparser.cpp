// TableInitParser: typing bare and grouped cells, the delimiter settings, the nested reading
// of tables, column names and titles, and the growth of the table being filled.
#include "table/tableinitparser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "object/modulestatus.h"
#include "table/table.h"
#include "value/datetime.h"
#include "value/decimal.h"
#include "value/interval.h"
#include "value/money.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

constexpr uint32_t kInvalidClassNameCode = 0x4004000B;
constexpr uint32_t kInvalidMonetaryUnitCode = 0x40020027;
// This code and the next one send a bare token on to the following typing step; see
// recognisedAsNumber and recognisedAsDateTime.
constexpr uint32_t kNumberFormatCode = 0x40020017;
constexpr uint32_t kDateTimeFormatCode = 0x4002000D;

// ---- Value constructors with the reader's parameters

Datum* integerValue(const char* token) { return new Number(token, numbertarget::kLong); }

Datum* doubleValue(const char* token) { return new Number(token, numbertarget::kShortDouble); }

Datum* decimalValue(const char* token) { return new Decimal(token, nullptr, 38, 0, 2, 128, 0); }

Datum* moneyValue(const char* token) { return new Money(token, nullptr, 38, 0, 2, 128, 0); }

Datum* dateValue(const char* token) { return new DateTime(token, nullptr, 1, 3, 0); }

Datum* timeOfDayValue(const char* token) { return new DateTime(token, nullptr, 4, 6, 0); }

Datum* timestampValue(const char* token) { return new DateTime(token, nullptr, 1, 6, 0); }

Datum* intervalValue(const char* token) { return new Interval(token, nullptr, 13, 3, 6); }

Datum* textValue(const char* token) { return new Text(token); }

// The cast to unsigned char is needed because isspace is undefined for negative values, which
// bytes above 0x7F have where char is signed.
const char* skipBlanks(const char* text) {
  while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
  return text;
}

// A currency unit at the front of the token: one of "$", "F", the pound, generic currency and
// yen bytes of Latin-1 standing alone before the amount, or a text beginning "AUS$" or "DM".
bool namesCurrencyUnit(const char* token) {
  const char* unit = skipBlanks(token);
  size_t length = 0;
  // Measures the run up to the first digit or blank: "$12" and "F 10" give 1, while "FX12" gives 2
  // and is refused.
  while (unit[length] && !std::isdigit(static_cast<unsigned char>(unit[length])) &&
         !std::isspace(static_cast<unsigned char>(unit[length]))) {
    ++length;
  }
  // The length test also keeps an empty token out, for which strchr would find the terminating
  // null and report a match.
  if (length == 1 && std::strchr("$F\xA3\xA4\xA5", unit[0])) return true;
  const std::string_view rest(unit);
  return rest.starts_with("AUS$") || rest.starts_with("DM");
}

// ---- Typing a bare token

bool isWholeHexNumber(const char* token) {
  if (!(token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))) return false;
  char* end;
  std::strtol(token, &end, 16);
  // The number must reach the end of the token: "0x1F" does, "0x1G" stops at the G, and a bare
  // "0x" stops at the x.
  return *end == '\0';
}

// The reader's strtol is 32 bits wide: a larger value gives its limits.
Datum* hexNumberValue(const char* token) {
  // "0x1F" gives 31. Where long has 64 bits, "0xFFFFFFFF" reads as 4294967295 and is clamped to
  // 2147483647; it does not become -1.
  const long value = std::strtol(token, nullptr, 16);
  return new Number(static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX)));
}

bool always(const char*) { return true; }
// Even a warning rejects the value, so typing goes on with the next step.
bool cleanParse(const Datum& value) { return value.severity() == 0; }
bool anyOutcome(const Datum&) { return true; }
// Accepts a value with any other status, errors included, so the cell keeps that outcome and does
// not fall back to Text.
bool recognisedAsNumber(const Datum& value) { return value.statusCode() != kNumberFormatCode; }
bool recognisedAsDateTime(const Datum& value) { return value.statusCode() != kDateTimeFormatCode; }

// applies looks at the token before a value is built, and accepts judges the built value;
// makeBareValue releases the ones turned down.
struct TypingStep {
  bool (*applies)(const char* token);
  Datum* (*make)(const char* token);
  bool (*accepts)(const Datum& value);
};

// Tried in order; the first value accepted is the cell's, else the token is a Text.
constexpr TypingStep kTypingSteps[] = {
    {always, integerValue, cleanParse},
    {isWholeHexNumber, hexNumberValue, anyOutcome},
    {always, decimalValue, recognisedAsNumber},
    {namesCurrencyUnit, moneyValue, recognisedAsNumber},
    {always, dateValue, cleanParse},
    {always, timeOfDayValue, cleanParse},
    {always, timestampValue, recognisedAsDateTime},
    {always, intervalValue, cleanParse},
};

// ---- Groups of a value class

// An integer when the text is one, else a double whatever the outcome.
Datum* numberGroupValue(const char* token) {
  Datum* value = integerValue(token);
  // Null means that no value could be made, and is passed on without trying the double.
  if (!value || value->severity() == 0) return value;
  value->release();
  return doubleValue(token);
}

Datum* moneyGroupValue(const char* token) {
  if (namesCurrencyUnit(token)) return moneyValue(token);
  char message[160];
  // The precision bounds the message: 22 characters of text, at most 128 of the token and the
  // terminator come to 151 bytes.
  std::snprintf(message, sizeof message, "Invalid monetary unit %.128s", skipBlanks(token));
  Status* status = ErrorStatus::create(kInvalidMonetaryUnitCode, true, "DATUMERR", message);
  // The nil value carries the failure as its own status, which parseTable finds when the group
  // closes and turns into the failure of the table.
  Datum* value = new NilDatum(status);
  status->release();
  return value;
}

// A date, else a time of day, else a timestamp whatever the outcome.
Datum* dateTimeGroupValue(const char* token) {
  for (auto make : {dateValue, timeOfDayValue}) {
    Datum* value = make(token);
    if (!value || value->severity() == 0) return value;
    value->release();
  }
  return timestampValue(token);
}

Datum* nilGroupValue(const char*) { return &nilDatum(); }

struct ValueClass {
  const char* name;
  Datum* (*make)(const char* token);
};

constexpr ValueClass kValueClasses[] = {
    {"Text", textValue},         {"Number", numberGroupValue},     {"Decimal", decimalValue},
    {"Money", moneyGroupValue},  {"DateTime", dateTimeGroupValue}, {"Interval", intervalValue},
    {"NilDatum", nilGroupValue},
};

const ValueClass* findValueClass(const char* name) {
  for (const auto& c : kValueClasses) {
    // The comparison is case-sensitive, so "number" is not a class name.
    if (std::strcmp(c.name, name) == 0) return &c;
  }
  return nullptr;
}

// The worse of two statuses; the second wins a tie.
Status* worse(Status* a, Status* b) { return a->severity() > b->severity() ? a : b; }

}  // namespace

// ---- Typing

bool TableInitParser::isValueClassName(const char* name) { return findValueClass(name) != nullptr; }

// Null stands for an unknown class as well as for a failed allocation. parseTable may read it as
// out of memory because openGroup has checked the name beforehand.
Datum* TableInitParser::makeClassValue(const char* className, const char* token) {
  const ValueClass* c = findValueClass(className);
  return c ? c->make(token) : nullptr;
}

Datum* TableInitParser::makeBareValue(const char* token) {
  for (const auto& step : kTypingSteps) {
    if (!step.applies(token)) continue;
    Datum* value = step.make(token);
    // A null value ends the search at once, so a failed allocation is not mistaken for a token
    // that is merely text.
    if (!value || step.accepts(*value)) return value;
    value->release();
  }
  return textValue(token);
}

// ---- Construction

namespace {

bool isUsable(char c) { return c != '\0' && static_cast<unsigned char>(c) != 0xFF; }

bool validDelimiters(const TableInitDelimiters& c) {
  const char required[] = {c.openParen, c.closeParen, c.rowDelim, c.colDelim,
                           c.quote1,    c.quote2,     c.escape};
  if (!std::all_of(std::begin(required), std::end(required), isUsable)) return false;
  // The two quotes may be the same character, but neither may be the escape.
  if (c.quote1 == c.escape || c.quote2 == c.escape) return false;
  // The brackets and delimiters must differ from each other, the quotes and the escape.
  const char structural[] = {c.openParen, c.closeParen, c.rowDelim, c.colDelim};
  for (size_t i = 0; i < std::size(structural); ++i) {
    // Starting at i + 1 compares each pair once and no character with itself.
    for (size_t j = i + 1; j < std::size(structural); ++j) {
      if (structural[i] == structural[j]) return false;
    }
    if (structural[i] == c.quote1 || structural[i] == c.quote2 || structural[i] == c.escape) {
      return false;
    }
  }
  return true;
}

TableInitDelimiters defaultDelimiters(bool useBraces) {
  TableInitDelimiters chars;
  if (useBraces) {
    chars.openBrace = '{';
    chars.closeBrace = '}';
  }
  return chars;
}

}  // namespace

// The unnamed flag is ignored here, whereas the constructor below refuses a true value in its
// place. In both, chars_ must be declared ahead of tokenizer_, which is built from it.
TableInitParser::TableInitParser(std::istream& stream, bool firstRowIsData, bool,
                                 bool dropEmptyRows, bool useBraces)
    : chars_(defaultDelimiters(useBraces)),
      tokenizer_(stream, chars_),
      firstRowIsData_(firstRowIsData),
      dropEmptyRows_(dropEmptyRows),
      braces_(useBraces) {}

TableInitParser::TableInitParser(std::istream& stream, bool firstRowIsData, bool reserved,
                                 bool dropEmptyRows, const TableInitDelimiters& chars)
    : chars_(chars),
      tokenizer_(stream, chars_),
      firstRowIsData_(firstRowIsData),
      dropEmptyRows_(dropEmptyRows),
      braces_(chars.openBrace != '\0') {
  // A bad setting is remembered, not reported at once: parse then reads nothing and answers an
  // empty table with this status.
  if (reserved || !validDelimiters(chars)) status_ = Ref<Status>::share(&invalidArgumentStatus());
}

TableInitParser::~TableInitParser() = default;

// ---- Reading

// The state of one table being read.
struct TableInitParser::Level {
  Table* table;
  bool titleRow;
  // Counts the title row as well, so with titles the table row is row - 1.
  int32_t row = 0;
  // -1 means that the current row has no cell yet; storeNextCell raises it before storing, so the
  // first cell gets column 0.
  int32_t col = -1;
  // The highest column stored or named so far; finish makes maxCol + 1 columns, hence none for -1.
  int32_t maxCol = -1;
  Ref<Status> lastStore = Ref<Status>::share(&successStatus());
};

Status* TableInitParser::parse(Table** out) {
  if (status_) {
    Table* table = new Table(0, 0);
    *out = table;
    if (!table) return &outOfMemoryStatus();
    table->setStatus(status_.get());
    // The returned status carries a reference that the caller must release, here as on the normal
    // path. The table in out belongs to the caller too.
    status_->addRef();
    return status_.get();
  }
  depth_ = 0;
  tokenizer_.resetPosition();
  Table* table = parseTable(firstRowIsData_);
  tokenizer_.freeBuffer();
  // A table abandoned on an error may leave a group value behind, which would otherwise enter the
  // first cell of the next parse.
  pending_ = {};
  *out = table;
  if (!table) return &outOfMemoryStatus();
  Status* status = table->getStatus();
  status->addRef();
  return status;
}

Ref<Status> TableInitParser::structureError(const char* reason, int shownByte) const {
  // The position is the tokenizer's present one, so the error has to be made before another token
  // is read.
  return Ref<Status>::adopt(tableinit::syntaxError(reason, tokenizer_.line(), tokenizer_.column(),
                                                   tableinit::showChar(shownByte)));
}

Table* TableInitParser::fail(Level& level, Ref<Status> status) {
  // What was read so far is dropped. The status is set last, so it replaces whatever the resize
  // may have left.
  level.table->resize(0, 0);
  level.table->setStatus(status.get());
  return level.table;
}

Table* TableInitParser::endAtFailedStore(Level& level) {
  // Unlike fail, this keeps the cells stored so far, and the size stays as growth left it because
  // finish is not run.
  level.table->setStatus(level.lastStore.get());
  return level.table;
}

// Each pass reads one delimiter and handles the token in front of it. The table returned belongs
// to the caller; null means that it could not be allocated. Nested groups come back here through
// openGroup, with depth_ telling whether a closing parenthesis ends this table.
Table* TableInitParser::parseTable(bool firstRowIsData) {
  Table* table = new Table(1, 1);
  if (!table) return nullptr;
  Level level{table, !firstRowIsData};
  const auto& c = chars_;
  const auto is = [](int d, char ch) { return d == static_cast<unsigned char>(ch); };
  bool expectClose = false;
  bool groupNoted = false;
  bool braceSeen = false;
  std::string className;
  for (;;) {
    // Holds for just the one delimiter that follows a Columns or Title group.
    const bool groupBefore = std::exchange(groupNoted, false);
    const int d = tokenizer_.next();
    if (d == 0) return fail(level, tokenizer_.takeFailure());
    // With braces, text before the opening one is skipped. If the input ends first, the result has
    // no rows and no columns.
    if (braces_ && depth_ == 0 && !braceSeen) {
      if (is(d, c.openBrace)) {
        braceSeen = true;
      } else if (d == tableinit::kEndOfInput) {
        table->setStatus(finish(level).get());
        return table;
      }
      continue;
    }
    if (expectClose && !is(d, c.closeParen))
      return fail(level, structureError("Unbalanced parentheses", d));
    // A finished group must fill its cell alone: Number(1)x fails here, and so does a second group
    // such as Number(1)Number(2).
    if (pending_ && tokenizer_.tokenLength() > 0) {
      return fail(level, structureError("Extra character(s) after value",
                                        static_cast<unsigned char>(tokenizer_.token()[0])));
    }
    // Only rows that end at a newline can be made of a comment or a group alone.
    const bool newlineRows = c.rowDelim == '\n';
    const bool commentClosed = newlineRows && tokenizer_.commentClosed();
    const bool groupDone = newlineRows && groupBefore;

    if (is(d, c.rowDelim)) {
      if (shouldStoreLast(level, commentClosed, groupDone)) {
        if (!storeNextCell(level)) return endAtFailedStore(level);
        // For "1,2" and a row end, with a comma between columns, the comma stores 1 in column 0
        // and the row end stores 2 in column 1. The next row then starts again from -1.
        level.col = -1;
        ++level.row;
      }
    } else if (is(d, c.colDelim)) {
      // An empty cell still takes up its column: in "1,,3" the 3 lands in column 2.
      if (!storeNextCell(level)) return endAtFailedStore(level);
    } else if (is(d, c.openParen)) {
      expectClose = true;
      // On false the table already carries its failure. On true expectClose is still set for a
      // value class, but cleared for a nested group, whose closing parenthesis the recursion has
      // consumed.
      if (!openGroup(level, expectClose, groupNoted, className)) return table;
    } else if (is(d, c.closeParen)) {
      if (expectClose) {
        expectClose = false;
        Datum* value = makeClassValue(className.c_str(), tokenizer_.token());
        if (!value) return fail(level, Ref<Status>::share(&outOfMemoryStatus()));
        // The value waits here until the next column, row or end delimiter stores it.
        pending_ = Ref<Datum>::adopt(value);
        if (value->getStatus()->isFailure())
          return fail(level, Ref<Status>::share(value->getStatus()));
      } else if (depth_ > 0) {
        if (shouldStoreLast(level, commentClosed, groupDone) && !storeNextCell(level)) {
          // A store that fails at the end of a table empties it, whereas the same failure at a
          // column or row delimiter keeps the cells.
          return fail(level, level.lastStore);
        }
        Ref<Status> finishing = finish(level);
        // On success the table's status is left alone, so a warning noted by storeCell for an
        // earlier cell survives.
        if (finishing->severity() > 0) table->setStatus(finishing.get());
        return table;
      } else {
        return fail(level, structureError("Unbalanced parentheses", d));
      }
    } else if (d == tableinit::kEndOfInput || (braceSeen && is(d, c.closeBrace))) {
      if (depth_ > 0 || expectClose)
        return fail(level, structureError("Unbalanced parentheses", d));
      if (shouldStoreLast(level, commentClosed, groupDone) && !storeNextCell(level)) {
        return fail(level, level.lastStore);
      }
      table->setStatus(finish(level).get());
      return table;
    } else {
      return fail(level, structureError("Should never happen", d));
    }
  }
}

bool TableInitParser::openGroup(Level& level, bool& expectClose, bool& groupNoted,
                                std::string& className) {
  const std::string_view name(tokenizer_.token());
  const bool nests = name == "Table" || name == "Columns" || name == "Title";
  // Only these three names recurse into parseTable, so this limit bounds the depth of the call
  // stack.
  if (nests && depth_ >= kMaxNesting) {
    fail(level,
         structureError("Tables nested too deeply", static_cast<unsigned char>(chars_.openParen)));
    return false;
  }
  if (name == "Table") {
    ++depth_;
    // The nested table treats its first row as this one does: titles here mean titles there.
    Table* nested = parseTable(!level.titleRow);
    --depth_;
    if (!nested) {
      fail(level, Ref<Status>::share(&outOfMemoryStatus()));
      return false;
    }
    // Adopted before its status is examined, so a failed nested table is released along with
    // pending_.
    pending_ = Ref<Datum>::adopt(nested);
    if (nested->getStatus()->isFailure()) {
      fail(level, Ref<Status>::share(nested->getStatus()));
      return false;
    }
    expectClose = false;
    return true;
  }
  if (name == "Columns" || name == "Title") {
    if (!readNameGroup(level, name == "Title")) return false;
    expectClose = false;
    groupNoted = true;
    return true;
  }
  if (name.empty()) {
    fail(level, structureError("Null class name", static_cast<unsigned char>(chars_.openParen)));
    return false;
  }
  if (isValueClassName(tokenizer_.token())) {
    // Copied because name merely views the tokenizer's buffer, and the class is needed after the
    // next token has been read.
    className = name;
    return true;
  }
  char message[192];
  std::snprintf(message, sizeof message,
                "Invalid class name \"%.40s\" while parsing a table initializer string near line "
                "%d, character %d",
                tokenizer_.token(), tokenizer_.line(), tokenizer_.column());
  fail(level,
       Ref<Status>::adopt(ErrorStatus::create(kInvalidClassNameCode, true, "MODULERR", message)));
  return false;
}

bool TableInitParser::readNameGroup(Level& level, bool title) {
  ++depth_;
  // Read with the first row as data, so the names arrive as cells and not as column names of the
  // nested table.
  Ref<Table> nested = Ref<Table>::adopt(parseTable(true));
  --depth_;
  if (!nested) {
    fail(level, Ref<Status>::share(&outOfMemoryStatus()));
    return false;
  }
  if (nested->getStatus()->isFailure()) {
    fail(level, Ref<Status>::share(nested->getStatus()));
    return false;
  }
  const auto textAt = [&](int32_t row, int32_t col) -> Text* {
    Datum* cell = nested->getCell(row, col);
    // Bare cells are typed as usual, so an unquoted 12 is a Number and gives no name, while a
    // quoted one does.
    return cell->isKindOf(Text::desc()) ? static_cast<Text*>(cell) : nullptr;
  };
  if (title) {
    if (Text* text = textAt(0, 0)) level.table->setTitle(text);
    return true;
  }
  int32_t names = 0;
  for (int32_t row = 0; row < nested->getNumRows(); ++row) {
    for (int32_t col = 0; col < nested->getNumCols(); ++col) {
      // Names are numbered in reading order across rows, and cells that are not text use up no
      // number: a, 12, b names columns 0 and 1.
      if (Text* text = textAt(row, col)) level.table->setColumnName(names++, *text);
    }
  }
  // Lets finish keep columns that are named but not filled: three names over rows of two cells
  // give three columns.
  level.maxCol = std::max(level.maxCol, names - 1);
  return true;
}

bool TableInitParser::shouldStoreLast(const Level& level, bool commentClosed,
                                      bool groupDone) const {
  // A quoted empty string has length 0 but is still a cell, and a column already begun means that
  // a trailing delimiter opened one more. An empty title row counts even when empty rows are
  // dropped, or the next row would be read as titles.
  if (tokenizer_.tokenLength() > 0 || tokenizer_.quoted() || pending_ || level.col >= 0)
    return true;
  // An empty row.
  return !commentClosed && !groupDone && (!dropEmptyRows_ || (level.titleRow && level.row == 0));
}

bool TableInitParser::storeNextCell(Level& level) {
  ++level.col;
  // Recorded before the test, because the callers report lastStore when this answers false.
  level.lastStore = storeCell(level);
  if (level.lastStore->isFailure()) return false;
  level.maxCol = std::max(level.maxCol, level.col);
  return true;
}

namespace {

// Doubles the rows while the table holds at most 32000 cells, then adds 32000 cells' worth.
Status* growRows(Table& table) {
  const int32_t rows = std::max(table.getNumRows(), 1);
  const int32_t cols = std::max(table.getNumCols(), 1);
  constexpr int64_t kCellStep = 32000;
  // 100 rows of 10 columns double to 200; 8000 rows of 10 hold 80000 cells, so 32000 / 10 = 3200
  // rows are added, giving 11200. The 64-bit sum is capped before it is cast back.
  const int64_t grown =
      int64_t{rows} * cols <= kCellStep ? int64_t{rows} * 2 : rows + kCellStep / cols;
  return table.resize(static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX)),
                      table.getNumCols());
}

}  // namespace

Ref<Status> TableInitParser::storeCell(Level& level) {
  Table& table = *level.table;
  const char* token = tokenizer_.token();
  const bool hasToken = tokenizer_.tokenLength() > 0;
  // An empty cell stores nothing and does not grow the table; it reads as nil, and finish still
  // counts its row and column.
  if (!hasToken && !tokenizer_.quoted() && !pending_) return Ref<Status>::share(&successStatus());

  if (level.titleRow && level.row == 0) {
    Status* named = &successStatus();
    if (hasToken) {
      named = table.setColumnName(level.col, token);
    } else if (pending_) {
      char* text = pending_->asNewString();
      named = text ? table.setColumnName(level.col, text) : &outOfMemoryStatus();
      // The text may be freed at once, since setColumnName has built its own Text from it.
      std::free(text);
    }
    pending_ = {};
    return Ref<Status>::share(named);
  }

  Ref<Datum> value =
      pending_ ? std::move(pending_)
               : Ref<Datum>::adopt(tokenizer_.quoted() ? textValue(token) : makeBareValue(token));
  if (!value) {
    table.setStatus(outOfMemoryStatus());
    return Ref<Status>::share(&outOfMemoryStatus());
  }
  const int32_t row = level.titleRow ? level.row - 1 : level.row;
  if (row >= table.getNumRows()) {
    // One step may not reach the row if empty rows were passed over; setCell then grows the table
    // to the exact position, as it does for new columns.
    Ref<Status> grown = Ref<Status>::share(growRows(table));
    if (grown->isFailure()) {
      table.setStatus(grown.get());
      return grown;
    }
  }
  Ref<Status> stored = Ref<Status>::share(table.setCell(row, level.col, value.get()));
  if (stored->isFailure()) {
    table.setStatus(stored.get());
    return stored;
  }
  if (value->severity() == 0) return Ref<Status>::share(&successStatus());
  Ref<Status> outcome = Ref<Status>::share(value->getStatus());
  // The table keeps the worst status met so far, and the first of equal severity. The value is
  // stored by now, so one with a warning stays in its cell.
  if (outcome->severity() > table.severity()) table.setStatus(outcome.get());
  return outcome;
}

Ref<Status> TableInitParser::finish(Level& level) {
  // An open last row counts and the title row does not: titles, one ended row and one open row
  // give 2 + 1 - 1 = 2. With titles expected but no input the sum is -1, hence the max below. The
  // resize also trims the spare rows left by growRows.
  const int32_t rows = level.row + (level.col >= 0 ? 1 : 0) - (level.titleRow ? 1 : 0);
  Status* resized = level.table->resize(std::max(rows, 0), level.maxCol + 1);
  return Ref<Status>::share(worse(level.lastStore.get(), resized));
}
