// NilDatum: the SQL NULL value and its two shared instances.
#pragma once

#include "value/datum.h"

// The SQL NULL value: a Datum with no data. One shared instance stands for every empty cell and
// every "no value" answer; it sorts before every other value.
class NilDatum : public Datum {
 public:
  NilDatum() = default;
  // Starts with `status` (when not null) and keeps its own reference to it.
  explicit NilDatum(Status* status);
  NilDatum(const NilDatum& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new NilDatum(*this); }
  // NULL first; two NULLs order the "NULL value" one first.
  int32_t compare(const Object& other) const override;
  // "<NULL>" for the "NULL value" status, else "<nil>".
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 2; }
  Object* newForXIO() const override { return new NilDatum; }

  // The shared NilDatum itself, never a new object.
  Datum* newValue() const override;
  int32_t typeRank() const override { return -1000; }
  int32_t dataType() const override { return 0; }
  bool isNil() const override { return true; }
  bool isNull() const override { return true; }
  // Whether the status is other than the "NULL value" status.
  bool isNotNullValue() const;
  uint32_t printLength(const char* = nullptr, uint32_t = 0) const override { return 6; }
  char* asString(char* buf, uint32_t size, const char* fmt = nullptr,
                 uint32_t flags = 0) const override;
  bool greaterThan(const Datum& other) const override;
  bool lessThan(const Datum& other) const override;
};

// The shared NilDatum (success status): static, uncounted, never changed. Every empty cell is
// it, so it is had in line.
inline NilDatum& nilDatum() {
  static NilDatum nil;
  return nil;
}
// The second shared NilDatum, carrying nullValueStatus().
NilDatum& nullValueNilDatum();

// interface complete
