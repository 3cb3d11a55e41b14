// Table discovery: the listing of what the database offers as ODBC tables (base tables, views,
// associations, multivalued columns, and the select lists saved for the current schema's
// tables), built from the listing templates' statements on a dictionary cursor.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "catalog/qdodict.h"
#include "common/servererrors.h"
#include "dbaccess/cursor.h"
#include "dbaccess/dbcapsule.h"
#include "object/allocating.h"
#include "object/worsestatus.h"

namespace {

// Columns 0 to 6 of a finished listing row hold the schema, ODBC name, base table, second name,
// select list, type text and a number. The templates' results may be narrower, so they are widened
// to this before the rows are rewritten.
constexpr int32_t kListingColumns = 7;
constexpr int32_t kListingGrowth = 20;
// Starting size of the select-list table, not a limit: _findSelectLists adds a row when all are in
// use.
constexpr int32_t kSelectListRows = 20;
constexpr int32_t kSelectListThreshold = 10;
constexpr int32_t kNoSavedListsFile = 950390;
constexpr int32_t kSelectKind = 15;

// Null and values of another class both come back as nullptr, so one test covers both.
Text* textIn(Datum* value) {
  return value && value->isKindOf(Text::desc()) ? static_cast<Text*>(value) : nullptr;
}

// The reference is borrowed from the cell. A caller that overwrites the cell or still needs the
// text afterwards must take a Ref on it.
Text& textOrEmpty(Datum* value) {
  Text* text = textIn(value);
  return text ? *text : emptyText();
}

// Running out of rows is the normal end of a fetch that asks for all of them, so that status is
// released and becomes null. Other statuses go on through successAsNone.
Status* dropEndOfData(Status* status) {
  if (status && status->code() == serverError(ServerError::endOfData).code()) {
    status->release();
    return nullptr;
  }
  return successAsNone(status);
}

// Runs a SELECT and fetches all its rows into *rows.
Status* runSelect(Cursor& cursor, Text* statement, Table* information, Table* parameters,
                  AbsTable** rows) {
  *rows = nullptr;
  // An execution status below 4 is kept and the fetch still runs; from 4 on, *rows stays null.
  Status* held = successAsNone(cursor.execDirect(kSelectKind, information, statement, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 parameters));
  if (severityOf(held) >= 4) return held;
  int32_t fetched = 0;
  AbsTable* table = nullptr;
  held = keepWorse(held, dropEndOfData(cursor.fetchIntoTable(-1, &fetched, &table, false)));
  if (severityOf(held) >= 4) {
    // A failed fetch may still have handed out a table. It is released here because the caller
    // sees only the null in *rows.
    if (table) table->release();
    return held;
  }
  // With this, a status below 4 means that *rows is set, which callers rely on when they use the
  // rows without a null test.
  if (!table) return keepWorse(held, &outOfMemoryStatus());
  *rows = table;
  return held;
}

// Columns are only ever added: a result of 6 columns becomes 7 wide, one of 9 keeps its 9.
Status* fitColumns(AbsTable& table, int32_t rows) {
  return successAsNone(table.resize(rows, std::max(table.getNumCols(), kListingColumns)));
}

Status* setText(AbsTable& table, int32_t row, int32_t col, Text* value) {
  return successAsNone(table.setCell(row, col, value));
}

// "ORDERS" and "ITEMS" give "ORDERS_ITEMS". The result is empty when the allocation fails, so each
// caller tests it before use.
Ref<Text> joined(const Text& first, const Text& second) {
  auto name = Ref<Text>::adopt(new Text(first));
  if (!name) return name;
  name->append("_");
  name->append(second);
  return name;
}

// The words of a select-list text, split at blanks from the end: the last word first.
std::vector<std::string> wordsFromTheEnd(const Text& names) {
  // The text is copied because the splitting cuts it in place by writing terminators, and the
  // source text belongs to a result row.
  std::vector<char> buffer(names.chars(), names.chars() + names.getLength());
  buffer.push_back('\0');
  QdODBCDict::trimBlanks(buffer.data());
  std::vector<std::string> words;
  // "A B C" gives "C", then "B" from the remaining "A B". "A" has no blank left, ends the loop and
  // is added after it.
  while (char* blank = std::strrchr(buffer.data(), ' ')) {
    *blank = '\0';
    std::vector<char> word(blank + 1, blank + 1 + std::strlen(blank + 1) + 1);
    QdODBCDict::trimBlanks(word.data());
    words.emplace_back(word.data());
    // Trimming what is left after each cut keeps a run of several blanks from producing empty
    // words.
    QdODBCDict::trimBlanks(buffer.data());
  }
  // The remainder is added even when it is empty, so an empty text gives one empty word and the
  // result is never without an element.
  words.emplace_back(buffer.data());
  return words;
}


// What the passes over the listing share: the dictionary, its cursor, the select-list table
// with its rows in use, and the saved lists.
struct SelectListWork {
  explicit SelectListWork(QdODBCDict& owner) : dict(owner) {}
  QdODBCDict& dict;
  Cursor* cursor = nullptr;
  // Column 0 holds a base table's name, column 1 a one-column table of the select lists kept for
  // it. The association pass fills it and the multivalued pass only reads it.
  Ref<IndexedTable> lists;
  // Rows of lists filled so far, which is also the index of the next free one. Rows from here on
  // are preallocated and empty.
  int32_t inUse = 0;
  // Stays empty when noSavedLists is set, so that flag must be tested before select lists are
  // looked for.
  Ref<IndexedTable> saved;
  bool noSavedLists = false;
};

// Grows the listing by 20 rows before its first select-list row.
Status* growOnce(AbsTable& table, int32_t rows, bool* grown) {
  // Without select lists the table is never enlarged. If the 20 extra rows run out,
  // _addSelectListRows extends the table row by row.
  if (*grown) return nullptr;
  *grown = true;
  return fitColumns(table, rows + kListingGrowth);
}

// After a pass: a grown table is cut to the rows used.
Status* cutToUsed(AbsTable& table, int32_t rows, bool grown, int32_t nextFree) {
  // With 30 listed rows and 5 select-list rows the table has grown to 50 and is cut to 35. With 25
  // it was extended to exactly 55, so nothing is left to cut.
  return grown && nextFree < rows + kListingGrowth ? fitColumns(table, nextFree) : nullptr;
}

// Associations keep their base and get the rest of their name as second name; views and base
// tables are their own base. Tables of the current schema get their select lists' rows.
Status* rewriteAssociationRows(AbsTable& a, SelectListWork& work, Text* currentSchema) {
  // The count is taken before the table grows, so the loop visits only the rows of the statement
  // and not the select-list rows appended behind them.
  const int32_t n = a.getNumRows();
  int32_t nextFree = n;
  bool grown = false;
  // Widening comes first because the loop writes columns up to 6, which the result need not have.
  Status* held = fitColumns(a, n);
  // The rows of one type share its text.
  auto tableType = Ref<Text>::adopt(new Text("TABLE"));
  auto viewType = Ref<Text>::adopt(new Text("VIEW"));
  if (!tableType || !viewType) return keepWorse(held, &outOfMemoryStatus());
  for (int32_t r = 0; r < n && severityOf(held) < 4; ++r) {
    // The Refs keep both texts alive while column 2 is overwritten and the table possibly resized;
    // both are still needed for the select-list rows below.
    auto name = Ref<Text>::share(&textOrEmpty(a.getCell(r, 1)));
    auto base = Ref<Text>::share(&textOrEmpty(a.getCell(r, 2)));
    Text* kindText = textIn(a.getCell(r, 5));
    const char kind = kindText && kindText->getLength() > 0 ? kindText->chars()[0] : '\0';
    Ref<Text> second = Ref<Text>::share(&emptyText());
    Text* typeText = tableType.get();
    if (kind == 'A') {
      // The prefix is the base name and one separator. For base "ORDERS" and name "ORDERS_ITEMS"
      // it is 7, so the second name is the remaining 5 characters, "ITEMS". A name no longer than
      // the prefix leaves the second name empty.
      const uint32_t prefix = base->getLength() + 1;
      if (name->getLength() > prefix)
        second = Ref<Text>::adopt(new Text(name->chars() + prefix, name->getLength() - prefix,
                                           true));
    } else {
      if (kind == 'V') typeText = viewType.get();
      // Every kind except 'A' comes here, also a row without a kind text. Only 'V' changes the
      // type text.
      base = name;
    }
    if (!second) return keepWorse(held, &outOfMemoryStatus());
    Ref<Status>::adopt(a.setCell(r, 2, base.get()));
    Ref<Status>::adopt(a.setCell(r, 3, second.get()));
    Ref<Status>::adopt(a.setCell(r, 4, &emptyText()));
    Ref<Status>::adopt(a.setCell(r, 5, typeText));
    Ref<Status>::adopt(a.setCell(r, 6, int32_t{7}));

    Text* rowSchema = textIn(a.getCell(r, 0));
    // Select lists are attached only in the current schema. When that is unknown, no row gets past
    // this test, work.lists stays empty and the multivalued pass finds nothing in it either.
    if (work.noSavedLists || !currentSchema || !rowSchema || !rowSchema->isEqual(*currentSchema))
      continue;
    // The lookup comes first so that a base already recorded, by its own row or by another
    // association, costs no second statement. Kind 'S' never starts a search but still uses lists
    // recorded under its name.
    if (work.lists->lookupRow(*base, 0) < 0 && kind != 'S')
      held = keepWorse(held, work.dict._findSelectLists(work.lists.get(), work.saved.get(),
                                                        base.get(), &work.inUse, work.cursor));
    if (severityOf(held) >= 4) break;
    // The lookup is repeated because the search may just have added the row. It is still negative
    // when the statement returned nothing for this base.
    const int32_t listRow = work.lists->lookupRow(*base, 0);
    if (listRow < 0) continue;
    held = keepWorse(held, growOnce(a, n, &grown));
    held = keepWorse(held, work.dict._addSelectListRows(&a, work.lists.get(), base.get(),
                                                        typeText, second.get(), name.get(),
                                                        r, &nextFree, listRow));
  }
  // The spare rows must go before the merge, which copies or keeps every row of the table.
  if (severityOf(held) < 4) held = keepWorse(held, cutToUsed(a, n, grown, nextFree));
  return held;
}

// Multivalued columns that belong to no association: named base "_" column, with the select
// lists already found for their base (no schema test and no new statement here).
Status* rewriteMultivaluedRows(AbsTable& v, SelectListWork& work) {
  // As in the association pass, the count is fixed before select-list rows are appended.
  const int32_t m = v.getNumRows();
  int32_t nextFree = m;
  bool grown = false;
  Status* held = fitColumns(v, m);
  auto tableType = Ref<Text>::adopt(new Text("TABLE"));
  if (!tableType) return keepWorse(held, &outOfMemoryStatus());
  for (int32_t r = 0; r < m && severityOf(held) < 4; ++r) {
    auto base = Ref<Text>::share(&textOrEmpty(v.getCell(r, 2)));
    auto column = Ref<Text>::share(&textOrEmpty(v.getCell(r, 3)));
    // The parts come from columns 2 and 3 and stay there as base and second name; only the
    // combined name in column 1 is new.
    auto name = joined(*base, *column);
    if (!name) return keepWorse(held, &outOfMemoryStatus());
    Ref<Status>::adopt(v.setCell(r, 1, name.get()));
    Ref<Status>::adopt(v.setCell(r, 4, &emptyText()));
    Ref<Status>::adopt(v.setCell(r, 5, tableType.get()));
    Ref<Status>::adopt(v.setCell(r, 6, int32_t{7}));
    if (work.noSavedLists) continue;
    // Only the association pass fills work.lists, so it has to run before this one. A base it did
    // not record gets no select-list rows here.
    const int32_t listRow = work.lists->lookupRow(*base, 0);
    if (listRow < 0) continue;
    held = keepWorse(held, growOnce(v, m, &grown));
    held = keepWorse(held, work.dict._addSelectListRows(&v, work.lists.get(), base.get(),
                                                        tableType.get(), column.get(), name.get(),
                                                        r, &nextFree, listRow));
  }
  if (severityOf(held) < 4) held = keepWorse(held, cutToUsed(v, m, grown, nextFree));
  return held;
}

// Whether the rows already stand in the order of a sort on the column; the sort keeps equal
// rows in place, so it would change nothing then.
bool inColumnOrder(const AbsTable& table, int32_t col) {
  // Comparing neighbours is enough for the whole column. Equal values count as ordered, and a
  // table of no or one row passes without a comparison.
  for (int32_t row = 1; row < table.getNumRows(); ++row)
    if (table.getCell(row - 1, col)->compare(*table.getCell(row, col)) > 0) return false;
  return true;
}

// The longer table takes the other's rows and is sorted on the schema, so that the rows of one
// schema lie together.
Status* mergeListings(Ref<AbsTable>& a, Ref<AbsTable>& v, AbsTable** listing) {
  // Appending to the longer table copies the fewer rows. With equal counts the multivalued table
  // takes the associations' rows.
  const bool assocsLonger = a->getNumRows() > v->getNumRows();
  Ref<AbsTable>& longer = assocsLonger ? a : v;
  AbsTable& shorter = assocsLonger ? *v : *a;
  Status* held = nullptr;
  // The destination row is the longer table's count before the call, so the copied rows go
  // directly behind its own.
  if (shorter.getNumRows() > 0)
    held = successAsNone(longer->setRows(shorter, longer->getNumRows(), shorter.getNumRows()));
  if (severityOf(held) < 4 && !inColumnOrder(*longer, 0))
    held = keepWorse(held, successAsNone(longer->sortByColumn(0)));
  // A second reference is leaked to the caller, since a and v keep theirs until they are
  // destroyed. On failure *listing keeps the null its caller set.
  if (severityOf(held) < 4) *listing = Ref<AbsTable>(longer).leak();
  return held;
}

}  // namespace

