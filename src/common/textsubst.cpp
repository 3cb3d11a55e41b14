// Text substitution: one pattern, a table of patterns, or every text of a value.
#include "common/textsubst.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "object/ref.h"
#include "table/table.h"
#include "value/text.h"

namespace {

// Hands out the text itself with a reference for the caller.
int32_t answerItself(Text* text, Text** result, int32_t count) {
  // The added reference lets the caller release *result in the same way whether it is a new text
  // or one of its own arguments.
  text->addRef();
  *result = text;
  return count;
}

// The view borrows the text's buffer, so it is valid only while that text lives unchanged. A null
// text reads as no characters, which is how a null `to` deletes each match.
std::string_view charactersOf(const Text* text) {
  return text ? std::string_view(text->chars(), text->getLength()) : std::string_view();
}

struct Replacement {
  std::string from;
  std::string to;
};

// The text form of a cell; false when no memory is left for it.
bool textOf(const Datum& cell, std::string* text) {
  // NULL turns into the empty string: in the "from" column that drops the row, in the "to" column
  // it deletes the match.
  if (cell.isNil()) {
    text->clear();
    return true;
  }
  std::unique_ptr<char, decltype(&std::free)> chars(cell.asNewString(), &std::free);
  if (!chars) return false;
  *text = chars.get();
  return true;
}

// The (from, to) pairs of the table's rows that have a "from" text; false when out of memory.
bool replacementsOf(const AbsTable& pairs, int32_t fromColumn, int32_t toColumn,
                    std::vector<Replacement>* replacements) {
  for (int32_t row = 0; row < pairs.getNumRows(); ++row) {
    Replacement replacement;
    if (!textOf(*pairs.getCell(row, fromColumn), &replacement.from)) return false;
    // An empty pattern would match at every position and advance the scan by nothing, so
    // replaceByTable's loop would never end.
    if (replacement.from.empty()) continue;
    // Without a "to" column the index is negative and `to` stays empty, so matches are removed.
    if (toColumn >= 0 && !textOf(*pairs.getCell(row, toColumn), &replacement.to)) return false;
    replacements->push_back(std::move(replacement));
  }
  return true;
}

// A new Text of the characters; null when out of memory.
Text* newTextOf(const std::string& characters) {
  Text* made = new Text;
  if (made) made->append(characters.c_str());
  return made;
}

}  // namespace

// The order of the checks decides the answer when several apply: a source with a bad status wins
// over an empty `from`, and that wins over a bad status in `to`. The 1 that goes with a bad status
// is not a replacement count.
int32_t TextSubstituter::replaceAll(Text* source, Text* from, Text* to, Text** result) const {
  if (!result) return -1;
  *result = nullptr;
  if (!source) return -1;
  if (source->severity() != 0) return answerItself(source, result, 1);
  if (!from || from->getLength() == 0) return answerItself(source, result, 0);
  if (from->severity() != 0) return answerItself(from, result, 1);
  if (to && to->severity() != 0) return answerItself(to, result, 1);

  const std::string_view text = charactersOf(source);
  const std::string_view pattern = charactersOf(from);
  const std::string_view replacement = charactersOf(to);
  std::string replaced;
  int32_t count = 0;
  size_t done = 0;
  // The search resumes behind the last match, so matches never overlap and inserted text is not
  // searched. Replacing "aa" by "b" in "aaa" matches at 0, moves `done` to 2, finds nothing more
  // and appends the tail "a": "ba", count 1.
  for (size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, done)) {
    replaced.append(text, done, at - done).append(replacement);
    done = at + pattern.size();
    ++count;
  }
  replaced.append(text, done);

  *result = newTextOf(replaced);
  return *result ? count : 0;
}

int32_t TextSubstituter::replaceByTable(Text* source, const AbsTable* pairs, Text** result) const {
  if (!result) return -1;
  *result = nullptr;
  if (!source) return -1;
  if (source->severity() != 0) return answerItself(source, result, 1);
  const int32_t fromColumn = pairs ? pairs->getColumnIndex("from") : -1;
  if (fromColumn < 0) return answerItself(source, result, 0);

  std::vector<Replacement> replacements;
  if (!replacementsOf(*pairs, fromColumn, pairs->getColumnIndex("to"), &replacements)) return 0;
  const std::string_view text = charactersOf(source);
  std::string replaced;
  int32_t count = 0;
  // Each position is either replaced or copied, and output is never read again. With the pairs a
  // to b and b to a, "ab" therefore becomes "ba" with count 2, which two replaceAll calls in a row
  // could not give.
  for (size_t at = 0; at < text.size();) {
    const Replacement* match = nullptr;
    // Row order sets the priority, not length: with "a" ahead of "ab", the longer pattern can
    // never match.
    for (const Replacement& candidate : replacements) {
      if (text.substr(at).starts_with(candidate.from)) {
        match = &candidate;
        break;
      }
    }
    if (match) {
      replaced += match->to;
      at += match->from.size();
      ++count;
    } else {
      replaced += text[at++];
    }
  }
  *result = newTextOf(replaced);
  return *result ? count : 0;
}

int32_t TextSubstituter::replaceInValue(Datum* value, const AbsTable* pairs, Datum** result) const {
  if (!result) return -1;
  *result = nullptr;
  if (!value) return -1;
  if (value->isKindOf(Text::desc())) {
    Text* replaced = nullptr;
    const int32_t count = replaceByTable(static_cast<Text*>(value), pairs, &replaced);
    *result = replaced;
    return count;
  }
  if (!value->isKindOf(AbsTable::desc())) {
    value->addRef();
    *result = value;
    return 0;
  }
  const auto& source = static_cast<const AbsTable&>(*value);
  Ref<Table> replaced = Ref<Table>::adopt(new Table(source.getNumRows(), source.getNumCols()));
  // The partly built table belongs to the Ref, so this return and the one inside the loop release
  // it and leave *result null.
  if (!replaced || replaced->severity() != 0) return 0;
  int64_t total = 0;
  for (int32_t row = 0; row < source.getNumRows(); ++row) {
    for (int32_t col = 0; col < source.getNumCols(); ++col) {
      Datum* cell = nullptr;
      // Recursion handles nested tables and passes other values through. A text cell whose status
      // is not SUCCESS is stored as it is and adds 1 to the total.
      const int32_t count = replaceInValue(source.getCell(row, col), pairs, &cell);
      if (!cell) return 0;
      if (count > 0) total += count;
      replaced->setCell(row, col, cell);
      cell->release();
    }
  }
  *result = replaced.leak();
  // The sum is kept in 64 bits and capped here, because many cells together can exceed the int32_t
  // answer.
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}
