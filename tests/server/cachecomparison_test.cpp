// Every cache of the engine and the dictionary against none: sessions as the server makes them
// (a dictionary, a translator and a capsule over the engine) on two or three connections of one
// account take random steps (tables, views and indexes made and dropped in the own schema and an
// attached one, columns added, rows written, commits, rollbacks, statements that fail, a table
// made again with another key), and after each step one session answers the catalog requests,
// the translation of statements that name the tables and the description of a query, once with
// the caches and once without. The two answers must be equal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/qdodict.h"
#include "dbaccess/cursor.h"
#include "dbaccess/qdcapsule.h"
#include "platform/qbx/account.h"
#include "platform/qbx/caches.h"
#include "platform/qbx/engine.h"
#include "platform/qbx/qbx.h"
#include "serverharness.h"
#include "table/tableinitparser.h"
#include "translate/sqltranslator.h"
#include "value/nildatum.h"

namespace {

std::string render(const Status* status) {
  if (!status) return "none";
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X ", status->code());
  return std::string(code) + status->message();
}

std::string printed(const Object* object) {
  std::ostringstream out;
  if (object) object->printOn(out);
  return out.str();
}

Ref<Text> text(const std::string& value) {
  return Ref<Text>::adopt(new Text(value.c_str(), static_cast<uint32_t>(value.size()), true));
}

// One connection as the server makes it, with one cursor for the catalog and the describes and
// one QBX statement for the steps.
class Session {
 public:
  explicit Session(Table* syntax) {
    Ref<Status>::adopt(QdODBCDict::create(syntax, nullptr, 0, &dictionary_));
    translator_ = std::make_unique<ODBCSQLTranslator>(syntax, nullptr, 0, 0);
    auto database = text("DEMO"), user = text(serverharness::kUser),
         password = text(serverharness::kPassword);
    Ref<Status>::adopt(QdCapsule::create(&capsule_, database.get(), user.get(), password.get(),
                                         nullptr, 0, 0));
    if (!dictionary_ || !capsule_) return;
    dictionary_->setCapsule(capsule_);
    Ref<Status>::adopt(capsule_->allocateCursor(&cursorNumber_));
    Ref<Status>::adopt(capsule_->getCursor(cursorNumber_, &cursor_));
    qbx::SQLAllocStmt(capsule_->getHdbc(), &stmt_);
  }
  ~Session() {
    if (stmt_ != qbx::kNullHandle) qbx::SQLFreeStmt(stmt_, qbx::kDrop);
    delete dictionary_;
    if (capsule_) Ref<Status>::adopt(DBCapsule::destroy(capsule_));
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ready() const { return cursor_ != nullptr && stmt_ != qbx::kNullHandle; }

  // A step in the engine's own dialect; its failure is part of the step.
  void run(const std::string& sql) {
    qbx::SQLExecDirect(stmt_, sql.c_str(), qbx::kNts);
    qbx::SQLFreeStmt(stmt_, qbx::kClose);
  }
  void transact(int16_t type) {
    qbx::SQLTransact(capsule_->getHenv(), capsule_->getHdbc(), type);
  }

  std::string catalog(std::vector<Ref<Datum>> cells) {
    auto request = Ref<Table>::adopt(new Table(1, static_cast<int32_t>(cells.size()) + 1));
    Ref<Status>::adopt(request->setCell(0, 1, static_cast<int32_t>(cursorNumber_)));
    for (size_t k = 1; k < cells.size(); ++k)
      Ref<Status>::adopt(request->setCell(0, static_cast<int32_t>(k) + 1, cells[k].get()));
    Ref<Status>::adopt(request->setCell(0, 0, cells[0].get()));
    Table* data = nullptr;
    Table* description = nullptr;
    Ref<Status> status = Ref<Status>::adopt(
        dictionary_->catalogRequest(cursor_, request.get(), &data, &description));
    auto rows = Ref<Table>::adopt(data);
    Ref<Table>::adopt(description);
    return render(status.get()) + "\n" + printed(rows.get());
  }
  std::string translate(const std::string& sql, Ref<Text>* out = nullptr,
                        int32_t* kindOut = nullptr) {
    auto statement = text(sql);
    int32_t kind = 0;
    Table* information = nullptr;
    Text* translated = nullptr;
    Text* second = nullptr;
    Ref<Status> status = Ref<Status>::adopt(translator_->translate(
        statement.get(), capsule_, dictionary_, 0, nullptr, &kind, &information, &translated,
        &second));
    auto info = Ref<Table>::adopt(information);
    auto sqlText = Ref<Text>::adopt(translated);
    Ref<Text>::adopt(second);
    std::string answer = render(status.get()) + " " + std::to_string(kind) + " " +
                         (sqlText ? std::string(sqlText->chars()) : "<none>");
    if (out && (!status || status->severity() < 4)) *out = sqlText;
    if (kindOut) *kindOut = kind;
    return answer;
  }
  std::string describe(const std::string& sql) {
    Ref<Text> translated;
    int32_t kind = 0;
    std::string answer = translate(sql, &translated, &kind);
    if (!translated) return answer;
    Datum* parameters = nullptr;
    Table* results = nullptr;
    Ref<Status> prepared = Ref<Status>::adopt(
        cursor_->prepare(kind, nullptr, translated.get(), nullptr, &parameters, &results));
    Ref<Datum>::adopt(parameters);
    auto described = Ref<Table>::adopt(results);
    Ref<Status>::adopt(cursor_->close());
    return answer + "\n" + render(prepared.get()) + "\n" + printed(described.get());
  }

 private:
  QdODBCDict* dictionary_ = nullptr;
  std::unique_ptr<ODBCSQLTranslator> translator_;
  QdCapsule* capsule_ = nullptr;
  uint32_t cursorNumber_ = 0;
  Cursor* cursor_ = nullptr;
  qbx::HSTMT stmt_ = qbx::kNullHandle;
};

Ref<Datum> number(int32_t value) { return Ref<Datum>::adopt(new Number(value)); }
Ref<Datum> textCell(const std::string& value) { return Ref<Datum>::adopt(text(value).leak()); }
Ref<Datum> null() { return Ref<Datum>::share(&nilDatum()); }

// The names the steps use: tables, views and indexes of the own schema and of S.
constexpr const char* kTables[] = {"T1", "T2", "T3", "S.U1", "S.U2"};
constexpr const char* kViews[] = {"V1", "S.W1"};
constexpr const char* kIndexes[] = {"I1", "S.J1"};
constexpr const char* kKeys[] = {"", ", PRIMARY KEY (ID)", ", PRIMARY KEY (ID, A)",
                                 ", PRIMARY KEY (A)"};

class Steps {
 public:
  explicit Steps(uint32_t seed) : random_(seed) {}

