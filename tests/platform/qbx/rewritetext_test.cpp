// The rewriter's output texts for the translator's forms: the parentheses it drops and those it
// must keep, and the guard on a NOT NULL rowid alias in INSERT and UPDATE.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>

#include "platform/qbx/rewrite/rewriter.h"

namespace qbx {
namespace {

// main holds T (no key), K (key ID, NOT NULL, first of two columns) and D (key ID with a
// default, second of two); SALES is attached.
class Catalog : public RewriteCatalog {
 public:
  std::string ownSchema() const override { return "ACCT"; }
  bool hasTable(std::string_view, std::string_view table) const override {
    return table == "T" || table == "K" || table == "D";
  }
  std::optional<std::string> attachedDatabase(std::string_view qualifier) const override {
    if (qualifier == "SALES") return std::string("SALES");
    return std::nullopt;
  }
  bool slistKey(std::string_view, std::string_view, std::string* key,
                RewriteError*) const override {
    *key = "rowid";
    return true;
  }
  bool notNullRowidKey(std::string_view db, std::string_view table, std::optional<RowidKey>* key,
                       RewriteError*) const override {
    key->reset();
    if (db == "main" && table == "K") *key = RowidKey{"ID", 0, 2, false};
    if (db == "main" && table == "D") *key = RowidKey{"ID", 1, 2, true};
    return true;
  }
  bool rowidName(std::string_view, std::string_view, std::string* name,
                 RewriteError*) const override {
    *name = "rowid";
    return true;
  }
};

std::string rewritten(const std::string& text) {
  Catalog catalog;
  Rewrite out;
  RewriteError error;
  if (!rewriteStatement(text, catalog, &out, &error)) return "error " + error.state;
  return out.sql;
}

struct Case {
  const char* text;
  const char* sql;
};

TEST(RewriteText, DropsOnlyTheParenthesesThatChangeNothing) {
  const Case cases[] = {
      // Single values, qualified names included, and AND chains inside AND chains.
      {"SELECT * FROM \"T\" WHERE ( ( ( \"A\" ) = ( 1 ) ) AND ( ( \"t\".\"B\" ) = ( ? ) ) ) AND "
       "( ( \"C\" ) = ( 'x' ) )",
       "SELECT * FROM \"T\" WHERE ( \"A\" = 1 ) AND ( \"t\" . \"B\" = ?1 ) AND ( \"C\" = 'x' )"},
      {"SELECT * FROM \"T\" WHERE ( ( \"A\" BETWEEN 1 AND 2 ) OR ( \"A\" BETWEEN 3 AND 4 ) ) OR "
       "( \"A\" BETWEEN 5 AND 6 )",
       "SELECT * FROM \"T\" WHERE ( \"A\" BETWEEN 1 AND 2 ) OR ( \"A\" BETWEEN 3 AND 4 ) OR "
       "( \"A\" BETWEEN 5 AND 6 )"},
      // An OR group under AND and an AND group under OR keep theirs.
      {"SELECT * FROM \"T\" WHERE ( ( \"A\" ) OR ( \"B\" ) ) AND ( ( ( \"C\" ) AND ( \"D\" ) ) OR "
       "( \"E\" ) )",
       "SELECT * FROM \"T\" WHERE ( \"A\" OR \"B\" ) AND ( ( \"C\" AND \"D\" ) OR \"E\" )"},
      // NOT, a comparison and BETWEEN bind their group.
      {"SELECT * FROM \"T\" WHERE NOT ( ( \"A\" ) AND ( \"B\" ) ) AND ( \"C\" )",
       "SELECT * FROM \"T\" WHERE NOT ( \"A\" AND \"B\" ) AND \"C\""},
      {"SELECT * FROM \"T\" WHERE ( ( \"A\" ) AND ( \"B\" ) ) = ( \"C\" ) AND ( \"D\" )",
       "SELECT * FROM \"T\" WHERE ( \"A\" AND \"B\" ) = \"C\" AND \"D\""},
      {"SELECT * FROM \"T\" WHERE \"X\" BETWEEN ( \"A\" AND \"B\" ) AND ( ( \"C\" ) AND ( \"D\" ) "
       ") "
       "AND ( \"E\" )",
       "SELECT * FROM \"T\" WHERE \"X\" BETWEEN ( \"A\" AND \"B\" ) AND ( \"C\" AND \"D\" ) AND "
       "\"E\""},
      // Concatenation, unary minus and arithmetic keep their grouping.
      {"SELECT ( ( \"A\" ) || ( \"B\" ) ) || ( \"C\" ) , - ( \"A\" ) , - ( ( \"A\" ) + ( 1 ) ) , "
       "( 2 ) * ( ( \"A\" ) - ( 1 ) ) FROM \"T\"",
       "SELECT ( \"A\" || \"B\" ) || \"C\" , - \"A\" , - ( \"A\" + 1 ) , 2 * ( \"A\" - 1 ) FROM "
       "\"T\""},
      // Calls, IN lists, EXISTS, subqueries and CASE.
      {"SELECT count ( * ) , upper ( \"A\" ) FROM \"T\" WHERE \"A\" IN ( 1 ) AND EXISTS ( SELECT "
       "1 FROM \"T\" WHERE ( \"B\" ) AND ( \"C\" ) ) AND ( SELECT \"A\" FROM \"T\" WHERE ( \"B\" ) "
       "AND ( \"C\" ) ) AND \"A\" IN ( SELECT \"B\" FROM \"T\" )",
       "SELECT count ( * ) , upper ( \"A\" ) FROM \"T\" WHERE \"A\" IN ( 1 ) AND EXISTS ( SELECT "
       "1 FROM \"T\" WHERE \"B\" AND \"C\" ) AND ( SELECT \"A\" FROM \"T\" WHERE \"B\" AND \"C\" ) "
       "AND \"A\" IN ( SELECT \"B\" FROM \"T\" )"},
      {"SELECT CASE WHEN ( ( \"A\" ) AND ( \"B\" ) ) AND ( \"C\" ) THEN ( 1 ) ELSE ( 2 ) END AND "
       "( ( \"D\" ) AND ( \"E\" ) ) FROM \"T\"",
       "SELECT CASE WHEN \"A\" AND \"B\" AND \"C\" THEN 1 ELSE 2 END AND \"D\" AND \"E\" FROM "
       "\"T\""},
      // Rows of VALUES, column lists, type lengths, defaults and checks are syntax.
      {"INSERT INTO \"T\" ( \"A\" ) VALUES ( 1 ) , ( ( 2 ) )",
       "INSERT INTO \"T\" ( \"A\" ) VALUES ( 1 ) , ( 2 )"},
      {"CREATE TABLE \"N\" ( \"A\" INTEGER NOT NULL PRIMARY KEY , \"B\" VARCHAR ( 5 ) DEFAULT "
       "( 'x' ) CHECK ( ( \"B\" ) <> ( '' ) ) )",
       "CREATE TABLE \"N\" ( \"A\" INTEGER NOT NULL PRIMARY KEY , \"B\" VARCHAR ( 5 ) DEFAULT "
       "( 'x' ) CHECK ( \"B\" <> '' ) )"},
      {"SELECT * FROM \"T\" WHERE \"A\" IS NOT ( NULL )",
       "SELECT * FROM \"T\" WHERE \"A\" IS NOT ( NULL )"},
  };
  for (const Case& c : cases) EXPECT_EQ(rewritten(c.text), c.sql) << c.text;
}

// The translator nests a chain of n terms n deep; what SQLite reads is flat.
TEST(RewriteText, LongChainsBecomeFlat) {
  std::string anded = "( \"A\" ) = ( 0 )";
  std::string flat = "\"A\" = 0";
  for (int i = 1; i < 100; ++i) {
    anded = "( " + anded + " ) AND ( ( \"A\" ) = ( " + std::to_string(i) + " ) )";
    flat = (i == 1 ? "( " + flat + " )" : flat) + " AND ( \"A\" = " + std::to_string(i) + " )";
  }
  EXPECT_EQ(rewritten("SELECT * FROM \"T\" WHERE " + anded), "SELECT * FROM \"T\" WHERE " + flat);
}

// Expressions as the translator writes them, every operand in parentheses, and now and then one
// without them as native SQL may have it, of the operators whose precedence meets around the
// dropped parentheses.
class ExpressionMaker {
 public:
  explicit ExpressionMaker(uint32_t seed) : random_(seed) {}