// The statement text comes from a template. With a schema, the schema goes in as a parameter
// through the dictionary's shared one-row table; without one, no parameter tables are passed. The
// caller owns *rows.
Status* QdODBCDict::runListingStatement(Cursor* cursor, Text* templateType, Text* schema,
                                        AbsTable** rows) {
  *rows = nullptr;
  Text* found = nullptr;
  Status* held = getTemplate(templateType, &found);
  auto statement = Ref<Text>::adopt(found);
  if (severityOf(held) >= 4) return held;
  Table* information = nullptr;
  Table* parameters = nullptr;
  if (schema) {
    Ref<Status>::adopt(oneRowParameters_->setCell(0, 3, schema));
    information = oneCellInformation_.get();
    parameters = oneRowParameters_.get();
  }
  held = keepWorse(held, runSelect(*cursor, statement.get(), information, parameters, rows));
  // The parameter table outlives this call, so the schema is taken out again even when the select
  // failed, and the next user does not find it there.
  if (schema) Ref<Status>::adopt(oneRowParameters_->setCell(0, 3, static_cast<Datum*>(nullptr)));
  return held;
}

// Reads the saved select lists into an indexed table for lookups by name. Their absence is a
// normal answer, given through *noSavedLists with a null status and savedLists left as it was.
Status* QdODBCDict::savedListsOf(Cursor* cursor, Ref<IndexedTable>& savedLists,
                                 bool* noSavedLists) {
  *noSavedLists = false;
  AbsTable* rows = nullptr;
  Status* status = runListingStatement(cursor, &templatetype::savedLists(), nullptr, &rows);
  auto owned = Ref<AbsTable>::adopt(rows);
  // This test must precede the severity test, or a database without saved lists would fail the
  // whole listing instead of only going without select lists.
  if (status && status->externError() == kNoSavedListsFile) {
    status->release();
    *noSavedLists = true;
    if (traceLevel_ > 0)
      std::cerr << "\nERROR - QdODBCDict::_queryAllTables\nThe &SAVEDLISTS& file does not exist.\n\n";
    return nullptr;
  }
  if (severityOf(status) >= 4) return status;
  savedLists = Ref<IndexedTable>::adopt(new IndexedTable(*owned, 0, false, kSelectListThreshold, true));
  if (!savedLists) return keepWorse(status, &outOfMemoryStatus());
  return status;
}

