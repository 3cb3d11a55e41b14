// The regular-expression module: a Module that matches texts and answers the sub-matches as a
// table, with the helpers that split a pair and a path through it.
#pragma once

#include <cstdint>

#include "common/module.h"
#include "object/ref.h"
#include "object/status.h"
#include "platform/regexp/matcher.h"
#include "value/text.h"

class Table;

// The module that matches a text against a regular expression and answers the sub-matches as a
// table: row i, column 0 holds the text matched by group i (row 0 the whole match), up to 20
// positions. The pattern is compiled when the module is made and again only when a call brings
// a different pattern text.
//
// Matching is done by our regexp(3)-style matcher (platform/regexp). Its failures come as a
// class letter ('E' an error in the pattern or its use, 'F' a fatal fault) followed by the
// text, and are reported as REXPERR statuses.
class Regexp : public Module {
 public:
  static constexpr int32_t kPositions = rx::kPositions;

  // Null: no pattern.
  explicit Regexp(Text* pattern);
  explicit Regexp(const char* pattern);
  ~Regexp() override;
  Regexp(const Regexp&) = delete;
  Regexp& operator=(const Regexp&) = delete;

  // Matches the subject with the module's pattern. Answers foundMatchStatus() with the
  // sub-match table in *result (one reference for the caller), noMatchFoundStatus(), or a
  // failure with an empty table carrying it. A null subject answers noMatchFoundStatus() and
  // hands out no table.
  static Status* match(Regexp& module, Text* subject, Datum** result);

  // Matches `text` against "([^:]+)(:(.+))?": *before receives the part before the first colon,
  // *after the part after it, each a new text (one reference for the caller) or null when
  // absent. Answers the status of the match.
  static Status* splitPair(Text* text, Text** before, Text** after);
  // Matches `path` against the drive, directory, file name and extension pattern: *drive
  // receives the drive letter with its colon ("c:"), *directory everything up to the last
  // slash or backslash, *name the file name (its extension included), *extension the
  // extension with its point; each a new text, or null when absent or empty. Answers the
  // status of the match.
  static Status* splitPath(Text* path, Text** drive, Text** directory, Text** name,
                           Text** extension);

  // The input is a table whose cell (0, 0) holds the subject and cell (0, 1) the pattern (or
  // nothing, to keep the module's pattern).
  Status* parse(Datum* in) override;
  Status* produce(Datum** out) override;

 private:
  void compile();
  void dropProgram();
  // The status that the matcher's message stands for.
  Status* messageStatus() const;

  Ref<Text> pattern_;
  rx::ProgramPtr program_;
  Ref<Text> subject_;
  bool matched_ = false;
  rx::Positions positions_;
  // The matcher's message of the last compile or execution; empty when all went well.
  rx::MessageBuffer message_;
};

// Statuses of the module (static, facility REXPERR).
// 0x40170001 "($01$)No regular expression to parse with."
ErrorStatus& noRegularExpressionStatus();
// 0x00170004 "($01$)Found a match." (success)
ErrorStatus& foundMatchStatus();
// 0x00170005 "($01$)No match found." (success)
ErrorStatus& noMatchFoundStatus();