  std::string make(int depth) {
    static const char* const kLeaves[] = {"0", "1", "2", "NULL", "'a'", "-1"};
    if (depth == 0 || pick(4) == 0) return kLeaves[pick(6)];
    auto sub = [&] {
      std::string operand = make(depth - 1);
      return pick(5) == 0 ? operand : "( " + operand + " )";
    };
    switch (pick(16)) {
      case 0:
      case 1:
      case 2:
        return sub() + " AND " + sub();
      case 3:
      case 4:
        return sub() + " OR " + sub();
      case 5:
      case 6:
        return "NOT " + sub();
      case 7:
        return sub() + (pick(2) ? " = " : " < ") + sub();
      case 8:
        return sub() + (pick(2) ? " + " : " - ") + sub();
      case 9:
        return sub() + " * " + sub();
      case 10:
        return sub() + " || " + sub();
      case 11:
        return "- " + sub();
      case 12:
        return sub() + " BETWEEN " + sub() + " AND " + sub();
      case 13:
        return sub() + " IN ( " + make(depth - 1) + " , " + make(depth - 1) + " )";
      case 14:
        return "CASE WHEN " + sub() + " THEN " + sub() + " ELSE " + sub() + " END";
      default:
        return sub() + " IS NULL";
    }
  }

 private:
  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  std::mt19937 random_;
};

// The value and type SQLite gives an expression, or its error.
std::string evaluate(sqlite3* db, const std::string& expression) {
  sqlite3_stmt* stmt = nullptr;
  std::string sql = "SELECT typeof ( " + expression + " ) , " + expression;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    return std::string("error ") + sqlite3_errmsg(db);
  }
  std::string result;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* type = sqlite3_column_text(stmt, 0);
    const auto* value = sqlite3_column_text(stmt, 1);
    result = std::string(reinterpret_cast<const char*>(type)) + ":" +
             (value ? reinterpret_cast<const char*>(value) : "NULL");
  }
  sqlite3_finalize(stmt);
  return result;
}

