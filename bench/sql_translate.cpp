// Translating ODBC SQL beside parsing it alone: 5,000 statements of five kinds (a join with a
// WHERE clause, an INSERT with parameters, a searched UPDATE, a SELECT with scalar-function
// escapes and a CREATE TABLE), each translated by one translator whose parser is reset per
// statement, through the real dictionary of a small account whose two tables are files (found in
// the dictionary's local table map; the new tables of CREATE TABLE are asked of the database),
// reported as statements per second and microseconds per statement, per kind and for the mix. The
// peer runs the same texts through the parser tests' recording parser, whose hooks build and render
// trees of about the same size without a dictionary, so the translator's own share shows. A third
// run times the dictionary lookups the mix makes (tables and columns), to show how much of that
// share they take. Beside the mix: the lookup of an unqualified table of the account's own schema
// (not a file) and the CREATE TABLE statements of the mix alone, each in accounts of 100, 1,000
// and 10,000 tables, and joins of 16 and 28 own-schema tables with unqualified columns, translated
// and prepared on a cursor, and translated alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/qdodict.h"
#include "dbaccess/cursor.h"
#include "dbaccess/qdcapsule.h"
#include "main/benchtempdir.h"
#include "object/ref.h"
#include "object/status.h"
#include "object/worsestatus.h"
#include "parser_recording.h"
#include "platform/qbx/accounts/account.h"
#include "table/tableinitparser.h"
#include "translate/sqltranslator.h"
#include "value/text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStatements = 5000;
constexpr int kJoinTables = 28;

// Own-schema tables J0 to J27, each with a key and one column of its own, so that an unqualified
// column of a join is found in one table of the FROM list only.
std::string joinTables() {
  std::string sql;
  for (int t = 0; t < kJoinTables; ++t) {
    const std::string n = std::to_string(t);
    sql += "CREATE TABLE J" + n + "(ID INTEGER PRIMARY KEY, C" + n + " INTEGER, NOTE" + n +
           " VARCHAR(20));";
  }
  return sql;
}

// A join of the first `tables` of them, every column unqualified but the keys.
std::string joinStatement(int tables) {
  std::string select = "SELECT J0.ID", from = " FROM J0", where;
  for (int t = 1; t < tables; ++t) {
    const std::string n = std::to_string(t);
    select += ", C" + n + ", NOTE" + n;
    from += ", J" + n;
    where += std::string(where.empty() ? " WHERE " : " AND ") + "J0.ID = J" + n + ".ID";
  }
  return select + from + where + " ORDER BY C1";
}
constexpr const char* kPassword = "bench-Secret-1";

// The two files and the join tables.
constexpr int64_t kBaseTables = 2 + kJoinTables;

// Own-schema tables T30, T31 and on, up to `tables` in the account.
std::string fillerTables(int64_t tables) {
  std::string sql;
  for (int64_t t = kBaseTables; t < tables; ++t)
    sql += "CREATE TABLE T" + std::to_string(t) + "(ID INTEGER PRIMARY KEY);";
  return sql;
}

// Five kinds in turn, each with constants of its own so that no two statements are the same.
const std::vector<std::string>& statements() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (int i = 0; out.size() < kStatements; ++i) {
      const std::string n = std::to_string(i);
      out.push_back(
          "SELECT o.ID, c.NAME, o.NOTE FROM ORDERS o, CUSTOMERS c WHERE o.CUSTOMER_ID = "
          "c.ID AND o.ID > " +
          n + " ORDER BY c.NAME");
      out.push_back("INSERT INTO ORDERS (ID, CUSTOMER_ID, NOTE) VALUES (?, ?, 'n" + n + "')");
      out.push_back("UPDATE ORDERS SET NOTE = ?, CUSTOMER_ID = CUSTOMER_ID + " + n +
                    " WHERE ID = ?");
      out.push_back("SELECT {fn UCASE(NAME)}, {fn LEFT(NAME, " + std::to_string(1 + i % 9) +
                    ")} FROM CUSTOMERS WHERE ID < " + n);
      out.push_back("CREATE TABLE NEW" + n + " (ID INTEGER, NAME VARCHAR(20), QTY INTEGER)");
    }
    return out;
  }();
  return all;
}

