#include "common/regexp.h"

#include <regex.h>

#include <array>
#include <cstdio>

#include "table/table.h"

namespace {

constexpr uint32_t kPatternErrorCode = 0x40170003;
constexpr uint32_t kFatalErrorCode = 0x70170002;

// The matcher's own wording of the POSIX failures it shares with the classic regexp(3) matcher;
// any other failure keeps the C library's text and is an error of the pattern.
struct MatcherMessage {
  int code;
  char kind;
  const char* text;
};
constexpr MatcherMessage kMatcherMessages[] = {
    {REG_ESPACE, 'F', "out of memory"},       {REG_ESIZE, 'E', "regexp too big"},
    {REG_EPAREN, 'E', "unmatched ()"},        {REG_ERPAREN, 'E', "unmatched ()"},
    {REG_EBRACK, 'E', "unmatched []"},        {REG_ERANGE, 'E', "invalid [] range"},
    {REG_BADRPT, 'E', "?+* follows nothing"}, {REG_EESCAPE, 'E', "trailing \\"},
};

std::string matcherMessage(int code, const regex_t* compiled) {
  for (const auto& m : kMatcherMessages) {
    if (m.code == code) return std::string(1, m.kind) + m.text;
  }
  char text[128];
  regerror(code, compiled, text, sizeof text);
  return std::string("E") + text;
}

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

ErrorStatus& noMatchFoundStatus() {
  static ErrorStatus status(0x00170005, false, "REXPERR", "($01$)No match found.");
  return status;
}

struct Regexp::Program {
  regex_t compiled;
  bool valid = false;
  std::array<regmatch_t, kPositions> positions;

  ~Program() {
    if (valid) regfree(&compiled);
  }
};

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

void Regexp::compile() {
  auto program = std::make_unique<Program>();
  const int result = regcomp(&program->compiled, pattern_->chars(), REG_EXTENDED);
  if (result != 0) {
    message_ = matcherMessage(result, &program->compiled);
    return;
  }
  program->valid = true;
  program_ = std::move(program);
}

void Regexp::dropProgram() { program_.reset(); }

Status* Regexp::messageStatus() const {
  if (message_.empty()) return &successStatus();
  const char kind = message_[0];
  const bool classified = kind == 'E' || kind == 'F';
  const char* text = classified ? message_.c_str() + 1 : message_.c_str();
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
  if (!subject) {
    table->release();
    return &noMatchFoundStatus();
  }
  table->setCell(0, 0, subject);
  Status* status = module.run(table, result);
  table->release();
  return status;
}

namespace {

Text* textIn(Datum* cell) {
  return cell->isKindOf(Text::desc()) ? static_cast<Text*>(cell) : nullptr;
}

}  // namespace

Status* Regexp::parse(Datum* in) {
  if (!in) return &invalidArgumentStatus3();
  if (!in->isKindOf(AbsTable::desc())) return &invalidArgumentStatus();
  const auto* table = static_cast<const AbsTable*>(in);
  Text* subject = textIn(table->getCell(0, 0));
  Text* pattern = textIn(table->getCell(0, 1));
  message_.clear();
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
  if (program_ && subject) {
    subject_ = Ref<Text>::share(subject);
    const int result =
        regexec(&program_->compiled, subject->chars(), kPositions, program_->positions.data(), 0);
    matched_ = result == 0;
    if (result != 0 && result != REG_NOMATCH)
      message_ = matcherMessage(result, &program_->compiled);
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
      const regmatch_t& span = program_->positions[i];
      if (span.rm_so < 0 || span.rm_eo < 0) continue;
      auto* text =
          new Text(subject + span.rm_so, static_cast<uint32_t>(span.rm_eo - span.rm_so), true);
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
