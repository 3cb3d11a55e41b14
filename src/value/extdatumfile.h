// ExtDatumFile, a Text that names an external file, and its type descriptor.
#pragma once

#include <cstdint>

#include "value/text.h"
#include "value/textconstraint.h"

// A Text that names an external file. It streams, compares and sorts as a Text (a received one
// arrives as a Text).
class ExtDatumFile : public Text {
 public:
  explicit ExtDatumFile(const char* path) : Text(path) {}
  // The first n characters in storage of n + 1 bytes.
  ExtDatumFile(const char* path, uint32_t n) : Text(path, n, true) {}
  ExtDatumFile(const ExtDatumFile& other) = default;

  static Datum* fromText(const char* text);

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new ExtDatumFile(*this); }
  // "<ExtDatumFile,pathname=/tmp/a>"
  void printOn(std::ostream& out) const override;
  // An empty ExtDatumFile with the success status.
  Datum* newValue() const override;
};

// Type descriptor of external files: the maximum path length (0: no limit). Streams as a
// TextConstraint.
class ExtDatumFileConstraint : public TextConstraint {
 public:
  ExtDatumFileConstraint() = default;
  explicit ExtDatumFileConstraint(uint32_t maxPathLength) : TextConstraint(maxPathLength) {}
  ExtDatumFileConstraint(const ExtDatumFileConstraint& other) = default;

  static const DatumClass& desc();
  const Class* isA() const override;
  Object* shallowCopy() const override { return new ExtDatumFileConstraint(*this); }
  // "External File Constraints: maxPathLength=260"
  void printOn(std::ostream& out) const override;

  Datum* newValue() const override;
  // 0 unless `other` is an ExtDatumFileConstraint; else the length likeness of the two limits.
  int16_t matchScore(const DatumConstraint& other) const override;
  // The shared NilDatum for an empty text, else a new ExtDatumFile, cut to the limit with
  // textTruncatedStatus().
  Datum* makeDatum(const char* text, const char* fmt = nullptr) const override;
  int32_t valueDataType() const override { return 1000; }
  uint32_t maxPathLength() const { return maxLength(); }
};

// interface complete
