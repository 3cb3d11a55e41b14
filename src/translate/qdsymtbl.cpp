// The symbol table's scopes, the snapshot of level 0, column resolution and the star lists.
#include "translate/qdsymtbl.h"

#include <array>
#include <cstdio>
#include <new>
#include <utility>

#include "catalog/qdodict.h"
#include "object/modulestatus.h"
#include "object/status.h"
#include "object/worsestatus.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/tokentext.h"
#include "table/indexedtable.h"
#include "table/table.h"
#include "translate/nodecasts.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// A scope row has five cells: the allocated flag, the table list and its count, the alias list and
// its count. The widths here must agree with the column indexes used below; kTableColumns also
// sizes the cell array in addTable.
constexpr int32_t kScopeColumns = 5;
constexpr int32_t kStartRows = 16;
constexpr int32_t kTableColumns = 8;
constexpr const char* kAmbiguousText = "SQL statement contained ambiguous column reference.";

// Reports a broken internal expectation rather than a mistake in the SQL; callers pass their own
// __LINE__ so that the status points at the check that failed.
Status* broken(int32_t line) { return assertFailed("0", "qdsymtbl", line); }

// Table operations answer statuses they keep themselves: a reference of our own makes them
// fit the rule that a caller releases what it is handed.
Status* shared(Status* status) {
  // Severity 0 becomes null, so a caller sees either null or a status it now owns and must
  // release.
  if (!status || status->severity() == 0) return nullptr;
  status->addRef();
  return status;
}

// Null means success to the callers here. A status below kFailureSeverity does not stop the work,
// which is why several callers release such a status and go on.
bool failed(const Status* status) { return severityOf(status) >= kFailureSeverity; }

Text* textOrNull(Datum* cell) { return nodecast::text(cell); }

// The table a scope cell holds. The level tables are plain tables; anything else is looked at
// the slow way.
Table* tableIn(Datum* cell) {
  if (cell && cell->isA() == &Table::desc()) return static_cast<Table*>(cell);
  return dynamic_cast<Table*>(cell);
}

// The column map a cell holds: the map itself, counted by the cell.
IndexedTable* mapOf(Datum* cell) {
  // The class must be exactly IndexedTable. A nil cell, left by a table that was added without a
  // map, gives null.
  return cell && cell->isA() == &IndexedTable::desc() ? static_cast<IndexedTable*>(cell) : nullptr;
}

// A null on either side means no match, even when both are null, so a missing qualifier does not
// equal another missing one.
bool sameText(const Text* a, const Text* b) { return a && b && a->isEqual(*b); }

// True for "Emp" against "EMP", false for "EMP" against "EMP": an exact repeat is not a case twin.
bool differOnlyInCase(const Text& a, const Text& b) {
  return a.getLength() == b.getLength() && !a.isEqual(b) && a.compareNoCase(b) == 0;
}

// Builds an error that quotes the token near the problem. The precisions cut the token to 32 and
// the message to 128 characters, which keeps the text within the buffer; a position whose value is
// not text is quoted as empty.
Status* positioned(uint32_t code, const char* message, const TokenPosition& position) {
  const auto* token = dynamic_cast<const Text*>(position.value);
  char text[256];
  std::snprintf(text, sizeof text, "Line %d, column %d (around \"%.32s\"): %.128s", position.line,
                position.column, token ? token->chars() : "", message);
  return ErrorStatus::create(code, true, "DBCAPERR", text);
}

// The counts the scope rows keep, shared and uncounted: a statement counts its tables and
// aliases without making a number for each count. Larger counts are made as they come.
constexpr int32_t kSharedCounts = kStartRows + 1;

template <size_t... N>
std::array<Number, sizeof...(N)>& countsOf(std::index_sequence<N...>) {
  // Element N holds the number N, so a count serves directly as its index. The array is static
  // because scope cells keep pointing at its elements after the call.
  static std::array<Number, sizeof...(N)> counts{Number(static_cast<int32_t>(N))...};
  return counts;
}

Status* storeCount(Table& stack, int32_t level, int32_t column, int32_t count) {
  // With kStartRows at 16, counts 0 to 16 come from the shared array, and 17 is the first that
  // goes through the integer overload of setCell.
  if (count < 0 || count >= kSharedCounts) return stack.setCell(level, column, count);
  auto& counts = countsOf(std::make_index_sequence<kSharedCounts>());
  return stack.setCell(level, column, &counts[static_cast<size_t>(count)]);
}

