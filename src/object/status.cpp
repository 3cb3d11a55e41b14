// Status, NullStatus and ErrorStatus: class descriptors, messages and XIO forms, and the
// shared success, null and out-of-memory statuses.
#include "object/status.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "object/class.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"

namespace {

constexpr std::string_view kInternalMarker = "($01$)";
constexpr std::string_view kSupportText =
    "Internal error.  Please report details to your Zeltovane Support contact:\n";
constexpr size_t kInternalDetailLimit = 129;

// Eight hex digits and the terminator fill the buffer exactly. Nothing is padded: 0x40050008 gives
// "40050008", 2 gives "2".
std::string hexCode(uint32_t code) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%x", code);
  return digits;
}

// The prototype is made without arguments, so T needs a default constructor.
template <class T>
void registerPrototype(int32_t code) {
  XIORegistry::put(new T, code);
}

}  // namespace

// ---- Status

const Class& Status::desc() {
  // Naming the base's desc() here makes the base descriptor before this one, whichever class is
  // asked first.
  static Class descriptor("Status", {&Object::desc()},
                          {.instanceSize = sizeof(Status),
                           .lateInitializer = [](const Class&) { registerPrototype<Status>(26); }});
  return descriptor;
}

// Only species and code count. Two assertion statuses naming different files are equal, while the
// two "Invalid argument." statuses, ids 2 and 3, are not.
bool Status::isEqual(const Object& other) const {
  const auto* status = dynamic_cast<const Status*>(&other);
  return status && species() == other.species() && code() == status->code();
}

// Different species are ordered by class name; only equal species reach the cast to Status. Codes
// compare unsigned, so one with the top bit set ranks above those without it.
int32_t Status::compare(const Object& other) const {
  if (species() != other.species()) return std::strcmp(className(), other.className());
  const uint32_t mine = code();
  const uint32_t theirs = static_cast<const Status&>(other).code();
  return mine < theirs ? -1 : mine > theirs ? 1 : 0;
}

void Status::printOn(std::ostream& out) const {
  out << "Facility: " << facilityName() << " Severity: " << severityName()
      << " Error ID: " << errorId() << " Extern error: " << externError()
      << " Message: " << message();
}

bool Status::storeXIO(XIO& xio) const { return xio.writeTag(0); }

bool Status::readXIO(XIO& xio) {
  return readXIOBody(xio, [&](uint8_t) { return xio.badAttribute(); });
}

// ---- NullStatus

const Class& NullStatus::desc() {
  static Class descriptor("NullStatus", {&Status::desc()},
                          {.instanceSize = sizeof(NullStatus), .lateInitializer = [](const Class&) {
                             registerPrototype<NullStatus>(27);
                           }});
  return descriptor;
}

// ---- ErrorStatus

ErrorStatus::ErrorStatus(uint32_t code, bool isNull, const char* facility, const char* message,
                         int32_t externError)
    : code_(code),
      isNull_(isNull),
      externError_(externError),
      facility_(facility ? facility : "UNKNOWN") {
  // Done in the body because the generated text reads facility_, which is "UNKNOWN" when the
  // caller passed null.
  if (message) {
    message_ = message;
  } else {
    message_ = facility_ + ": " + kSeverityNames[statuscode::severity(code)] + ": Error number  " +
               hexCode(code);
  }
}

// The generated message reads code_, not a parameter, so code_ must stay declared before message_
// in the class.
ErrorStatus::ErrorStatus(uint16_t id, int32_t severity, bool isNull, const char* message)
    : code_(statuscode::make(static_cast<uint32_t>(severity), 0, id, true)),
      isNull_(isNull),
      facility_("UNKNOWN"),
      message_(message ? message : "Error number  " + hexCode(code_)) {}

// The base copy sets the reference count by where the new object lives. The message is copied in
// its present form, expanded or still marked.
ErrorStatus::ErrorStatus(const ErrorStatus& other)
    : Status(other),
      code_(other.code_),
      isNull_(other.isNull_),
      externError_(other.externError_),
      facility_(other.facility_),
      message_(other.message_) {}

