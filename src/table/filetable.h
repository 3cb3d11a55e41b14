// FileTable: loads a delimited text file (comma-separated values and the like) into a Table.
#pragma once

#include <cstdint>

class Datum;
class Table;
class Text;

// Loads a delimited text file (comma-separated values and the like) into a new Table: one line
// per row, one field per cell, with quotes and escapes but no groups, comments or errors. Bare
// fields become numbers, dates, times, intervals or texts by their form.
class FileTable {
 public:
  // Bits of the settings.
  enum Setting : int32_t {
    kSkipEmptyLines = 0x01,
    kAllRowsData = 0x02,  // when clear, the first row gives the column names
  };

  FileTable();
  // The name is a label, cut to 63 characters.
  explicit FileTable(const char* name);

  const char* name() const { return name_; }

  // Reads the file into a new table stored at *out with one reference for the caller.
  // `delimiters` (may be null) gives the field delimiter, the row delimiter, the quote and the
  // escape character as a TableStream delimiter setting does; `settings` (may be null: 0) holds
  // Setting bits. A file that cannot be opened gives an empty table carrying "Unable to open
  // file: <path>". Answers false for a null path and when no table can be made; a null `out`
  // does nothing.
  bool load(const char* path, const Datum* delimiters, const Datum* settings, Table** out);
  bool load(const Text& path, const Datum* delimiters, const Datum* settings, Table** out);

 private:
  char name_[64];
};