// A text that is not a lexer token has no place in the source, so the text itself is reported with
// zeros for the numbers.
TokenPosition positionOfText(Text* text) {
  if (const auto* token = nodecast::token(text)) return token->position();
  return TokenPosition{text, 0, 0, 0};
}

}  // namespace

// The dictionary is borrowed: it is neither counted here nor released in the destructor, so it has
// to outlive this object and its copies. An early return leaves the table members as they were,
// and the destructor tests them for null.
QdSymbolTable::QdSymbolTable(QdODBCDict* dictionary, Status** status) : dictionary_(dictionary) {
  *status = nullptr;
  if (!dictionary) {
    *status = &invalidArgumentStatus3();
    return;
  }
  // One row is enough, because the snapshot holds level 0 and no other level.
  cachedFirstScope_ = new Table(1, kScopeColumns);
  stack_ = new Table(kStartRows, kScopeColumns);
  if (!cachedFirstScope_ || !stack_) {
    *status = &outOfMemoryStatus();
    return;
  }
  *status = keepWorse(shared(cachedFirstScope_->getStatus()), shared(stack_->getStatus()));
}

// The spare pair is not carried over; a copy makes its own when it first takes a snapshot.
QdSymbolTable::QdSymbolTable(const QdSymbolTable& other)
    : Object(),
      cachedFirstScope_(other.cachedFirstScope_ ? new Table(*other.cachedFirstScope_) : nullptr),
      firstScopeHasBeenCached_(other.firstScopeHasBeenCached_),
      dictionary_(other.dictionary_),
      stack_(other.stack_ ? new Table(*other.stack_) : nullptr),
      tos_(other.tos_) {}

QdSymbolTable::~QdSymbolTable() {
  if (cachedFirstScope_) cachedFirstScope_->release();
  if (stack_) stack_->release();
  if (spareTables_) spareTables_->release();
  if (spareAliases_) spareAliases_->release();
}

const Class& QdSymbolTable::desc() {
  static Class descriptor("QdSymbolTable", {&Object::desc()},
                          {.instanceSize = sizeof(QdSymbolTable)});
  return descriptor;
}

Object* QdSymbolTable::shallowCopy() const {
  auto* copy = new QdSymbolTable(*this);
  // A copy that lacks either table would fail in the methods that dereference them without a test,
  // so it is given up and null is returned.
  if (copy && (!copy->stack_ || !copy->cachedFirstScope_)) {
    copy->release();
    return nullptr;
  }
  return copy;
}

void QdSymbolTable::printOn(std::ostream& out) const {
  out << '\n' << "_TOS " << tos_ << '\n' << "_stack: " << '\n';
  if (stack_) stack_->printOn(out);
  out << "first_scope_has_been_cached " << (firstScopeHasBeenCached_ ? 1 : 0) << '\n'
      << "cached_first_scope: " << '\n';
  if (cachedFirstScope_) cachedFirstScope_->printOn(out);
}

// ---- Levels

Table* QdSymbolTable::levelTable(const Table& stack, int32_t level, int32_t column) const {
  // tos_ can be -1 and a new level can lie past the last row, so both ends are checked before the
  // cell is read.
  if (level < 0 || level >= stack.getNumRows()) return nullptr;
  return tableIn(stack.getCell(level, column));
}

// Reads as 0 for a level past the last row, which is how pushScope learns that such a level still
// has to be set up.
int32_t QdSymbolTable::levelCount(const Table& stack, int32_t level, int32_t column) const {
  if (level < 0 || level >= stack.getNumRows()) return 0;
  return stack.getCell(level, column)->asInt32();
}

