// The format text of the constraints that carry one; shared by four classes, so kept apart.
#include "value/constraintformat.h"

void ConstraintFormat::printOn(std::ostream& out) const {
  out << ",format=";
  if (text_)
    text_->printOn(out);
  else
    out << "NULL";
}

bool ConstraintFormat::sameAs(const ConstraintFormat& other) const {
  if (!text_ || !other.text_) return !text_ && !other.text_;
  return text_->isEqual(*other.text_);
}
