// Token texts: stepped growth, the free lists, character classes, appends that stop at a NUL or
// at the Text limit, and unquoting.
#include "sqlparse/tokentext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/status.h"

namespace {

// A counted token text as the scanner makes it (capacity and step 255).
TokenText* newToken(const char* characters, char quote = '\0', bool unquoted = false) {
  auto* text = new TokenText(255, 255, 3, 7, 0x1, quote, unquoted);
  if (characters)
    text->append(characters, static_cast<uint32_t>(std::char_traits<char>::length(characters)));
  return text;
}

std::string content(const Text& text) { return std::string(text.chars(), text.getLength()); }

TEST(TokenText, ScannerTextStartsWithOneStepAboveTheInlineCapacity) {
  TokenText* text = newToken(nullptr);
  EXPECT_EQ(text->capacity(), 263u);
  EXPECT_EQ(text->getLength(), 0u);
  EXPECT_EQ(text->position().value, text);
  EXPECT_EQ(text->position().line, 3);
  EXPECT_EQ(text->position().column, 7);
  EXPECT_EQ(text->refCount(), 1);
  // Growth goes in whole steps past the capacity.
  EXPECT_EQ(text->grow(264), nullptr);
  EXPECT_EQ(text->capacity(), 263u + 255u);
  text->release();
}

TEST(TokenText, ReleasedTextIsTheNextOneMadeAndCountedAgain) {
  TokenText* first = newToken("abc");
  const void* address = first;
  const size_t waiting = TokenText::freeCount();
  first->release();
  EXPECT_EQ(TokenText::freeCount(), waiting + 1);
  TokenText* second = newToken(nullptr);
  EXPECT_EQ(static_cast<const void*>(second), address);
  EXPECT_TRUE(second->isRecycled());
  EXPECT_EQ(second->refCount(), 1);
  EXPECT_EQ(second->getLength(), 0u);
  EXPECT_EQ(TokenText::freeCount(), waiting);
  second->release();
}

TEST(TokenText, ReplacementOfADestroyedTextReusesItsStorage) {
  TokenText* longer = newToken(std::string(600, 'x').c_str());
  TokenText* shorter = newToken(std::string(300, 'y').c_str());
  ASSERT_EQ(longer->capacity(), 263u + 2 * 255u);
  ASSERT_EQ(shorter->capacity(), 263u + 255u);
  const char* shorterStorage = shorter->chars();
  longer->release();
  shorter->release();

  // The last destroyed comes back first, empty, with the storage it had.
  TokenText* first = newToken(nullptr);
  EXPECT_TRUE(first->isRecycled());
  EXPECT_EQ(first->chars(), shorterStorage);
  EXPECT_EQ(first->capacity(), 263u + 255u);
  EXPECT_EQ(first->getLength(), 0u);
  EXPECT_STREQ(first->chars(), "");
  EXPECT_EQ(first->refCount(), 1);

  // Kept storage below the request grows from its own capacity (a fresh text: 8 + 10 x 100).
  auto* second = new TokenText(1000, 100, 1, 1, 0, '\0', false);
  EXPECT_TRUE(second->isRecycled());
  EXPECT_EQ(second->capacity(), 773u + 3 * 100u);
  EXPECT_STREQ(second->chars(), "");
  second->release();
  first->release();
}

// A text made while another text's block awaits its constructor: a new-expression allocates
// before it evaluates its arguments, so here the outer text's block is taken first and the
// inner one is made and constructed in between. Each takes back the storage of its own block.
TEST(TokenText, ATextMadeBetweenAnotherTextsAllocationAndConstructionLeavesItItsStorage) {
  TokenText* longer = newToken(std::string(600, 'x').c_str());
  TokenText* shorter = newToken(std::string(300, 'y').c_str());
  const char* longerStorage = longer->chars();
  const char* shorterStorage = shorter->chars();
  const uint32_t longerCapacity = longer->capacity();
  const uint32_t shorterCapacity = shorter->capacity();
  ASSERT_NE(longerCapacity, shorterCapacity);
  longer->release();
  shorter->release();

  TokenText* inner = nullptr;
  const auto madeInBetween = [&inner] {
    inner = newToken(nullptr);
    return inner->position().line;
  };
  // The last destroyed block (the shorter text's) goes to the outer text.
  auto* outer = new TokenText(255, 255, madeInBetween(), 1, 0, '\0', false);
  EXPECT_TRUE(outer->isRecycled());
  EXPECT_EQ(outer->chars(), shorterStorage);
  EXPECT_EQ(outer->capacity(), shorterCapacity);
  EXPECT_TRUE(inner->isRecycled());
  EXPECT_EQ(inner->chars(), longerStorage);
  EXPECT_EQ(inner->capacity(), longerCapacity);
  inner->release();
  outer->release();
}

// The storage a recycled block kept is freed, not leaked, when the new text needs its own.
TEST(RescuedText, TextsMadeFromCharactersInARecycledBlockHaveStorageOfTheirOwn) {
  auto* source = new RescuedText("a longer text", 16);
  for (RescuedText* grown : {new RescuedText(100, 40), new RescuedText(200, 40)}) grown->release();
  auto* word = new RescuedText("hello", 16);
  EXPECT_TRUE(word->isRecycled());
  EXPECT_EQ(word->capacity(), Text::kInlineCapacity);
  EXPECT_EQ(content(*word), "hello");
  auto* copy = static_cast<RescuedText*>(source->shallowCopy());
  EXPECT_TRUE(copy->isRecycled());
  EXPECT_EQ(copy->capacity(), 14u);
  EXPECT_EQ(content(*copy), "a longer text");
  copy->release();
  word->release();
  source->release();
}

TEST(TokenText, AutomaticTextIsNotRecycled) {
  const size_t waiting = TokenText::freeCount();
  {
    TokenText automatic(255, 255, 1, 1, 0, '\0', false);
    EXPECT_EQ(automatic.refCount(), Object::kUncounted);
    EXPECT_EQ(automatic.capacity(), 263u);
  }
  EXPECT_EQ(TokenText::freeCount(), waiting);
}

TEST(TokenText, CharacterClassesOfAppendedText) {
  struct Case {
    const char* text;
    uint32_t mask;
  };
  for (const Case& c :
       {Case{"Ab_1-", 7}, {"ab_12", 2}, {"12_3", 0}, {"", 0}, {"X", 1}, {"\x80", 4}}) {
    TokenText* text = newToken(c.text);
    EXPECT_EQ(text->charClassMask(), c.mask) << c.text;
    text->release();
  }
}

TEST(TokenText, AppendStopsAtANulAndCountsOnlyWhatItCopied) {
  TokenText* text = newToken("xy");
  EXPECT_EQ(text->append("ab\0cd", 5), nullptr);
  EXPECT_EQ(text->getLength(), 4u);
  EXPECT_EQ(std::string(text->chars()), "xyab");
  text->release();
}

// As any Text: empty is NULL until characters arrive. A text's own characters appended to it
// are copied before its storage moves out of the inline buffer.
TEST(TokenText, AppendedCharactersEndTheNullStatusAndOwnCharactersSurviveGrowth) {
  TokenText text(8, 8, 1, 1, 0x1, '\0', false);
  EXPECT_EQ(text.getStatus(), &nullStatus());
  EXPECT_EQ(text.append("\0x", 2), nullptr);
  EXPECT_EQ(text.getStatus(), &nullStatus());
  EXPECT_EQ(text.append("abcdefg", 7), nullptr);
  EXPECT_EQ(text.getStatus(), &successStatus());
  EXPECT_EQ(text.capacity(), Text::kInlineCapacity);
  EXPECT_EQ(text.append(text.chars(), 7), nullptr);
  EXPECT_EQ(content(text), "abcdefgabcdefg");
  EXPECT_EQ(text.getStatus(), &successStatus());
}

// The scanner's way of making a limited token's text gives the same object as making it empty
// and appending, a NUL or no characters included (then it stays NULL). Both are made in the
// same block, so that they start from the same kept storage.
TEST(TokenText, MadeWithItsCharactersIsTheSameAsMadeEmptyAndAppended) {
  struct Case {
    std::string characters;
    uint32_t count;
  };
  const Case cases[] = {{"Ab_1-", 5},
                        {"abc", 2},
                        {std::string("a\0b", 3), 3},
                        {"", 0},
                        {std::string(254, '9'), 254},
                        {std::string(300, 'x'), 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.characters);
    TokenText* appended = new TokenText(255, 255, 2, 9, 0x17F8, '\0', false);
    appended->append(c.characters.data(), c.count);
    const std::string characters = content(*appended);
    const uint32_t capacity = appended->capacity();
    const Status* status = appended->getStatus();
    const uint32_t classes = appended->charClassMask();
    const void* block = appended;
    appended->release();

    TokenText* made = new TokenText(255, 255, 2, 9, 0x17F8, c.characters.data(), c.count);
    ASSERT_EQ(static_cast<const void*>(made), block);
    EXPECT_EQ(content(*made), characters);
    EXPECT_EQ(made->capacity(), capacity);
    EXPECT_EQ(made->getStatus(), status);
    EXPECT_EQ(made->charClassMask(), classes);
    EXPECT_EQ(made->position().value, made);
    EXPECT_EQ(made->position().line, 2);
    EXPECT_EQ(made->position().column, 9);
    EXPECT_EQ(made->typeMask(), 0x17F8u);
    EXPECT_FALSE(made->isQuoted());
    EXPECT_FALSE(made->isUnquoted());
    EXPECT_EQ(made->unquotedCount(), 0);
    EXPECT_EQ(made->refCount(), 1);
    made->release();
  }
}

TEST(TokenText, AppendPastTheTextLimitKeepsWhatFits) {
  TokenText* text = newToken(nullptr);
  const std::string block(40000, 'a');
  EXPECT_EQ(text->append(block.c_str(), 40000), nullptr);
  Status* cut = text->append(block.c_str(), 40000);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->code(), textTruncatedStatus().code());
  EXPECT_STREQ(cut->message(), "Text truncated.");
  EXPECT_EQ(text->capacity(), Text::kTextCap);
  EXPECT_EQ(text->getLength(), Text::kTextCap - 1);
  EXPECT_EQ(text->chars()[text->getLength()], '\0');
  text->release();
}

