// The SpecialColumns request: the catalog procedure ZV.SPCOLS names the columns that identify a
// row of one table, and the table's column map gives their ODBC names and types.
#include <algorithm>
#include <cstring>
#include <string>

#include "catalog/qdodict.h"
#include "catalog/resultarea.h"
#include "common/servererrors.h"
#include "dbaccess/dictionarystatement.h"
#include "object/allocating.h"
#include "object/worsestatus.h"
#include "value/number.h"

namespace {

// Resolves the requested table through the dictionary, calls the catalog procedure for it and
// turns the records into result rows. specialColumns reads the arguments; its answer step fills
// the column map first, because _addSpecialColumnsRows looks the procedure's database names up
// there. Between the two passes a work table from _callSpCols with one row per column name; a null
// work table means the call could not be prepared. Statuses gather in one held status, where
// severity 4 or more stops the work, and a counter of written rows sets the final size of the data
// table.
constexpr const char* kProgram = "ZV.SPCOLS";
constexpr int32_t kSpecialColumns = 8;
constexpr int32_t kWorkColumns = 9;
constexpr int32_t kResultCodeArea = 8;
constexpr int32_t kMessageArea = 256;
constexpr int32_t kReadableBit = 2;
// Columns 0, 1 and 7 sit where the data table has them too; column 8 holds the table name, which
// selects rows and is not copied to the data table.
enum WorkColumn : int32_t { kScope = 0, kColumn = 1, kPseudo = 7, kTable = 8 };

Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

Status* keep(Status* held, Status* fresh) { return keepWorse(held, successAsNone(fresh)); }

// A name as a single-quoted literal; anything but a non-empty text is written as ''.
std::string quotedName(Text* name) {
  // An embedded quote is doubled so that it does not end the literal: O'HARE becomes 'O''HARE'.
  std::string out = "'";
  if (name)
    for (const char* p = name->chars(); *p; ++p) {
      out += *p;
      if (*p == '\'') out += '\'';
    }
  return out + "'";
}

// Delegates to compareCatalogValues, so rows with a NULL scope come first.
int compareScope(const void* first, const void* second) {
  const auto* a = static_cast<const TableSortRecord*>(first);
  const auto* b = static_cast<const TableSortRecord*>(second);
  return QdODBCDict::compareCatalogValues(a->table->getCell(a->row, a->col),
                                          b->table->getCell(b->row, b->col));
}

}  // namespace

// Lowers a failure to severity 3 by rewriting bits 28 to 30 of its code: 0x40000123 becomes
// 0x30000123. The checks for severity 4 or more then let the request go on with the rows it has.
// Milder statuses and null pass through unchanged. The failure is released only after the new
// status has been made from its parts, so the caller must use the returned pointer.
Status* QdODBCDict::_procedureWarning(Status* failure) {
  if (severityOf(failure) < 4) return failure;
  constexpr uint32_t kSeverityBits = 7u << 28;
  const uint32_t code = (failure->code() & ~kSeverityBits) | 3u << 28;
  Status* warning = ErrorStatus::create(code, failure->isNull(), failure->facilityName(),
                                        failure->message(), failure->externError());
  failure->release();
  return warning;
}

