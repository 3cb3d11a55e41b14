// NameCltn: adding, removing and finding names, and its XIO form.
#include "value/namecltn.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "object/class.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"

namespace {

// Keeps column names sorted by strcmp so that they can be found by binary search. add and
// lowerBound must use the same byte order, or the search would miss entries; for the same reason a
// name must not be changed through at(), only its column number. The stream form is a run of name
// and column pairs, and reading puts each pair back through add.
bool nameBelow(const NameCltn::Entry& entry, const char* name) {
  return std::strcmp(entry.name->chars(), name) < 0;
}
// The arguments are the other way round from nameBelow because std::upper_bound passes the value
// first and std::lower_bound passes the element first.
bool nameAbove(const char* name, const NameCltn::Entry& entry) {
  return std::strcmp(name, entry.name->chars()) < 0;
}

}  // namespace

NameCltn::NameCltn(uint32_t capacity) { entries_.reserve(capacity); }

NameCltn::~NameCltn() {
  while (!entries_.empty()) entries_.pop_back();
}

const Class& NameCltn::desc() {
  static Class descriptor("NameCltn", {&Object::desc()},
                          {.instanceSize = sizeof(NameCltn), .lateInitializer = [](const Class&) {
                             XIORegistry::put(new NameCltn(16), 11);
                           }});
  return descriptor;
}

uint32_t NameCltn::add(Text* name, int32_t column) {
  // The upper bound puts a duplicate behind its equals. With A, B, B stored, another B goes to
  // position 3, while lowerBound("B") still answers 1.
  const auto place = std::upper_bound(entries_.begin(), entries_.end(), name->chars(), nameAbove);
  const auto inserted = entries_.insert(place, Entry{Ref<Text>::share(name), column});
  return static_cast<uint32_t>(inserted - entries_.begin());
}

// The index must be below size(). Entries behind it move down by one, so positions noted earlier
// no longer fit them.
void NameCltn::removeAt(uint32_t index) { entries_.erase(entries_.begin() + index); }

uint32_t NameCltn::lowerBound(const char* name) const {
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), name, nameBelow);
  return static_cast<uint32_t>(found - entries_.begin());
}

bool NameCltn::storeXIO(XIO& xio) const {
  for (const Entry& entry : entries_) {
    const Text& name = *entry.name;
    if (!(xio.writeTag(1) &&
          xio.writeString(name.chars(), static_cast<int32_t>(name.getLength())) &&
          xio.writeTag(2) && xio.writeInt32(entry.column)))
      return false;
  }
  return xio.writeTag(0);
}

bool NameCltn::readXIO(XIO& xio) {
  std::string pending;
  bool havePending = false;
  return readXIOBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 1:
        if (!xio.readString(pending)) return false;
        havePending = true;
        return true;
      case 2: {
        int32_t column;
        if (!xio.readInt32(&column)) return false;
        // A column number is only accepted after a name, since the entry is made when the column
        // arrives.
        if (!havePending) return xio.badType();
        // This reference covers the creation of the Text; add takes its own, and this one is
        // dropped at the end of the case.
        auto name = Ref<Text>::adopt(new Text);
        if (!name) return xio.outOfMemory();
        name->set(pending.data(), static_cast<uint32_t>(pending.size()));
        add(name.get(), column);
        // Makes the next column wait for a name of its own.
        havePending = false;
        return true;
      }
      default:
        return xio.badAttribute();
    }
  });
}

namespace {
[[maybe_unused]] const Class& nameCltnClass = NameCltn::desc();
}  // namespace
