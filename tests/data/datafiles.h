#pragma once

// Reading the shipped data files in the tests, each with the reader settings the server uses
// for it, and a compact text form of their cells for comparisons.

#include <cstdlib>
#include <fstream>
#include <string>

#include "object/ref.h"
#include "object/status.h"
#include "table/table.h"
#include "table/tableinitparser.h"
#include "value/datum.h"

namespace datafiles {

struct ReadResult {
  Ref<Table> table;
  Ref<Status> status;
};

enum class EmptyRows { kKept, kDropped };

inline std::string dataPath(const std::string& name) { return std::string(QD_DATA) + "/" + name; }

// Reads a data file with the default delimiters, every row data and no braces.
inline ReadResult readDataFile(const std::string& name, EmptyRows emptyRows) {
  std::ifstream in(dataPath(name), std::ios::binary);
  ReadResult result;
  if (!in) return result;
  TableInitParser parser(in, true, false, emptyRows == EmptyRows::kDropped, false);
  Table* table = nullptr;
  result.status = Ref<Status>::adopt(parser.parse(&table));
  result.table = Ref<Table>::adopt(table);
  return result;
}

// The character map's reader: newline rows, "=" between the two bytes, empty rows dropped.
inline ReadResult readCharacterMap(const std::string& name) {
  std::ifstream in(dataPath(name), std::ios::binary);
  ReadResult result;
  if (!in) return result;
  TableInitDelimiters chars;
  chars.rowDelim = '\n';
  chars.colDelim = '=';
  TableInitParser parser(in, true, false, true, chars);
  Table* table = nullptr;
  result.status = Ref<Status>::adopt(parser.parse(&table));
  result.table = Ref<Table>::adopt(table);
  return result;
}

inline std::string valueText(const Datum& value) {
  char* text = value.asNewString();
  std::string result = text ? text : "<no memory>";
  std::free(text);
  return result;
}

// _ for NULL, 'text' for a Text, the digits of a Number, Class(text) for anything else: a
// Decimal or a date where a Number or a Text belongs shows as such.
inline std::string cellText(const Datum& cell) {
  if (cell.isNil()) return "_";
  const std::string name = cell.className();
  if (name == "Text") return "'" + valueText(cell) + "'";
  if (name == "Number") return valueText(cell);
  return name + "(" + valueText(cell) + ")";
}

inline std::string rowText(const Table& table, int32_t row) {
  std::string text;
  for (int32_t col = 0; col < table.getNumCols(); ++col) {
    if (col) text += ",";
    text += cellText(*table.getCell(row, col));
  }
  return text;
}

}  // namespace datafiles
