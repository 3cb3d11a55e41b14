// ConstraintFormat: the shared format text of the number, decimal, date-time and interval
// constraints.
#pragma once

#include <ostream>

#include "object/ref.h"
#include "value/text.h"

// The format text that the number, decimal, date-time and interval constraints carry: held by a
// counted reference (a copied constraint shares it), printed in their log forms and compared by
// their equality tests. No constructor sets it and their XIO forms leave it out.
class ConstraintFormat {
 public:
  Text* get() const { return text_.get(); }
  // Shares `format` (null for none).
  void set(Text* format) { text_ = Ref<Text>::share(format); }
  // ",format=" then "NULL" or the text's own printOn.
  void printOn(std::ostream& out) const;
  // Both absent, or both present with equal characters.
  bool sameAs(const ConstraintFormat& other) const;

 private:
  Ref<Text> text_;
};