TEST(TokenText, UnquotesInPlace) {
  struct Case {
    const char* written;
    const char* bare;
  };
  for (const Case& c : {Case{"'it''s'", "it's"},
                        {"''", ""},
                        {"'a'''", "a'"},
                        {"\"My \"\"Col\"\"\"", "My \"Col\""}}) {
    TokenText* text = newToken(c.written, c.written[0]);
    EXPECT_EQ(text->unquote(), nullptr);
    EXPECT_EQ(content(*text), c.bare) << c.written;
    EXPECT_TRUE(text->isUnquoted());
    text->release();
  }
}

TEST(TokenText, UnquoteOfATextThatWasNeverQuotedChangesNothing) {
  TokenText* text = newToken("abc'");
  EXPECT_EQ(text->unquote(), nullptr);
  EXPECT_EQ(content(*text), "abc'");
  EXPECT_FALSE(text->isUnquoted());
  text->release();
}

TEST(TokenText, UnquotesIntoAnotherTextWithItsCharacterClasses) {
  TokenText* source = newToken("'A b'", '\'');
  TokenText* destination = newToken("old");
  EXPECT_EQ(source->unquote(destination), nullptr);
  EXPECT_EQ(content(*destination), "A b");
  EXPECT_EQ(destination->charClassMask(), source->charClassMask());
  EXPECT_TRUE(destination->isUnquoted());
  EXPECT_EQ(content(*source), "'A b'");
  // Already bare: nothing happens in place, a separate destination gets it appended.
  EXPECT_EQ(destination->unquote(), nullptr);
  EXPECT_EQ(content(*destination), "A b");
  TokenText* other = newToken("x");
  EXPECT_EQ(destination->unquote(other), nullptr);
  EXPECT_EQ(content(*other), "xA b");
  other->release();
  destination->release();
  source->release();
}

