// NameCltn: the sorted column-name index of a table.
#pragma once

#include <cstdint>
#include <vector>

#include "object/object.h"
#include "object/ref.h"
#include "value/text.h"

// The column-name index of a table: entries of a Text name and a column number, kept sorted by
// name (byte order of the characters); an entry whose name equals existing ones goes after them.
// The collection holds one reference on each name. XIO type code 11.
class NameCltn : public Object {
 public:
  struct Entry {
    Ref<Text> name;
    int32_t column;
  };

  explicit NameCltn(uint32_t capacity = 0);
  // A copy holds its own entries (sharing the names with a reference each).
  NameCltn(const NameCltn& other) = default;
  ~NameCltn() override;

  static const Class& desc();
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override { return new NameCltn(*this); }
  // Number of entries.
  uint32_t size() const override { return static_cast<uint32_t>(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 11; }
  Object* newForXIO() const override { return new NameCltn(1); }

  // Takes a reference on `name` (not null) and inserts the entry at its sorted place; answers
  // its position.
  uint32_t add(Text* name, int32_t column);
  // Removes the entry at `index` of the name order, dropping the reference on its name.
  void removeAt(uint32_t index);
  // Removes every entry for which `drop` (const Entry&) answers true in one pass, dropping the
  // references on their names; the others keep their order. Removing entries one by one moves
  // the entries behind each of them.
  template <class Drop>
  void removeWhere(Drop drop) {
    std::erase_if(entries_, drop);
  }

  // The entries in name order; the column numbers may be changed in place.
  const Entry& at(uint32_t index) const { return entries_[index]; }
  Entry& at(uint32_t index) { return entries_[index]; }
  const std::vector<Entry>& entries() const { return entries_; }

  // Binary search: the position of the first entry whose name is not below `name` (size() when
  // every name is below it).
  uint32_t lowerBound(const char* name) const;

 private:
  std::vector<Entry> entries_;
};

// interface complete
