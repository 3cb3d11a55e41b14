// Parses arbitrary bytes as SQL statements with one parser reused from input to input, as the
// translator keeps its parser, through the recording parser's tree-building hooks: the first
// byte gives the option bits (0x80 also makes the second-tree hooks build trees), the rest is the
// statement, up to the text limit. Every input must end in an accepted statement with a kind
// and a rendered text, or in a failure status; never in a crash or a read outside a buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "object/ref.h"
#include "object/status.h"
#include "parser_recording.h"
#include "platform/nihcl/nihcl.h"
#include "value/text.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Session {
  Ref<Text> statement;
  std::unique_ptr<RecordingParser> parser;
};

Session& session() {
  static Session s;
  return s;
}

// The kept parser reset onto the statement, or a new one when the kept one failed fatally.
RecordingParser& parserFor(Text* statement, uint32_t options, RecordingParser::Settings settings) {
  Session& s = session();
  if (s.parser) {
    Status* kept = s.parser->reset(statement, nullptr, nullptr, options, true);
    if (kept && kept->severity() >= 7) s.parser.reset();
  }
  if (!s.parser) s.parser = std::make_unique<RecordingParser>(statement, options, settings);
  s.parser->setSettings(settings);
  return *s.parser;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t options = data[0] & 0x7F;
  const RecordingParser::Settings settings{.trace = false, .secondTrees = (data[0] & 0x80) != 0};
  const auto length = static_cast<uint32_t>(std::min<size_t>(size - 1, Text::kTextCap - 1));
  Ref<Text> statement =
      Ref<Text>::adopt(new Text(reinterpret_cast<const char*>(data) + 1, length, true));
  RecordingParser& parser = parserFor(statement.get(), options, settings);
  session().statement = statement;

  const int result = parser.yyparse();
  Cursor* cursor = nullptr;
  Table* extra = nullptr;
  int32_t kind = 0;
  Text* text = nullptr;
  Text* second = nullptr;
  const Status* status = parser.output(cursor, kind, extra, text, &second);
  const bool failed = status && status->severity() >= kFailureSeverity;
  check(result == 0 || failed);
  check(failed == (text == nullptr));
  check(failed ? kind == -1 : (kind >= 0 && kind <= 21));
  if (text) {
    check(text->getLength() < text->capacity());
    check(second != nullptr);
    text->release();
  }
  if (second) second->release();
  return 0;
}
