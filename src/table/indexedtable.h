// The keyed table: a Table with a hash index on one key column.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "table/table.h"

// A Table whose keyed lookups on one key column go through a hash index once the table has
// more rows than a threshold. The index is a cache built on the first keyed lookup above the
// threshold; only findOrAdd keeps it up to date, so code that changes the key column or moves
// rows calls dropIndex afterwards. At or below the threshold a lookup is the linear lookupRow
// of every table, which matches only non-blank texts; the hash index matches any value by
// equality. The table streams, copies and prints as a plain Table.
class IndexedTable : public Table {
 public:
  static constexpr int32_t kDefaultThreshold = 10;

  // A keyed copy of any table (its cells, names, title and row statuses). A negative key column
  // becomes 0, a threshold of 0 or less kDefaultThreshold; unless deferred, the index is built
  // at once.
  IndexedTable(const AbsTable& source, int32_t keyColumn, bool deferIndex, int32_t threshold,
               bool caseSensitiveOnly);
  // A table of that size whose cells are the shared NilDatum, without index.
  IndexedTable(int32_t rows, int32_t cols, int32_t keyColumn, int32_t threshold,
               bool caseSensitiveOnly);
  ~IndexedTable() override;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new IndexedTable(*this); }

  // On the key column of a table with more rows than the threshold: the row the index names
  // for the key (exact, then, unless case-sensitive only, its upper-cased text), as it was when
  // the index was built; -1 when absent. Otherwise the linear lookup.
  int32_t lookupRow(const Datum& key, int32_t col) const override;
  int32_t find(const Datum& key) const { return lookupRow(key, keyColumn_); }
  // The row holding the key, or a new last row with the key in the key column. -1 on failure,
  // with the reason in *failure when given: the failed cell store's status, or the shared
  // out-of-memory status when the index cannot be kept (the row then stays appended).
  int32_t findOrAdd(Datum& key, Status** failure = nullptr);
  // The next keyed lookup above the threshold builds the index again.
  void dropIndex() { index_.reset(); }
  // Drops any index and, when the table has more rows than the threshold, builds it anew;
  // out of memory leaves the table without index.
  void buildIndex() const;

 private:
  // The table part as Table's memberwise copy, the settings copied; the copy builds its own
  // index.
  IndexedTable(const IndexedTable& other);

  struct KeyHash {
    size_t operator()(const Datum* key) const { return key->hash(); }
  };
  struct KeyEqual {
    bool operator()(const Datum* a, const Datum* b) const { return a->isEqual(*b); }
  };
  // Each key holds a reference to the value it names. A row v >= 0 names an exact cell value
  // of row v; v < 0 names the upper-cased copy of the text of row -1 - v.
  class Index {
   public:
    explicit Index(size_t capacity) { rows_.reserve(capacity); }
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;
    ~Index();
    const int32_t* find(const Datum& key) const;
    // Adds the key unless present; answers whether it was added.
    bool add(Datum* key, int32_t row);
    void replace(const Datum& key, Datum* by, int32_t row);

   private:
    std::unordered_map<Datum*, int32_t, KeyHash, KeyEqual> rows_;
  };

  // Adds the upper-cased copy of a text key unless present; false when out of memory.
  static bool addFolded(Index& index, const Text& text, int32_t row);

  bool caseSensitiveOnly_;
  int32_t keyColumn_;
  int32_t indexThreshold_;
  mutable std::unique_ptr<Index> index_;
};
