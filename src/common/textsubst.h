// Text substitution: replacing occurrences of texts inside a text, a value or a whole table.
#pragma once

#include <cstdint>

class AbsTable;
class Datum;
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

  // As replaceAll with a table of pairs: the cells of the column named "from" are what is
  // replaced, those of the column named "to" what replaces them. The source is scanned once;
  // where several "from" texts begin at one position the first row's wins, and rows whose "from"
  // is empty or NULL take no part. The special answers are replaceAll's, with a missing table or
  // a table without a "from" column in the place of an empty `from`.
  int32_t replaceByTable(Text* source, const AbsTable* pairs, Text** result) const;

  // replaceByTable applied to a value: a Text gives its replaced text; a table gives a new
  // table of the same size whose cells are the replaced cells (nested tables likewise) and
  // answers the sum of their replacements; any other value is answered as itself, with 0. Each
  // result carries one reference for the caller. No result address or no value: -1; no memory:
  // *result null and 0.
  int32_t replaceInValue(Datum* value, const AbsTable* pairs, Datum** result) const;
};
