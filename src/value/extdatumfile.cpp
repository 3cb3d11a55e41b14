// ExtDatumFile and ExtDatumFileConstraint: class descriptors, printing, making and scoring.
#include "value/extdatumfile.h"

#include <cstring>

#include "value/datumclass.h"
#include "value/nildatum.h"

// Implements a text value that holds the path of an external file, and the constraint that makes
// such values under a length limit. Each class keeps one static descriptor, built on the first
// call of desc(), and isA() returns that same object so that kind tests such as the one in
// matchScore() work. The limit is applied in makeDatum(); fromText() and newValue() do not look at
// it.
Datum* ExtDatumFile::fromText(const char* text) { return new ExtDatumFile(text); }

const DatumClass& ExtDatumFile::desc() {
  static DatumClass descriptor("ExtDatumFile", {&Text::desc()},
                               {.instanceSize = sizeof(ExtDatumFile)}, &ExtDatumFile::fromText);
  return descriptor;
}

const Class* ExtDatumFile::isA() const { return &desc(); }

void ExtDatumFile::printOn(std::ostream& out) const {
  out << "<ExtDatumFile,pathname=";
  Text::printOn(out);
  out << ">";
}

Datum* ExtDatumFile::newValue() const { return new ExtDatumFile(""); }

const DatumClass& ExtDatumFileConstraint::desc() {
  static DatumClass descriptor("ExtDatumFileConstraint", {&TextConstraint::desc()},
                               {.instanceSize = sizeof(ExtDatumFileConstraint)});
  return descriptor;
}

const Class* ExtDatumFileConstraint::isA() const { return &desc(); }

void ExtDatumFileConstraint::printOn(std::ostream& out) const {
  out << "External File Constraints: maxPathLength=" << maxPathLength();
}

Datum* ExtDatumFileConstraint::newValue() const { return new ExtDatumFile(""); }

int16_t ExtDatumFileConstraint::matchScore(const DatumConstraint& other) const {
  // The kind test has to come before the cast below, which is valid for this class and its
  // subclasses.
  if (!other.isKindOf(ExtDatumFileConstraint::desc())) return 0;
  return lengthScore(maxPathLength(),
                     static_cast<const ExtDatumFileConstraint&>(other).maxPathLength());
}

Datum* ExtDatumFileConstraint::makeDatum(const char* text, const char*) const {
  if (!text || !*text) return &nilDatum();
  const size_t length = std::strlen(text);
  // With a limit of 4, "/tmp/a" (6 characters) becomes "/tmp" and gets the truncated status; a
  // text of exactly 4 characters is kept whole.
  const bool cut = maxPathLength() != 0 && length > maxPathLength();
  auto* value = new ExtDatumFile(text, cut ? maxPathLength() : static_cast<uint32_t>(length));
  if (value && cut) value->setStatus(textTruncatedStatus());
  return value;
}

namespace {
[[maybe_unused]] const Class& extDatumFileClass = ExtDatumFile::desc();
[[maybe_unused]] const Class& extDatumFileConstraintClass = ExtDatumFileConstraint::desc();
}  // namespace
