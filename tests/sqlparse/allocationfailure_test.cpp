// Errors of a statement found while the standard allocator has no memory: the status that says
// so is the parser's answer, never an exception out of the parse. This binary's operator new
// fails on demand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "object/ref.h"
#include "object/status.h"
#include "parser_recording.h"
#include "value/text.h"

namespace {
constinit thread_local bool allocationsFail = false;
}  // namespace

// Every form is replaced, so that each block is freed by the allocator that made it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocationsFail ? nullptr : std::malloc(size ? size : 1);
}
void* operator new(std::size_t size) {
  if (void* block = operator new(size, std::nothrow)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

TEST(ParserWithoutMemory, AnErrorWhoseMessageCannotBeMadeIsAnsweredAsOutOfMemory) {
  const struct {
    const char* statement;
    uint32_t code;
  } cases[] = {
      // The scanner's error: the shared "Out of memory.".
      {"DELETE FROM t 'x", 0x701C0001},
      // The driver's error: the parser's own "Insufficient memory (parser).", made with it.
      {"SELECT FROM t", ODBCParser::kInsufficientMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    const Ref<Text> statement = Ref<Text>::adopt(new Text(c.statement));
    RecordingParser parser(statement.get(), 0, {.trace = false});
    allocationsFail = true;
    const int result = parser.yyparse();
    allocationsFail = false;
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(parser.status());
    EXPECT_EQ(parser.status()->code(), c.code) << parser.status()->message();
  }
}

}  // namespace