// The strings' copies may find no memory, which must end as the status, not as an exception on
// the request path.
Status* ErrorStatus::create(uint32_t code, bool isNull, const char* facility, const char* message,
                            int32_t externError) {
  // Memory can fail in two ways: operator new answers null, or a string copy throws. Both end in
  // the shared status, whose count ignores release().
  try {
    Status* status = new ErrorStatus(code, isNull, facility, message, externError);
    return status ? status : &outOfMemoryStatus();
  } catch (const std::bad_alloc&) {
    return &outOfMemoryStatus();
  }
}

// Null is the failure answer that deepCopy() tests for, so running out of memory must not leave
// here as an exception.
Object* ErrorStatus::shallowCopy() const {
  try {
    return new ErrorStatus(*this);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Without memory for the expansion the marked text is answered as it is.
const char* ErrorStatus::message() const {
  // The expansion replaces the marked text, so it happens once: later calls find no marker and
  // answer the stored string.
  if (std::string_view(message_).starts_with(kInternalMarker)) {
    try {
      std::string expanded(kSupportText);
      // Copying starts after the six marker characters and takes at most 129 more, so
      // "($01$)Invalid argument." contributes "Invalid argument." and longer details are cut.
      expanded.append(message_, kInternalMarker.size(), kInternalDetailLimit);
      // Built aside and moved in last, so that a failed allocation leaves message_ untouched.
      message_ = std::move(expanded);
    } catch (const std::bad_alloc&) {
    }
  }
  // The pointer belongs to this status and lasts until message_ changes or the status is
  // destroyed.
  return message_.c_str();
}

const Class& ErrorStatus::desc() {
  static Class descriptor(
      "ErrorStatus", {&Status::desc()},
      {.instanceSize = sizeof(ErrorStatus),
       .lateInitializer = [](const Class&) { registerPrototype<ErrorStatus>(8); }});
  return descriptor;
}

// Members that are zero, false or empty are left out, so the reader must start from an object that
// already holds those defaults. Each tag goes directly before its value, and the first failed
// write ends the whole store.
bool ErrorStatus::storeXIO(XIO& xio) const {
  if (code_ && !(xio.writeTag(1) && xio.writeInt32(static_cast<int32_t>(code_)))) return false;
  if (isNull_ && !(xio.writeTag(2) && xio.writeInt8(1))) return false;
  if (externError_ && !(xio.writeTag(3) && xio.writeInt32(externError_))) return false;
  if (!facility_.empty() &&
      !(xio.writeTag(4) &&
        xio.writeString(facility_.data(), static_cast<int32_t>(facility_.size()))))
    return false;
  // The stored string is written, not message(), so the marker travels unexpanded unless message()
  // has already replaced it.
  if (!message_.empty() &&
      !(xio.writeTag(5) && xio.writeString(message_.data(), static_cast<int32_t>(message_.size()))))
    return false;
  return xio.writeTag(0);
}

// Each tag sets its own member and relies on no other, so the tags may come in any order. A tag
// that is absent leaves its member as it was.
bool ErrorStatus::readXIO(XIO& xio) {
  return readXIOBody(xio, [&](uint8_t tag) {
    switch (tag) {
      case 1: {
        int32_t code;
        if (!xio.readInt32(&code)) return false;
        code_ = static_cast<uint32_t>(code);
        return true;
      }
      case 2: {
        uint8_t flag;
        if (!xio.readInt8(&flag)) return false;
        // A zero flag does not clear isNull_; it only leaves it unchanged.
        if (flag) isNull_ = true;
        return true;
      }
      case 3:
        return xio.readInt32(&externError_);
      case 4:
        return xio.readString(facility_);
      case 5:
        return xio.readString(message_);
      default:
        return xio.badAttribute();
    }
  });
}

// ---- Shared statuses

NullStatus& nullStatus() {
  static NullStatus status;
  return status;
}

ErrorStatus& outOfMemoryStatus() {
  // Equal in code to moduleOutOfMemoryStatus() but a separate object, so compare the two with
  // isEqual() or by code, not by address.
  static ErrorStatus status(statuscode::make(7, MEMERR, 1), true, "MEMERR", "Out of memory.");
  return status;
}

namespace {
// Nothing reads this array; its initialisers call desc(), so the three descriptors are made during
// static initialisation rather than at some later first use.
[[maybe_unused]] const Class* const statusClasses[] = {&Status::desc(), &NullStatus::desc(),
                                                       &ErrorStatus::desc()};
}  // namespace
