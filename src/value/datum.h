// Datum: the base of every typed value, and the shared statuses of the value unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "object/object.h"
#include "object/status.h"
#include "stream/xio.h"
#include "value/datumclass.h"

class Text;

// How many dropped objects of one value class (Number, Text, Decimal, DateTime) wait on this
// thread's list of the class for reuse at most (object/recycledblocks.h).
inline constexpr std::size_t kRecycledValuesKept = 16384;

// Base of every typed value: texts, numbers, dates, NULL, constraints and tables.
//
// A value holds exactly one counted status, which is both its NULL mark and the outcome of the
// last operation on it. Getters report through an optional status out-parameter and never change
// the value; setters and text constructors store their outcome on the value. The statuses handed
// out by getters and setters are the shared static ones below (no reference is taken).
//
// A format argument `fmt` may be null (the built-in conventions, same as "local").
class Datum : public Object {
 public:
  // In line: every value made and dropped passes here.
  Datum() noexcept : status_(&successStatus()) {}
  // Shares the source's status; the count is never copied.
  Datum(const Datum& other) noexcept;
  Datum& operator=(const Datum&) = delete;
  ~Datum() override { status_->release(); }

  static const DatumClass& desc();
  const Class* isA() const override;
  // Abstract: raises the class library's derived-class-responsibility error.
  Object* shallowCopy() const override;
  // The same object, or compare() answers 0.
  bool isEqual(const Object& other) const override;
  // The object's address.
  uint32_t hash() const override;

  // ---- The value interface

  // A new default value of the class; for a constraint, a new value of the constrained type.
  // The caller receives one reference.
  virtual Datum* newValue() const = 0;
  // Rank used to order values of different classes (NilDatum -1000, Number 1, Decimal 2, Money 3,
  // DateTime 4, Interval 5, Text 6, everything else 1000).
  virtual int32_t typeRank() const { return 1000; }
  // The data type that describes a column of such values.
  virtual int32_t dataType() const = 0;
  // True only for NilDatum; a Text can be NULL without being nil.
  virtual bool isNil() const { return false; }
  // Called by a table when a cell's row changes; no value class uses it.
  virtual void tableHook(Datum* table, int32_t row, const Text* columnName);

  // Conversions. *st (when st is given) first receives the shared success status and then the
  // shared status of any problem; the result is clamped or 0. The value itself never changes.
  virtual double asDouble(Status** st = nullptr, const char* fmt = nullptr) const;
  virtual float asFloat(Status** st = nullptr, const char* fmt = nullptr) const;
  virtual int8_t asInt8(Status** st = nullptr, const char* fmt = nullptr) const;
  virtual int16_t asInt16(Status** st = nullptr, const char* fmt = nullptr) const;
  virtual int32_t asInt32(Status** st = nullptr, const char* fmt = nullptr) const;
  virtual uint8_t asUInt8(Status** st = nullptr, const char* fmt = nullptr) const;
  virtual uint16_t asUInt16(Status** st = nullptr, const char* fmt = nullptr) const;
  virtual uint32_t asUInt32(Status** st = nullptr, const char* fmt = nullptr) const;
  // True when asUInt8 is not 0; a value above 1 reports the overflow status.
  virtual bool asBool(Status** st = nullptr, const char* fmt = nullptr) const;