// Opens the level above tos_. Its two lists are made the first time that depth is reached and stay
// in the row after popScope, so a later push at the same depth reuses them. With no level open
// tos_ is -1, and the first push opens level 0.
Status* QdSymbolTable::pushScope() {
  const int32_t level = tos_ + 1;
  if (levelCount(*stack_, level, kIsAllocated) == 0) {
    auto tables = Ref<Table>::adopt(new Table(kStartRows, kTableColumns));
    auto aliases = Ref<Table>::adopt(new Table(kStartRows, 1));
    if (!tables || !aliases) return &outOfMemoryStatus();
    Status* status = nullptr;
    // keepWorse gathers the results of the five stores, so one test after them covers the whole
    // row.
    status = keepWorse(status, shared(storeCount(*stack_, level, kIsAllocated, 1)));
    status = keepWorse(status, shared(stack_->setCell(level, kTables, tables.get())));
    status = keepWorse(status, shared(storeCount(*stack_, level, kTablesSize, 0)));
    status = keepWorse(status, shared(stack_->setCell(level, kAliases, aliases.get())));
    status = keepWorse(status, shared(storeCount(*stack_, level, kAliasesSize, 0)));
    // Returning before tos_ is raised leaves the height unchanged when the level could not be
    // built.
    if (failed(status)) return status;
    if (status) status->release();
  }
  // A reused level must have been left empty by popScope. Leftover counts would make names from a
  // closed scope visible in the new one.
  if (levelCount(*stack_, level, kIsAllocated) != 1 || !levelTable(*stack_, level, kTables) ||
      !levelTable(*stack_, level, kAliases) || levelCount(*stack_, level, kTablesSize) != 0 ||
      levelCount(*stack_, level, kAliasesSize) != 0)
    return broken(__LINE__);
  ++tos_;
  return nullptr;
}

namespace {

// Empties the used rows of a level's table (last row first) and its count.
Status* emptyRows(Table& stack, int32_t level, int32_t tableColumn, int32_t sizeColumn) {
  // The rows stay allocated for reuse. Clearing the cells lets go of the names and column maps
  // they hold, which resetting the count alone would not do.
  Table* rows = tableIn(stack.getCell(level, tableColumn));
  const int32_t used = stack.getCell(level, sizeColumn)->asInt32();
  if (rows) {
    // Most cells of a row name nothing (no qualifier, no second or third name): storing nil
    // over nil would change nothing.
    const int32_t columns = rows->getNumCols();
    for (int32_t row = used - 1; row >= 0; --row)
      for (int32_t col = 0; col < columns; ++col) {
        if (rows->getCell(row, col) == &nilDatum()) continue;
        if (Status* s = shared(rows->setCell(row, col, static_cast<Datum*>(nullptr))); failed(s))
          return s;
      }
  }
  return shared(storeCount(stack, level, sizeColumn, 0));
}

}  // namespace

// The snapshot takes level 0's two tables over rather than copying them, and level 0 goes on
// with the empty pair the previous snapshot gave back: a statement neither copies nor destroys
// a scope.
Status* QdSymbolTable::snapshotFirstLevel() {
  // These two pointers serve as a check that level 0 really holds its lists before anything is
  // moved.
  Table* tables = levelTable(*stack_, 0, kTables);
  Table* aliases = levelTable(*stack_, 0, kAliases);
  if (!tables || !aliases) return broken(__LINE__);
  // A spare pair is made here when recycleSnapshot left none, as on the first snapshot.
  if (!spareTables_) spareTables_ = new Table(kStartRows, kTableColumns);
  if (!spareAliases_) spareAliases_ = new Table(kStartRows, 1);
  if (!spareTables_ || !spareAliases_) return &outOfMemoryStatus();
  Status* status = nullptr;
  // The snapshot must take level 0's cells before the spare pair is stored over them. In the other
  // order it would record the empty lists, and the statement's names would be lost.
  for (const int32_t column : {kIsAllocated, kTables, kTablesSize, kAliases, kAliasesSize})
    status = keepWorse(status,
                       shared(cachedFirstScope_->setCell(0, column, stack_->getCell(0, column))));
  status = keepWorse(status, shared(stack_->setCell(0, kTables, spareTables_)));
  status = keepWorse(status, shared(stack_->setCell(0, kAliases, spareAliases_)));
  // On failure the spares stay in their members and the flag stays unset, so the destructor still
  // releases the pair.
  if (failed(status)) return status;
  if (status) status->release();
  // The cells of level 0 hold their own references by now, so the members' references are dropped
  // and the members cleared. Keeping the pointers would make recycleSnapshot believe a spare pair
  // still exists.
  spareTables_->release();
  spareAliases_->release();
  spareTables_ = spareAliases_ = nullptr;
  firstScopeHasBeenCached_ = true;
  return nullptr;
}