std::vector<Ref<Text>> texts() {
  std::vector<Ref<Text>> out;
  for (const std::string& s : statements()) out.push_back(Ref<Text>::adopt(new Text(s.c_str())));
  return out;
}

// The account, the capsule and the dictionary, made once for the process per number of tables.
struct Account {
  QdCapsule* capsule = nullptr;
  std::unique_ptr<QdODBCDict> dictionary;
  Ref<Table> syntax;
  std::string failure;

  explicit Account(int64_t tables) {
    const std::string root = benchtemp::makeDirectory("qdtranslate-bench");
    if (root.empty()) {
      failure = "no temporary directory";
      return;
    }
    std::error_code error;
    for (const char* file : {"typeinfo.zvs", "getinfo.zvs", "raduzod.zvs"})
      fs::copy_file(fs::path(QD_DATA) / file, fs::path(root) / file, error);
    std::unique_ptr<qbx::Account> account;
    if (!qbx::Account::create(root, "BENCH", {}) || !qbx::Account::open(root, "BENCH", &account) ||
        !account->addUser("bench", kPassword, false) ||
        !account->load("CREATE TABLE CUSTOMERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(30));"
                       "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER_ID INTEGER,"
                       " NOTE VARCHAR(40));" +
                           joinTables() + fillerTables(tables),
                       {}) ||
        !account->addFile("CUSTOMERS", 2) || !account->addFile("ORDERS", 2) ||
        chdir(root.c_str()) != 0) {
      failure = "the account cannot be made";
      return;
    }
    std::ifstream in("raduzod.zvs");
    std::istringstream text(std::string(std::istreambuf_iterator<char>(in), {}));
    TableInitParser parser(text, true, false, true, false);
    Table* table = nullptr;
    Ref<Status>::adopt(parser.parse(&table));
    syntax = Ref<Table>::adopt(table);
    auto name = Ref<Text>::adopt(new Text("BENCH"));
    auto user = Ref<Text>::adopt(new Text("bench"));
    auto password = Ref<Text>::adopt(new Text(kPassword));
    Ref<Status>::adopt(
        QdCapsule::create(&capsule, name.get(), user.get(), password.get(), nullptr, 0, 0));
    if (!capsule || !syntax) {
      failure = "no connection";
      return;
    }
    dictionary = std::make_unique<QdODBCDict>(syntax.get(), nullptr, 0);
    dictionary->setCapsule(capsule);
  }
};

// Argument: the number of tables in the account, at least the two files and the join tables.
Account& account(int64_t tables = kBaseTables) {
  static std::map<int64_t, Account*> made;
  Account*& one = made[tables];
  if (!one) one = new Account(tables);
  return *one;
}

// The account of `tables` tables, or null when it could not be made (the benchmark is skipped).
Account* usableAccount(benchmark::State& state, int64_t tables = kBaseTables) {
  Account& a = account(tables);
  if (a.failure.empty()) return &a;
  state.SkipWithError(a.failure.c_str());
  return nullptr;
}

// The texts of one kind of the mix (0 to 4), or all of them (5).
std::vector<Ref<Text>> textsOfKind(int64_t kind) {
  std::vector<Ref<Text>> all = texts();
  if (kind >= 5) return all;
  std::vector<Ref<Text>> some;
  for (size_t i = static_cast<size_t>(kind); i < all.size(); i += 5) some.push_back(all[i]);
  return some;
}

