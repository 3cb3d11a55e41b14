// The keyed table: lookups on one key column through a hash index built on demand.
#include "table/indexedtable.h"

#include <algorithm>

#include "object/class.h"
#include "value/datumclass.h"
#include "value/text.h"

namespace {

// A negative key column means the first one.
int32_t keyColumnOf(int32_t column) { return std::max(column, 0); }
// Zero or a negative threshold selects the default.
int32_t thresholdOf(int32_t threshold) {
  return threshold <= 0 ? IndexedTable::kDefaultThreshold : threshold;
}

const Text* asText(const Datum& value) {
  return value.isKindOf(Text::desc()) ? static_cast<const Text*>(&value) : nullptr;
}

// The upper-cased copy of a text, or null when it cannot be made.
Ref<Text> foldedCopy(const Text& text) {
  // Works on a copy because the text may be a table's cell or a caller's key, which must keep its
  // case.
  Ref<Text> copy = Ref<Text>::adopt(new Text(text));
  if (!copy || copy->severity() != 0) return {};
  copy->toUpper();
  return copy;
}

// Undoes the index's row coding: an exact value is stored as its row, a folded copy as -1 - row.
// Row 5 folded is -6 and comes back as 5; row 0 folded is -1, so it too differs from its exact
// form.
int32_t rowOf(int32_t stored) { return stored >= 0 ? stored : -1 - stored; }

}  // namespace

const DatumClass& IndexedTable::desc() {
  static DatumClass descriptor("IndexedTable", {&Table::desc()},
                               {.instanceSize = sizeof(IndexedTable),
                                .firstInitializer = Class::attachClassSet});
  return descriptor;
}

namespace {
// Makes the descriptor during static initialization, even if no IndexedTable is ever created.
[[maybe_unused]] const Class& indexedTableClass = IndexedTable::desc();
}  // namespace

const Class* IndexedTable::isA() const { return knownClassOf<IndexedTable>.get(); }

IndexedTable::IndexedTable(const AbsTable& source, int32_t keyColumn, bool deferIndex,
                           int32_t threshold, bool caseSensitiveOnly)
    : Table(source),
      caseSensitiveOnly_(caseSensitiveOnly),
      keyColumn_(keyColumnOf(keyColumn)),
      indexThreshold_(thresholdOf(threshold)) {
  // A deferred index is built by the first lookup that needs it.
  if (!deferIndex) buildIndex();
}

IndexedTable::IndexedTable(int32_t rows, int32_t cols, int32_t keyColumn, int32_t threshold,
                           bool caseSensitiveOnly)
    : Table(rows, cols),
      caseSensitiveOnly_(caseSensitiveOnly),
      keyColumn_(keyColumnOf(keyColumn)),
      indexThreshold_(thresholdOf(threshold)) {}

// The index is not copied; the new table builds its own on demand.
IndexedTable::IndexedTable(const IndexedTable& other)
    : Table(other),
      caseSensitiveOnly_(other.caseSensitiveOnly_),
      keyColumn_(other.keyColumn_),
      indexThreshold_(other.indexThreshold_) {}

IndexedTable::~IndexedTable() = default;

// ---- The index

IndexedTable::Index::~Index() {
  // Gives back the reference that add took for each key.
  for (auto& [key, row] : rows_) key->release();
}

const int32_t* IndexedTable::Index::find(const Datum& key) const {
  const auto found = rows_.find(const_cast<Datum*>(&key));
  return found == rows_.end() ? nullptr : &found->second;
}

// The first row for a key wins: a duplicate is refused, and no reference is taken for it.
bool IndexedTable::Index::add(Datum* key, int32_t row) {
  if (!rows_.try_emplace(key, row).second) return false;
  key->addRef();
  return true;
}

// The key must be in the index, as the search result is used unchecked. The entry is removed and
// added anew so that the index holds the new datum as its key; the old one is released after the
// erase, while no entry points to it any more.
void IndexedTable::Index::replace(const Datum& key, Datum* by, int32_t row) {
  const auto found = rows_.find(const_cast<Datum*>(&key));
  Datum* old = found->first;
  rows_.erase(found);
  old->release();
  add(by, row);
}