// Runs the procedure and returns its rows in *work, which the caller owns. *work stays null only
// when the table or the statement text could not be allocated; after a failed call or fetch it
// still holds the rows read so far, and the failure is the return value.
Status* QdODBCDict::_callSpCols(int32_t columnType, Text* qualifier, Text* name1, Text* name2,
                                int32_t scope, int32_t nullable, Table** work) {
  *work = nullptr;
  auto table = Ref<Table>::adopt(new Table(1, kWorkColumns));
  if (!table) return &outOfMemoryStatus();
  std::string text;
  // Building the string may throw, which allocating turns into a status. Column type 1, no
  // qualifier, names A and B, scope 0 and nullable 1 give CALL *ZV.SPCOLS(?,1,'','A','B',0,1); the
  // question mark is the result code bound below.
  if (Status* failed = allocating([&] {
        text = "CALL *ZV.SPCOLS(?," + std::to_string(columnType) + "," + quotedName(qualifier) +
               "," + quotedName(name1) + "," + quotedName(name2) + "," + std::to_string(scope) +
               "," + std::to_string(nullable) + ")";
      }))
    return failed;
  const int32_t env = environmentHandle();
  const int32_t dbc = connectionHandle();
  DictionaryStatement call(env, dbc);
  char code[kResultCodeArea] = {};
  int32_t codeIndicator = 0;
  int32_t rows = 0;
  Status* held = nullptr;
  // Returns false once the held severity reaches 4, so the && chain skips the remaining calls
  // after a failure. The handle is read inside the step, after allocate has run.
  auto step = [&](DictionaryStatement::ReturnCode rc) {
    held = keepWorse(held, _checkProcedureCall(env, dbc, call.handle(), rc, kProgram));
    return severityOf(held) < 4;
  };

  const bool ran = step(call.allocate()) &&
                   step(call.bindTextOutput(1, code, kResultCodeArea, &codeIndicator)) &&
                   step(call.execDirect(text.c_str(), static_cast<int32_t>(text.size()) + 1));
  if (ran) {
    if (Status* reported =
            _checkResultCode(resultarea::text(code, codeIndicator, kResultCodeArea), kProgram)) {
      reported->release();  // the procedure's own error: no record is read
    } else {
      DictionaryStatement::ReturnCode rc = DictionaryStatement::kSuccess;
      while ((rc = call.fetch()) == DictionaryStatement::kSuccess) {
        Table* read = nullptr;
        held = keepWorse(held, _fetchBasicResultSet(env, dbc, call.handle(), kProgram, &read));
        auto record = Ref<Table>::adopt(read);
        if (severityOf(held) >= 4) break;
        if (!record || record->getNumRows() == 0) continue;
        // A record holds table, scope and pseudo flag in cells 0 to 2 and column names from cell 3
        // on, so a record of five cells gives two work rows that share the first three values.
        for (int32_t cell = 3; cell < record->getNumCols(); ++cell) {
          Ref<Status>::adopt(table->setCell(rows, kScope, record->getCell(0, 1)));
          Ref<Status>::adopt(table->setCell(rows, kColumn, record->getCell(0, cell)));
          for (int32_t empty = 2; empty <= 6; ++empty)
            Ref<Status>::adopt(table->setCell(rows, empty, static_cast<Datum*>(nullptr)));
          Ref<Status>::adopt(table->setCell(rows, kPseudo, record->getCell(0, 2)));
          Ref<Status>::adopt(table->setCell(rows, kTable, record->getCell(0, 0)));
          ++rows;
        }
      }
      // The loop also ends on a return code that is neither success nor end of data; its
      // diagnostic is read here, before the statement is dropped. A break on a severe status does
      // not come in here.
      if (severityOf(held) < 4 && rc != DictionaryStatement::kNoData) {
        char state[6] = {};
        char message[kMessageArea] = {};
        int32_t native = 0;
        int16_t length = 0;
        if (call.firstRecord(state, &native, message, kMessageArea, &length) !=
            DictionaryStatement::kSuccess) {
          state[0] = '\0';
          length = 0;
        }
        // The reported length can exceed the buffer when the message was cut, so 300 becomes 255
        // and the terminator lands in the last byte.
        length = static_cast<int16_t>(std::clamp<int32_t>(length, 0, kMessageArea - 1));
        message[length] = '\0';
        held = keepWorse(held, _fetchError(rc, state, message, length));
      }
    }
  }
  // Trims to the rows filled; the table began with one row, which goes when nothing was read.
  Ref<Status>::adopt(table->resize(rows, kWorkColumns));
  call.drop();
  *work = table.leak();
  return held;
}

// Appends rows after *rowCount and advances it for each row written. The resize assumes that no
// work row is skipped; specialColumns cuts the surplus afterwards.
Status* QdODBCDict::_addSpecialColumnsRows(Table* work, IndexedTable* columnMap, Text* name1,
                                           Table* data, int32_t* rowCount) {
  if (!work) return nullptr;
  Status* resized = successAsNone(data->resize(*rowCount + work->getNumRows(), kSpecialColumns));
  if (severityOf(resized) >= 4) return resized;
  bool taking = false;
  for (int32_t r = 0; r < work->getNumRows(); ++r) {
    Text* odbcName = nullptr;
    Datum* attributes[7] = {};
    const bool found =
        _findColumnByDbName(columnMap, textIn(work->getCell(r, kColumn)), &odbcName, attributes);
    // The lookup's results are adopted before the skip below, so they are released on both paths.
    auto ownedName = Ref<Text>::adopt(odbcName);
    Ref<Datum> owned[7];
    for (int32_t i = 0; i < 7; ++i) owned[i] = Ref<Datum>::adopt(attributes[i]);
    if (!found) continue;
    const Text* table = textIn(work->getCell(r, kTable));
    // Equal lengths are checked first, which keeps memcmp inside both names. The flag stays set
    // from the first match on.
    if (table && name1 && table->getLength() == name1->getLength() &&
        std::memcmp(table->chars(), name1->chars(), name1->getLength()) == 0)
      taking = true;
    if (!taking) continue;
    const int32_t row = *rowCount;
    Ref<Status>::adopt(data->setCell(row, 0, work->getCell(r, kScope)));
    Ref<Status>::adopt(data->setCell(row, 1, odbcName));
    // Five of the seven attributes go to columns 2 to 6.
    for (int32_t i = 0; i < 5; ++i) Ref<Status>::adopt(data->setCell(row, 2 + i, attributes[i]));
    Ref<Status>::adopt(data->setCell(row, 7, work->getCell(r, kPseudo)));
    ++*rowCount;
  }
  return resized;
}