// Runs the two listing statements and reads the saved lists, then rewrites both results and merges
// them into one table. The caller owns *listing, which stays null unless the merge succeeds.
Status* QdODBCDict::_queryAllTables(Text* schema, AbsTable** listing) {
  *listing = nullptr;
  SelectListWork work(*this);
  work.lists =
      Ref<IndexedTable>::adopt(new IndexedTable(kSelectListRows, 2, 0, kSelectListThreshold, true));
  if (!work.lists) return &outOfMemoryStatus();
  DictionaryCursor cursor(*this);
  // All statements of the listing, including the searches for select lists, run one after another
  // on this one cursor. Each result is fetched completely before the next statement starts.
  work.cursor = cursor.get();
  Status* held = cursor.takeStatus();
  if (severityOf(held) >= 4) return held;

  Ref<AbsTable> assocs, namvs;
  auto run = [&](Text* type, Ref<AbsTable>& into) {
    AbsTable* rows = nullptr;
    held = keepWorse(held, runListingStatement(work.cursor, type, schema, &rows));
    into = Ref<AbsTable>::adopt(rows);
    // The false result stops the && chain below, so after a failure no further statement is run.
    return severityOf(held) < 4;
  };
  const bool listed =
      run(schema ? &templatetype::tablesAssocsInSchema() : &templatetype::tablesAssocs(),
          assocs) &&
      run(schema ? &templatetype::tablesNAMVsInSchema() : &templatetype::tablesNAMVs(), namvs) &&
      severityOf(held = keepWorse(held, savedListsOf(work.cursor, work.saved,
                                                     &work.noSavedLists))) < 4;
  if (listed) {
    auto currentSchema = Ref<Text>::adopt(capsule_ ? capsule_->getCurrentOwner() : nullptr);
    held = keepWorse(held, rewriteAssociationRows(*assocs, work, currentSchema.get()));
    // Drops the preallocated rows that were not filled. Nothing is added to the table after this,
    // since the next pass only looks bases up.
    if (work.inUse < kSelectListRows) Ref<Status>::adopt(work.lists->resize(work.inUse, 2));
    if (severityOf(held) < 4) held = keepWorse(held, rewriteMultivaluedRows(*namvs, work));
    if (severityOf(held) < 4) held = keepWorse(held, mergeListings(assocs, namvs, listing));
  }
  return held;
}

