// Finding a table the maps do not know through the catalog procedure ZV.FINDIT, which records
// it in the schema's table map, and the name rule for the ODBC names given to lookups.
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/qdodict.h"
#include "catalog/resultarea.h"
#include "common/servererrors.h"
#include "dbaccess/dictionarystatement.h"
#include "object/worsestatus.h"

namespace {

constexpr const char* kProgram = "ZV.FINDIT";
constexpr uint32_t kNameRuleCode = 0x40240035;

// The output areas in the work buffer, one after another; the type area is as long as it is
// bound (8 bytes).
constexpr int32_t kCodeArea = 8;
constexpr int32_t kNameArea = 256;
constexpr int32_t kTypeArea = 8;
constexpr int32_t kViewArea = 20;
// The offsets come to 0 for the code, 8, 264 and 520 for the three names, 776 for the type and 784
// for the view text, with the end at 804. Each is derived from the area before it, so a changed
// size moves all later ones.
constexpr int32_t kCodeOffset = 0;
constexpr int32_t kNameOffset = kCodeOffset + kCodeArea;
constexpr int32_t kTypeOffset = kNameOffset + 3 * kNameArea;
constexpr int32_t kViewOffset = kTypeOffset + kTypeArea;
constexpr int32_t kAreasEnd = kViewOffset + kViewArea;

// The caller gets a reference of its own, which it must release. A null place means that the
// result is not wanted, and a null value is handed on as null.
template <class T>
void handOut(T** place, T* value) {
  if (place) *place = value ? static_cast<T*>(value->ref()) : nullptr;
}

}  // namespace

// The name is cut to 64 characters, so the message needs at most 106 characters plus the
// terminator and fits its 128 bytes. A null name is shown as empty.
Status* QdODBCDict::_nameRuleError(Text* name) {
  char message[128];
  std::snprintf(message, sizeof message, "The name <%.64s> violates ODBC rules for names.",
                name ? name->chars() : "");
  return ErrorStatus::create(kNameRuleCode, true, "DAZOVUDA", message, 0);
}