  size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }
  template <size_t N>
  const char* any(const char* const (&names)[N]) {
    return names[pick(N)];
  }
  static std::string schemaOf(const std::string& name) {
    size_t dot = name.find('.');
    return dot == std::string::npos ? "" : name.substr(0, dot);
  }
  static std::string bare(const std::string& name) {
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
  }

  // One random step on the session, described in the history.
  std::string take(Session& s) {
    const std::string table = any(kTables);
    const std::string schema = schemaOf(table);
    const std::string prefix = schema.empty() ? "" : schema + ".";
    auto create = [&](const std::string& name) {
      std::string sql = "CREATE TABLE " + name + " (ID INTEGER, A VARCHAR(10)" + any(kKeys) + ")";
      s.run(sql);
      return sql;
    };
    // Mostly schema work inside transactions, which is what the caches keep answers of.
    enum Kind { Create, Drop, Remake, View, Index, Alter, Insert, Delete, Begin, Commit, Rollback, Fail };
    constexpr Kind kWeighted[] = {Create, Create, Create, Create, Drop,   Drop,     Remake,
                                  Remake, View,   View,   Index,  Index,  Alter,    Alter,
                                  Insert, Delete, Begin,  Begin,  Begin,  Commit,   Rollback,
                                  Rollback, Rollback, Fail};
    std::string sql;
    switch (kWeighted[pick(std::size(kWeighted))]) {
      case Create: return create(table);
      case Drop: sql = "DROP TABLE " + table; break;
      case Remake:  // the same name with another key
        s.run("DROP TABLE " + table);
        return "DROP TABLE " + table + "; " + create(table);
      case View: {
        std::string view = schema.empty() ? kViews[0] : kViews[1];
        sql = pick(2) == 0 ? "CREATE VIEW " + view + " AS SELECT ID, A FROM " + bare(table)
                           : "DROP VIEW " + view;
        break;
      }
      case Index: {
        std::string index = schema.empty() ? kIndexes[0] : kIndexes[1];
        sql = pick(2) == 0 ? "CREATE UNIQUE INDEX " + index + " ON " + bare(table) + " (A)"
                           : "DROP INDEX " + index;
        break;
      }
      case Alter: sql = "ALTER TABLE " + table + " ADD C" + std::to_string(pick(3)) + " INTEGER"; break;
      case Insert: sql = "INSERT INTO " + table + " VALUES (" + std::to_string(pick(5)) + ", 'a')"; break;
      case Delete: sql = "DELETE FROM " + table; break;
      case Begin: s.transact(qbx::kBegin); return "BEGIN";
      case Commit: s.transact(qbx::kCommit); return "COMMIT";
      case Rollback: s.transact(qbx::kRollback); return "ROLLBACK";
      case Fail:
        sql = pick(2) == 0 ? "INSERT INTO " + table + " VALUES (1, 2, 3, 4, 5, 6)"
                           : "CREATE TABLE " + prefix + "zv_nope (X)";
        break;
    }
    s.run(sql);
    return sql;
  }

