// The translator's kept translations against translating every time: what is kept is what is met
// again before it would be forgotten, a hit answers what the translation made, and a version that
// could not be read forgets nothing.
#include "translate/translationcache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Version = std::vector<int64_t>;

Ref<Text> textOf(const std::string& chars) { return Ref<Text>::adopt(new Text(chars.c_str())); }

std::string statementNumber(int n) { return "SELECT A FROM T WHERE B = " + std::to_string(n); }

// What a translation of statement `n` makes: its own translated text, as the slow path gives it.
TranslationCache::Translation translationOf(int n) {
  TranslationCache::Translation made;
  made.kind = 2;
  made.sql = textOf(statementNumber(n) + " /* translated */");
  return made;
}

// Asks the cache for each statement of `numbers` in turn, translating (and keeping) on a miss as
// the translator does; answers the texts handed out, hit or made.
std::vector<std::string> ask(TranslationCache& cache, const std::vector<int>& numbers,
                             const Version& version) {
  const TranslationCache::Setting setting;
  std::vector<std::string> answers;
  for (int n : numbers) {
    Ref<Text> statement = textOf(statementNumber(n));
    TranslationCache::Translation answer;
    if (!cache.find(*statement, setting, version, &answer)) {
      answer = translationOf(n);
      cache.keep(*statement, setting, version, answer);
    }
    answers.push_back(answer.sql ? answer.sql->chars() : "<none>");
  }
  return answers;
}

std::vector<std::string> slowPath(const std::vector<int>& numbers) {
  std::vector<std::string> answers;
  for (int n : numbers) answers.push_back(translationOf(n).sql->chars());
  return answers;
}

std::vector<int> cycle(int distinct, int rounds) {
  std::vector<int> numbers;
  for (int round = 0; round < rounds; ++round)
    for (int n = 0; n < distinct; ++n) numbers.push_back(n);
  return numbers;
}

const Version kAt = {1, 7, 3};

TEST(TranslationCache, TextsMetAgainWithinItsReachAreKeptAndAnswerAsTheirTranslation) {
  TranslationCache cache;
  const std::vector<int> numbers = cycle(10, 4);
  EXPECT_EQ(ask(cache, numbers, kAt), slowPath(numbers));
  // Met, kept at the second meeting, hit at the third and fourth.
  EXPECT_EQ(cache.size(), 10u);
  EXPECT_EQ(cache.hits(), 20u);
  // A hit is a copy of its own: what travels on from it is not the kept one.
  TranslationCache::Translation first, second;
  Ref<Text> statement = textOf(statementNumber(3));
  ASSERT_TRUE(cache.find(*statement, {}, kAt, &first));
  ASSERT_TRUE(cache.find(*statement, {}, kAt, &second));
  EXPECT_NE(first.sql.get(), second.sql.get());
  EXPECT_STREQ(first.sql->chars(), second.sql->chars());
}

TEST(TranslationCache, TextsThatComeBackOnlyPastWhatItHoldsAreNeverCopied) {
  TranslationCache cache;
  const int distinct = static_cast<int>(TranslationCache::kKeptAtMost) * 2 + 11;
  const std::vector<int> numbers = cycle(distinct, 4);
  EXPECT_EQ(ask(cache, numbers, kAt), slowPath(numbers));
  // Each text would be evicted before its next use: none is copied to be kept.
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.hits(), 0u);
}

TEST(TranslationCache, AVersionNotReadForgetsNothingAndAnotherForgetsAll) {
  TranslationCache cache;
  const std::vector<int> numbers = cycle(5, 2);
  ask(cache, numbers, kAt);
  ASSERT_EQ(cache.size(), 5u);
  const std::vector<int> once = cycle(5, 1);
  EXPECT_EQ(ask(cache, once, Version{}), slowPath(once));
  EXPECT_EQ(cache.size(), 5u);
  EXPECT_EQ(cache.hits(), 0u);
  EXPECT_EQ(ask(cache, once, kAt), slowPath(once));
  EXPECT_EQ(cache.hits(), 5u);
  EXPECT_EQ(ask(cache, once, Version{1, 8, 3}), slowPath(once));
  EXPECT_EQ(cache.hits(), 5u) << "nothing kept at the version before is answered at a new one";
}

}  // namespace
