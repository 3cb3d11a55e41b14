// The golden token table: each statement of tests/fixtures/sqlparse/tokens.txt scanned to its
// end, compared line by line with the tokens, positions and kept statuses written below it.
//
// A case is a line "> statement", written with the escapes of scannertest::unescape, followed by
// its expected lines up to a blank line; lines starting with "#" are comments. Between ">" and
// the blank, "1" scans with option bit 0x01 and "!" stops at the first LEXICAL_ERROR, as the
// parser does. QD_UPDATE_GOLDEN=1 rewrites the expected lines from the scanner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scannertest.h"

namespace {

struct GoldenCase {
  std::string written;
  uint32_t options = 0;
  bool stopAtError = false;
  std::vector<std::string> expected;
  size_t line = 0;
};

bool isStatement(const std::string& line) { return line.starts_with(">"); }

GoldenCase readStatement(const std::string& line) {
  GoldenCase c;
  const size_t blank = line.find(' ');
  const std::string flags = line.substr(1, blank - 1);
  c.options = flags.find('1') != std::string::npos ? 0x01 : 0;
  c.stopAtError = flags.find('!') != std::string::npos;
  c.written = line.substr(blank + 1);
  return c;
}

std::vector<std::string> scanCase(const GoldenCase& c) {
  scannertest::Scan scan(scannertest::unescape(c.written), c.options);
  return scan.all(c.stopAtError);
}

const char* kTablePath = QD_FIXTURES "/sqlparse/tokens.txt";

std::vector<std::string> readLines() {
  std::ifstream in(kTablePath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<GoldenCase> parseCases(const std::vector<std::string>& lines) {
  std::vector<GoldenCase> cases;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (isStatement(line)) {
      GoldenCase c = readStatement(line);
      c.line = i + 1;
      cases.push_back(c);
    } else if (!line.empty() && line[0] != '#' && !cases.empty()) {
      cases.back().expected.push_back(line);
    }
  }
  return cases;
}

// Rewrites the table with the scanner's present answers, keeping comments and statements.
void updateTable(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (isStatement(line)) {
      out << line << '\n';
      for (const std::string& token : scanCase(readStatement(line))) out << token << '\n';
      while (i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1][0] != '#' &&
             !isStatement(lines[i + 1]))
        ++i;
      if (i + 1 < lines.size() && !lines[i + 1].empty()) out << '\n';
    } else {
      out << line << '\n';
    }
  }
  std::ofstream(kTablePath) << out.str();
}

TEST(ScannerGolden, EveryStatementScansAsWritten) {
  const std::vector<std::string> lines = readLines();
  ASSERT_FALSE(lines.empty()) << kTablePath;
  if (std::getenv("QD_UPDATE_GOLDEN")) updateTable(lines);
  const std::vector<GoldenCase> cases = parseCases(readLines());
  for (const GoldenCase& c : cases) {
    EXPECT_EQ(scanCase(c), c.expected)
        << "statement at tokens.txt line " << c.line << ": " << c.written;
  }
}

}  // namespace