// Calls the procedure for one table of the map's schema and, if it names a table, records that in
// the map with _addTable. Results are collected in local Refs and handed out at the end, so the
// places the caller passed are set on every path, to null or false when nothing was found.
Status* QdODBCDict::_callFindIt(IndexedTable* tableMap, Text* tableName, bool* found, Text** name1,
                                Text** name2, Text** name3, Text** tableType, Number** accessKind,
                                IndexedTable** columnMap, IndexedTable** indexMap,
                                bool reportWarnings) {
  bool wasFound = false;
  Ref<Text> first, second, third, type;
  Ref<Number> kind;
  Ref<IndexedTable> columns, indexes;
  Status* held = nullptr;
  const int32_t env = environmentHandle();
  const int32_t dbc = connectionHandle();
  DictionaryStatement call(env, dbc);

  if (!tableMap || !tableName) held = &serverError(ServerError::invalidRequest);
  // The buffer pointer is taken only after this call, because growing may replace the buffer.
  if (!held) held = _growWorkBuffer(kAreasEnd);
  char* areas = workBuffer_.get();
  Text* statement = nullptr;
  if (severityOf(held) < 4)
    held = keepWorse(held, getTemplate(&templatetype::callFindIt(), &statement));
  auto ownedStatement = Ref<Text>::adopt(statement);

  if (severityOf(held) < 4) {
    // The work buffer is reused, so clearing it keeps text of an earlier call from being read as a
    // result of this one.
    std::memset(areas, 0, kAreasEnd);
    const int32_t seven = 7;
    // Type code used when the call leaves the area unwritten; a NULL indicator overrides it below.
    std::memcpy(areas + kTypeOffset, &seven, sizeof seven);
    Text* schema = tableMap->getTitle();
    // Indicators hold the length without the terminator, the bound sizes include it: "ORDERS" is
    // bound with size 7 and indicator 6. ODBC reads bound parameters at execution, so these
    // variables must live until execDirect has returned.
    int32_t schemaIndicator = static_cast<int32_t>(schema->getLength());
    int32_t tableIndicator = static_cast<int32_t>(tableName->getLength());
    int32_t indicators[6] = {};
    // Turns a return code into a status and says whether to go on. A warning is kept in held and
    // the chain continues; severity 4 or more stops it before the next call.
    auto step = [&](DictionaryStatement::ReturnCode rc) {
      if (severityOf(held) < 4)
        held = keepWorse(held, _checkProcedureCall(env, dbc, call.handle(), rc, kProgram));
      return severityOf(held) < 4;
    };
    auto bindText = [&](int16_t marker, int32_t offset, int32_t size, int32_t* indicator) {
      return step(call.bindTextOutput(marker, areas + offset, size, indicator));
    };
    // The handle must be allocated before anything is bound, and execution comes last because it
    // uses all eight bindings. The numbers are the markers' positions in the statement, so they
    // may be bound in any order.
    const bool ran =
        step(call.allocate()) &&
        step(call.bindTextInput(2, schema->chars(), schemaIndicator + 1, &schemaIndicator)) &&
        step(call.bindTextInput(3, tableName->chars(), tableIndicator + 1, &tableIndicator)) &&
        bindText(1, kCodeOffset, kCodeArea, &indicators[0]) &&
        bindText(4, kNameOffset, kNameArea, &indicators[1]) &&
        bindText(5, kNameOffset + kNameArea, kNameArea, &indicators[2]) &&
        bindText(6, kNameOffset + 2 * kNameArea, kNameArea, &indicators[3]) &&
        step(call.bindLongOutput(7, areas + kTypeOffset, kTypeArea, &indicators[4])) &&
        bindText(8, kViewOffset, kViewArea, &indicators[5]) &&
        step(call.execDirect(statement->chars(), static_cast<int32_t>(statement->getLength()) + 1));
    if (ran) {
      const char* code = resultarea::text(areas + kCodeOffset, indicators[0], kCodeArea);
      // Without reportWarnings the result code is ignored, and only the first name below decides
      // whether the table was found.
      if (reportWarnings) held = keepWorse(held, _checkResultCode(code, kProgram));
      const char* n1 = resultarea::text(areas + kNameOffset, indicators[1], kNameArea);
      // A table counts as found when the first name is neither NULL nor empty.
      if (indicators[1] != DictionaryStatement::kNullData && *n1) {
        const char* n2 = resultarea::text(areas + kNameOffset + kNameArea, indicators[2], kNameArea);
        const char* n3 =
            resultarea::text(areas + kNameOffset + 2 * kNameArea, indicators[3], kNameArea);
        const char* view = resultarea::text(areas + kViewOffset, indicators[5], kViewArea);
        int32_t typeCode = 0;
        // The area is a place in a character buffer, so the value is copied out instead of being
        // read through an integer pointer. Only the size of an int32_t is used of the 8 bytes
        // bound.
        std::memcpy(&typeCode, areas + kTypeOffset, sizeof typeCode);
        // A NULL type code records no access at all rather than a guessed one.
        const int32_t access = indicators[4] == DictionaryStatement::kNullData ||
                                       indicators[4] == DictionaryStatement::kNoTotal
                                   ? 0
                                   : accessKindOfTypeCode(typeCode);
        first = Ref<Text>::adopt(new Text(n1));
        second = Ref<Text>::adopt(new Text(n2));
        third = Ref<Text>::adopt(new Text(n3));
        // Everything that does not begin with 'V', an empty text included, is taken as a table.
        type = Ref<Text>::adopt(new Text(view[0] == 'V' ? "VIEW" : "TABLE"));
        kind = Ref<Number>::adopt(new Number(access));
        if (!first || !second || !third || !type || !kind) {
          held = keepWorse(held, &outOfMemoryStatus());
        } else {
          // Set before the table is recorded, so *found can be true together with a failing status
          // from _addTable. Callers have to look at both.
          wasFound = true;
          IndexedTable* c = nullptr;
          IndexedTable* i = nullptr;
          held = keepWorse(held, _addTable(tableMap, first.get(), second.get(), third.get(),
                                           type.get(), access, nullptr, nullptr, &c, &i));
          // _addTable hands out references to the new table's column and index maps. Adopting them
          // here releases them if the caller did not ask for them.
          columns = Ref<IndexedTable>::adopt(c);
          indexes = Ref<IndexedTable>::adopt(i);
        }
      }
    }
  }
  if (found) *found = wasFound;
  handOut(name1, first.get());
  handOut(name2, second.get());
  handOut(name3, third.get());
  handOut(tableType, type.get());
  handOut(accessKind, kind.get());
  handOut(columnMap, columns.get());
  handOut(indexMap, indexes.get());
  call.drop();
  return held;
}