void report(benchmark::State& state, size_t statements) {
  const double processed = double(statements) * double(state.iterations());
  state.counters["statements/s"] = benchmark::Counter(processed, benchmark::Counter::kIsRate);
  state.counters["us/statement"] = benchmark::Counter(
      processed / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Translates each text once per round with one translator, after a first translation outside the
// timing that loads the dictionary.
void translateEach(benchmark::State& state, Account& a, const std::vector<Ref<Text>>& all) {
  ODBCSQLTranslator translator(a.syntax.get(), nullptr, 0, 0);
  auto once = [&](Text* text) {
    Cursor* cursor = nullptr;
    int32_t kind = -1;
    Table* info = nullptr;
    Text* sql = nullptr;
    auto status = Ref<Status>::adopt(translator.translate(text, a.capsule, a.dictionary.get(), 0,
                                                          &cursor, &kind, &info, &sql, nullptr));
    if (!sql) {
      state.SkipWithError(status ? status->message() : "no translation");
      return false;
    }
    benchmark::DoNotOptimize(sql);
    sql->release();
    info->release();
    return true;
  };
  if (!once(all[0].get())) return;
  for (auto _ : state) {
    for (const Ref<Text>& text : all) {
      if (!once(text.get())) return;
    }
  }
  report(state, all.size());
}

// Argument: the kind of the mix, 5 for the whole mix.
void translate(benchmark::State& state) {
  Account* usable = usableAccount(state);
  if (!usable) return;
  Account& a = *usable;
  translateEach(state, a, textsOfKind(state.range(0)));
}

// Argument: the number of tables in the account. The CREATE TABLE statements of the mix, whose new
// names the dictionary asks of the database in the files and in the own schema.
void createTableOfNewName(benchmark::State& state) {
  Account* usable = usableAccount(state, state.range(0));
  if (!usable) return;
  Account& a = *usable;
  translateEach(state, a, textsOfKind(4));
}

void parseAndRender(benchmark::State& state) {
  const std::vector<Ref<Text>> all = textsOfKind(state.range(0));
  RecordingParser parser(all[0].get(), 0, {.trace = false, .callText = false});
  for (auto _ : state) {
    for (const Ref<Text>& text : all) {
      parser.reset(text.get(), nullptr, nullptr, 0, false);
      if (parser.yyparse() != 0) {
        state.SkipWithError(parser.status()->message());
        return;
      }
      Cursor* cursor = nullptr;
      Table* extra = nullptr;
      int32_t kind = 0;
      Text* rendered = nullptr;
      parser.output(cursor, kind, extra, rendered);
      benchmark::DoNotOptimize(rendered);
      rendered->release();
    }
  }
  report(state, all.size());
}

// The lookups of one round of the mix: two tables and their columns for the join, one table
// and three columns for each of the INSERT, the UPDATE and the function query.
void dictionaryLookups(benchmark::State& state) {
  Account* usable = usableAccount(state);
  if (!usable) return;
  Account& a = *usable;
  struct Lookup {
    Ref<Text> table;
    std::vector<Ref<Text>> columns;
  };
  auto t = [](const char* s) { return Ref<Text>::adopt(new Text(s)); };
  const std::vector<Lookup> round = {
      {t("ORDERS"), {t("ID"), t("NOTE"), t("CUSTOMER_ID")}},
      {t("CUSTOMERS"), {t("NAME"), t("ID"), t("NAME")}},
      {t("ORDERS"), {t("ID"), t("CUSTOMER_ID"), t("NOTE")}},
      {t("ORDERS"), {t("NOTE"), t("CUSTOMER_ID"), t("CUSTOMER_ID"), t("ID")}},
      {t("CUSTOMERS"), {t("NAME"), t("NAME"), t("ID")}},
  };
  for (auto _ : state) {
    for (int i = 0; i < kStatements / 5; ++i) {
      for (const Lookup& lookup : round) {
        bool found = false;
        Text *schema = nullptr, *name1 = nullptr, *name2 = nullptr, *name3 = nullptr;
        IndexedTable *columns = nullptr, *indexes = nullptr;
        Number* kind = nullptr;
        Ref<Status>::adopt(a.dictionary->findTable(nullptr, lookup.table.get(), false, false,
                                                   &found, &schema, nullptr, &name1, &name2, &name3,
                                                   nullptr, &kind, &columns, &indexes));
        for (const Ref<Text>& column : lookup.columns) {
          bool has = false;
          Text* db = nullptr;
          Ref<Status>::adopt(a.dictionary->findColumnInMap(columns, column.get(), &has, &db));
          if (db) db->release();
        }
        for (Object* o :
             std::initializer_list<Object*>{schema, name1, name2, name3, columns, indexes, kind})
          if (o) o->release();
      }
    }
  }
  report(state, kStatements);
}

// Argument: the number of tables in the account. An unqualified table of the own schema: the local
// table map (the files) misses first, and ZV.FINDIT is asked every time. The first lookup, which
// loads the dictionary, is not timed.
void ownSchemaTableLookup(benchmark::State& state) {
  Account* usable = usableAccount(state, state.range(0));
  if (!usable) return;
  Account& a = *usable;
  auto name = Ref<Text>::adopt(new Text("J7"));
  auto lookUp = [&] {
    bool found = false;
    Ref<Status>::adopt(a.dictionary->findTable(nullptr, name.get(), false, false, &found, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr));
    return found;
  };
  if (!lookUp()) {
    state.SkipWithError("J7 not found");
    return;
  }
  for (auto _ : state) {
    if (!lookUp()) {
      state.SkipWithError("J7 not found");
      return;
    }
  }
}

// One translation of a join, its outputs held; false after telling the state why it failed.
struct JoinTranslation {
  int32_t kind = -1;
  Ref<Table> info;
  Ref<Text> sql;
};

bool translateJoin(benchmark::State& state, Account& a, ODBCSQLTranslator& translator, Text* text,
                   JoinTranslation& out) {
  Cursor* positioned = nullptr;
  Table* info = nullptr;
  Text* sql = nullptr;
  auto status = Ref<Status>::adopt(translator.translate(
      text, a.capsule, a.dictionary.get(), 0, &positioned, &out.kind, &info, &sql, nullptr));
  out.info = Ref<Table>::adopt(info);
  out.sql = Ref<Text>::adopt(sql);
  if (sql && severityOf(status.get()) < 4) return true;
  state.SkipWithError(status ? status->message() : "no translation");
  return false;
}

Ref<Text> joinText(benchmark::State& state) {
  return Ref<Text>::adopt(new Text(joinStatement(static_cast<int>(state.range(0))).c_str()));
}

// Argument: the number of joined tables. Each round translates the join alone, once the
// dictionary knows the tables' columns: the translator's own share of the round below.
void manyTableJoinTranslated(benchmark::State& state) {
  Account* usable = usableAccount(state);
  if (!usable) return;
  Account& a = *usable;
  const Ref<Text> text = joinText(state);
  ODBCSQLTranslator translator(a.syntax.get(), nullptr, 0, 0);
  for (auto _ : state) {
    JoinTranslation translated;
    if (!translateJoin(state, a, translator, text.get(), translated)) return;
  }
}

// Argument: the number of joined tables. Each round translates the join and prepares the
// translation on a cursor of the connection.
void manyTableJoin(benchmark::State& state) {
  Account* usable = usableAccount(state);
  if (!usable) return;
  Account& a = *usable;
  const Ref<Text> text = joinText(state);
  ODBCSQLTranslator translator(a.syntax.get(), nullptr, 0, 0);
  uint32_t number = 0;
  Ref<Status>::adopt(a.capsule->allocateCursor(&number));
  Cursor* cursor = nullptr;
  Ref<Status>::adopt(a.capsule->getCursor(number, &cursor));
  if (!cursor) {
    state.SkipWithError("no cursor");
    return;
  }
  for (auto _ : state) {
    JoinTranslation translated;
    if (!translateJoin(state, a, translator, text.get(), translated)) return;
    Datum* parameters = nullptr;
    Table* result = nullptr;
    auto prepared =
        Ref<Status>::adopt(cursor->prepare(translated.kind, translated.info.get(),
                                           translated.sql.get(), nullptr, &parameters, &result));
    Ref<Datum>::adopt(parameters);
    Ref<Table>::adopt(result);
    if (severityOf(prepared.get()) >= 4) {
      state.SkipWithError(prepared->message());
      return;
    }
  }
}

}  // namespace

BENCHMARK(ownSchemaTableLookup)->Unit(benchmark::kMicrosecond)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(createTableOfNewName)->Unit(benchmark::kMillisecond)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(manyTableJoin)->Unit(benchmark::kMillisecond)->Arg(16)->Arg(28);
BENCHMARK(manyTableJoinTranslated)->Unit(benchmark::kMicrosecond)->Arg(16)->Arg(28);
BENCHMARK(translate)->Unit(benchmark::kMillisecond)->DenseRange(0, 5);
BENCHMARK(parseAndRender)->Unit(benchmark::kMillisecond)->DenseRange(0, 5);
BENCHMARK(dictionaryLookups)->Unit(benchmark::kMillisecond);