// The snapshot's tables, emptied, become the pair the next snapshot hands to level 0; a pair
// that a copy of this symbol table shares is left to it.
Status* QdSymbolTable::recycleSnapshot() {
  // Without a snapshot there is nothing to recycle, and an existing spare must not be overwritten,
  // since its reference would be lost.
  if (!firstScopeHasBeenCached_ || spareTables_ || spareAliases_) return nullptr;
  Table* tables = levelTable(*cachedFirstScope_, 0, kTables);
  Table* aliases = levelTable(*cachedFirstScope_, 0, kAliases);
  // A count of 1 means that the snapshot's cell is the sole holder. Emptying a list with another
  // holder would erase that holder's names too.
  if (!tables || !aliases || tables->refCount() != 1 || aliases->refCount() != 1) return nullptr;
  if (Status* s = emptyRows(*cachedFirstScope_, 0, kTables, kTablesSize); failed(s)) return s;
  if (Status* s = emptyRows(*cachedFirstScope_, 0, kAliases, kAliasesSize); failed(s)) return s;
  // These references keep the pair alive when clear sets the snapshot's cells to nil right
  // afterwards.
  tables->addRef();
  aliases->addRef();
  spareTables_ = tables;
  spareAliases_ = aliases;
  return nullptr;
}

// Closes the innermost level; with none open it does nothing. The first time level 0 closes after
// a clear, its contents move to the snapshot, where resolveColumn finds them for a cursor
// specification. Later closings of level 0, and those of deeper levels, just empty the rows.
Status* QdSymbolTable::popScope() {
  if (tos_ < 0) return nullptr;
  // Once the flag is set, the snapshot keeps the first level 0 that was closed until clear resets
  // it.
  if (!firstScopeHasBeenCached_ && tos_ == 0) {
    if (Status* s = snapshotFirstLevel(); failed(s)) return s;
    // Level 0 now holds the empty pair: only its counts are left to clear.
    if (Status* s = shared(storeCount(*stack_, 0, kTablesSize, 0)); failed(s)) return s;
    if (Status* s = shared(storeCount(*stack_, 0, kAliasesSize, 0)); failed(s)) return s;
    --tos_;
    return nullptr;
  }
  if (Status* s = emptyRows(*stack_, tos_, kTables, kTablesSize); failed(s)) return s;
  if (Status* s = emptyRows(*stack_, tos_, kAliases, kAliasesSize); failed(s)) return s;
  --tos_;
  return nullptr;
}

// Returns to the state before a statement, in a fixed order: pop the levels, rescue the snapshot's
// lists as spares, then wipe the snapshot. The lists alternate: if the first statement uses pair
// A, closing level 0 gives it a new pair B and clear turns A into the spare. The second statement
// fills B, and its snapshot puts A back in level 0.
Status* QdSymbolTable::clear() {
  while (tos_ >= 0)
    if (Status* s = popScope(); failed(s)) return s;
  if (Status* s = recycleSnapshot(); failed(s)) return s;
  // This must follow recycleSnapshot, which finds the lists and their counts through these cells.
  for (int32_t col = 0; col < kScopeColumns; ++col)
    if (Status* s = shared(cachedFirstScope_->setCell(0, col, static_cast<Datum*>(nullptr)));
        failed(s))
      return s;
  firstScopeHasBeenCached_ = false;
  return nullptr;
}

Status* QdSymbolTable::checkHeight(int32_t height) const {
  // tos_ is an index and height a number of levels, so tos_ 0 goes with height 1, and -1 with
  // height 0.
  return tos_ + 1 == height ? nullptr : broken(__LINE__);
}

// ---- Adding names

// The database reads table and correlation names ignoring case: two visible names that differ
// only in case would be one name there, and a column qualified by one of them could bind to
// another table than the one chosen here.
Status* QdSymbolTable::checkCaseTwins(const ODBCTableName& odbcTbl, const Text& dbTable) const {
  // The outer levels are searched as well, because their names stay visible inside. With EMP at
  // level 0, adding emp at level 1 is refused, while adding EMP again passes.
  for (int32_t level = tos_; level >= 0; --level) {
    const Table* tables = levelTable(*stack_, level, kTables);
    const int32_t count = levelCount(*stack_, level, kTablesSize);
    for (int32_t row = 0; tables && row < count; ++row) {
      const Text* visible = textOrNull(tables->getCell(row, kDbTable));
      if (visible && differOnlyInCase(*visible, dbTable))
        return positioned(kAmbiguousColumn, kAmbiguousText, positionOfText(odbcTbl.tbl));
    }
  }
  return nullptr;
}

