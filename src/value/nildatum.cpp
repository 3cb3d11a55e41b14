// NilDatum: ordering before every other value, its text and XIO forms, the shared instances.
#include "value/nildatum.h"

#include <cstring>

#include "object/class.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"
#include "value/datumclass.h"

namespace {

// Implements NULL as a Datum whose only content is its status. The "NULL value" status separates
// one kind of nil from the plain kind, and this test drives the ordering, the printed text and the
// greater and less tests.
bool carriesNullValue(const Datum& value) { return value.getStatus()->isEqual(nullValueStatus()); }

}  // namespace

bool NilDatum::isNotNullValue() const { return !carriesNullValue(*this); }

NilDatum::NilDatum(Status* status) {
  if (status) setStatus(status);
}

const DatumClass& NilDatum::desc() {
  static DatumClass descriptor(
      "NilDatum", {&Datum::desc()},
      {.instanceSize = sizeof(NilDatum),
       .lateInitializer = [](const Class&) { XIORegistry::put(new NilDatum, 2); }});
  return descriptor;
}

const Class* NilDatum::isA() const { return knownClassOf<NilDatum>.get(); }

int32_t NilDatum::compare(const Object& other) const {
  if (!other.isKindOf(Datum::desc())) return species()->compare(*other.species());
  // A Datum that is not nil sorts after this one whatever its type. Two plain nils compare as 0; a
  // "NULL value" nil against a plain one gives -1, and 1 when the sides are swapped.
  if (!static_cast<const Datum&>(other).isNil()) return -1;
  if (carriesNullValue(*this)) return -1;
  if (carriesNullValue(static_cast<const Datum&>(other))) return 1;
  return 0;
}

void NilDatum::printOn(std::ostream& out) const {
  if (carriesNullValue(*this)) {
    out << "<NULL>";
    return;
  }
  char text[25];
  out << asString(text, sizeof text);
}

bool NilDatum::storeXIO(XIO& xio) const { return storeStatusXIO(xio) && xio.writeTag(0); }

bool NilDatum::readXIO(XIO& xio) {
  // The value has no attributes of its own, so each tag handed to this function is refused.
  return readDatumBody(xio, [&](uint8_t tag) {
    switch (tag) {
      default:
        return xio.badAttribute();
    }
  });
}

Datum* NilDatum::newValue() const { return &nilDatum(); }

char* NilDatum::asString(char* buf, uint32_t size, const char*, uint32_t) const {
  // Without this, size - 1 below would wrap to a huge unsigned number. With size 4 the text is cut
  // to "<ni" and its NUL.
  if (size == 0) return buf;
  constexpr char kText[] = "<nil>";
  const size_t n = std::min<size_t>(sizeof kText - 1, size - 1);
  std::memcpy(buf, kText, n);
  buf[n] = '\0';
  return buf;
}

bool NilDatum::greaterThan(const Datum& other) const {
  // With a "NULL value" nil on either side both this and lessThan answer false, unlike compare,
  // which still gives an order.
  if (carriesNullValue(*this) || carriesNullValue(other)) return false;
  return typeRank() > other.typeRank();
}

bool NilDatum::lessThan(const Datum& other) const {
  if (carriesNullValue(*this) || carriesNullValue(other)) return false;
  // A plain nil has rank -1000, so against a Money of rank 3 this is true and greaterThan is
  // false.
  return typeRank() < other.typeRank();
}

NilDatum& nullValueNilDatum() {
  // Built on the first call and shared afterwards, so a change to it would be seen by all its
  // users.
  static NilDatum nil(&nullValueStatus());
  return nil;
}

namespace {
[[maybe_unused]] const Class& nilDatumClass = NilDatum::desc();
}  // namespace