TEST(RewriteText, DroppedParenthesesLeaveEveryValueAsItWas) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ExpressionMaker maker(20261215);
  int changed = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::string written = maker.make(5);
    std::vector<Token> tokens;
    RewriteError error;
    ASSERT_TRUE(tokenize(written, &tokens, &error)) << written;
    const std::string dropped = joinTokens(withoutIdleParentheses(tokens));
    if (dropped != written) ++changed;
    ASSERT_EQ(evaluate(db, dropped), evaluate(db, written)) << written << "\n" << dropped;
  }
  EXPECT_GT(changed, 2500) << "the expressions exercise the dropping";
  sqlite3_close(db);
}

// A SELECT of one table is prepared with the rowid of its correlation as a hidden last column;
// a SELECT that cannot name one row gets none.
TEST(RewriteText, SelectOfOneTableTracksItsRowid) {
  const Case cases[] = {
      {"SELECT A, B FROM T WHERE A = ?", "SELECT A , B , T . rowid FROM T WHERE A = ?1"},
      {"SELECT * FROM ACCT.T X", "SELECT * , X . rowid FROM main . T X"},
      {"SELECT A FROM SALES.R", "SELECT A , SALES . R . rowid FROM SALES . R"},
      {"SELECT count(*) FROM T", ""},
      {"SELECT A FROM T, K", ""},
      {"SELECT DISTINCT A FROM T", ""},
  };
  Catalog catalog;
  for (const Case& c : cases) {
    Rewrite out;
    RewriteError error;
    ASSERT_TRUE(rewriteStatement(c.text, catalog, &out, &error)) << c.text;
    EXPECT_EQ(out.trackedSql, c.sql) << c.text;
  }
}

