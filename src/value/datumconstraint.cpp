// DatumConstraint: the default making, formatting and converting of values through a
// constraint, and its text form.
#include "value/datumconstraint.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/nihcl/nihcl.h"
#include "value/datumclass.h"
#include "value/text.h"

namespace {

// A constraint's text form is its printOn, cut to what its printLength allows.
constexpr size_t kConstraintTextLimit = 127;

// Releases what convert made so far and reports the lack of memory.
Status* convertOutOfMemory(Text** asText, Datum** made, Text** formatted) {
  // Each out-parameter may be null, and convert nulls the pointees before it makes anything, so a
  // non-null pointee here is a reference taken in this call.
  for (Text** text : {asText, formatted})
    if (text && *text) *text = Text::unref(*text);
  if (made && *made) *made = Datum::unref(*made);
  return &outOfMemoryStatus();
}

}  // namespace

const DatumClass& DatumConstraint::desc() {
  static DatumClass descriptor("DatumConstraint", {&Datum::desc()},
                               {.instanceSize = sizeof(DatumConstraint)});
  return descriptor;
}

const Class* DatumConstraint::isA() const { return &desc(); }

Object* DatumConstraint::shallowCopy() const {
  NIHCL::derivedClassResponsibility(*this, "shallowCopy");
}

char* DatumConstraint::asString(char* buf, uint32_t size, const char*, uint32_t) const {
  if (size == 0) return buf;
  std::ostringstream out;
  printOn(out);
  const std::string text = std::move(out).str();
  // The NUL needs the last byte, hence size - 1; size 0 has returned above, or the subtraction
  // would wrap. A 200-character form in a 50-byte buffer is cut to 49 characters.
  const size_t n = std::min({text.size(), kConstraintTextLimit, size_t{size} - 1});
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return buf;
}

char* DatumConstraint::formatDatum(const Datum& value, char* buf, uint32_t size,
                                   const char* fmt) const {
  if (value.isNil() && size > 0) {
    buf[0] = '\0';
    return buf;
  }
  return value.asString(buf, size, fmt, 0);
}

uint32_t DatumConstraint::formatLength(const Datum& value, const char* fmt) const {
  return value.printLength(fmt, 0);
}

Status* DatumConstraint::convert(const Datum& value, Text** asText, Datum** made, Text** formatted,
                                 const char* fmt) const {
  if (asText) *asText = nullptr;
  if (made) *made = nullptr;
  if (formatted) *formatted = nullptr;

  if (value.isNil()) {
    if (asText && !(*asText = new Text)) return convertOutOfMemory(asText, made, formatted);
    // Hands out the nil value itself with one more reference, so the caller releases it like any
    // made value. The cast is needed because counting changes the object.
    if (made) *made = static_cast<Datum*>(const_cast<Datum&>(value).ref());
    if (formatted && !(*formatted = new Text)) return convertOutOfMemory(asText, made, formatted);
    return &successStatus();
  }

  char* text = value.asNewString(fmt, std::malloc);
  if (!text) return &outOfMemoryStatus();
  if (asText && !(*asText = new Text(text))) {
    std::free(text);
    return convertOutOfMemory(asText, made, formatted);
  }
  Datum* converted = makeDatum(text, fmt);
  std::free(text);
  if (!converted) return convertOutOfMemory(asText, made, formatted);

  Status* result = converted->getStatus();
  // Keeps the status alive for the caller, since releasing `converted` below may drop the value
  // that holds it.
  result->addRef();
  // From here the value's one reference belongs to *made. The failure path below therefore
  // releases `converted` itself only when made is null; otherwise convertOutOfMemory drops it
  // through *made.
  if (made) *made = converted;
  // A failed conversion leaves *formatted null; a mere warning still gets its text.
  if (formatted && result->severity() < kFailureSeverity) {
    // At least one byte, so that formatDatum has room for the NUL.
    std::vector<char> buffer(std::max<uint32_t>(converted->printLength(fmt, 0), 1));
    formatDatum(*converted, buffer.data(), static_cast<uint32_t>(buffer.size()), fmt);
    if (!(*formatted = new Text(buffer.data()))) {
      if (!made) converted->release();
      result->release();
      return convertOutOfMemory(asText, made, formatted);
    }
  }
  if (!made) converted->release();
  return result;
}

namespace {
[[maybe_unused]] const Class& datumConstraintClass = DatumConstraint::desc();
}  // namespace
