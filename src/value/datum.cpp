// Datum: its default behaviours, the value unit's shared statuses and the registration of
// every value class.
#include "value/datum.h"

#include <algorithm>
#include <cstring>

#include "platform/nihcl/nihcl.h"
#include "stream/xio.h"
#include "value/binary.h"
#include "value/datetime.h"
#include "value/datetimeconstraint.h"
#include "value/datumclass.h"
#include "value/decimal.h"
#include "value/decimalconstraint.h"
#include "value/extdatumfile.h"
#include "value/interval.h"
#include "value/intervalconstraint.h"
#include "value/money.h"
#include "value/moneyconstraint.h"
#include "value/namecltn.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/numberconstraint.h"
#include "value/text.h"
#include "value/textconstraint.h"

namespace {

// Supplies the behaviour a value class inherits until it overrides it, and the status objects that
// values share. A Datum points to a reference-counted status, which setStatus exchanges; being
// null is a property of that status, not of the stored value. Default conversions report through
// their Status** argument and return zero, while unsupported changes answer with the
// not-implemented status. Class descriptors and statuses are function-local statics built on first
// use, so the array at the end can register the value classes during static initialization
// whatever order the files are initialized in.
constexpr const char* kDatumErr = "DATUMERR";
// The text form asSubString cuts from; the start must lie below it.
constexpr uint32_t kSubStringWork = 128;

}  // namespace

// The copy shares the status and takes its own reference, because setStatus on either object later
// releases one.
Datum::Datum(const Datum& other) noexcept : Object(), status_(other.status_) { status_->addRef(); }

const DatumClass& Datum::desc() {
  static DatumClass descriptor("Datum", {&Object::desc()}, {.instanceSize = sizeof(Datum)});
  return descriptor;
}

const Class* Datum::isA() const { return &desc(); }

// Nothing is returned after the call, so the call must not come back. A class that is to be copied
// overrides this.
Object* Datum::shallowCopy() const { NIHCL::derivedClassResponsibility(*this, "shallowCopy"); }

// The identity test makes an object equal to itself without calling compare.
bool Datum::isEqual(const Object& other) const { return this == &other || compare(other) == 0; }

// Hashes the address, so two separate objects with equal content get different values. A class
// that compares by content needs its own hash before it can be a key in a hashed collection.
uint32_t Datum::hash() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }

void Datum::tableHook(Datum*, int32_t, const Text*) {}

// This and the integer and float defaults below report success along with their zero, so a caller
// cannot tell from the status that the class has no such conversion.
double Datum::asDouble(Status** st, const char*) const {
  reportStatus(st, successStatus());
  return 0.0;
}
float Datum::asFloat(Status** st, const char*) const {
  reportStatus(st, successStatus());
  return 0.0f;
}
int8_t Datum::asInt8(Status** st, const char*) const {
  reportStatus(st, successStatus());
  return 0;
}
int16_t Datum::asInt16(Status** st, const char*) const {
  reportStatus(st, successStatus());
  return 0;
}
int32_t Datum::asInt32(Status** st, const char*) const {
  reportStatus(st, successStatus());
  return 0;
}
uint8_t Datum::asUInt8(Status** st, const char*) const {
  reportStatus(st, successStatus());
  return 0;
}
uint16_t Datum::asUInt16(Status** st, const char*) const {
  reportStatus(st, successStatus());
  return 0;
}
uint32_t Datum::asUInt32(Status** st, const char*) const {
  reportStatus(st, successStatus());
  return 0;
}

bool Datum::asBool(Status** st, const char* fmt) const {
  const uint8_t v = asUInt8(st, fmt);
  // A value such as 2 reports an overflow but still returns true. The report comes after the one
  // from asUInt8 and goes through the same st.
  if (v > 1) reportStatus(st, overflowStatus());
  return v != 0;
}

