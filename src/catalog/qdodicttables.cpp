// The Tables request over the dictionary maps: the qualifier, owner and type listings and the
// table listing with its patterns and type list; and the argument readers and value order that
// every map-based catalog run shares.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/qdodict.h"
#include "catalog/tablesorder.h"
#include "common/servererrors.h"
#include "dbaccess/dbcapsule.h"
#include "object/allocating.h"
#include "object/worsestatus.h"
#include "table/tableinitparser.h"
#include "value/number.h"

namespace {

// Decides from the arguments which of four answers is wanted and fills the data table from the
// dictionary maps. The qualifier and type listings write through RowWriter and are then trimmed
// and sorted as a table; the owner listing is empty. The table listing instead gathers rows in a
// vector, sorts them there and writes them in one pass. Both ways order rows through tablesorder,
// by type, qualifier and name. A null argument and an empty one differ throughout: a null
// qualifier matches every schema, an empty one means local tables and the current qualifier.
constexpr int32_t kTablesColumns = 5;
constexpr int32_t kGrowth = 50;
constexpr int32_t kCurrentBit = 1;
constexpr int32_t kReadableBit = 2;
enum TablesColumn : int32_t { kQualifier = 0, kOwner = 1, kName = 2, kType = 3 };

// Built on first use and kept until the program ends, so callers can pass its address without
// owning it.
Text& tableTypeText() {
  static Text type("TABLE");
  return type;
}
Text& viewTypeText() {
  static Text type("VIEW");
  return type;
}

Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

// False for a null pointer, so an argument that was not given does not count as empty.
bool isEmpty(const Text* text) { return text && text->getLength() == 0; }
bool isMatchAll(const Text* text) { return text && text->compare("%") == 0; }

IndexedTable* mapIn(Datum* value) {
  return value && value->isKindOf(IndexedTable::desc()) ? static_cast<IndexedTable*>(value)
                                                        : nullptr;
}

// Requires all the bits asked for: with bits 3, a kind of 1 fails and a kind of 7 passes. A value
// that is no number fails too.
bool hasBits(Datum* kind, int32_t bits) {
  return kind && kind->isKindOf(Number::desc()) && (kind->asInt32() & bits) == bits;
}

Status* keep(Status* held, Status* fresh) { return keepWorse(held, successAsNone(fresh)); }

// Strips spaces and tabs at both ends, so " view " becomes VIEW; an entry of blanks becomes an
// empty string.
std::string upperTrimmed(const Text& entry) {
  std::string s(entry.chars());
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  s.erase(0, std::find_if_not(s.begin(), s.end(), blank) - s.begin());
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The wanted table types: none means every type. An entry that is no text wants nothing.
struct TypeList {
  bool everyType = true;
  std::vector<std::string> entries;

  bool passes(Datum* type) const {
    if (everyType) return true;
    const Text* text = textIn(type);
    // The comparison is exact: entries are in upper case, but the type from the map is taken as it
    // is.
    return text && std::find(entries.begin(), entries.end(), text->chars()) != entries.end();
  }
};

// Reads the list through the standard library's streams and strings, which may throw.
Status* typeListOf(Text* argument, TypeList* list) {
  // Fills the list from the first row of the parsed argument. The list is changed only at the end,
  // so after a parse failure it still accepts every type.
  std::istringstream in(std::string(argument->chars(), argument->getLength()));
  TableInitParser parser(in, true, false, false, false);
  Table* parsed = nullptr;
  Status* status = parser.parse(&parsed);
  auto table = Ref<Table>::adopt(parsed);
  if (severityOf(status) >= 4) return status;
  if (status) status->release();
  bool table_ = false, view = false;
  std::vector<std::string> entries;
  for (int32_t col = 0; table && table->getNumRows() > 0 && col < table->getNumCols(); ++col) {
    const Text* entry = textIn(table->getCell(0, col));
    // An entry that is no text still takes a place in the list, which keeps the list from
    // accepting everything.
    entries.push_back(entry ? upperTrimmed(*entry) : std::string("\x01"));
    table_ = table_ || entries.back() == "TABLE";
    view = view || entries.back() == "VIEW";
  }
  // TABLE and VIEW together leave everyType set, so a table of some third type passes as well.
  // TABLE alone restricts the list to that entry.
  if (table_ && view) return nullptr;
  list->everyType = false;
  list->entries = std::move(entries);
  return nullptr;
}

// A null, empty or "%" argument leaves the list accepting every type.
Status* readTypeList(Text* argument, TypeList* list) {
  if (!argument || argument->getLength() == 0 || isMatchAll(argument)) return nullptr;
  Status* status = nullptr;
  if (Status* failed = allocating([&] { status = typeListOf(argument, list); })) return failed;
  return status;
}

// Rows are appended to the data table, which grows in steps.
class RowWriter {
 public:
  RowWriter(Table* data, int32_t columns) : data_(data), columns_(columns) {}

  // Makes sure that the row at written_ exists. Starting from an empty table, the first call grows
  // it to 50 rows and the call after 50 advances grows it to 100. The surplus has to be cut by the
  // caller.
  Status* next() {
    if (data_->getNumRows() > written_) return nullptr;
    return successAsNone(data_->resize(written_ + kGrowth, columns_));
  }
  void set(int32_t col, Datum* value) { Ref<Status>::adopt(data_->setCell(written_, col, value)); }
  // Needed because the data table may arrive with rows that hold old values.
  void clearRow() {
    for (int32_t col = 0; col < columns_; ++col) set(col, nullptr);
  }
  void advance() { ++written_; }
  int32_t written() const { return written_; }

 private:
  Table* data_;
  int32_t columns_;
  int32_t written_ = 0;
};

// A row of the data table that the table sort compares, in the order's columns.
tablesorder::Row listedRow(const TableSortRecord& record) {
  const AbsTable& table = *record.table;
  return tablesorder::rowOf(table.getCell(record.row, kType),
                            table.getCell(record.row, kQualifier),
                            table.getCell(record.row, kName));
}

// The data table gets the rows in their order at once, so the listing needs no table sort; the
// rows it arrived with are cleared, the rows it grows by are NULL already.
Status* writeListedTables(Table& data, std::vector<tablesorder::Row>& listed) {
  tablesorder::sort(listed);
  // Read before the resize, since afterwards the rows that came with the table cannot be told from
  // new ones.
  const int32_t arrived = data.getNumRows();
  const auto count = static_cast<int32_t>(listed.size());
  Status* status = successAsNone(data.resize(count, kTablesColumns));
  if (severityOf(status) >= 4) return status;
  for (int32_t row = 0; row < count; ++row) {
    const tablesorder::Row& table = listed[static_cast<size_t>(row)];
    if (row < arrived)
      for (int32_t col : {int32_t{kOwner}, int32_t{4}})
        Ref<Status>::adopt(data.setCell(row, col, static_cast<Datum*>(nullptr)));
    // The keys stand in sort order, not in column order: 0 is the type, 1 the qualifier, 2 the
    // name.
    Ref<Status>::adopt(data.setCell(row, kQualifier, table.keys[1].cell));
    Ref<Status>::adopt(data.setCell(row, kName, table.keys[2].cell));
    Ref<Status>::adopt(data.setCell(row, kType, table.keys[0].cell));
  }
  return status;
}

}  // namespace

// Returns false only for a value that is neither NULL nor text. A missing request or a NULL cell
// succeeds with a null *text, so callers must test the pointer.
bool QdODBCDict::requestText(Table* request, int32_t cell, Text** text) {
  Datum* value = request ? request->getCell(0, cell) : nullptr;
  *text = textIn(value);
  return !value || value->isNil() || *text;
}

// A missing or NULL value reads as 0 and succeeds; a value of another kind than number fails, also
// with 0.
bool QdODBCDict::requestNumber(Table* request, int32_t cell, int32_t* value) {
  Datum* datum = request ? request->getCell(0, cell) : nullptr;
  *value = 0;
  if (!datum || datum->isNil()) return true;
  if (!datum->isKindOf(Number::desc())) return false;
  *value = datum->asInt32();
  return true;
}

bool QdODBCDict::isAcceptedOwner(const Text* owner) {
  return !owner || owner->getLength() == 0 || isMatchAll(owner);
}

// NULL sorts before other values and equals another NULL. The result is reduced to -1, 0 or 1.
int QdODBCDict::compareCatalogValues(const Datum* first, const Datum* second) {
  const bool firstNil = !first || first->isNil();
  const bool secondNil = !second || second->isNil();
  if (firstNil || secondNil) return firstNil == secondNil ? 0 : (firstNil ? -1 : 1);
  const int32_t order = first->compare(*second);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Returns a reference that the caller must release, or null without a capsule or when the
// qualifier is no text. The share is taken before the local reference ends.
Text* QdODBCDict::currentQualifierText() const {
  if (!capsule_) return nullptr;
  auto qualifier = Ref<Datum>::adopt(capsule_->getCurrentQualifier());
  return Ref<Text>::share(textIn(qualifier.get())).leak();
}

int QdODBCDict::_compareTablesRows(const void* first, const void* second) {
  return tablesorder::compare(listedRow(*static_cast<const TableSortRecord*>(first)),
                              listedRow(*static_cast<const TableSortRecord*>(second)));
}

Status* QdODBCDict::tables(Cursor*, Table* request, Table* data) {
  Text *qualifier = nullptr, *owner = nullptr, *name = nullptr, *type = nullptr;
  Status* held = nullptr;
  RowWriter rows(data, kTablesColumns);
  // The table listing gathers its rows here; the other answers write theirs as they go.
  bool listing = false;
  std::vector<tablesorder::Row> listed;
  const bool wellFormed = requestText(request, 2, &qualifier) && requestText(request, 3, &owner) &&
                          requestText(request, 4, &name) && requestText(request, 5, &type);

  auto body = [&]() {
    if (!wellFormed) {
      held = &serverError(ServerError::invalidRequest);
      return;
    }
    if (!isAcceptedOwner(owner)) {
      held = &serverError(ServerError::featureNotProvided);
      return;
    }
    // Called for each request, where SpecialColumns and Statistics load only when nothing is
    // loaded yet. The maps are used only after the severity check.
    held = keep(held, _loadDictionary(nullptr));
    if (severityOf(held) >= 4) return;

    IndexedTable& schemas = *schemaMap_;
    // The owner and name must be empty, not null; with a null name the request falls through to
    // the table listing.
    if (isMatchAll(qualifier) && isEmpty(owner) && isEmpty(name)) {
      const bool anyLocal = localTableMap_ && localTableMap_->getNumRows() > 0;
      // Sized for the largest answer: three schemas and a local table give four rows. Schemas
      // without bit 1 are left out, and the rows they leave unused are trimmed at the end.
      held = keep(held, data->resize(schemas.getNumRows() + (anyLocal ? 1 : 0), kTablesColumns));
      if (severityOf(held) >= 4) return;
      auto addQualifier = [&](Datum* value) {
        rows.clearRow();
        rows.set(kQualifier, value);
        rows.advance();
      };
      if (anyLocal) addQualifier(&emptyText());
      for (int32_t r = 0; r < schemas.getNumRows(); ++r)
        if (hasBits(schemas.getCell(r, 3), 1)) addQualifier(schemas.getCell(r, 0));
      return;
    }
    // Owners are not listed, so this form of the request gives no rows.
    if (isMatchAll(owner) && isEmpty(qualifier) && isEmpty(name)) return;
    if (isMatchAll(type) && isEmpty(qualifier) && isEmpty(owner) && isEmpty(name)) {
      for (Text* listed : {&tableTypeText(), &viewTypeText()}) {
        held = keep(held, rows.next());
        if (severityOf(held) >= 4) return;
        rows.clearRow();
        rows.set(kType, listed);
        rows.advance();
      }
      return;
    }

    TypeList types;
    held = keep(held, readTypeList(type, &types));
    if (severityOf(held) >= 4) return;
    const bool everyQualifier = !qualifier || isMatchAll(qualifier);
    const bool emptyQualifier = isEmpty(qualifier);
    const bool everyName = !name || isMatchAll(name);

    // One table row: counts, its name matches, its type passes; then it is listed.
    listing = true;
    // Returns false only on a severe status, which ends the whole listing; a row that is merely
    // filtered out returns true. In the maps, cell 0 is the name, 4 the type and 5 the kind bits.
    auto offer = [&](IndexedTable& map, int32_t r, Datum* shownQualifier, int32_t bits) {
      if (!hasBits(map.getCell(r, 5), bits)) return true;
      Text* tableName = textIn(map.getCell(r, 0));
      if (!tableName) return true;
      bool matches = true;
      if (!everyName) held = keep(held, matchesPattern(tableName, name, &matches));
      if (severityOf(held) >= 4) return false;
      if (!matches || !types.passes(map.getCell(r, 4))) return true;
      held = keep(held, allocating([&] {
                    listed.push_back(tablesorder::rowOf(map.getCell(r, 4), shownQualifier, tableName));
                  }));
      return severityOf(held) < 4;
    };

    // Local tables appear under an empty qualifier, so they are left out when a specific qualifier
    // is given. They need both kind bits, schema tables just the current bit.
    if ((everyQualifier || emptyQualifier) && localTableMap_) {
      IndexedTable& local = *localTableMap_;
      for (int32_t r = 0; r < local.getNumRows(); ++r)
        if (!offer(local, r, &emptyText(), kCurrentBit | kReadableBit)) return;
    }
    // The current qualifier names one schema, as in Columns: it is no search pattern.
    Ref<Text> currentQualifier;
    if (emptyQualifier) currentQualifier = Ref<Text>::adopt(currentQualifierText());
    for (int32_t s = 0; s < schemas.getNumRows(); ++s) {
      if (!hasBits(schemas.getCell(s, 3), 1)) continue;
      Text* schemaName = textIn(schemas.getCell(s, 0));
      IndexedTable* map = mapIn(schemas.getCell(s, 2));
      if (!schemaName || !map) continue;
      if (emptyQualifier) {
        // If there is no current qualifier, each schema is skipped and just the local tables
        // remain.
        if (!currentQualifier || !schemaName->isEqual(*currentQualifier)) continue;
      } else if (!everyQualifier) {
        bool matches = false;
        held = keep(held, matchesPattern(schemaName, qualifier, &matches));
        if (severityOf(held) >= 4) return;
        if (!matches) continue;
      }
      for (int32_t r = 0; r < map->getNumRows(); ++r)
        if (!offer(*map, r, schemaName, kCurrentBit)) return;
    }
  };
  body();

  // The rows gathered before an error are written too, and the worse of the two statuses is
  // returned.
  if (listing) return keepWorse(held, writeListedTables(*data, listed));
  // Cuts the table to the rows written, so the type listing shrinks from its growth step to two
  // rows; after an early error it becomes empty.
  Ref<Status>::adopt(data->resize(rows.written(), kTablesColumns));
  held = keep(held, data->sortRows(&_compareTablesRows, 0));
  return held;
}