Status* QdSymbolTable::addTable(const ODBCTableName& odbcTbl, const QdTableName& qdTbl) {
  if (!odbcTbl.tbl || !qdTbl.table) return broken(__LINE__);
  // Running the check before a scope is opened or a row written means that a refused name leaves
  // the symbol table unchanged.
  if (Status* s = checkCaseTwins(odbcTbl, *qdTbl.table)) return s;
  // The first table or alias opens level 0 by itself, so callers need not push a scope for it.
  if (tos_ < 0)
    if (Status* s = pushScope(); failed(s)) return s;
  Table* tables = levelTable(*stack_, tos_, kTables);
  if (!tables) return broken(__LINE__);
  const int32_t row = levelCount(*stack_, tos_, kTablesSize);
  // The order must follow the column indexes that matches and resolveInLevel read by. The third
  // cell is left nil.
  Datum* const cells[kTableColumns] = {odbcTbl.qual, odbcTbl.tbl, nullptr,     qdTbl.qual,
                                       qdTbl.table,  qdTbl.name2, qdTbl.name3, qdTbl.columnMap};
  for (int32_t col = 0; col < kTableColumns; ++col)
    if (Status* s = shared(tables->setCell(row, col, cells[col])); failed(s)) return s;
  // The count is raised last. If a cell fails to store, the half-written row lies past the count,
  // so lookups do not see it and the next add writes over it.
  return shared(storeCount(*stack_, tos_, kTablesSize, row + 1));
}

// Repeated aliases are accepted here; resolveInLevel notices them when a column refers to the
// name.
Status* QdSymbolTable::addAlias(Text* alias) {
  if (!alias) return broken(__LINE__);
  if (tos_ < 0)
    if (Status* s = pushScope(); failed(s)) return s;
  Table* aliases = levelTable(*stack_, tos_, kAliases);
  if (!aliases) return broken(__LINE__);
  const int32_t row = levelCount(*stack_, tos_, kAliasesSize);
  if (Status* s = shared(aliases->setCell(row, 0, alias)); failed(s)) return s;
  return shared(storeCount(*stack_, tos_, kAliasesSize, row + 1));
}

// ---- Resolution

Status* QdSymbolTable::matches(const ODBCTableName& reference, Datum* defnQual, Datum* defnTbl,
                               bool& matched) const {
  // Compares names exactly, case included. An unqualified reference ignores the row's qualifier:
  // EMP matches a row for SCOTT.EMP, but SCOTT.EMP does not match a row for EMP that has no
  // qualifier.
  matched = false;
  if (!reference.tbl || !defnTbl) return broken(__LINE__);
  auto* qual = nodecast::text(defnQual);
  // A missing qualifier may be null or nil; a cell with some other kind of value means the row is
  // damaged.
  if (defnQual && !qual && !defnQual->isNil()) return broken(__LINE__);
  auto* tbl = nodecast::text(defnTbl);
  if (!reference.qual)
    matched = sameText(reference.tbl, tbl);
  else
    matched = sameText(reference.qual, qual) && sameText(reference.tbl, tbl);
  return nullptr;
}

