// The golden table of the rewriter: every statement of tests/fixtures/qbx/rewrite_golden.txt
// (the translator's forms, native SQL and the texts the rewriter refuses) with everything the
// engine takes from its rewrite: the text that runs, the tracked text, the classification, the
// markers and the engine's parameters, the positioned form, the tokens' kinds and depths, the
// names the authorizer judges by, or the refusal's SQLSTATE, native code and message. With
// QD_UPDATE_GOLDEN set the test writes what the rewriter does instead of comparing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/qbx/authority/statementnames.h"
#include "platform/qbx/rewrite/rewriter.h"

namespace qbx {
namespace {

const std::string kTablePath = std::string(QD_FIXTURES) + "/qbx/rewrite_golden.txt";

// main holds T (no key), K (key ID, NOT NULL, first of two columns), D (key ID with a default,
// second of two), ORDERS, CUSTOMERS and KEYED; SALES is attached. NOKEY takes no saved list,
// and LOCKED's key cannot be read. ROWIDCOL has a column named rowid, and ALLNAMES columns named
// rowid, _rowid_ and oid.
class Catalog : public RewriteCatalog {
 public:
  std::string ownSchema() const override { return "ACCT"; }
  bool hasTable(std::string_view db, std::string_view table) const override {
    if (db != "main") return false;
    for (std::string_view name : {"T", "K", "D", "ORDERS", "CUSTOMERS", "KEYED", "LOCKED"}) {
      if (table == name) return true;
    }
    return false;
  }
  std::optional<std::string> attachedDatabase(std::string_view qualifier) const override {
    if (qualifier == "SALES" || qualifier == "sales") return std::string("SALES");
    return std::nullopt;
  }
  bool slistKey(std::string_view, std::string_view table, std::string* key,
                RewriteError* failure) const override {
    if (table == "LOCKED") return locked(failure);
    *key = table == "NOKEY" ? "" : table == "ORDERS" ? "ID" : "rowid";
    return true;
  }
  bool notNullRowidKey(std::string_view db, std::string_view table, std::optional<RowidKey>* key,
                       RewriteError* failure) const override {
    if (table == "LOCKED") return locked(failure);
    key->reset();
    if (db == "main" && table == "K") *key = RowidKey{"ID", 0, 2, false};
    if (db == "main" && table == "D") *key = RowidKey{"ID", 1, 2, true};
    return true;
  }
  bool rowidName(std::string_view, std::string_view table, std::string* name,
                 RewriteError* failure) const override {
    if (table == "LOCKED") return locked(failure);
    *name = table == "ROWIDCOL" ? "_rowid_" : table == "ALLNAMES" ? "" : "rowid";
    return true;
  }

 private:
  static bool locked(RewriteError* failure) {
    *failure = RewriteError{"40001", 5, "database is locked", 5};
    return false;
  }
};

// \n, \t, \\ and \xNN in a statement line; the same escapes in what the test writes.
std::string unescape(const std::string& line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      text += line[i];
      continue;
    }
    char next = line[++i];
    if (next == 'n') {
      text += '\n';
    } else if (next == 't') {
      text += '\t';
    } else if (next == 'x' && i + 2 < line.size()) {
      text += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      text += next;
    }
  }
  return text;
}

std::string escape(const std::string& text) {
  std::string line;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      line += hex;
    } else {
      line += c;
    }
  }
  return line;
}

std::string listed(const std::vector<std::string>& items) {
  std::string line;
  for (const std::string& item : items) line += " [" + escape(item) + "]";
  return line;
}

// A token as its kind's letter and its depth, "s" when white space stands before it.
std::string shapes(const std::vector<Token>& tokens) {
  static constexpr char kKinds[] = {'W', 'Q', 'S', 'N', 'B', 'M', 'P'};
  std::string line;
  for (const Token& token : tokens) {
    line += ' ';
    line += kKinds[static_cast<int>(token.kind)];
    line += std::to_string(token.depth);
    if (token.spaced) line += 's';
  }
  return line;
}

// The authorizer's questions, answered from the tokens in place, agree with the lists built
// from them: for every listed name, the name in the other case, one character longer, one
// shorter and half as long (each of which may be listed too).
void expectAskedAsListed(const engine::StatementNames& names,
                         const std::vector<std::string>& written,
                         const std::vector<std::string>& defined) {
  auto inList = [](const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return sameNameIgnoringCase(entry, name); });
  };
  std::vector<std::string> asked = {"", "x"};
  for (const std::string& name : written) {
    std::string swapped = name;
    for (char& c : swapped) c = c == asciiUpper(c) ? asciiLower(c) : asciiUpper(c);
    asked.insert(asked.end(), {name, swapped, name + "x", name.substr(0, name.size() / 2)});
    if (!name.empty()) asked.push_back(name.substr(0, name.size() - 1));
  }
  for (const std::string& name : asked) {
    EXPECT_EQ(names.spells(name), inList(written, name)) << "[" << name << "]";
    EXPECT_EQ(names.defines(name), inList(defined, name)) << "[" << name << "]";
  }
}

