// The golden table of statements: each is accepted (statement kind, rendered text and the hook
// trace of the recording parser) or refused (the exact status and the trace up to the refusal).
// The table is tests/fixtures/sqlparse/parse_golden.txt; with QD_UPDATE_GOLDEN set the test
// writes what the parser does instead of comparing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "object/ref.h"
#include "object/status.h"
#include "parser_session.h"
#include "scannertest.h"
#include "value/text.h"

namespace {

const std::string kTablePath = std::string(QD_FIXTURES) + "/sqlparse/parse_golden.txt";

// One statement of the table: "> text" (options 0) or ">0x01 text", then the expected lines.
struct Case {
  uint32_t options = 0;
  std::string written;
  std::string expected;
};

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Comment lines (#) belong to no case and keep their place when the table is rewritten.
std::vector<Case> readCases(const std::vector<std::string>& lines) {
  std::vector<Case> cases;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '>') {
      Case c;
      const size_t blank = line.find(' ');
      if (blank > 1) c.options = static_cast<uint32_t>(std::strtoul(line.c_str() + 1, nullptr, 16));
      c.written = line.substr(blank + 1);
      cases.push_back(c);
    } else if (!cases.empty() && !line.empty() && line[0] != '#') {
      cases.back().expected += line + "\n";
    }
  }
  return cases;
}

std::string header(const Case& c) {
  char options[16] = "";
  if (c.options) std::snprintf(options, sizeof options, "0x%02X", c.options);
  return std::string(">") + options + " " + c.written + "\n";
}

TEST(ParserGolden, EveryStatementOfTheTable) {
  const std::vector<std::string> lines = readLines(kTablePath);
  std::vector<Case> cases = readCases(lines);
  ASSERT_GT(cases.size(), 0u) << kTablePath;

  // One parser for the whole table, reset per statement, as the translator keeps its parser.
  parsertest::Session session;
  std::string rewritten;
  size_t next = 0;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '#') rewritten += line + "\n";
    if (line.empty() || line[0] != '>') continue;
    const Case& c = cases[next++];
    const std::string actual = session.run(scannertest::unescape(c.written), c.options);
    EXPECT_EQ(actual, c.expected) << "statement: " << c.written;
    rewritten += header(c) + actual + "\n";
  }
  if (std::getenv("QD_UPDATE_GOLDEN")) std::ofstream(kTablePath, std::ios::binary) << rewritten;
}

}  // namespace