// Searches a single level, aliases before tables, and reports through its reference arguments. The
// first hit fills found and foundColumn; a second hit in the same list merely sets twoMatches. The
// caller must start with the flags false, since they are set here but not reset.
Status* QdSymbolTable::resolveInLevel(const Table& stack, int32_t level, const ODBCTableName& qual,
                                      Text* column, bool searchAliases, bool isStar,
                                      bool& tableSeen, bool& match, bool& twoMatches, bool& isAlias,
                                      QdTableName& found, Ref<Text>& foundColumn) {
  // An alias has no table, so a qualified reference such as EMP.NAME skips this list.
  if (searchAliases && !qual.qual && !qual.tbl) {
    const Table* aliases = levelTable(stack, level, kAliases);
    const int32_t count = levelCount(stack, level, kAliasesSize);
    for (int32_t row = 0; aliases && row < count; ++row) {
      Text* alias = textOrNull(aliases->getCell(row, 0));
      if (!sameText(column, alias)) continue;
      if (match) {
        twoMatches = true;
        continue;
      }
      match = isAlias = true;
      foundColumn = Ref<Text>::share(alias);
      // An alias hit carries no table names, and the caller gets nulls for them.
      found = QdTableName{};
    }
  }
  // An alias hides columns of the same name in this level's tables, so the two together do not
  // count as ambiguous.
  if (match) return nullptr;
  const Table* tables = levelTable(stack, level, kTables);
  const int32_t count = levelCount(stack, level, kTablesSize);
  for (int32_t row = 0; tables && row < count; ++row) {
    // Without a table name in the reference, each table of the level is a candidate and its column
    // map decides.
    bool candidate = !qual.tbl;
    if (!candidate) {
      if (Status* s = matches(qual, tables->getCell(row, kOdbcQualifier),
                              tables->getCell(row, kOdbcTable), candidate))
        return s;
    }
    if (!candidate) continue;
    // Set before the column is looked up, so that resolveColumn can tell a missing column from an
    // unknown table.
    tableSeen = true;
    Ref<Text> dbName;
    // A star names no column to look up, so a matching table is a hit by itself. Two matching
    // rows, such as A.EMP and B.EMP for EMP.*, are ambiguous.
    if (isStar) {
      dbName = Ref<Text>::share(column);
    } else {
      bool inMap = false;
      Text* answered = nullptr;
      Status* s = dictionary_->findColumnInMap(mapOf(tables->getCell(row, kColumnMap)), column,
                                               &inMap, &answered);
      // Adopted before the status is tested, so that a name answered along with a failure is
      // released too.
      dbName = Ref<Text>::adopt(answered);
      if (failed(s)) return s;
      if (s) s->release();
      if (!inMap) continue;
    }
    // The loop runs on after a hit, because a second table with the same column is what makes the
    // reference ambiguous.
    if (match) {
      twoMatches = true;
      continue;
    }
    match = true;
    foundColumn = dbName;
    // These pointers are borrowed from the row's cells; resolveColumn takes references of its own
    // before handing them out.
    found.qual = textOrNull(tables->getCell(row, kDbQualifier));
    found.table = textOrNull(tables->getCell(row, kDbTable));
    found.name2 = textOrNull(tables->getCell(row, kDbName2));
    found.name3 = textOrNull(tables->getCell(row, kDbName3));
  }
  return nullptr;
}

// Walks from the innermost level outwards and stops at the first level with a hit, so an inner
// name hides an outer one. If level 1 and level 0 both have NAME, level 1 wins without an
// ambiguity error. The output arguments are written on success only.
Status* QdSymbolTable::resolveColumn(const ODBCTableName& odbcColQual, Text* odbcCol,
                                     const TokenPosition& position, bool notFoundOk,
                                     bool searchAliases, bool inCursorSpec, bool isStar,
                                     bool& isAlias, QdTableName& qdTbl, Text*& qdCol) {
  if (odbcColQual.qual && !odbcColQual.tbl) return broken(__LINE__);
  if (!odbcCol) return broken(__LINE__);
  // A star must be qualified, must be the lexer's own star symbol, compared by address, and cannot
  // occur in a cursor specification.
  if (isStar && (!odbcColQual.tbl || odbcCol != &ODBCLexer::starSym() || inCursorSpec))
    return broken(__LINE__);
  const Table* stack = stack_;
  int32_t top = tos_;
  // The names are then looked up in the snapshot of level 0. Its table has one row, so the walk
  // starts and ends at level 0.
  if (inCursorSpec) {
    if (!firstScopeHasBeenCached_) return broken(__LINE__);
    stack = cachedFirstScope_;
    top = 0;
  }
  bool match = false, twoMatches = false, tableSeen = false, alias = false;
  QdTableName found;
  Ref<Text> foundColumn;
  for (int32_t level = top; level >= 0 && !match; --level) {
    if (Status* s = resolveInLevel(*stack, level, odbcColQual, odbcCol, searchAliases, isStar,
                                   tableSeen, match, twoMatches, alias, found, foundColumn))
      return s;
  }
  // Tested before the not-found case, so notFoundOk does not excuse an ambiguous reference.
  if (twoMatches) return positioned(kAmbiguousColumn, kAmbiguousText, position);
  if (!match) {
    if (!notFoundOk) {
      // The table is blamed when no level had a match for it. If one was seen, the error names the
      // column instead, and the position changes with it.
      if (odbcColQual.tbl && !tableSeen)
        return positioned(kUndefinedTable, "SQL statement used undefined table name.",
                          positionOfText(odbcColQual.tbl));
      return positioned(kNonexistentColumn,
                        "SQL statement referenced a nonexistent column in a table or view.",
                        position);
    }
    // With notFoundOk the reference comes back as it was written, and name2 and name3 stay null.
    found = QdTableName{};
    found.qual = odbcColQual.qual;
    found.table = odbcColQual.tbl;
    foundColumn = Ref<Text>::share(odbcCol);
  }
  isAlias = alias;
  // From here the caller owns a reference to each name it gets and must release it; leak keeps the
  // Ref temporaries from dropping them.
  qdTbl.qual = Ref<Text>::share(found.qual).leak();
  qdTbl.table = Ref<Text>::share(found.table).leak();
  qdTbl.name2 = Ref<Text>::share(found.name2).leak();
  qdTbl.name3 = Ref<Text>::share(found.name3).leak();
  qdCol = foundColumn.leak();
  return nullptr;
}

