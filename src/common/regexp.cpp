// The Regexp module over our own matcher: the module steps, the mapping of the matcher's
// messages to REXPERR statuses, and the pair and path helpers built on the module.
#include "common/regexp.h"

#include <cstdio>
#include <string_view>

#include "table/table.h"

namespace {

constexpr uint32_t kPatternErrorCode = 0x40170003;
constexpr uint32_t kFatalErrorCode = 0x70170002;

constexpr const char* kPairPattern = "([^:]+)(:(.+))?";
// In a bracket the backslash is an ordinary character; outside it makes the point a point.
constexpr const char* kPathPattern = R"(^(([a-zA-Z]):)?(([^/\]*[/\])*)([^./\]+(\.([^/\]*))?)?$)";

}  // namespace

ErrorStatus& noRegularExpressionStatus() {
  static ErrorStatus status(0x40170001, true, "REXPERR",
                            "($01$)No regular expression to parse with.");
  return status;
}

ErrorStatus& foundMatchStatus() {
  static ErrorStatus status(0x00170004, false, "REXPERR", "($01$)Found a match.");
  return status;
}

// Not matching is a success too, like foundMatchStatus(), so a caller has to tell the two apart by
// the status itself and not by its severity.
ErrorStatus& noMatchFoundStatus() {
  static ErrorStatus status(0x00170005, false, "REXPERR", "($01$)No match found.");
  return status;
}

// With a null pattern nothing is compiled, and parse answers noRegularExpressionStatus() until an
// input brings a pattern of its own.
Regexp::Regexp(Text* pattern) : pattern_(Ref<Text>::share(pattern)) {
  if (pattern_) compile();
}

Regexp::Regexp(const char* pattern) {
  if (pattern) {
    pattern_ = Ref<Text>::adopt(new Text(pattern));
    if (pattern_) compile();
  }
}

Regexp::~Regexp() = default;

// Needs a pattern_ that is not null. The characters go in without their length, so the pattern
// ends at its first NUL.
void Regexp::compile() { program_ = rx::compile(pattern_->chars(), message_); }

void Regexp::dropProgram() { program_.reset(); }

// The class letter is cut off before the text is shown: "Fabc" gives "Regexp(fatal): abc." and
// "Eabc" gives "Regexp: abc.", while a text with neither letter is shown whole, as a pattern
// error. At most 64 characters of it are taken, so the longest result fits the buffer.
Status* Regexp::messageStatus() const {
  if (message_.empty()) return &successStatus();
  const char kind = message_.text()[0];
  const bool classified = kind == 'E' || kind == 'F';
  const char* text = classified ? message_.text() + 1 : message_.text();
  char message[128];
  if (kind == 'F') {
    std::snprintf(message, sizeof message, "($01$)Regexp(fatal): %.64s.", text);
    return ErrorStatus::create(kFatalErrorCode, true, "REXPERR", message);
  }
  std::snprintf(message, sizeof message, "($01$)Regexp: %.64s.", text);
  return ErrorStatus::create(kPatternErrorCode, true, "REXPERR", message);
}

Status* Regexp::match(Regexp& module, Text* subject, Datum** result) {
  auto* table = new Table(1, 2);
  if (!table) return &outOfMemoryStatus();
  // *result is left untouched here, so a caller must set its pointer to null beforehand, as
  // splitPair and splitPath do.
  if (!subject) {
    table->release();
    return &noMatchFoundStatus();
  }
  // Cell (0, 1) is left unset, which makes parse keep the module's own pattern.
  table->setCell(0, 0, subject);
  Status* status = module.run(table, result);
  table->release();
  return status;
}

