#pragma once

// Helpers of the catalog tests: a cursor whose execution and fetch are scripted, request tables,
// syntax tables from notation text, and short ways to read cells and statuses.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/cursor.h"
#include "object/ref.h"
#include "object/status.h"
#include "table/table.h"
#include "table/tableinitparser.h"
#include "value/number.h"
#include "value/text.h"

namespace catalogtest {

// Records what the template run executes and answers scripted statuses and rows.
class ScriptedCursor : public Cursor {
 public:
  ScriptedCursor() : Cursor(nullptr, 0) {}

  Status* execDirect(int32_t kind, Table*, Text* text, Datum**, Table**, Number**, Number**,
                     Number** committed, Table**, Table* parameters) override {
    executedKind = kind;
    executedText = text ? text->chars() : "<null>";
    executedWithParameters = parameters != nullptr;
    if (committed) *committed = new Number(int32_t{1});
    return execStatus ? static_cast<Status*>(execStatus->ref()) : nullptr;
  }
  Status* fetchIntoTable(int32_t rows, int32_t* fetched, AbsTable** table, bool) override {
    fetchLimit = rows;
    *fetched = fetchedRows ? fetchedRows->getNumRows() : 0;
    *table = fetchedRows ? static_cast<AbsTable*>(fetchedRows->ref()) : new Table(0, 0);
    return fetchStatus ? static_cast<Status*>(fetchStatus->ref()) : nullptr;
  }

  Status* setStmtOption(Number*, Datum*, Datum**) override { return nullptr; }
  Status* prepare(int32_t kind, Table*, Text* text, Text*, Datum**, Table**) override {
    preparedKind = kind;
    preparedText = text ? text->chars() : "<null>";
    return prepareStatus ? static_cast<Status*>(prepareStatus->ref()) : nullptr;
  }
  Status* describe(Datum** parameters, Table** description) override {
    if (parameters) *parameters = nullptr;
    *description = described ? static_cast<Table*>(described->ref()) : nullptr;
    return nullptr;
  }
  Status* positionedSuffix(Text**) override { return nullptr; }
  Status* close() override { return nullptr; }
  Status* bindParameters() override { return nullptr; }
  Status* executeStatement() override { return nullptr; }
  Status* fetchToXIO(int32_t, int32_t*, XIO*) override { return nullptr; }
  Status* reservedOperation1(void*) override { return nullptr; }
  Status* getOutputParameters(Table**, bool) override { return nullptr; }
  Status* reservedOperation2() override { return nullptr; }
  Status* reservedOperation3() override { return nullptr; }
  Status* resetStatement() override { return nullptr; }

  Ref<Status> prepareStatus;
  Ref<Table> described;
  int32_t preparedKind = -1;
  std::string preparedText;
  Ref<Status> execStatus;
  Ref<Status> fetchStatus;
  Ref<Table> fetchedRows;
  int32_t executedKind = -1;
  int32_t fetchLimit = 0;
  std::string executedText;
  bool executedWithParameters = false;
};

// A table from the table-initializer notation, empty rows dropped as for the syntax file.
inline Ref<Table> tableOf(const std::string& notation) {
  std::istringstream in(notation);
  TableInitParser parser(in, true, false, true, false);
  Table* table = nullptr;
  Ref<Status>::adopt(parser.parse(&table));
  return Ref<Table>::adopt(table);
}

inline Ref<Table> request(int32_t code) {
  auto table = Ref<Table>::adopt(new Table(1, 2));
  Ref<Status>::adopt(table->setCell(0, 0, code));
  Ref<Status>::adopt(table->setCell(0, 1, int32_t{0}));
  return table;
}

inline uint32_t codeOf(const Status* status) { return status ? status->code() : 0; }

// A cell as text: the characters of a Text, the value of a Number, "<nil>" for an empty cell.
inline std::string cellText(const AbsTable& table, int32_t row, int32_t col) {
  Datum* cell = table.getCell(row, col);
  if (cell->isNil()) return "<nil>";
  if (cell->isKindOf(Text::desc())) return static_cast<Text*>(cell)->chars();
  return std::to_string(cell->asInt32());
}

inline Ref<Text> text(const char* chars) { return Ref<Text>::adopt(new Text(chars)); }

}  // namespace catalogtest
