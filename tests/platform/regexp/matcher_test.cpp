// The regexp(3)-style matcher on its own: syntax and sub-matches, compile failures with their
// class-lettered messages, misuse of execute, and the work bound.
#include "platform/regexp/matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/regexp/program.h"

namespace {

using Groups = std::vector<std::string>;

// The sub-matches up to the last known one, "-" for a group that took no part; {"no match"}
// when nothing matched, {message} on a failure.
Groups search(const char* pattern, std::string_view subject) {
  rx::MessageBuffer messages;
  rx::ProgramPtr program = rx::compile(pattern, messages);
  if (!program) return {messages.text()};
  rx::Positions positions;
  const bool matched = rx::execute(program.get(), subject, positions, messages);
  if (!messages.empty()) return {messages.text()};
  if (!matched) return {"no match"};
  Groups groups;
  for (const rx::Span& span : positions) {
    groups.push_back(span.known() ? std::string(subject.substr(span.start, span.end - span.start))
                                  : "-");
  }
  while (groups.back() == "-") groups.pop_back();
  return groups;
}

struct Case {
  const char* pattern;
  const char* subject;
  Groups groups;
};

TEST(Matcher, Syntax) {
  const Case cases[] = {
      {"abc", "xxabcabc", {"abc"}},
      {"a.c", "a\nc", {"a\nc"}},
      {"[^:]+", "::ab:c", {"ab"}},
      {"[a-zA-Z]+", "12xY9", {"xY"}},
      {"[]a]+", "b]a]b", {"]a]"}},
      {"[-a]+", "b-a-", {"-a-"}},
      {"[a-]+", "b-a-", {"-a-"}},
      {"[a-c-e]+", "x-eab", {"-eab"}},
      // In a bracket a backslash is a character like any other.
      {"[/\\]+", "a\\/b", {"\\/"}},
      {"[^/\\]*", "ab\\c", {"ab"}},
      // Outside, it makes the next character stand for itself, whatever it is elsewhere.
      {"\\<\\w\\{\\}\\>", "x<w{}>", {"<w{}>"}},
      {"\\.\\*\\(\\[\\\\", "a.*([\\", {".*([\\"}},
      {"\\n", "\nn", {"n"}},
      {"a{2}", "aa{2}", {"a{2}"}},
      {"ab*c", "ac", {"ac"}},
      {"ab+c", "ac abbc", {"abbc"}},
      {"ab?c", "abbc abc", {"abc"}},
      // Leftmost, then greedy, and the first alternative that leads to a match.
      {"a*", "baaa", {""}},
      {"x*", "", {""}},
      {"a+", "baaa", {"aaa"}},
      {"(a|ab)(c|bcd)", "abcd", {"abcd", "a", "bcd"}},
      {"(a|ab)(c|d)", "abd", {"abd", "ab", "d"}},
      {"a|ab", "ab", {"a"}},
      {"(a*)(a)", "aaa", {"aaa", "aa", "a"}},
      {"(.*)-(.*)", "a-b-c", {"a-b-c", "a-b", "c"}},
      // A repeat gives characters back down to its minimum, one literal after it or not.
      {"[a-z]*a", "abc", {"a"}},
      {"a+ab", "aaab", {"aaab"}},
      {"[ab]+a", "ab", {"no match"}},
      {"b*a", "bbb", {"no match"}},
      // Anchors hold where they are written.
      {"^ab", "ab", {"ab"}},
      {"^b", "ab", {"no match"}},
      {"b$", "abab", {"b"}},
      {"a$", "ab", {"no match"}},
      {"a^b", "a^b", {"no match"}},
      {"(^a|b)", "ba", {"b", "b"}},
      {"^$", "", {""}},
      // Groups by their opening parenthesis; a repeated group keeps its last round; a group
      // that took no part has no position.
      {"((a)(b))", "ab", {"ab", "ab", "a", "b"}},
      {"(ab)+", "ababx", {"abab", "ab"}},
      {"(a|b)*c", "abac", {"abac", "a"}},
      {"(a)|b", "b", {"b"}},
      {"(a)?(b)", "b", {"b", "-", "b"}},
      {"()", "x", {"", ""}},
      {"([^:]+)(:(.+))?", "a:b:c", {"a:b:c", "a", ":b:c", "b:c"}},
      {"([^:]+)(:(.+))?", ":b", {"b", "b"}},
      {".*-ZVCORL[0-9]+$", "S-T-ZVCORL12", {"S-T-ZVCORL12"}},
      {".*-ZVCORL[0-9]+$", "S-T-ZVCORL12x", {"no match"}},
      {"^(([a-zA-Z]):)?(([^/\\]*[/\\])*)([^./\\]+(\\.([^/\\]*))?)?$",
       "c:\\dir\\sub\\file.txt",
       {"c:\\dir\\sub\\file.txt", "c:", "c", "\\dir\\sub\\", "sub\\", "file.txt", ".txt", "txt"}},
  };
  for (const auto& [pattern, subject, groups] : cases)
    EXPECT_EQ(search(pattern, subject), groups) << pattern << " on " << subject;
  // The subject is all its bytes, NUL included.
  EXPECT_EQ(search("a.b$", std::string_view("xa\0b", 4)), Groups({std::string("a\0b", 3)}));
}

TEST(Matcher, CompileFailures) {
  const std::pair<const char*, const char*> cases[] = {
      {"a(", "Eunmatched ()"},
      {"a)", "Eunmatched ()"},
      {"(a))", "Eunmatched ()"},
      {"[z-a]", "Einvalid [] range"},
      {"[a", "Eunmatched []"},
      {"[]", "Eunmatched []"},
      {"[^]", "Eunmatched []"},
      {"*a", "E?+* follows nothing"},
      {"a|+b", "E?+* follows nothing"},
      {"(?a)", "E?+* follows nothing"},
      {"a**", "Enested *?+"},
      {"a+?", "Enested *?+"},
      {"(a*)*", "E*+ operand could be empty"},
      {"(a|)+", "E*+ operand could be empty"},
      {"()*", "E*+ operand could be empty"},
      {"^*", "E*+ operand could be empty"},
      {"a\\", "Etrailing \\"},
  };
  for (const auto& [pattern, message] : cases)
    EXPECT_EQ(search(pattern, ""), Groups{message}) << pattern;

  // "?" takes an operand that can be empty.
  EXPECT_EQ(search("(a*)?b", "b"), (Groups{"b", ""}));

  std::string groups;
  for (int i = 0; i < 19; ++i) groups += "(.)";
  EXPECT_EQ(search(groups.c_str(), std::string(19, 'x')).size(), 20u);
  EXPECT_EQ(search((groups + "(.)").c_str(), ""), Groups{"Etoo many ()"});

  EXPECT_EQ(search(std::string(rx::kMaxInstructions - 1, 'a').c_str(), "").front(), "no match");
  EXPECT_EQ(search(std::string(rx::kMaxInstructions, 'a').c_str(), ""), Groups{"Eregexp too big"});
  EXPECT_EQ(search(std::string(1 << 20, '(').c_str(), ""), Groups{"Etoo many ()"});

  rx::MessageBuffer messages;
  EXPECT_EQ(rx::compile(nullptr, messages), nullptr);
  EXPECT_STREQ(messages.text(), "ENULL argument");
}

TEST(Matcher, ExecuteRefusesWhatCompileDidNotMake) {
  rx::MessageBuffer messages;
  rx::Positions positions;
  EXPECT_FALSE(rx::execute(nullptr, "a", positions, messages));
  EXPECT_STREQ(messages.text(), "ENULL parameter");

  rx::ProgramPtr program = rx::compile("a", messages);
  messages.clear();
  EXPECT_FALSE(rx::execute(program.get(), std::string_view(), positions, messages));
  EXPECT_STREQ(messages.text(), "ENULL parameter");

  messages.clear();
  program->magic = 0;
  EXPECT_FALSE(rx::execute(program.get(), "a", positions, messages));
  EXPECT_STREQ(messages.text(), "Ecorrupted program");
}

TEST(Matcher, WorkIsBounded) {
  // Every way of splitting the a's between the alternatives is tried before giving up.
  EXPECT_EQ(search("(a|a)*b", std::string(40, 'a')), Groups{"Ematch too complex"});
  EXPECT_EQ(search("(a|aa)+b", std::string(60, 'a')), Groups{"Ematch too complex"});
  // A repeated group keeps a way back for every round.
  EXPECT_EQ(search("(a)*", std::string(100000, 'a')), Groups{"Ematch too complex"});

  // Linear work on long subjects stays inside the bound.
  const std::string longSubject = std::string(1 << 20, 'a') + "bc";
  EXPECT_EQ(search("[bx]c", longSubject), Groups{"bc"});
  EXPECT_EQ(search("(a)*b", std::string(50000, 'a') + "b").size(), 2u);
  EXPECT_EQ(search(".*-ZVCORL[0-9]+$", longSubject), Groups{"no match"});
  EXPECT_EQ(search("^(a*)(b[a-z]+)$", longSubject).size(), 3u);
}

}  // namespace