namespace {

Text* textIn(Datum* cell) {
  return cell->isKindOf(Text::desc()) ? static_cast<Text*>(cell) : nullptr;
}

// The matched bytes exactly, NUL bytes included: the subject is matched over its whole length.
Text* newTextOf(const char* bytes, uint32_t length) {
  auto* text = new Text();
  if (text) text->set(bytes, length);
  return text;
}

// Stores at *out the text of `row` of a sub-match table with one reference for the caller, or
// null when the row is missing, an empty cell or an empty text.
void handOutPart(Datum* matches, int32_t row, Text** out) {
  if (!out) return;
  *out = nullptr;
  if (!matches || !matches->isKindOf(AbsTable::desc())) return;
  Text* part = textIn(static_cast<AbsTable*>(matches)->getCell(row, 0));
  if (!part || part->getLength() == 0) return;
  // The caller needs a reference of its own, since the sub-match table is released when the split
  // helper returns.
  part->addRef();
  *out = part;
}

}  // namespace

Status* Regexp::parse(Datum* in) {
  if (!in) return &invalidArgumentStatus3();
  if (!in->isKindOf(AbsTable::desc())) return &invalidArgumentStatus();
  const auto* table = static_cast<const AbsTable*>(in);
  Text* subject = textIn(table->getCell(0, 0));
  Text* pattern = textIn(table->getCell(0, 1));
  message_.clear();
  // Reset before any early return, so that produce cannot answer with the positions of an earlier
  // call.
  matched_ = false;

  if (pattern) {
    if (!pattern_ || !pattern_->isEqual(*pattern)) {
      pattern_ = Ref<Text>::share(pattern);
      dropProgram();
      compile();
    }
  } else if (!pattern_) {
    return &noRegularExpressionStatus();
  }

  Status* status = messageStatus();
  if (status->severity() != 0) {
    dropProgram();
    return status;
  }
  // Without a text in cell (0, 0) nothing is executed: matched_ stays false, and produce answers
  // an empty table with noMatchFoundStatus().
  if (program_ && subject) {
    // Kept for produce, which cuts the sub-matches out of these characters by the offsets in
    // positions_.
    subject_ = Ref<Text>::share(subject);
    matched_ = rx::execute(program_.get(), std::string_view(subject->chars(), subject->getLength()),
                           positions_, message_);
    status = messageStatus();
  }
  return status;
}

Status* Regexp::produce(Datum** out) {
  auto* table = new Table(0, 0);
  if (!table) return &outOfMemoryStatus();
  if (matched_) {
    const char* subject = subject_->chars();
    for (int32_t i = 0; i < kPositions; ++i) {
      const rx::Span& span = positions_[i];
      // A group that took no part leaves its row unset instead of moving later groups up, so row
      // numbers stay group numbers, which the split helpers rely on.
      if (!span.known()) continue;
      auto* text = newTextOf(subject + span.start, static_cast<uint32_t>(span.end - span.start));
      if (!text) {
        table->release();
        return &outOfMemoryStatus();
      }
      table->setCell(i, 0, text);
      text->release();
    }
  }
  *out = table;
  return table->getNumRows() > 0 ? &foundMatchStatus() : &noMatchFoundStatus();
}

// Groups 1 and 3 are the two parts; group 2 is the second with its colon. "key:a:b" gives "key"
// and "a:b"; "a:" gives "a" and null, as group 3 needs at least one character.
Status* Regexp::splitPair(Text* text, Text** before, Text** after) {
  Regexp pair(kPairPattern);
  Datum* out = nullptr;
  Status* status = match(pair, text, &out);
  Ref<Datum> matches = Ref<Datum>::adopt(out);
  handOutPart(matches.get(), 1, before);
  handOutPart(matches.get(), 3, after);
  return status;
}

// Groups 2, 4 and 7 only serve the pattern and are not handed out. "c:\dir\a.tar.gz" gives "c:",
// "\dir\", "a.tar.gz" and ".tar.gz": the extension starts at the first point of the name. A name
// that begins with a point does not match, and all four parts are null.
Status* Regexp::splitPath(Text* path, Text** drive, Text** directory, Text** name,
                          Text** extension) {
  Regexp parts(kPathPattern);
  Datum* out = nullptr;
  Status* status = match(parts, path, &out);
  Ref<Datum> matches = Ref<Datum>::adopt(out);
  handOutPart(matches.get(), 1, drive);
  handOutPart(matches.get(), 3, directory);
  handOutPart(matches.get(), 5, name);
  handOutPart(matches.get(), 6, extension);
  return status;
}