Status* QdODBCDict::specialColumns(Cursor*, Table* request, Table* data) {
  int32_t columnType = 0, scope = 0, nullable = 0;
  Text *qualifierArgument = nullptr, *owner = nullptr, *tableName = nullptr;
  const bool wellFormed = requestNumber(request, 2, &columnType) &&
                          requestText(request, 3, &qualifierArgument) &&
                          requestText(request, 4, &owner) && requestText(request, 5, &tableName) &&
                          requestNumber(request, 6, &scope) && requestNumber(request, 7, &nullable);
  Status* held = nullptr;
  int32_t written = 0;

  // One table found: its columns described, the procedure asked, the rows built.
  auto answer = [&](Text* qualifier, Text* name1, Text* name2, IndexedTable* columnMap) {
    held = keep(held, describeTableColumns(columnMap));
    if (severityOf(held) >= 4) return;
    Table* made = nullptr;
    Status* called = _callSpCols(columnType, qualifier, name1, name2, scope, nullable, &made);
    auto work = Ref<Table>::adopt(made);
    // Without a work table the status keeps its full severity; with one, a failure of the
    // procedure is lowered to a warning and the rows are still added.
    if (!work) {
      held = keepWorse(held, called);
      return;
    }
    held = keep(held, _procedureWarning(called));
    held = keep(held, _addSpecialColumnsRows(work.get(), columnMap, name1, data, &written));
  };

  auto body = [&]() {
    if (!wellFormed) {
      held = &serverError(ServerError::invalidRequest);
      return;
    }
    if (!isAcceptedOwner(owner)) {
      held = &serverError(ServerError::featureNotProvided);
      return;
    }
    if (!loaded_) held = keep(held, _loadDictionary(nullptr));
    // A missing table name is no error: the answer is empty.
    if (severityOf(held) >= 4 || !tableName) return;

    Ref<Text> qualifier = Ref<Text>::share(qualifierArgument);
    bool found = false;
    Text *first = nullptr, *second = nullptr;
    Number* kind = nullptr;
    IndexedTable* columns = nullptr;
    if (!qualifier || qualifier->getLength() == 0) {
      Ref<Status>::adopt(LookupTableInfo(localTableMap_.get(), tableName, &found, &first, &second,
                                         nullptr, nullptr, &kind, &columns, nullptr));
      auto ownFirst = Ref<Text>::adopt(first);
      auto ownSecond = Ref<Text>::adopt(second);
      auto ownKind = Ref<Number>::adopt(kind);
      auto ownColumns = Ref<IndexedTable>::adopt(columns);
      if (found) {
        // A local table that is found but lacks the readable bit or a column map ends the request
        // with no rows; the current qualifier is not tried.
        if (kind && (kind->asInt32() & kReadableBit) && columns)
          answer(&emptyText(), first, second, columns);
        return;
      }
      qualifier = Ref<Text>::adopt(currentQualifierText());
    }
    if (!qualifier || qualifier->getLength() == 0) return;
    Text* schema = nullptr;
    Ref<Status>::adopt(findTable(qualifier.get(), tableName, false, true, &found, &schema, nullptr,
                                 &first, &second, nullptr, nullptr, nullptr, &columns, nullptr));
    auto ownSchema = Ref<Text>::adopt(schema);
    auto ownFirst = Ref<Text>::adopt(first);
    auto ownSecond = Ref<Text>::adopt(second);
    auto ownColumns = Ref<IndexedTable>::adopt(columns);
    if (found && columns) answer(schema, first, second, columns);
  };
  body();

  // Also empties the table after an early return, since written is still 0 then.
  Ref<Status>::adopt(data->resize(written, kSpecialColumns));
  held = keep(held, data->sortRows(&compareScope, 0));
  return held;
}
