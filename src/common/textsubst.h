#pragma once

#include <cstdint>

class Text;

// Replaces every occurrence of one text in another. Holds no state.
class TextSubstituter {
 public:
  // Stores at *result a new text (one reference for the caller): `source` with every occurrence
  // of `from`, scanned left to right without overlap, replaced by `to` (null: the empty text);
  // answers the number of replacements. Special answers:
  //   no result address, or no source (*result null): -1;
  //   a source, `from` or `to` whose status is not SUCCESS: that text itself, and 1;
  //   `from` null or empty: the source itself, and 0;
  //   no memory for the new text: *result null, and 0.
  int32_t replaceAll(Text* source, Text* from, Text* to, Text** result) const;
};
