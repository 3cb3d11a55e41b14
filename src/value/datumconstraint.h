// DatumConstraint: the abstract type descriptor of columns and parameters.
#pragma once

#include "value/datum.h"

class Text;

// Abstract type descriptor of a column or parameter: makes values of its type from text,
// formats and converts values, scores its likeness to another constraint.
class DatumConstraint : public Datum {
 public:
  DatumConstraint() = default;
  DatumConstraint(const DatumConstraint& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override;
  int32_t compare(const Object&) const override { return 0; }
  uint32_t hash() const override { return 0; }

  // Likeness of `other` to this constraint: 1 to 100, 0 for an unrelated class.
  virtual int16_t matchScore(const DatumConstraint& other) const = 0;
  // A new value of the constrained type (one reference for the caller) carrying the outcome as
  // its status; an empty text gives the shared NilDatum. Null only when memory runs out.
  virtual Datum* makeDatum(const char* text, const char* fmt = nullptr) const = 0;
  // The text form of `value` as this constraint writes it: empty for a nil value.
  virtual char* formatDatum(const Datum& value, char* buf, uint32_t size,
                            const char* fmt = nullptr) const;
  virtual uint32_t formatLength(const Datum& value, const char* fmt = nullptr) const;
  // Converts any value into this constraint's type. Each out-parameter may be null and is set to
  // null first; what it receives is one reference for the caller. The answer is the converted
  // value's status with a reference for the caller.
  virtual Status* convert(const Datum& value, Text** asText, Datum** made, Text** formatted,
                          const char* fmt = nullptr) const;
  virtual int32_t valueDataType() const { return 1000; }
  virtual uint32_t valueLength() const { return 0; }
  virtual int16_t valuePrecision() const { return 0; }
  virtual int16_t valueScale() const { return 0; }

  int32_t dataType() const override { return 1000; }
  uint32_t printLength(const char* = nullptr, uint32_t = 0) const override { return 128; }
  // The printOn form, cut to the buffer.
  char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                 uint32_t flags = 0) const override;
  bool greaterThan(const Datum&) const override { return false; }
  bool lessThan(const Datum&) const override { return false; }
};

// interface complete
