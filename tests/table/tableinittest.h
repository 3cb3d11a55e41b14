#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "object/ref.h"
#include "table/table.h"
#include "table/tableinitparser.h"
#include "value/text.h"

// Helpers of the tests of the table-initializer reader, the printer and FileTable.
namespace tableinittest {

inline std::string fixturePath(const std::string& name) {
  return std::string(QD_FIXTURES) + "/" + name;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string valueText(const Datum& value) {
  char* text = value.asNewString();
  std::string result = text ? text : "<no memory>";
  std::free(text);
  return result;
}

std::string describe(const AbsTable& table);

// A cell as the notation would show it: 'text', a bare integer, _ for NULL, Class(text) for the
// other values and Table(...) for a nested table.
inline std::string describeCell(const Datum& cell) {
  if (cell.isNil()) return "_";
  if (cell.isKindOf(AbsTable::desc()))
    return "Table(" + describe(static_cast<const AbsTable&>(cell)) + ")";
  const std::string name = cell.className();
  if (name == "Text") return "'" + valueText(cell) + "'";
  if (name == "Number") return valueText(cell);
  return name + "(" + valueText(cell) + ")";
}

// "title(T) names(a,b) RxC: c,c;c,c": title and main column names when present, then the cells.
inline std::string describe(const AbsTable& table) {
  std::string text;
  const std::string title = table.getTitle()->chars();
  if (!title.empty()) text += "title(" + title + ") ";
  if (!table.getColumnNames().isEmpty()) {
    text += "names(";
    for (int32_t col = 0; col < table.getNumCols(); ++col) {
      if (col) text += ",";
      if (const Text* name = table.getColumnName(col, 0)) text += name->chars();
    }
    text += ") ";
  }
  text += std::to_string(table.getNumRows()) + "x" + std::to_string(table.getNumCols()) + ":";
  for (int32_t row = 0; row < table.getNumRows(); ++row) {
    text += row ? ";" : " ";
    for (int32_t col = 0; col < table.getNumCols(); ++col) {
      if (col) text += ",";
      text += describeCell(*table.getCell(row, col));
    }
  }
  return text;
}

struct ReadOptions {
  bool firstRowIsData = true;
  bool dropEmptyRows = false;
  bool braces = false;
};

struct ReadResult {
  Ref<Table> table;
  Ref<Status> status;
};

inline ReadResult readWith(TableInitParser& parser) {
  Table* table = nullptr;
  ReadResult result;
  result.status = Ref<Status>::adopt(parser.parse(&table));
  result.table = Ref<Table>::adopt(table);
  return result;
}

inline ReadResult readText(const std::string& text, const ReadOptions& options = {}) {
  std::istringstream in(text);
  TableInitParser parser(in, options.firstRowIsData, false, options.dropEmptyRows, options.braces);
  return readWith(parser);
}

// The character map's reader: newline rows, "=" columns, empty rows dropped.
inline ReadResult readNewlineRows(const std::string& text) {
  std::istringstream in(text);
  TableInitDelimiters chars;
  chars.rowDelim = '\n';
  chars.colDelim = '=';
  TableInitParser parser(in, true, false, true, chars);
  return readWith(parser);
}

}  // namespace tableinittest
