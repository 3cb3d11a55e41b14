// What the parser tests share: a recording parser reused from statement to statement, and the
// rendering of one parse as the golden table writes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "object/ref.h"
#include "object/status.h"
#include "parser_recording.h"
#include "value/text.h"

namespace parsertest {

// "0x4024001D Line 1, column 1 (around \"x\"): Syntax error."
inline std::string renderStatus(const Status* status) {
  if (!status) return "none";
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", status->code());
  return std::string(code) + " " + status->message();
}

// The trace with each line indented by two blanks.
inline std::string indented(std::string_view trace) {
  std::string out;
  size_t start = 0;
  while (start < trace.size()) {
    const size_t end = trace.find('\n', start);
    out += "  ";
    out += trace.substr(start, end - start);
    out += "\n";
    start = end == std::string_view::npos ? trace.size() : end + 1;
  }
  return out;
}

struct Outcome {
  int result = 1;
  int32_t kind = -1;
  std::string text;
  std::string status;
  std::string trace;
};

class Session {
 public:
  explicit Session(RecordingParser::Settings settings = {}) : settings_(settings) {}

  // Parses the statement on the kept parser (a new one when the kept one failed fatally).
  Outcome parse(const std::string& statement, uint32_t options = 0) {
    text_ = Ref<Text>::adopt(
        new Text(statement.c_str(), static_cast<uint32_t>(statement.size()), true));
    Outcome outcome;
    if (parser_) {
      Status* kept = parser_->reset(text_.get(), nullptr, nullptr, options, false);
      if (kept && kept->severity() >= 7) parser_.reset();
    }
    if (!parser_) parser_ = std::make_unique<RecordingParser>(text_.get(), options, settings_);
    parser_->setSettings(settings_);
    outcome.result = parser_->yyparse();
    Cursor* cursor = nullptr;
    Table* extra = nullptr;
    Text* rendered = nullptr;
    const Status* status = parser_->output(cursor, outcome.kind, extra, rendered);
    outcome.status = status && status->severity() >= kFailureSeverity ? renderStatus(status) : "";
    if (rendered) {
      outcome.text.assign(rendered->chars(), rendered->getLength());
      rendered->release();
    }
    outcome.trace = parser_->trace();
    return outcome;
  }

  // The block of the golden table: "accepted <kind>", "text <rendered>" and the trace, or
  // "refused <status>" and the trace.
  std::string run(const std::string& statement, uint32_t options = 0) {
    const Outcome o = parse(statement, options);
    std::string block;
    if (o.result == 0 && o.status.empty())
      block = "accepted " + std::to_string(o.kind) + "\ntext " + o.text + "\n";
    else
      block = "refused " + o.status + "\n";
    return block + indented(o.trace);
  }

  RecordingParser& parser() { return *parser_; }

 private:
  RecordingParser::Settings settings_;
  Ref<Text> text_;
  std::unique_ptr<RecordingParser> parser_;
};

}  // namespace parsertest