// ---- Star lists

Status* QdSymbolTable::appendColumnNames(IndexedTable* columnMap, Table& names) {
  Table* answered = nullptr;
  Status* s = dictionary_->columnNamesInOrder(columnMap, &answered);
  auto columnNames = Ref<Table>::adopt(answered);
  if (failed(s)) return s;
  if (s) s->release();
  if (!columnNames) return nullptr;
  // New names go after the rows already there: if names has 3 rows, the next map's columns start
  // at row 3. That lets columnsOfScope join several tables into one list.
  int32_t row = names.getNumRows();
  for (int32_t i = 0; i < columnNames->getNumRows(); ++i, ++row)
    if (Status* set = shared(names.setCell(row, 0, columnNames->getCell(i, 0))); failed(set))
      return set;
  return nullptr;
}

// Lists the columns of the innermost level, in the order the tables were added. A level without
// tables gives an empty list, not null; on an error the partial list is dropped and the caller's
// pointer stays null.
Status* QdSymbolTable::columnsOfScope(Table** names) {
  *names = nullptr;
  if (tos_ < 0) return broken(__LINE__);
  auto result = Ref<Table>::adopt(new Table());
  if (!result) return &outOfMemoryStatus();
  const Table* tables = levelTable(*stack_, tos_, kTables);
  const int32_t count = levelCount(*stack_, tos_, kTablesSize);
  for (int32_t row = 0; tables && row < count; ++row)
    if (Status* s = appendColumnNames(mapOf(tables->getCell(row, kColumnMap)), *result); failed(s))
      return s;
  *names = result.leak();
  return nullptr;
}

// Expands a star for one table of the innermost level; outer levels are not searched. A null
// status with a null list means that no table matched, so the caller has to test the list as well.
Status* QdSymbolTable::columnsOfTable(const ODBCTableName& reference, Table** cols) {
  if (tos_ < 0 || !cols) return broken(__LINE__);
  *cols = nullptr;
  const Table* tables = levelTable(*stack_, tos_, kTables);
  const int32_t count = levelCount(*stack_, tos_, kTablesSize);
  for (int32_t row = 0; tables && row < count; ++row) {
    bool matched = false;
    if (Status* s = matches(reference, tables->getCell(row, kOdbcQualifier),
                            tables->getCell(row, kOdbcTable), matched))
      return s;
    if (!matched) continue;
    auto result = Ref<Table>::adopt(new Table());
    if (!result) return &outOfMemoryStatus();
    if (Status* s = appendColumnNames(mapOf(tables->getCell(row, kColumnMap)), *result); failed(s))
      return s;
    *cols = result.leak();
    // The first matching row ends the search, so unlike resolveColumn this does not report a
    // second match as ambiguous.
    return nullptr;
  }
  return nullptr;
}