char* Datum::asSubString(char* buf, uint32_t start, uint32_t size, const char* fmt,
                         uint32_t flags) const {
  if (!buf) return buf;
  // From the start the text goes directly into the caller's buffer, so the limit of the work
  // buffer does not apply.
  if (start == 0) return asString(buf, size, fmt, flags);
  // Must come before the terminator is written, as a buffer of size 0 has no room for it.
  if (size == 0) return buf;
  buf[0] = '\0';
  // The work buffer holds at most 127 characters, so nothing can be found at position 127 or
  // later.
  if (start >= kSubStringWork - 1) return buf;
  char work[kSubStringWork];
  asString(work, sizeof work, fmt, flags);
  const size_t length = std::strlen(work);
  if (start >= length) return buf;
  // One byte is kept for the terminator. For "2024-05-06" with start 5 and size 4, the smaller of
  // 5 and 3 is copied, giving "05-".
  const size_t n = std::min<size_t>(length - start, size - 1);
  std::memcpy(buf, work + start, n);
  buf[n] = '\0';
  return buf;
}

// The caller owns the result and must free it in the way that matches allocate. A failed
// allocation gives null. The length is asked for with the same format and flags that asString then
// gets.
char* Datum::asNewString(const char* fmt, void* (*allocate)(size_t)) const {
  const uint32_t n = printLength(fmt, 0);
  auto* buffer = static_cast<char*>(allocate(n));
  return buffer ? asString(buffer, n, fmt, 0) : nullptr;
}

// Has no Status** argument, so the failure is recorded in the object itself, replacing its earlier
// status. copyData does the same.
uint32_t Datum::dataLength(uint32_t) {
  setStatus(notImplementedStatus());
  return 0;
}

void* Datum::copyData(void*, uint32_t, uint32_t) {
  setStatus(notImplementedStatus());
  return nullptr;
}

// The target comes back unchanged, so the failure shows just in st. appendTo behaves alike.
Datum* Datum::assignTo(Datum* target, Status** st, const char*) const {
  reportStatus(st, notImplementedStatus());
  return target;
}

Datum* Datum::appendTo(Datum* target, Status** st, const char*) const {
  reportStatus(st, notImplementedStatus());
  return target;
}

// These overloads return the shared status without storing it, so a refused set leaves the
// object's value and status as they were.
Status* Datum::set(const char*, uint32_t, const char*) { return &notImplementedStatus(); }
Status* Datum::set(double, const char*) { return &notImplementedStatus(); }
Status* Datum::set(float, const char*) { return &notImplementedStatus(); }
Status* Datum::set(uint32_t, const char*) { return &notImplementedStatus(); }
Status* Datum::set(int32_t, const char*) { return &notImplementedStatus(); }
Status* Datum::set(uint16_t, const char*) { return &notImplementedStatus(); }
Status* Datum::set(int16_t, const char*) { return &notImplementedStatus(); }
Status* Datum::set(uint8_t, const char*) { return &notImplementedStatus(); }
Status* Datum::set(int8_t, const char*) { return &notImplementedStatus(); }

// Built from greaterThan and isEqual, so a class that overrides those keeps this and lessOrEqual
// in step.
bool Datum::greaterOrEqual(const Datum& other) const {
  return greaterThan(other) || isEqual(other);
}

bool Datum::lessOrEqual(const Datum& other) const { return lessThan(other) || isEqual(other); }

bool Datum::isNull() const { return status_->isNull(); }

// Changes the status alone; a value held by a derived class is not cleared here.
void Datum::setNull() { setStatus(nullStatus()); }

// Orders values of different classes by type rank. Ranks need to differ between species, since
// equal ranks give -1 from either side. An object that is no Datum is ordered by its class
// descriptor.
int32_t Datum::compareSpecies(const Object& other) const {
  if (species() == other.species()) return 0;
  if (other.isKindOf(Datum::desc()))
    return typeRank() > static_cast<const Datum&>(other).typeRank() ? 1 : -1;
  return species()->compare(*other.species());
}

Status* Datum::setStatus(Status* s) {
  // The new reference is taken before the old one is released. When the same status is set again,
  // the reverse order could destroy it in between. s must not be null.
  s->addRef();
  status_->release();
  status_ = s;
  return s;
}