  // Text forms. printLength is the buffer size asString needs, terminator included. asString
  // writes at most size - 1 characters and a NUL into buf (size at least 1) and answers buf.
  virtual uint32_t printLength(const char* fmt = nullptr, uint32_t flags = 0) const = 0;
  virtual char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                         uint32_t flags = 0) const = 0;
  // The text form from character `start` on (0-based).
  virtual char* asSubString(char* buf, uint32_t start, uint32_t size, const char* fmt = nullptr,
                            uint32_t flags = 0) const;
  // The text form in a block from `allocate` (size printLength), which the caller frees with the
  // matching function; null when the block cannot be had.
  virtual char* asNewString(const char* fmt = nullptr,
                            void* (*allocate)(size_t) = std::malloc) const;

  // Raw data. The defaults store the not-implemented status on the value and answer 0.
  virtual uint32_t dataLength(uint32_t max = 0);
  virtual void* copyData(void* destination, uint32_t max, uint32_t offset);
  virtual const void* dataPtr() const { return nullptr; }

  // Make `target` take this value (or append it); answer `target`. The defaults report the
  // not-implemented status.
  virtual Datum* assignTo(Datum* target, Status** st = nullptr, const char* fmt = nullptr) const;
  virtual Datum* appendTo(Datum* target, Status** st = nullptr, const char* fmt = nullptr) const;

  // Setters store their outcome on the value and answer null when its severity is 0, else the
  // outcome. The defaults leave the value unchanged and answer the not-implemented status.
  virtual Status* set(const char* text, uint32_t length, const char* fmt = nullptr);
  virtual Status* set(double value, const char* fmt = nullptr);
  virtual Status* set(float value, const char* fmt = nullptr);
  virtual Status* set(uint32_t value, const char* fmt = nullptr);
  virtual Status* set(int32_t value, const char* fmt = nullptr);
  virtual Status* set(uint16_t value, const char* fmt = nullptr);
  virtual Status* set(int16_t value, const char* fmt = nullptr);
  virtual Status* set(uint8_t value, const char* fmt = nullptr);
  virtual Status* set(int8_t value, const char* fmt = nullptr);

  virtual bool greaterThan(const Datum& other) const = 0;
  virtual bool lessThan(const Datum& other) const = 0;
  virtual bool greaterOrEqual(const Datum& other) const;
  virtual bool lessOrEqual(const Datum& other) const;

  // NULL: what the status says (an error status answers its isNull flag).
  virtual bool isNull() const;
  virtual void setNull();

  // Order of two values of different classes: 0 for the same species, else by typeRank (equal
  // ranks order each before the other); an object that is not a value orders by class name.
  virtual int32_t compareSpecies(const Object& other) const;

  // ---- The status

  // Adds a reference to `s` before releasing the old status, so setting the held status again
  // is safe. Answers `s`.
  Status* setStatus(Status* s);
  Status* setStatus(Status& s) { return setStatus(&s); }
  // The held status; no reference is added.
  Status* getStatus() const { return status_; }
  int32_t severity() const { return status_->severity(); }
  int32_t getSeverity() const { return status_->severity(); }
  uint32_t statusCode() const { return status_->code(); }
  int32_t statusExternCode() const { return status_->externError(); }
  const char* statusMessage() const { return status_->message(); }
  uint16_t statusFacility() const { return status_->facilityNumber(); }
  uint16_t statusErrorId() const { return status_->errorId(); }
  const char* statusFacilityName() const { return status_->facilityName(); }
  const char* statusSeverityName() const { return status_->severityName(); }
  void printStatusOn(std::ostream& out) const { out << status_->message(); }

 protected:
  // The status attribute of every value's XIO form: tag 1 and the status object, written only
  // when the status is not the shared success status.
  bool storeStatusXIO(XIO& xio) const {
    return status_ == &successStatus() || storeOtherStatusXIO(xio);
  }
  // Reads the object that follows tag 1; it must be a Status (else the channel's bad-type
  // error) and becomes the value's status.
  bool readStatusXIO(XIO& xio);
  // Reads a value's body: tag 1 carries the status, every other tag goes to `readAttribute`
  // (see readXIOBody).
  template <class ReadAttribute>
  bool readDatumBody(XIO& xio, ReadAttribute&& readAttribute) {
    return readXIOBody(xio, [&](uint8_t tag) {
      return tag == kStatusTag ? readStatusXIO(xio) : readAttribute(tag);
    });
  }
  static constexpr uint8_t kStatusTag = 1;

 private:
  // The status field of any status but the shared success itself.
  bool storeOtherStatusXIO(XIO& xio) const;
  Status* status_;
};

// The value classes (DatumClass descriptors) among the value's class and all of its bases, the
// value's own class first, each once.
std::vector<const DatumClass*> valueClassesOf(const Datum& value);

// Stores a getter's outcome through its status out-parameter, which may be null.
inline void reportStatus(Status** st, Status& s) {
  if (st) *st = &s;
}

// ---- Shared statuses of the value unit (static ErrorStatus objects of facility DATUMERR)

// 0x4003001F "($01$)Method not implemented on subclass."
ErrorStatus& notImplementedStatus();
// 0x40020016 "Incorrectly formatted integer."
ErrorStatus& integerFormatStatus();
// 0x40020017 "Incorrectly formatted number."
ErrorStatus& numberFormatStatus();
// 0x40020018 "Overflow converting a value to a numeric type."
ErrorStatus& overflowStatus();
// 0x4002001A "Conversion of a value to a numeric type caused an underflow."
ErrorStatus& underflowStatus();
// 0x3002002B "Floating-point value was truncated to integer." (a warning that reads as NULL)
ErrorStatus& truncatedToIntegerStatus();
// 0x70030029 "($01$)A bad argument was passed to an internal routine."
ErrorStatus& badArgumentStatus();
// 0x0002002A "NULL value": success severity, reads as NULL.
ErrorStatus& nullValueStatus();

// interface complete