TEST(TokenText, ShallowCopyKeepsEveryFieldAndTheSourcesPosition) {
  TokenText* source = newToken("'q'", '\'');
  source->setUnquotedCount(1);
  source->setTypeMask(0x380000);
  auto* copy = static_cast<TokenText*>(source->shallowCopy());
  EXPECT_EQ(content(*copy), "'q'");
  EXPECT_EQ(copy->position().value, source);
  EXPECT_EQ(copy->typeMask(), 0x380000u);
  EXPECT_EQ(copy->quoteChar(), '\'');
  EXPECT_EQ(copy->unquotedCount(), 1);
  EXPECT_EQ(copy->charClassMask(), source->charClassMask());
  EXPECT_EQ(copy->refCount(), 1);
  copy->release();
  source->release();
}

TEST(RescuedText, MadeFromAStringOrEmptyWithRoom) {
  // A fresh object: none waits on the list.
  std::vector<RescuedText*> waiting;
  while (RescuedText::freeCount() > 0) waiting.push_back(new RescuedText(1, 1));
  auto* empty = new RescuedText(100, 40);
  EXPECT_FALSE(empty->isRecycled());
  EXPECT_EQ(empty->capacity(), 8u + 120u);
  EXPECT_EQ(empty->getLength(), 0u);
  auto* copy = new RescuedText("hello", 16);
  EXPECT_EQ(content(*copy), "hello");
  EXPECT_EQ(copy->growthStep(), 16u);
  EXPECT_STREQ(copy->isA()->name(), "RescuedText");
  copy->release();
  empty->release();
  for (RescuedText* text : waiting) text->release();
}

}  // namespace