// Success writes nothing. Another status is written as tag 1 followed by the object.
bool Datum::storeOtherStatusXIO(XIO& xio) const {
  if (status_->isEqual(successStatus())) return true;
  return xio.writeTag(1) && xio.writeObject(status_);
}

bool Datum::readStatusXIO(XIO& xio) {
  // Reads the object without the tag, which must have been consumed before. The Ref keeps the
  // status alive until setStatus has taken its own reference; if reading fails, the old status
  // stays.
  Ref<Status> status;
  if (!readXIOObject(xio, &status)) return false;
  setStatus(status.get());
  return true;
}

// Walks the class graph depth first with its own stack, starting at the value's class, so derived
// classes come before the bases reached through them.
std::vector<const DatumClass*> valueClassesOf(const Datum& value) {
  std::vector<const DatumClass*> found;
  std::vector<const Class*> pending{value.isA()};
  std::vector<const Class*> seen;
  while (!pending.empty()) {
    const Class* c = pending.back();
    pending.pop_back();
    // A base reachable by several routes is visited once.
    if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
    seen.push_back(c);
    // The test makes the cast valid. Bases of a class that is no DatumClass are still followed.
    if (c->isKindOf(DatumClass::desc())) found.push_back(static_cast<const DatumClass*>(c));
    // Reversed, so that the first base is visited first.
    pending.insert(pending.end(), c->bases().rbegin(), c->bases().rend());
  }
  return found;
}

// ---- Shared statuses

ErrorStatus& notImplementedStatus() {
  // Built on the first call and shared by later ones, as are the statuses below, so callers get
  // the same object each time and can use it during static initialization.
  static ErrorStatus s(0x4003001F, true, kDatumErr, "($01$)Method not implemented on subclass.");
  return s;
}
ErrorStatus& integerFormatStatus() {
  static ErrorStatus s(0x40020016, true, kDatumErr, "Incorrectly formatted integer.");
  return s;
}
ErrorStatus& numberFormatStatus() {
  static ErrorStatus s(0x40020017, true, kDatumErr, "Incorrectly formatted number.");
  return s;
}
// asBool also reports this, for values above 1.
ErrorStatus& overflowStatus() {
  static ErrorStatus s(0x40020018, true, kDatumErr,
                       "Overflow converting a value to a numeric type.");
  return s;
}
ErrorStatus& underflowStatus() {
  static ErrorStatus s(0x4002001A, true, kDatumErr,
                       "Conversion of a value to a numeric type caused an underflow.");
  return s;
}
ErrorStatus& truncatedToIntegerStatus() {
  static ErrorStatus s(0x3002002B, true, kDatumErr,
                       "Floating-point value was truncated to integer.");
  return s;
}
ErrorStatus& badArgumentStatus() {
  static ErrorStatus s(0x70030029, true, kDatumErr,
                       "($01$)A bad argument was passed to an internal routine.");
  return s;
}
ErrorStatus& nullValueStatus() {
  static ErrorStatus s(0x0002002A, true, kDatumErr, "NULL value");
  return s;
}

namespace {
// Every value class joins the class registry, and so the XIO registry, with the value unit:
// also the classes a program only ever receives from the wire and never names itself.
[[maybe_unused]] const Class* const valueClasses[] = {&Datum::desc(),
                                                      &NilDatum::desc(),
                                                      &Text::desc(),
                                                      &ExtDatumFile::desc(),
                                                      &Number::desc(),
                                                      &Decimal::desc(),
                                                      &Money::desc(),
                                                      &DateTime::desc(),
                                                      &Interval::desc(),
                                                      &Binary::desc(),
                                                      &NameCltn::desc(),
                                                      &TextConstraint::desc(),
                                                      &ExtDatumFileConstraint::desc(),
                                                      &NumberConstraint::desc(),
                                                      &DecimalConstraint::desc(),
                                                      &MoneyConstraint::desc(),
                                                      &DateTimeConstraint::desc(),
                                                      &IntervalConstraint::desc()};
}  // namespace