std::string described(const std::string& text) {
  Catalog catalog;
  Rewrite out;
  RewriteError error;
  if (!rewriteStatement(text, catalog, &out, &error)) {
    return "error " + error.state + " " + std::to_string(error.native) + " " +
           std::to_string(error.sqliteCode) + " " + escape(error.message) + "\n";
  }
  std::string result = "sql " + escape(out.sql) + "\n";
  if (!out.trackedSql.empty()) result += "tracked " + escape(out.trackedSql) + "\n";
  result += "word " + out.firstWord + " markers " + std::to_string(out.markerCount) +
            (out.forUpdate ? " for-update" : "") + "\n";
  if (!out.engineArgs.empty()) result += "args" + listed(out.engineArgs) + "\n";
  if (out.positioned) {
    result += "positioned [" + escape(out.cursorName) + "] " + out.targetDb + " [" +
              out.targetTable + "] ?" + std::to_string(out.rowidParam) + "\n";
  }
  result += "tokens" + shapes(out.tokens) + "\n";
  engine::StatementNames names = engine::namesOf(out.tokens);
  const std::vector<std::string> written = names.spelled();
  const std::vector<std::string> defined = names.defined();
  expectAskedAsListed(names, written, defined);
  result += "written" + listed(written) + "\n";
  if (!defined.empty()) result += "defined" + listed(defined) + "\n";
  return result;
}

// Reads the table and writes it as the rewriter now answers it: comment lines keep their place,
// and each statement line is followed by what the rewriter makes of it.
TEST(RewriteGolden, EveryStatementOfTheTable) {
  std::ifstream table(kTablePath, std::ios::binary);
  std::string rewritten;
  std::optional<std::string> statement;  // the one whose expected lines are being read
  std::string expected;
  size_t count = 0;
  auto compare = [&] {
    if (!statement) return;
    const std::string actual = described(unescape(*statement));
    EXPECT_EQ(actual, expected) << "statement: " << *statement;
    rewritten += "> " + *statement + "\n" + actual;
    statement.reset();
    expected.clear();
  };
  for (std::string line; std::getline(table, line);) {
    if (line.rfind("> ", 0) == 0) {
      compare();
      statement = line.substr(2);
      ++count;
    } else if (!line.empty() && line[0] == '#') {
      compare();
      rewritten += line + "\n";
    } else if (!line.empty()) {
      expected += line + "\n";
    }
  }
  compare();
  EXPECT_GT(count, 200u) << kTablePath;
  if (std::getenv("QD_UPDATE_GOLDEN")) std::ofstream(kTablePath, std::ios::binary) << rewritten;
}

// Texts past the rewriter's bounds, too large for the table.
TEST(RewriteGolden, BoundsOfTheRewrites) {
  Catalog catalog;
  Rewrite out;
  RewriteError error;
  std::string many = "SELECT 1";
  for (int i = 0; i < 300; ++i) many += " AND 1 > ANY ( SELECT 1 )";
  EXPECT_FALSE(rewriteStatement(many, catalog, &out, &error));
  EXPECT_EQ(error.message, "the statement is too complex");
  std::string longest = "SELECT 1";
  for (int i = 0; i < 50000; ++i) longest += " , 1";
  EXPECT_FALSE(rewriteStatement(longest, catalog, &out, &error));
  EXPECT_EQ(error.state, "37000");
  EXPECT_EQ(error.message, "the statement is too long");
  longest.resize(longest.size() - 4);
  EXPECT_TRUE(rewriteStatement(longest, catalog, &out, &error)) << error.message;
  // Deep parentheses around one value lose only the innermost pair.
  std::string deep = std::string(5000, '(') + " 1 " + std::string(5000, ')');
  ASSERT_TRUE(rewriteStatement("SELECT " + deep, catalog, &out, &error));
  std::string opened, closed;
  for (int i = 0; i < 4999; ++i) {
    opened += "( ";
    closed += " )";
  }
  EXPECT_EQ(out.sql, "SELECT " + opened + "1" + closed);
}

// The tokenizer's offsets, blanks and the rest after WHERE CURRENT OF, which the loader and the
// positioned statements read.
TEST(RewriteGolden, TokenOffsetsAndTheRestAfterCurrentOf) {
  std::vector<Token> tokens;
  RewriteError error;
  size_t rest = 0;
  const std::string text = "UPDATE/* c */\"T\"--x\n SET a=x'0A' WHERE current  of  C 'x'";
  ASSERT_TRUE(tokenize(text, &tokens, &error, &rest));
  std::string seen;
  for (const Token& token : tokens) {
    seen += token.text + "@" + std::to_string(token.offset) + (token.spaced ? "s " : " ");
  }
  EXPECT_EQ(seen, "UPDATE@0 \"T\"@13s SET@21s a@25s =@26 x'0A'@27 WHERE@33s current@39s of@48s ");
  EXPECT_EQ(text.substr(rest), "  C 'x'");
  ASSERT_TRUE(tokenize(text, &tokens, &error));
  EXPECT_EQ(tokens.size(), 11u);
  EXPECT_EQ(tokens.back().text, "'x'");
}

}  // namespace
}  // namespace qbx
