#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "object/ref.h"
#include "stream/memorychannel.h"
#include "table/table.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

// Shared helpers of the table tests.
namespace tabletest {

using Bytes = std::vector<uint8_t>;

// A counted table (reference count 1), as every table of the system is made.
inline Ref<Table> newTable(int32_t rows, int32_t cols) {
  return Ref<Table>::adopt(new Table(rows, cols));
}

// A table of numbers, one inner list per row.
inline Ref<Table> numbers(std::initializer_list<std::initializer_list<int32_t>> rows) {
  Ref<Table> table = Ref<Table>::adopt(new Table);
  int32_t row = 0;
  for (const auto& cells : rows) {
    int32_t col = 0;
    for (int32_t value : cells) table->setCell(row, col++, value);
    ++row;
  }
  return table;
}

// A one-column table of texts; nullptr stands for an empty cell.
inline Ref<Table> texts(std::initializer_list<const char*> cells) {
  Ref<Table> table = newTable(static_cast<int32_t>(cells.size()), 1);
  int32_t row = 0;
  for (const char* text : cells) table->setCell(row++, 0, text);
  return table;
}

// The text of a cell: its characters for a Text, its number for a Number, "<nil>" for NULL.
inline std::string cellText(const AbsTable& table, int32_t row, int32_t col) {
  const Datum* cell = table.getCell(row, col);
  std::vector<char> buffer(cell->printLength() + 1);
  cell->asString(buffer.data(), static_cast<uint32_t>(buffer.size()));
  return buffer.data();
}

// Every cell of a column, top to bottom.
inline std::vector<std::string> column(const AbsTable& table, int32_t col) {
  std::vector<std::string> cells;
  for (int32_t row = 0; row < table.getNumRows(); ++row) cells.push_back(cellText(table, row, col));
  return cells;
}

// Every cell of a row, left to right.
inline std::vector<std::string> row(const AbsTable& table, int32_t r) {
  std::vector<std::string> cells;
  for (int32_t col = 0; col < table.getNumCols(); ++col) cells.push_back(cellText(table, r, col));
  return cells;
}

// The names of a table in name order, each as "name:column".
inline std::vector<std::string> names(const AbsTable& table) {
  std::vector<std::string> result;
  for (const NameCltn::Entry& entry : table.getColumnNames().entries())
    result.push_back(std::string(entry.name->chars()) + ":" + std::to_string(entry.column));
  return result;
}

// The body of an object as a message carries it (the message without its version byte).
inline Bytes objectBytes(const Object& object) {
  XIOWriteResult written = writeXIOMessage(&object);
  EXPECT_TRUE(written.ok) << written.statusMessage;
  return Bytes(written.bytes.begin() + 1, written.bytes.end());
}

// Byte pieces joined.
inline Bytes join(std::initializer_list<Bytes> pieces) {
  Bytes bytes;
  for (const Bytes& piece : pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

// An int32 token.
inline Bytes int32Token(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  return {0x02, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// An element array token (type 12 or 13, never shared) of the given element objects.
inline Bytes elementArray(int32_t code, const std::vector<Bytes>& elements) {
  Bytes bytes = code == 12 ? Bytes{0xC6} : Bytes{0xD6, uint8_t(code)};
  bytes = join({bytes, {0x01}, int32Token(static_cast<int32_t>(elements.size()))});
  for (const Bytes& element : elements) bytes = join({bytes, {0x02}, element});
  bytes.push_back(0x00);
  return bytes;
}

inline constexpr uint32_t kBadTypeCode = 0x7020000A;
inline constexpr uint32_t kBadAttributeCode = 0x70200009;

}  // namespace tabletest
