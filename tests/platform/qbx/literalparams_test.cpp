// The literal-bound form of a statement, its literals bound as parameters: which literals the pass
// replaces and which it leaves, and that the engine answers every statement alike through the
// literal-bound form (caches on) and through the text as written (caches off), and serves a second
// statement of the same shape from the kept statement.

#include "platform/qbx/rewrite/literalparams.h"

#include "enginefixture.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/enginebackend.h"

namespace qbx {
namespace {

// The pass on a native text, its markers numbered as the rewriter numbers them: the kept text
// and its values ("5", "'it's'"), or "" where the text is left as it is.
std::pair<std::string, std::vector<std::string>> parameterized(const std::string& text,
                                                               size_t engineArgs = 0) {
  Rewrite rw;
  RewriteError error;
  EXPECT_TRUE(tokenize(text, &rw.tokens, &error)) << text;
  // The client's markers are numbered before the pass runs, so literals take the numbers after
  // them even where they stand earlier in the text: in the UPDATE case the one marker in WHERE is
  // ?1, and 'it''s' ahead of it in SET becomes ?2.
  for (Token& token : rw.tokens) {
    if (token.kind == Token::Kind::Marker) token.text = "?" + std::to_string(++rw.markerCount);
  }
  // The first word is kept in upper case, as the rewrite's other input besides the tokens. A text
  // without tokens gives an empty word instead of reading a token that is not there.
  for (char c : rw.tokens.empty() ? std::string() : rw.tokens[0].text) {
    rw.firstWord += asciiUpper(c);
  }
  // What the arguments hold plays no part in the expected texts, only how many there are: one
  // client marker and two engine arguments put the first literal at ?4.
  rw.engineArgs.assign(engineArgs, "e");
  // Joining the tokens sets them apart with spaces, which is why the expected texts read "T . K"
  // where the statement has "T.K".
  rw.sql = joinTokens(rw.tokens);
  parameterizeLiterals(&rw);
  std::vector<std::string> values;
  for (const LiteralArg& arg : rw.literalArgs) {
    // Quotes tell a string from an integer, so '5' and 5 stay different values here. The text is
    // the unescaped one and is not escaped again: 'it''s' comes back as 'it's'.
    values.push_back(arg.integer ? std::to_string(arg.value) : "'" + arg.text + "'");
  }
  return {rw.literalBoundSql, values};
}

// One statement with the text and values the pass must give for it. The values stand in the order
// of their numbers, and both expectations are empty where nothing is replaced.
struct PassCase {
  const char* sql;
  const char* kept;  // "" where the text is left as it is
  std::vector<std::string> values;
  size_t engineArgs = 0;
};

TEST(LiteralParams, ReplacesOnlyTheLiteralsOfConditionsAndValues) {
  // A minus sign stays in the text and only the digits are bound: -3 becomes "- ?3" with the value
  // 3. So -9223372036854775808 is left alone, its digits being one more than the largest 64-bit
  // integer, while 9223372036854775807 is still bound. Fractions, exponents, hexadecimal, blobs
  // and keywords stay written. Some constructs keep the whole text as it is although it has a
  // literal in a condition or a VALUES list: ON CONFLICT, RETURNING, OVER, a leading WITH, and a
  // subquery in the select list.
  const PassCase cases[] = {
      {"SELECT ALL \"KEYED-ZVCORL0\".\"K\", \"KEYED-ZVCORL0\".\"B\" FROM \"KEYED\" "
       "\"KEYED-ZVCORL0\" WHERE \"KEYED-ZVCORL0\".\"K\" = 123",
       "SELECT ALL \"KEYED-ZVCORL0\" . \"K\" , \"KEYED-ZVCORL0\" . \"B\" FROM \"KEYED\" "
       "\"KEYED-ZVCORL0\" WHERE \"KEYED-ZVCORL0\" . \"K\" = ?1",
       {"123"}},
      {"INSERT INTO \"KEYED\" VALUES ( 100001, 7, 0.5, 'short statement' )",
       "INSERT INTO \"KEYED\" VALUES ( ?1 , ?2 , 0.5 , ?3 )",
       {"100001", "7", "'short statement'"}},
      {"UPDATE T SET V = 'it''s', W = -3 WHERE K = ? AND X IN (1, 2)",
       "UPDATE T SET V = ?2 , W = - ?3 WHERE K = ?1 AND X IN ( ?4 , ?5 )",
       {"'it's'", "3", "1", "2"}},
      // A LIKE or GLOB pattern and its escape, also in their function forms, stay as written.
      {"DELETE FROM T WHERE K = 9 AND V LIKE 'a%'",
       "DELETE FROM T WHERE K = ?1 AND V LIKE 'a%'",
       {"9"}},
      {"SELECT A FROM T WHERE V NOT LIKE ('a!%%') ESCAPE '!' AND W GLOB 'b*' AND K = 'c'",
       "SELECT A FROM T WHERE V NOT LIKE ( 'a!%%' ) ESCAPE '!' AND W GLOB 'b*' AND K = ?1",
       {"'c'"}},
      {"SELECT A FROM T WHERE like('a%', V) AND glob('b*', W) AND K = 2",
       "SELECT A FROM T WHERE like ( 'a%' , V ) AND glob ( 'b*' , W ) AND K = ?1",
       {"2"}},
      {"SELECT A FROM T JOIN U ON U.K = T.K AND U.V = 'x' WHERE T.N = 1",
       "SELECT A FROM T JOIN U ON U . K = T . K AND U . V = ?1 WHERE T . N = ?2",
       {"'x'", "1"}},
      {"SELECT K, count(*) FROM T GROUP BY 1 HAVING count(*) > 2",
       "SELECT K , count ( * ) FROM T GROUP BY 1 HAVING count ( * ) > ?1",
       {"2"}},
      // A subquery's own clauses; its select list stays.
      {"SELECT A FROM T WHERE EXISTS (SELECT 1 FROM U WHERE U.K = 4 ORDER BY 2 LIMIT 3)",
       "SELECT A FROM T WHERE EXISTS ( SELECT 1 FROM U WHERE U . K = ?1 ORDER BY 2 LIMIT 3 )",
       {"4"}},
      {"SELECT * FROM (SELECT A, 5 FROM T WHERE B = 6) WHERE A = 7",
       "SELECT * FROM ( SELECT A , 5 FROM T WHERE B = ?1 ) WHERE A = ?2",
       {"6", "7"}},
      {"INSERT INTO T (A, B) SELECT 1, 'x' FROM U WHERE C = 2",
       "INSERT INTO T ( A , B ) SELECT 1 , 'x' FROM U WHERE C = ?1",
       {"2"}},
      {"SELECT A FROM T WHERE A = 1 UNION SELECT 2 FROM U WHERE B = 3",
       "SELECT A FROM T WHERE A = ?1 UNION SELECT 2 FROM U WHERE B = ?2",
       {"1", "3"}},
      // Numbered after the client's markers and the engine's arguments.
      {"SELECT A FROM T WHERE A = ? AND B = 8",
       "SELECT A FROM T WHERE A = ?1 AND B = ?4",
       {"8"},
       2},
      // Names after COLLATE, AS and IN; IS DISTINCT FROM begins no clause.
      {"SELECT A FROM T WHERE B = 'x' COLLATE 'nocase' AND CAST(C AS 'text') = 'y'",
       "SELECT A FROM T WHERE B = ?1 COLLATE 'nocase' AND CAST ( C AS 'text' ) = ?2",
       {"'x'", "'y'"}},
      {"SELECT A IS DISTINCT FROM (SELECT B FROM U WHERE C = 1) FROM T", "", {}},
      // A string beside a "." is a name.
      {"SELECT A FROM T WHERE 'T'.A = 1 AND T.'B' = 'x'",
       "SELECT A FROM T WHERE 'T' . A = ?1 AND T . 'B' = ?2",
       {"1", "'x'"}},
      {"SELECT A FROM T WHERE B IS DISTINCT FROM 5",
       "SELECT A FROM T WHERE B IS DISTINCT FROM ?1",
       {"5"}},
      {"SELECT A FROM T WHERE B = 9223372036854775807",
       "SELECT A FROM T WHERE B = ?1",
       {"9223372036854775807"}},
      // Left as they are.
      {"SELECT 5, 'x', CASE WHEN A = 1 THEN 'y' END FROM T", "", {}},
      {"SELECT (SELECT B FROM U WHERE C = 1) FROM T", "", {}},
      {"SELECT A FROM T ORDER BY 1 LIMIT 5 OFFSET 2", "", {}},
      {"SELECT A FROM T GROUP BY 2", "", {}},
      {"SELECT A FROM T WHERE B = 0.5 OR B = 1e3 OR B = 0x10 OR B = X'00' OR B IS NULL "
       "OR B = TRUE OR B = CURRENT_DATE",
       "",
       {}},
      {"SELECT A FROM T WHERE B = 9223372036854775808 OR B = -9223372036854775808", "", {}},
      {"INSERT INTO T VALUES (1) ON CONFLICT DO NOTHING", "", {}},
      {"INSERT INTO T VALUES (1) RETURNING A", "", {}},
      {"SELECT A FROM T WHERE B IN (SELECT row_number() OVER () FROM U WHERE C = 1)", "", {}},
      {"SELECT A FROM T WHERE B IN (SELECT name FROM pragma_table_info('T')) AND C = 1",
       "SELECT A FROM T WHERE B IN ( SELECT name FROM pragma_table_info ( 'T' ) ) AND C = ?1",
       {"1"}},
      {"CREATE TABLE T (A INTEGER DEFAULT 5 CHECK (A > 1))", "", {}},
      {"WITH X AS (SELECT 1) SELECT * FROM X WHERE 1 = 1", "", {}},
  };
  for (const PassCase& c : cases) {
    const auto [kept, values] = parameterized(c.sql, c.engineArgs);
    // The kept text is a std::string, so this compares contents and not pointers. The statement is
    // printed on a mismatch because all cases share this one loop.
    EXPECT_EQ(kept, c.kept) << c.sql;
    EXPECT_EQ(values, c.values) << c.sql;
  }
}

TEST(LiteralParams, LeavesATextOfMoreThanTheLimitAsItIs) {
  // Builds a list of `count` different integers from 0 up: a count of 3 gives "(0, 1, 2)". The 0
  // is written ahead of the loop, which therefore starts at 1.
  auto inList = [](size_t count) {
    std::string sql = "SELECT A FROM T WHERE A IN (0";
    for (size_t i = 1; i < count; ++i) sql += ", " + std::to_string(i);
    return sql + ")";
  };
  // The limit itself is still allowed, with each literal bound. One literal more and the pass
  // replaces none, rather than binding the first ones and leaving the rest.
  EXPECT_EQ(parameterized(inList(kMaxLiteralParams)).second.size(), kMaxLiteralParams);
  EXPECT_EQ(parameterized(inList(kMaxLiteralParams + 1)).first, "");
}

// The tracked form (the select list and its rowid column) binds the same values.
TEST(LiteralParams, TrackedFormBindsTheSameLiterals) {
  Rewrite rw;
  RewriteError error;
  ASSERT_TRUE(tokenize("SELECT A FROM T WHERE B = 'x' AND C = 2", &rw.tokens, &error));
  // The first word and the tracked text are set by hand, since this test does not go through
  // parameterized(). The tracked text is written with the spacing joinTokens gives.
  rw.firstWord = "SELECT";
  rw.sql = joinTokens(rw.tokens);
  rw.trackedSql = "SELECT A , T . rowid FROM T WHERE B = 'x' AND C = 2";
  parameterizeLiterals(&rw);
  // Both texts must give a literal the same number, because a single list of values is bound to
  // whichever of them runs: 'x' is ?1 and 2 is ?2 in each.
  EXPECT_EQ(rw.literalBoundSql, "SELECT A FROM T WHERE B = ?1 AND C = ?2");
  EXPECT_EQ(rw.literalBoundTrackedSql, "SELECT A , T . rowid FROM T WHERE B = ?1 AND C = ?2");
}

// The columns differ in affinity, which decides how a bound value compares and is stored. B has no
// type and keeps what it is given, the integer 5 in row 1 and the text '6' in row 2, so B = 6 and
// B = '6' answer differently. The key and the UNIQUE column U give the inserts something to
// collide with.
constexpr const char* kSetup =
    "CREATE TABLE V(K INTEGER PRIMARY KEY, I INTEGER, T TEXT, B, R REAL, U TEXT UNIQUE);"
    "INSERT INTO V VALUES (1, 5, '5', 5, 2.5, 'a'), (2, 6, 'it''s', '6', 3, 'b'),"
    "(3, NULL, 'x%y', x'00', 5, 'c');";

// What a statement answers: its columns' descriptions, rows, row count or failure.
struct Outcome {
  std::vector<std::string> lines;
  bool operator==(const Outcome&) const = default;
};

// Lets a failed comparison print the recorded lines, so that the first differing one can be found.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  for (const std::string& line : outcome.lines) out << line << "\n";
  return out;
}

class LiteralParamsEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    makeAccount(kSetup);
  }
  void TearDown() override {
    EngineTest::TearDown();
    // A test can end with the caches off, by its last step or by a failed assertion. TearDown runs
    // either way, so they are turned on again here.
    setCachesEnabled(true);
  }

  // Writes down all a client can observe of one executed statement, as text, so that two runs
  // compare line by line. It closes the cursor of a successful statement, which leaves the handle
  // free for the check that follows.
  void record(HSTMT stmt, RETCODE rc, Outcome* out) {
    out->lines.push_back("rc " + std::to_string(rc));
    for (const Diag& d : errors(kNullHandle, kNullHandle, stmt)) {
      out->lines.push_back(d.state + " " + std::to_string(d.native) + " " + d.message);
    }
    // A failed statement is compared by its code and diagnostics alone; it has no columns or rows
    // to read.
    if (rc != kSuccess && rc != kSuccessWithInfo) return;
    int32_t count = 0;
    SQLRowCount(stmt, &count);
    int16_t columns = 0;
    SQLNumResultCols(stmt, &columns);
    int16_t params = 0;
    // A literal bound by the engine must not show up as a parameter of the client's, so the number
    // has to be the same in both forms.
    SQLNumParams(stmt, &params);
    out->lines.push_back("count " + std::to_string(count) + " params " + std::to_string(params));
    for (int16_t c = 1; c <= columns; ++c) {
      char name[128] = {};
      int16_t length = 0, type = 0, scale = 0, nullable = 0;
      uint32_t precision = 0;
      SQLDescribeCol(stmt, c, name, sizeof name, &length, &type, &precision, &scale, &nullable);
      out->lines.push_back(std::string(name) + " " + std::to_string(type) + " " +
                           std::to_string(precision) + " " + std::to_string(scale) + " " +
                           std::to_string(nullable));
    }
    // The loop leaves in `rc` the code that ended it, recorded below, so a fetch that fails midway
    // differs from one that runs out of rows.
    while ((rc = SQLFetch(stmt)) == kSuccess) {
      std::string row;
      for (int16_t c = 1; c <= columns; ++c) {
        char cell[128] = {};
        int32_t indicator = 0;
        SQLGetData(stmt, c, kCChar, cell, sizeof cell, &indicator);
        // NULL is written out, since its cell would otherwise look like an empty string.
        row += std::string(indicator == kNullData ? "NULL" : cell) + "|";
      }
      out->lines.push_back(row);
    }
    out->lines.push_back("fetch " + std::to_string(rc));
    SQLFreeStmt(stmt, kClose);
  }

  // The statement by ExecDirect and by Prepare/Execute, each then `check`, each undone after by
  // `undo`.
  Outcome outcome(HSTMT stmt, const std::string& sql, const std::string& check,
                  const std::string& undo) {
    Outcome out;
    for (bool direct : {true, false}) {
      RETCODE rc =
          direct ? SQLExecDirect(stmt, sql.c_str(), kNts) : SQLPrepare(stmt, sql.c_str(), kNts);
      // Execute follows only a successful Prepare; otherwise the code and records of the failed
      // Prepare are what is recorded.
      if (!direct && rc == kSuccess) rc = SQLExecute(stmt);
      record(stmt, rc, &out);
      if (!check.empty()) record(stmt, SQLExecDirect(stmt, check.c_str(), kNts), &out);
      // Without the undo the second way of running would meet the first one's row: inserting key
      // 10 again would fail as a duplicate. It must succeed also after a statement that failed and
      // left nothing to undo.
      if (!undo.empty()) {
        EXPECT_EQ(SQLExecDirect(stmt, undo.c_str(), kNts), kSuccess) << undo;
      }
      SQLFreeStmt(stmt, kClose);
    }
    return out;
  }
};

