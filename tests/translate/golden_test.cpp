// The golden tables of the translator: every file of fixtures/translate holds cases of an ODBC
// statement with its option bits and either the exact translation, its kind and parameter count
// or the status code and line:column it fails with. Each translation that should run is also
// prepared on the engine, so that a form the engine cannot take shows at once.
//
// A case is a run of lines up to a blank line:
//   SQL: <statement>          \n stands for a line feed
//   OPTIONS: <bits>           optional, 0 by default
//   TEXT: <translation>       with KIND: and PARAMS:
//   DEFERRED: <code>          optional: the refusal that waits in cell (0,1) for the preparation
//   NOPREPARE                 optional: not prepared (the engine's answer depends on data)
//   ERROR: <code> <line>:<column>
// Lines starting with # are comments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "translatefixture.h"

namespace translatetest {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  int line = 0;
  std::string sql;
  uint32_t options = 0;
  bool hasText = false;
  std::string text;
  int32_t kind = -1;
  int32_t params = 0;
  uint32_t deferred = 0;
  bool prepare = true;
  bool hasError = false;
  uint32_t errorCode = 0;
  std::string errorAt;
};

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool takeField(const std::string& line, const char* key, std::string& value) {
  const std::string prefix = std::string(key) + ": ";
  if (line.rfind(prefix, 0) != 0) return false;
  value = line.substr(prefix.size());
  return true;
}

std::vector<GoldenCase> readCases(const fs::path& file) {
  std::vector<GoldenCase> cases;
  std::ifstream in(file);
  std::string line;
  GoldenCase current;
  bool open = false;
  int number = 0;
  auto close = [&] {
    if (open) cases.push_back(current);
    current = GoldenCase{};
    open = false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      close();
      continue;
    }
    if (line[0] == '#') continue;
    std::string value;
    if (!open) {
      current.line = number;
      open = true;
    }
    if (takeField(line, "SQL", value)) {
      current.sql = unescape(value);
    } else if (takeField(line, "OPTIONS", value)) {
      current.options = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
    } else if (takeField(line, "TEXT", value)) {
      current.hasText = true;
      current.text = unescape(value);
    } else if (takeField(line, "KIND", value)) {
      current.kind = std::atoi(value.c_str());
    } else if (takeField(line, "PARAMS", value)) {
      current.params = std::atoi(value.c_str());
    } else if (takeField(line, "DEFERRED", value)) {
      current.deferred = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
    } else if (line == "NOPREPARE") {
      current.prepare = false;
    } else if (takeField(line, "ERROR", value)) {
      current.hasError = true;
      std::istringstream fields(value);
      std::string code;
      fields >> code >> current.errorAt;
      current.errorCode = static_cast<uint32_t>(std::strtoul(code.c_str(), nullptr, 0));
    } else {
      ADD_FAILURE() << file << ":" << number << ": unknown line " << line;
    }
  }
  close();
  return cases;
}

// "L:C" of a positioned message, "" when it carries none.
std::string positionOf(const std::string& message) {
  int line = 0, column = 0;
  if (std::sscanf(message.c_str(), "Line %d, column %d", &line, &column) != 2) return "";
  return std::to_string(line) + ":" + std::to_string(column);
}

std::vector<std::string> goldenFiles() {
  std::vector<std::string> names;
  const fs::path dir = fs::path(QD_FIXTURES) / "translate";
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class GoldenTable : public TranslateFixture, public testing::WithParamInterface<std::string> {};

TEST_P(GoldenTable, TranslatesEveryCase) {
  const fs::path file = fs::path(QD_FIXTURES) / "translate" / (GetParam() + ".txt");
  for (const GoldenCase& c : readCases(file)) {
    SCOPED_TRACE(file.filename().string() + ":" + std::to_string(c.line) + " " + c.sql);
    Translation t = translate(c.sql, c.options);
    if (c.hasError) {
      EXPECT_FALSE(t.ok()) << t.sql();
      EXPECT_EQ(t.code(), c.errorCode) << std::hex << t.code() << " " << t.message();
      EXPECT_EQ(positionOf(t.message()), c.errorAt) << t.message();
      EXPECT_FALSE(t.text);
      EXPECT_FALSE(t.info);
      continue;
    }
    ASSERT_TRUE(t.ok()) << t.message();
    EXPECT_EQ(t.sql(), c.text);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.parameterCount(), c.params);
    const Status* deferred = t.deferred();
    EXPECT_EQ(deferred ? deferred->code() : 0u, c.deferred)
        << (deferred ? deferred->message() : "");
    if (!c.prepare) continue;
    Ref<Status> prepared = prepare(t);
    if (c.deferred) {
      ASSERT_TRUE(prepared);
      EXPECT_EQ(prepared->code(), 0x40260017u) << prepared->message();
      EXPECT_STREQ(prepared->message(), deferred ? deferred->message() : "");
    } else {
      EXPECT_TRUE(!prepared || prepared->severity() < 4)
          << "the engine refuses " << t.sql() << ": " << prepared->message();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenTable, testing::ValuesIn(goldenFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenTable);

}  // namespace
}  // namespace translatetest