  // What the session answers now: about half of the questions (a catalog request of each kind,
  // a translation and a description), each naming one of the step names.
  std::string answers(Session& s) {
    const std::string table = pick(3) == 0 ? any(kViews) : any(kTables);
    const std::string schema = schemaOf(table);
    const std::string name = bare(table);
    std::string all;
    if (pick(2) == 0) all += s.catalog({number(111), textCell(schema), null(), textCell("%"), null()});
    if (pick(2) == 0)
      all += s.catalog({number(112), textCell(schema), null(), textCell(name), textCell("%")});
    if (pick(2) == 0)
      all += s.catalog({number(113), number(1), textCell(schema), null(), textCell(name),
                        number(2), number(1)});
    if (pick(2) == 0)
      all += s.catalog({number(114), textCell(schema), null(), textCell(name), number(0), number(0)});
    if (pick(2) == 0) all += s.translate("SELECT ID, A FROM " + table + " WHERE ID > 0") + "\n";
    if (pick(2) == 0) all += s.describe("SELECT * FROM " + table);
    return all;
  }

 private:
  std::mt19937 random_;
};

// The catalog's Statistics run prints its tables on the error stream; thousands of them would
// bury the test's own words.
class QuietErrorStream {
 public:
  QuietErrorStream() : saved_(::dup(2)) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 2);
      ::close(null);
    }
  }
  ~QuietErrorStream() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  QuietErrorStream(const QuietErrorStream&) = delete;
  QuietErrorStream& operator=(const QuietErrorStream&) = delete;

 private:
  int saved_;
};

class CacheComparison : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ready());
    {
      std::unique_ptr<qbx::Account> account;
      ASSERT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
      ASSERT_TRUE(account->createSchema("S", false).ok);
    }
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    std::ifstream in("raduzod.zvs", std::ios::binary);
    TableInitParser parser(in, true, false, true, false);
    Table* table = nullptr;
    Ref<Status>::adopt(parser.parse(&table));
    syntax_ = Ref<Table>::adopt(table);
    ASSERT_TRUE(syntax_);
    // A lock held by another session fails a step at once instead of waiting.
    qbx::resetForTests();
    qbx::EngineSettings settings;
    settings.busyTimeoutMs = 0;
    ASSERT_TRUE(qbx::installBackend(qbx::makeEngine(settings)));
    QdODBCDict::forgetInformationTable();
  }
  void TearDown() override {
    QdODBCDict::forgetInformationTable();
    qbx::setCachesEnabled(true);
    qbx::resetForTests();
    std::filesystem::current_path(previous_);
  }

  // Runs `steps` random steps on `connections` sessions; answers the number of steps taken and
  // records every difference.
  int runSeed(uint32_t seed, int connections, int steps) {
    QuietErrorStream quiet;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int k = 0; k < connections; ++k) {
      sessions.push_back(std::make_unique<Session>(syntax_.get()));
      if (!sessions.back()->ready()) {
        ADD_FAILURE() << "session " << k << " could not be made";
        return 0;
      }
    }
    Steps random(seed);
    std::vector<std::string> history;
    int taken = 0;
    // A session works for a while and ends its transaction before another takes over (the
    // others' writes would find its lock); any session is asked, so that a session's own work
    // is often asked about only some steps later.
    size_t actor = 0;
    for (; taken < steps; ++taken) {
      if (random.pick(5) == 0) {
        const bool commit = random.pick(2) == 0;
        sessions[actor]->transact(commit ? qbx::kCommit : qbx::kRollback);
        history.push_back(std::to_string(actor) + (commit ? ": COMMIT" : ": ROLLBACK"));
        actor = random.pick(sessions.size());
      }
      history.push_back(std::to_string(actor) + ": " + random.take(*sessions[actor]));
      const size_t asked = random.pick(sessions.size());
      Steps questions(seed * 7919u + static_cast<uint32_t>(taken));
      qbx::setCachesEnabled(true);
      const std::string cached = questions.answers(*sessions[asked]);
      Steps again(seed * 7919u + static_cast<uint32_t>(taken));
      qbx::setCachesEnabled(false);
      const std::string uncached = again.answers(*sessions[asked]);
      qbx::setCachesEnabled(true);
      if (cached != uncached) {
        std::string taken_;
        for (const std::string& line : history) taken_ += "  " + line + "\n";
        ADD_FAILURE() << "seed " << seed << ", step " << taken << ", session " << asked
                      << " answers otherwise with its caches; steps:\n"
                      << taken_ << "with caches:\n"
                      << cached << "\nwithout:\n"
                      << uncached;
        return taken + 1;
      }
    }
    for (auto& session : sessions) session->transact(qbx::kRollback);
    return taken;
  }

  serverharness::WorkDir dir_;
  std::filesystem::path previous_;
  Ref<Table> syntax_;
};

TEST_F(CacheComparison, EveryCacheAnswersAsNoCacheOverRandomSteps) {
  struct Run {
    uint32_t seed;
    int connections;
  };
  constexpr Run kRuns[] = {{1, 2}, {2, 3}, {3, 2}, {4, 3}, {5, 2}, {6, 3}, {7, 2}, {8, 3}};
  constexpr int kStepsPerSeed = 250;
  int total = 0;
  for (const Run& run : kRuns) total += runSeed(run.seed, run.connections, kStepsPerSeed);
  std::printf("%d random steps compared\n", total);
  EXPECT_EQ(total, static_cast<int>(std::size(kRuns)) * kStepsPerSeed);
}

}  // namespace