struct EngineCase {
  const char* sql;
  const char* check = "";
  const char* undo = "";
};

TEST_F(LiteralParamsEngineTest, KeptFormAnswersAsTheTextAsWritten) {
  // typeof shows what the column's affinity made of a bound value: 7 is stored as text in T, '7'
  // as an integer in I, and B keeps either as it came. Keys above 9 are the inserted rows only.
  constexpr const char* kTypes =
      "SELECT K, typeof(I), typeof(T), typeof(B), typeof(R) FROM V "
      "WHERE K > 9";
  constexpr const char* kUndo = "DELETE FROM V WHERE K > 9";
  // The cases without an undo leave the table as it was: they read, fail, or match no row, as the
  // UPDATE that sets U to 'b' runs into row 2's unique value. A new case that does change rows
  // needs an undo, or the later ones are compared on different data.
  const EngineCase cases[] = {
      {"SELECT K, I, T FROM V WHERE I = 5"},
      {"SELECT K FROM V WHERE I = '5'"},
      {"SELECT K FROM V WHERE T = 5"},
      {"SELECT K FROM V WHERE T = 'it''s'"},
      {"SELECT K FROM V WHERE B = 5"},
      {"SELECT K FROM V WHERE B = '6'"},
      {"SELECT K FROM V WHERE B = 6"},
      {"SELECT K FROM V WHERE R = 3"},
      {"SELECT K FROM V WHERE R = '5'"},
      {"SELECT K, T FROM V WHERE T LIKE 'x%'"},
      {"SELECT K FROM V WHERE K IN (1, 3, 7) AND T IN ('5', 'x%y')"},
      {"SELECT K, 1 / 0, I / 0 FROM V WHERE I / 0 IS NULL AND K = 1"},
      {"SELECT K, I FROM V WHERE K = 2 ORDER BY 1"},
      {"SELECT count(*) FROM V GROUP BY I HAVING count(*) > 0"},
      {"SELECT A.K FROM V A JOIN V B ON B.K = A.K AND B.T = '5'"},
      {"SELECT K FROM V WHERE K = 1 AND T = 'unterminated"},
      {"SELECT K FROM V WHERE K = 1 AND NOSUCH = 'x'"},
      {"SELECT K FROM V WHERE K = 1 2"},
      {"INSERT INTO V VALUES (10, 7, 7, 7, 7, 'z')", kTypes, kUndo},
      {"INSERT INTO V VALUES (11, '7', '7', '7', '7', 'y')", kTypes, kUndo},
      {"INSERT INTO V VALUES (12, 'x', 8, 'x', 8, 'w')", kTypes, kUndo},
      {"INSERT INTO V VALUES (1, 1, 1, 1, 1, 'q')", kTypes, kUndo},
      {"INSERT INTO V VALUES (13, 1, 1, 1, 1, 'a')", kTypes, kUndo},
      {"INSERT INTO V VALUES ('k', 1, 1, 1, 1, 'r')", kTypes, kUndo},
      {"UPDATE V SET T = 9, B = '9' WHERE K = 3", "SELECT typeof(T), typeof(B) FROM V WHERE K = 3",
       "UPDATE V SET T = 'x%y', B = x'00' WHERE K = 3"},
      {"UPDATE V SET U = 'b' WHERE K = 1"},
      {"DELETE FROM V WHERE K = 10 AND T = 'none'"},
  };
  for (const EngineCase& c : cases) {
    setCachesEnabled(false);
    // The answer with the caches off is the expected one for both runs below, so the test asks for
    // equal answers and not for particular ones. An error's message has to match as well.
    const Outcome written = outcome(statement(), c.sql, c.check, c.undo);
    setCachesEnabled(true);
    HSTMT kept = statement();
    // Twice: the second from the kept statement.
    EXPECT_EQ(outcome(kept, c.sql, c.check, c.undo), written) << c.sql;
    EXPECT_EQ(outcome(kept, c.sql, c.check, c.undo), written) << c.sql;
  }
}

