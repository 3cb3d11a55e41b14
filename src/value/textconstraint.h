// TextConstraint: the type descriptor of character columns and parameters.
#pragma once

#include <cstdint>

#include "value/datumconstraint.h"

// Type descriptor of a character column or parameter: a maximum length (0 when not set).
// XIO type code 20.
class TextConstraint : public DatumConstraint {
 public:
  TextConstraint() = default;
  explicit TextConstraint(uint32_t maxLength) : maxLength_(maxLength) {}
  TextConstraint(const TextConstraint& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new TextConstraint(*this); }
  // "Text Constraints: maxLength=10"
  void printOn(std::ostream& out) const override;

  bool storeXIO(XIO& xio) const override;
  bool readXIO(XIO& xio) override;
  int32_t xioTypeCode() const override { return 20; }
  Object* newForXIO() const override { return new TextConstraint; }

  Datum* newValue() const override;
  // Likeness of the two maximum lengths (may go negative when one is more than three times the
  // other); 0 when `other` is not a TextConstraint.
  int16_t matchScore(const DatumConstraint& other) const override;
  // The shared NilDatum for an empty text, else a new Text of at most maxLength characters,
  // carrying textTruncatedStatus() when it was cut.
  Datum* makeDatum(const char* text, const char* fmt = nullptr) const override;
  int32_t valueDataType() const override { return 9; }
  uint32_t valueLength() const override { return maxLength_; }

  uint32_t maxLength() const { return maxLength_; }
  // Equal maximum lengths (for an ExtDatumFileConstraint, equal path limits).
  bool isEqualConstraint(const TextConstraint& other) const {
    return maxLength_ == other.maxLength_;
  }

 protected:
  // The likeness formula on two lengths.
  static int16_t lengthScore(uint32_t a, uint32_t b);

 private:
  uint32_t maxLength_ = 0;
};

// interface complete