TEST(RewriteText, NotNullRowidKeyTakesNoNull) {
  const Case cases[] = {
      {"INSERT INTO \"K\" VALUES ( NULL , 'x' ) , ( 2 , 'y' )",
       "INSERT INTO \"K\" VALUES ( zv_not_null ( NULL , ?1 ) , 'x' ) , ( zv_not_null ( 2 , ?1 ) "
       ", 'y' )"},
      {"INSERT INTO \"K\" ( \"NOTE\" , \"id\" ) VALUES ( 'x' , ? )",
       "INSERT INTO \"K\" ( \"NOTE\" , \"id\" ) VALUES ( 'x' , zv_not_null ( ?1 , ?2 ) )"},
      // Left out without a default, the key takes NULL.
      {"INSERT INTO \"K\" ( \"NOTE\" ) VALUES ( 'x' )",
       "INSERT INTO \"K\" ( \"NOTE\" , \"ID\" ) VALUES ( 'x' , zv_not_null ( NULL , ?1 ) )"},
      {"INSERT INTO \"K\" DEFAULT VALUES",
       "INSERT INTO \"K\" ( \"ID\" ) VALUES ( zv_not_null ( NULL , ?1 ) )"},
      {"INSERT INTO \"ACCT\".\"K\" SELECT \"A\" , \"B\" FROM \"T\" UNION SELECT 1 , 2",
       "INSERT INTO main . \"K\" WITH zv_rows ( \"zv_1\" , \"zv_2\" ) AS ( SELECT \"A\" , \"B\" "
       "FROM \"T\" UNION SELECT 1 , 2 ) SELECT zv_not_null ( \"zv_1\" , ?1 ) , \"zv_2\" FROM "
       "zv_rows WHERE 1"},
      {"INSERT INTO \"K\" VALUES ( 1 , 'x' ) ON CONFLICT ( \"ID\" ) DO UPDATE SET \"ID\" = NULL",
       "INSERT INTO \"K\" VALUES ( zv_not_null ( 1 , ?1 ) , 'x' ) ON CONFLICT ( \"ID\" ) DO "
       "UPDATE SET \"ID\" = zv_not_null ( NULL , ?1 )"},
      {"UPDATE \"K\" SET \"NOTE\" = ? , \"ID\" = ( \"ID\" ) + ( 1 ) WHERE ( \"ID\" ) = ( 2 )",
       "UPDATE \"K\" SET \"NOTE\" = ?1 , \"ID\" = zv_not_null ( \"ID\" + 1 , ?2 ) WHERE \"ID\" = "
       "2"},
      {"UPDATE \"K\" SET ( \"NOTE\" , \"ID\" ) = ( 'x' , NULL )",
       "UPDATE \"K\" SET ( \"NOTE\" , \"ID\" ) = ( 'x' , zv_not_null ( NULL , ?1 ) )"},
      {"UPDATE \"K\" SET \"ID\" = ? WHERE CURRENT OF SQL_CUR_1",
       "UPDATE \"K\" SET \"ID\" = zv_not_null ( ?1 , ?2 ) WHERE rowid = ?3"},
      // A default, another table or another schema: as written.
      {"INSERT INTO \"D\" ( \"NOTE\" ) VALUES ( 'x' )",
       "INSERT INTO \"D\" ( \"NOTE\" ) VALUES ( 'x' )"},
      {"INSERT INTO \"T\" VALUES ( NULL )", "INSERT INTO \"T\" VALUES ( NULL )"},
      // A row of names with nothing after its equals sign: left for SQLite to refuse.
      {"UPDATE \"K\" SET ( \"ID\" ) =", "UPDATE \"K\" SET ( \"ID\" ) ="},
      {"INSERT INTO \"SALES\".\"K\" VALUES ( NULL , 1 )",
       "INSERT INTO \"SALES\" . \"K\" VALUES ( NULL , 1 )"},
  };
  for (const Case& c : cases) EXPECT_EQ(rewritten(c.text), c.sql) << c.text;
}

}  // namespace
}  // namespace qbx