// The second statement of the same shape, with other literals, is served from the statement the
// first left, and binds its own values.
TEST_F(LiteralParamsEngineTest, SameShapeWithOtherLiteralsTakesTheKeptStatement) {
  auto* engine = dynamic_cast<engine::Engine*>(installedBackend());
  ASSERT_NE(engine, nullptr);
  // A reference to the live cache of the fixture's own connection, so each later call of hits()
  // sees the statements run in between.
  const engine::StatementCache& cache = engine->connection(dbc_)->statementCache;
  EXPECT_EQ(rows("SELECT T FROM V WHERE K = 1"), (std::vector<std::vector<std::string>>{{"5"}}));
  // Counted after the first statement, whose own use of the cache is of no interest here. The next
  // one must add exactly one hit.
  const uint64_t before = cache.hits();
  EXPECT_EQ(rows("SELECT T FROM V WHERE K = 2"), (std::vector<std::vector<std::string>>{{"it's"}}));
  EXPECT_EQ(cache.hits(), before + 1);
  ASSERT_EQ(exec("INSERT INTO V VALUES (20, 1, 'p', 1, 1, 'p')"), kSuccess);
  const uint64_t inserted = cache.hits();
  ASSERT_EQ(exec("INSERT INTO V VALUES (21, 2, 'q', 2, 2, 'q')"), kSuccess);
  EXPECT_EQ(cache.hits(), inserted + 1);
  // The hit alone would not show which values were bound. Two different rows prove that the second
  // INSERT did not store the first one's literals again.
  EXPECT_EQ(rows("SELECT K, T FROM V WHERE K > 19"),
            (std::vector<std::vector<std::string>>{{"20", "p"}, {"21", "q"}}));
  // With the caches off, the text as written: nothing is taken from the cache.
  setCachesEnabled(false);
  const uint64_t off = cache.hits();
  // This has the shape of the statements kept above, so a lookup would have found one. The
  // unchanged count shows that none was made use of.
  EXPECT_EQ(rows("SELECT T FROM V WHERE K = 3"), (std::vector<std::vector<std::string>>{{"x%y"}}));
  EXPECT_EQ(cache.hits(), off);
}

}  // namespace
}  // namespace qbx