// False means just that the copy could not be made. A key already present, exact or folded, is
// left alone and counts as success.
bool IndexedTable::addFolded(Index& index, const Text& text, int32_t row) {
  Ref<Text> folded = foldedCopy(text);
  if (!folded) return false;
  if (!index.find(*folded)) index.add(folded.get(), -1 - row);
  return true;
}

// Leaves index_ null when the table is small or a folded copy fails, and lookupRow then scans.
// With "abc" in row 0 and "ABC" in row 1, row 0 stores abc as 0 and ABC as -1; row 1 replaces the
// latter by 1. Looking up "Abc" then gives row 1.
void IndexedTable::buildIndex() const {
  index_.reset();
  const int32_t rows = getNumRows();
  if (rows <= indexThreshold_) return;
  // A text row can need two entries, exact and folded, so the case-insensitive index gets twice
  // the room.
  const size_t perRow = caseSensitiveOnly_ ? 2 : 4;
  auto index = std::make_unique<Index>(std::max<size_t>(32, perRow * size_t(rows)));
  for (int32_t row = 0; row < rows; ++row) {
    Datum* value = getCell(row, keyColumn_);
    const Text* text = caseSensitiveOnly_ ? nullptr : asText(*value);
    // An exact value of a later row wins over the folded copy of an earlier one.
    if (const int32_t* stored = index->find(*value); !stored)
      index->add(value, row);
    else if (text && *stored < 0)
      index->replace(*value, value, row);
    if (text && !addFolded(*index, *text, row)) return;
  }
  // Set last, so a partly filled index is not used.
  index_ = std::move(index);
}

// Tries the key as given, then its upper-cased copy. The first hit may itself be a folded entry,
// as when "ABC" finds a row holding "abc", so both results go through rowOf.
int32_t IndexedTable::lookupRow(const Datum& key, int32_t col) const {
  if (col != keyColumn_) return AbsTable::lookupRow(key, col);
  const int32_t rows = getNumRows();
  if (rows < 1) return -1;
  if (rows <= indexThreshold_) return AbsTable::lookupRow(key, col);
  if (!index_) buildIndex();
  if (!index_) return AbsTable::lookupRow(key, col);
  if (const int32_t* stored = index_->find(key)) return rowOf(*stored);
  const Text* text = caseSensitiveOnly_ ? nullptr : asText(key);
  if (!text) return -1;
  Ref<Text> folded = foldedCopy(*text);
  if (!folded) return -1;
  const int32_t* stored = index_->find(*folded);
  return stored ? rowOf(*stored) : -1;
}

// Answers the row of an equal key or appends one, with the key set in the row just past the end.
int32_t IndexedTable::findOrAdd(Datum& key, Status** failure) {
  if (const int32_t row = lookupRow(key, keyColumn_); row >= 0) return row;
  const int32_t row = getNumRows();
  if (Status* status = setCell(row, keyColumn_, &key); status->severity() != 0) {
    if (failure) *failure = status;
    return -1;
  }
  // The table now has row + 1 rows, still within the threshold: with a threshold of 50, row 49
  // returns here and row 50 goes on to the index.
  if (row < indexThreshold_) return row;
  if (!index_) {
    // The new row is already stored, so the build includes it.
    buildIndex();
  } else {
    // Adding one or two entries saves a rebuild for each appended row. If the folded copy fails,
    // the index is dropped, because it would miss this key in other cases.
    index_->add(&key, row);
    if (const Text* text = caseSensitiveOnly_ ? nullptr : asText(key);
        text && !addFolded(*index_, *text, row))
      dropIndex();
  }
  // The row has been stored by now; -1 reports that the index could not be made.
  if (!index_) {
    if (failure) *failure = &outOfMemoryStatus();
    return -1;
  }
  return row;
}