// Reads the select-list names the database holds for one table, keeps those that are also saved
// lists, and records them as a new row of selectLists. Without a result row nothing is recorded;
// with one, the table is recorded even if no name is kept.
Status* QdODBCDict::_findSelectLists(IndexedTable* selectLists, IndexedTable* savedLists,
                                     Text* tableName, int32_t* rowsInUse, Cursor* cursor) {
  if (!selectLists || !tableName || !rowsInUse || !cursor)
    return &serverError(ServerError::invalidRequest);
  Text* built = nullptr;
  Status* held = tableSListsStatement(tableName, &built);
  auto statement = Ref<Text>::adopt(built);
  if (severityOf(held) >= 4) return held;
  if (traceLevel_ > 0) {
    Text* doubled = nullptr;
    Ref<Status>::adopt(doubleDoubleQuotes(tableName, &doubled));
    std::cerr << "\nFinding select lists for table: " << (doubled ? doubled->chars() : "") << "\n";
    if (doubled) doubled->release();
  }
  AbsTable* rows = nullptr;
  held = keepWorse(held, runSelect(*cursor, statement.get(), nullptr, nullptr, &rows));
  auto result = Ref<AbsTable>::adopt(rows);
  if (severityOf(held) >= 4) return held;
  if (result->getNumRows() == 0) return held;

  std::vector<std::string> words;
  // Splitting uses standard containers, which throw when memory runs out; allocating turns that
  // into a status like the other failures here.
  if (Status* failed =
          allocating([&] { words = wordsFromTheEnd(textOrEmpty(result->getCell(0, 0))); }))
    return keepWorse(held, failed);
  // Sized for all words at once and cut to the kept ones after the loop, so its row count is
  // constant while the duplicate test relies on it.
  auto names = Ref<Table>::adopt(new Table(static_cast<int32_t>(words.size()), 1));
  if (!names) return keepWorse(held, &outOfMemoryStatus());
  int32_t kept = 0;
  for (const std::string& word : words) {
    auto name = Ref<Text>::adopt(new Text(word.c_str(), static_cast<uint32_t>(word.size()), false));
    if (!name) return keepWorse(held, &outOfMemoryStatus());
    if (!savedLists || savedLists->lookupRow(*name, 0) < 0) continue;
    // The row lookups answer the row count for "not there".
    const int32_t absent = names->getNumRows();
    // Words that differ only in case count as duplicates, and the later one in the text wins
    // because it comes first here. If all are saved, "AA BB aa" is read as aa, BB, AA and keeps aa
    // and BB.
    if (names->findRow(0, *name) != absent || names->findRowNoCase(0, *name) != absent) continue;
    Ref<Status>::adopt(names->setCell(kept++, 0, name.get()));
  }
  Ref<Status>::adopt(names->resize(kept, 1));

  // The first 20 tables use the preallocated rows; from then on each new table adds one row.
  if (*rowsInUse >= selectLists->getNumRows()) {
    Status* grown = successAsNone(selectLists->resize(*rowsInUse + 1, 2));
    if (severityOf(grown) >= 4) return keepWorse(held, grown);
    if (grown) grown->release();
  }
  Ref<Status>::adopt(selectLists->setCell(*rowsInUse, 0, tableName));
  Ref<Status>::adopt(selectLists->setCell(*rowsInUse, 1, names.get()));
  ++*rowsInUse;
  // An index built before this row was added would not know it, and the caller looks the table up
  // again right after this call.
  selectLists->dropIndex();
  return held;
}

