// The delimited-file reader of FileTable: fields, quotes and escapes, and the typing of bare
// fields as numbers, dates, times, intervals or texts.
#include "table/filetable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "object/ref.h"
#include "table/table.h"
#include "table/tablestream.h"
#include "value/datetime.h"
#include "value/interval.h"
#include "value/number.h"
#include "value/text.h"

namespace {

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The range test comes first because std::isspace is defined just for EOF and unsigned char
// values; it also keeps bytes from 0x80 up, such as parts of UTF-8 sequences, from counting as
// blanks in some locale.
bool isBlank(int byte) { return byte >= 0 && byte < 0x80 && std::isspace(byte); }

// Gives -1 for EOF as for a non-hex byte, so the loop in readEscape stops on both.
int hexValue(int byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

bool isOctal(int byte) { return byte >= '0' && byte <= '7'; }

// The file's reading is 32 bits wide: an integer beyond that range gives its limits.
int32_t clampToInt32(long value) {
  // strtol has already limited the value to the range of long, so a text too large even for that
  // ends here at the same limits: "3000000000" gives 2147483647.
  return static_cast<int32_t>(value < INT32_MIN   ? INT32_MIN
                              : value > INT32_MAX ? INT32_MAX
                                                  : value);
}

Datum* dateValue(const char* field) { return new DateTime(field, nullptr, 1, 3, 0); }
Datum* timestampValue(const char* field) { return new DateTime(field, nullptr, 1, 6, 0); }
Datum* timeOfDayValue(const char* field) { return new DateTime(field, nullptr, 4, 6, 0); }
Datum* intervalValue(const char* field) { return new Interval(field, nullptr, 13, 3, 6); }

// Tried in order for a field that begins with a digit and is no number; a warning is kept.
constexpr Datum* (*kLiteralForms[])(const char*) = {dateValue, timestampValue, timeOfDayValue,
                                                    intervalValue};

// The floating-point texts of the file format are decimal: the C library's further forms
// (infinities, NaNs, hexadecimal fractions) are not numbers here, so "nan" stays a text.
bool isDecimalReal(const std::string& field) {
  // Skips one sign, so "-.5" is judged by its point, and a lone "+" has nothing left and is no
  // number.
  const size_t start = field[0] == '+' || field[0] == '-' ? 1 : 0;
  if (start >= field.size()) return false;
  const char first = field[start];
  // Without this test strtod would read "0x1p3" as 8.
  const bool hex = first == '0' && start + 1 < field.size() &&
                   (field[start + 1] == 'x' || field[start + 1] == 'X');
  return !hex && (std::isdigit(static_cast<unsigned char>(first)) || first == '.');
}

// The value of an unquoted, non-empty field.
Datum* bareFieldValue(const std::string& field) {
  size_t length = field.size();
  while (length > 0 && isBlank(static_cast<unsigned char>(field[length - 1]))) --length;
  const std::string shortened = field.substr(0, length);
  // strtol on an empty string leaves *end at the terminator, which would pass for the number 0. A
  // field of escaped blanks gets here empty and becomes an empty text.
  if (!shortened.empty()) {
    char* end;
    // Base 0 takes the C prefixes: "0x1F" is 31 and "010" is 8. "08" stops at the 8, which is no
    // octal digit, and becomes the real number 8 below.
    const long integer = std::strtol(shortened.c_str(), &end, 0);
    if (*end == '\0') return new Number(clampToInt32(integer));
    if (isDecimalReal(shortened)) {
      const double real = std::strtod(shortened.c_str(), &end);
      if (*end == '\0') return new Number(real);
    }
  }
  // The first form with a severity of 3 or less wins, so the order of kLiteralForms decides
  // between forms that accept the same text. The forms get the field with its trailing blanks.
  if (std::isdigit(static_cast<unsigned char>(field[0]))) {
    for (auto make : kLiteralForms) {
      Datum* value = make(field.c_str());
      if (!value || value->severity() <= 3) return value;
      // A rejected value is given up before the next form is tried.
      value->release();
    }
  }
  return new Text(shortened.c_str());
}

// Reads one file into a table.
class FileReader {
 public:
  // Settings of 0 take the first row as column names and keep empty lines; kAllRowsData turns
  // names_ off.
  FileReader(std::FILE* file, Table& table, const TableStream::Delimiters& d, int32_t settings)
      : file_(file),
        table_(table),
        d_(d),
        names_((settings & FileTable::kAllRowsData) == 0),
        skipEmptyLines_((settings & FileTable::kSkipEmptyLines) != 0) {}

  void read();

 private:
  // The result stays an int so that EOF differs from the byte 0xFF.
  int get() { return std::getc(file_); }
  // ungetc ignores EOF, so readEscape can give back whatever it read last without a test.
  void unget(int byte) { std::ungetc(byte, file_); }
  // Appends the byte an escape stands for; false at the end of the input.
  bool readEscape();
  void storeField();
  void endField() {
    field_.clear();
    quoted_ = false;
  }

  std::FILE* file_;
  Table& table_;
  TableStream::Delimiters d_;
  bool names_;
  bool skipEmptyLines_;
  // Counts the rows finished so far, the row of names included, so data rows are shifted by one
  // when names_ is set.
  int32_t row_ = 0;
  int32_t col_ = 0;
  // The highest column index reached, not a count; read adds one for the table's width.
  int32_t maxCol_ = 0;
  // The field grows as needed, so no field is too long for it.
  std::string field_;
  // Set by a closing quote and kept until endField; it makes the field a text whatever its form.
  bool quoted_ = false;
  // True until a column delimiter ends the row's first field; characters in that field do not
  // clear it.
  bool rowStart_ = true;
};

// Appends straight to field_, past the tests for delimiters, quotes and leading blanks, so escaped
// ones are data. It does not set quoted_: a bare \x31 is still typed as the number 1.
bool FileReader::readEscape() {
  const int c = get();
  switch (c) {
    case EOF:
      return false;
    case 'b':
      field_ += '\b';
      return true;
    case 'f':
      field_ += '\f';
      return true;
    case 'n':
      field_ += '\n';
      return true;
    case 'r':
      field_ += '\r';
      return true;
    case 't':
      field_ += '\t';
      return true;
    case 'v':
      field_ += '\v';
      return true;
    case 'x': {
      int value = 0;
      int digits = 0;
      int next;
      while (digits < 2 && hexValue(next = get()) >= 0) {
        value = value * 16 + hexValue(next);
        ++digits;
      }
      // With fewer than two digits the loop ended on a byte that is not part of the escape. It
      // goes back to be read normally: in "\x4," the comma still ends the field.
      if (digits < 2) unget(next);
      // Without digits the escape stands for the letter x itself.
      field_ += digits ? static_cast<char>(value) : 'x';
      return true;
    }
    default:
      // Takes up to three octal digits: \101 runs through 1 and 8 to 65, the letter A.
      if (isOctal(c)) {
        int value = c - '0';
        for (int digits = 1; digits < 3; ++digits) {
          const int next = get();
          if (!isOctal(next)) {
            unget(next);
            break;
          }
          value = value * 8 + (next - '0');
        }
        field_ += static_cast<char>(value);
      } else {
        field_ += static_cast<char>(c);
      }
      return true;
  }
}

// Files the finished field under row_ and col_, so read must call it before it moves either one or
// clears the field.
void FileReader::storeField() {
  if (names_ && row_ == 0) {
    table_.setColumnName(col_, field_.c_str());
    return;
  }
  Datum* value = nullptr;
  if (quoted_) {
    // The length is passed along because an escape can put a zero byte into the field. An empty
    // pair of quotes gives an empty text, whereas an empty bare field leaves its cell unset.
    value = new Text(field_.c_str(), static_cast<uint32_t>(field_.size()), true);
  } else if (!field_.empty()) {
    value = bareFieldValue(field_);
  }
  if (!value) return;
  table_.setCell(names_ ? row_ - 1 : row_, col_, value);
  // Drops the reader's own reference once the cell is set.
  value->release();
}

// Runs byte by byte. Quote and escape are tested before inQuotes, so they work inside quotes too,
// while delimiters there are plain data. For "a,b" and "1,2" on two lines with names, row_ ends at
// 2 and maxCol_ at 1, giving one row of two columns.
void FileReader::read() {
  // getc gives bytes as 0 to 255; a delimiter held in a signed char would be negative from 0x80 up
  // and match none of them.
  const auto row = static_cast<unsigned char>(d_.row);
  const auto column = static_cast<unsigned char>(d_.column);
  const auto quote = static_cast<unsigned char>(d_.quote);
  const auto escape = static_cast<unsigned char>(d_.escape);
  bool inQuotes = false;
  for (int c; (c = get()) != EOF;) {
    // Quotes toggle within a field, so ab"c,d" is the single text abc,d.
    if (c == quote) {
      if (inQuotes) quoted_ = true;
      inQuotes = !inQuotes;
    } else if (c == escape) {
      if (!readEscape()) break;
    } else if (inQuotes) {
      field_ += static_cast<char>(c);
    } else if (c == row) {
      // A skipped line takes its quotes with it: they must not make the next field a text.
      if (skipEmptyLines_ && rowStart_ && field_.empty()) {
        endField();
        continue;
      }
      storeField();
      maxCol_ = std::max(maxCol_, col_);
      col_ = 0;
      endField();
      ++row_;
      rowStart_ = true;
    } else if (c == column) {
      storeField();
      maxCol_ = std::max(maxCol_, col_);
      endField();
      ++col_;
      rowStart_ = false;
    } else if (!(field_.empty() && isBlank(c))) {
      field_ += static_cast<char>(c);
    }
  }
  // Stores a last row that lacks its row delimiter. The rowStart_ test catches a file ending in
  // "a,", whose last field is empty but still counts as a column.
  if (!field_.empty() || !rowStart_) {
    storeField();
    maxCol_ = std::max(maxCol_, col_);
    ++row_;
  }
  // An empty file with names_ set gives -1 here, hence the limit of 0 below.
  const int32_t rows = names_ ? row_ - 1 : row_;
  table_.resize(std::max(rows, 0), maxCol_ + 1);
}

}  // namespace

FileTable::FileTable() : FileTable("FileTable") {}

FileTable::FileTable(const char* name) {
  std::snprintf(name_, sizeof name_, "%s", name ? name : "");
}

bool FileTable::load(const char* path, const Datum* delimiters, const Datum* settings,
                     Table** out) {
  // A null path is refused before the null out is looked at, and neither case opens the file.
  if (!path) return false;
  if (!out) return true;
  File file(std::fopen(path, "rb"), &std::fclose);
  if (!file) {
    // Saved at once, since the allocations that follow may change errno.
    const int error = errno;
    auto* table = new Table(1, 1);
    if (!table) return false;
    table->resize(0, 0);
    const std::string message = std::string("Unable to open file: ") + path;
    Ref<Status> status =
        Ref<Status>::adopt(new ErrorStatus(static_cast<uint16_t>(error), 4, true, message.c_str()));
    table->setStatus(status ? status.get() : &outOfMemoryStatus());
    *out = table;
    // Failing to open the file still answers true, so callers must look at the table's status as
    // well.
    return true;
  }
  // The size is just a start; read sets the final one.
  auto* table = new Table(10, 10);
  if (!table) return false;
  FileReader reader(file.get(), *table, TableStream::delimiters(delimiters),
                    settings ? settings->asInt32() : 0);
  reader.read();
  *out = table;
  return true;
}

bool FileTable::load(const Text& path, const Datum* delimiters, const Datum* settings,
                     Table** out) {
  return load(path.chars(), delimiters, settings, out);
}