// Appends one listing row for each select list of a base table, starting at *nextFreeRow and
// advancing it. Schema, base, second name and type repeat those of the source row; the name and
// column 4 carry the list.
Status* QdODBCDict::_addSelectListRows(AbsTable* target, IndexedTable* selectLists,
                                       Text* baseName, Text* tableType, Datum* secondName,
                                       Text* rowName, int32_t sourceRow, int32_t* nextFreeRow,
                                       int32_t selectListRow) {
  if (!target || !selectLists || !baseName || !nextFreeRow)
    return &serverError(ServerError::invalidRequest);
  Datum* cell = selectLists->getCell(selectListRow, 1);
  // A row without a names table has no select lists to add, which is not an error.
  if (!cell->isKindOf(AbsTable::desc())) return nullptr;
  const auto& names = static_cast<const AbsTable&>(*cell);
  Status* held = nullptr;
  // For a row named "ORDERS_ITEMS" the list "L1" gives "ORDERS_ITEMS_L1"; without a row name the
  // base name is the prefix.
  Text& prefix = rowName ? *rowName : *baseName;
  for (int32_t i = 0; i < names.getNumRows() && severityOf(held) < 4; ++i) {
    Text& list = textOrEmpty(names.getCell(i, 0));
    auto name = joined(prefix, list);
    if (!name) return keepWorse(held, &outOfMemoryStatus());
    // The text carries its own status. It is referenced before it is handed to held, which is
    // owned separately from the text.
    if (name->severity() > 0) held = keepWorse(held, static_cast<Status*>(name->getStatus()->ref()));
    if (severityOf(held) >= 4) break;
    const int32_t row = (*nextFreeRow)++;
    // The 20 rows added by growOnce normally suffice; beyond them the table grows one row at a
    // time and its width is kept.
    if (row >= target->getNumRows()) {
      Status* grown = successAsNone(target->resize(row + 1, target->getNumCols()));
      if (severityOf(grown) >= 4) return keepWorse(held, grown);
      if (grown) grown->release();
    }
    Ref<Status>::adopt(target->setCell(row, 0, target->getCell(sourceRow, 0)));
    held = keepWorse(held, setText(*target, row, 1, name.get()));
    Ref<Status>::adopt(target->setCell(row, 2, baseName));
    Ref<Status>::adopt(target->setCell(row, 3, secondName));
    Ref<Status>::adopt(target->setCell(row, 4, &list));
    Ref<Status>::adopt(target->setCell(row, 5, tableType));
    Ref<Status>::adopt(target->setCell(row, 6, int32_t{7}));
  }
  return held;
}
