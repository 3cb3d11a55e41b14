// Every cache of the engine and the dictionary against none: sessions as the server makes them
// (a dictionary, a translator and a capsule over the engine) on two or three connections of one
// account take random steps (tables, views and indexes made and dropped in the own schema and an
// attached one, columns added, tables renamed to another step name, rows written, commits,
// rollbacks, statements that fail, a table made again with another key), and after each step one
// session answers the catalog requests, the translation of statements that name the tables (also
// in small letters) and the description of a query, once with the caches and once without. The
// two answers must be equal.
//
// A second run reaches authority: with grants enforced, steps also grant and revoke, switch the
// grant mode, add, remove and promote users, change files, subtables, select and saved lists
// and procedures and rename tables, through a session, through the administration API on a
// connection of its own and through a plain SQLite handle that bypasses the engine (renames
// only so, the tool has none). After each step a session of an
// administrator or of a user is asked as before, and users with and without grants also run a
// statement, whose answer must be the same with and without caches and the same as that of a
// login of the same user made after the step (what a session took at its login is no cache, so
// only a fresh login shows it stale); each user also executes a statement it keeps prepared for
// the whole run, whose answer must be that fresh login's too.
// The account's files are loaded once per session and what a session learns of them since stays
// learned, so in that run the questions are first asked once unrecorded, without caches.
// Another run renames, adds, drops and indexes columns through a plain handle under a client's
// session, whose Statistics and descriptions a login made after each step must answer alike.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalog/qdodict.h"
#include "dbaccess/cursor.h"
#include "dbaccess/qdcapsule.h"
#include "dbaccess/qdcurs.h"
#include "platform/qbx/accounts/account.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/engine.h"
#include "platform/qbx/session/enginebackend.h"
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

// Whether the run numbers its requests as the server does (each call a client sends is one), so
// that within a request each connection answers the version its first read gave.
bool numberedRequests = false;
void newRequest() {
  if (numberedRequests) qbx::beginRequest();
}

Ref<Text> text(const std::string& value) {
  return Ref<Text>::adopt(new Text(value.c_str(), static_cast<uint32_t>(value.size()), true));
}

// A statement of the engine's dialect that a user runs after a step; a write runs in a
// transaction that is rolled back, so that asking again meets the same account.
struct Asked {
  std::string sql;
  bool writes = false;
  bool counts = false;  // a row count to compare: SQLite's count means nothing after DDL
};

std::string records(qbx::HSTMT stmt) {
  std::string all;
  char state[6];
  char message[512];
  int32_t native = 0;
  int16_t length = 0;
  for (int k = 0; k < 8 && qbx::SQLError(qbx::kNullHandle, qbx::kNullHandle, stmt, state, &native,
                                          message, sizeof message, &length) != qbx::kNoData;
       ++k)
    all += std::string(" ") + state + "/" + std::to_string(native) + " " + message;
  return all;
}

// Each column's name, type, precision, scale and nullability, as described after the execution.
std::string describedColumns(qbx::HSTMT stmt, int16_t columns) {
  std::string all;
  for (int16_t c = 1; c <= columns; ++c) {
    char name[128] = {};
    int16_t length = 0, type = 0, scale = 0, nullable = 0;
    uint32_t precision = 0;
    qbx::SQLDescribeCol(stmt, c, name, sizeof name, &length, &type, &precision, &scale, &nullable);
    all += std::string(" [") + name + " " + std::to_string(type) + " " +
           std::to_string(precision) + " " + std::to_string(scale) + " " +
           std::to_string(nullable) + "]";
  }
  return all;
}

// What the statement answers: run or refused, its records, and its rows or its count. `held`
// executes what the statement holds prepared of the text instead of running the text.
std::string decision(qbx::HENV env, qbx::HDBC dbc, qbx::HSTMT stmt, const Asked& asked,
                     bool held = false) {
  newRequest();
  if (asked.writes) qbx::SQLTransact(env, dbc, qbx::kBegin);
  newRequest();
  qbx::RETCODE rc =
      held ? qbx::SQLExecute(stmt) : qbx::SQLExecDirect(stmt, asked.sql.c_str(), qbx::kNts);
  std::string answer = std::to_string(rc) + records(stmt);
  int16_t columns = 0;
  if ((rc == qbx::kSuccess || rc == qbx::kSuccessWithInfo) &&
      qbx::SQLNumResultCols(stmt, &columns) == qbx::kSuccess && columns > 0) {
    answer += describedColumns(stmt, columns);
    while ((newRequest(), rc = qbx::SQLFetch(stmt)) == qbx::kSuccess) {
      answer += "\n ";
      for (int16_t c = 1; c <= columns; ++c) {
        char value[256];
        int32_t indicator = 0;
        qbx::SQLGetData(stmt, c, qbx::kCChar, value, sizeof value, &indicator);
        answer += indicator == qbx::kNullData ? std::string("NULL|") : std::string(value) + "|";
      }
    }
    answer += "\n fetch " + std::to_string(rc) + records(stmt);
  } else if (asked.counts && (rc == qbx::kSuccess || rc == qbx::kSuccessWithInfo)) {
    int32_t count = 0;
    qbx::SQLRowCount(stmt, &count);
    answer += " count " + std::to_string(count);
  }
  newRequest();
  qbx::SQLFreeStmt(stmt, qbx::kClose);
  newRequest();
  if (asked.writes) qbx::SQLTransact(env, dbc, qbx::kRollback);
  return answer;
}

// A connection's QBX statements for the questions: one asked with the caches, one without (a
// statement prepared with the caches goes back to the connection's kept statements only where the
// next text on it is prepared with them too), and one held prepared across the steps, as a
// client prepares once and executes for the life of its connection.
class Statements {
 public:
  Statements() = default;
  Statements(qbx::HENV env, qbx::HDBC dbc) : env_(env), dbc_(dbc) {
    for (qbx::HSTMT* stmt : {&cached_, &uncached_, &held_}) qbx::SQLAllocStmt(dbc, stmt);
  }
  ~Statements() {
    for (qbx::HSTMT stmt : {cached_, uncached_, held_})
      if (stmt != qbx::kNullHandle) qbx::SQLFreeStmt(stmt, qbx::kDrop);
  }
  Statements(const Statements&) = delete;
  Statements& operator=(const Statements&) = delete;

  bool ready() const { return cached_ != qbx::kNullHandle; }
  // Runs a step's text on the statement asked with caches.
  qbx::HSTMT stepStatement() const { return cached_; }
  std::string decide(const Asked& asked) {
    return decision(env_, dbc_, qbx::cachesEnabled() ? cached_ : uncached_, asked);
  }
  // Prepared again only while its prepare fails.
  bool hold(const Asked& asked) {
    if (!holds_) newRequest();
    if (!holds_) holds_ = qbx::SQLPrepare(held_, asked.sql.c_str(), qbx::kNts) == qbx::kSuccess;
    return holds_;
  }
  std::string executeHeld(const Asked& asked) { return decision(env_, dbc_, held_, asked, true); }

 private:
  qbx::HENV env_ = qbx::kNullHandle;
  qbx::HDBC dbc_ = qbx::kNullHandle;
  qbx::HSTMT cached_ = qbx::kNullHandle;
  qbx::HSTMT uncached_ = qbx::kNullHandle;
  qbx::HSTMT held_ = qbx::kNullHandle;
  bool holds_ = false;
};

// One connection as the server makes it, with one cursor for the catalog and the describes and
// one QBX statement for the steps.
class Session {
 public:
  explicit Session(Table* syntax, const char* login = serverharness::kUser) {
    Ref<Status>::adopt(QdODBCDict::create(syntax, nullptr, 0, &dictionary_));
    translator_ = std::make_unique<ODBCSQLTranslator>(syntax, nullptr, 0, 0);
    auto database = text("DEMO"), user = text(login), password = text(serverharness::kPassword);
    Ref<Status>::adopt(QdCapsule::create(&capsule_, database.get(), user.get(), password.get(),
                                         nullptr, 0, 0));
    if (!dictionary_ || !capsule_) return;
    dictionary_->setCapsule(capsule_);
    Ref<Status>::adopt(capsule_->allocateCursor(&cursorNumber_));
    Ref<Status>::adopt(capsule_->getCursor(cursorNumber_, &cursor_));
    statements_ = std::make_unique<Statements>(capsule_->getHenv(), capsule_->getHdbc());
  }
  ~Session() {
    statements_.reset();
    delete dictionary_;
    if (capsule_) Ref<Status>::adopt(DBCapsule::destroy(capsule_));
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ready() const { return cursor_ != nullptr && statements_ && statements_->ready(); }
  // How often a translation was answered from the translator's kept ones.
  size_t translationHits() const { return translator_->keptTranslations().hits(); }
  // How many of the session's plain writes ran in the transaction of their version read.
  uint64_t writesInTheirRead() const {
    auto* engine = dynamic_cast<qbx::engine::Engine*>(qbx::installedBackend());
    const qbx::engine::Connection* connection =
        engine && capsule_ ? engine->connection(capsule_->getHdbc()) : nullptr;
    return connection ? connection->transaction.joinedReads() : 0;
  }

  // A step in the engine's own dialect; its failure is part of the step.
  void run(const std::string& sql) {
    newRequest();
    qbx::SQLExecDirect(statements_->stepStatement(), sql.c_str(), qbx::kNts);
    newRequest();
    qbx::SQLFreeStmt(statements_->stepStatement(), qbx::kClose);
  }
  void transact(int16_t type) {
    newRequest();
    qbx::SQLTransact(capsule_->getHenv(), capsule_->getHdbc(), type);
  }
  std::string decide(const Asked& asked) { return statements_->decide(asked); }
  bool hold(const Asked& asked) { return statements_->hold(asked); }
  std::string executeHeld(const Asked& asked) { return statements_->executeHeld(asked); }

  std::string catalog(std::vector<Ref<Datum>> cells) {
    auto request = Ref<Table>::adopt(new Table(1, static_cast<int32_t>(cells.size()) + 1));
    Ref<Status>::adopt(request->setCell(0, 1, static_cast<int32_t>(cursorNumber_)));
    for (size_t k = 1; k < cells.size(); ++k)
      Ref<Status>::adopt(request->setCell(0, static_cast<int32_t>(k) + 1, cells[k].get()));
    Ref<Status>::adopt(request->setCell(0, 0, cells[0].get()));
    Table* data = nullptr;
    Table* description = nullptr;
    newRequest();
    Ref<Status> status = Ref<Status>::adopt(
        dictionary_->catalogRequest(cursor_, request.get(), &data, &description));
    auto rows = Ref<Table>::adopt(data);
    Ref<Table>::adopt(description);
    return render(status.get()) + "\n" + printed(rows.get());
  }
  std::string translate(const std::string& sql, Ref<Text>* out = nullptr,
                        int32_t* kindOut = nullptr) {
    // A description's translation is the first part of its Prepare request.
    if (!out) newRequest();
    int32_t kind = 0;
    Ref<Table> info;
    Ref<Text> sqlText, secondText;
    Ref<Status> status = translation(sql, &kind, &info, &sqlText, &secondText);
    // One object handed out as both texts is written once on the wire: a kept translation must
    // hand it out so too.
    std::string answer = render(status.get()) + " " + std::to_string(kind) + " " +
                         (sqlText ? std::string(sqlText->chars()) : "<none>") +
                         (secondText.get() == sqlText.get() ? "" : " (a second text apart)");
    if (out && (!status || status->severity() < 4)) *out = sqlText;
    if (kindOut) *kindOut = kind;
    return answer;
  }
  std::string describe(const std::string& sql) {
    Ref<Text> translated;
    int32_t kind = 0;
    newRequest();
    std::string answer = translate(sql, &translated, &kind);
    if (!translated) return answer;
    Datum* parameters = nullptr;
    Table* results = nullptr;
    Ref<Status> prepared = Ref<Status>::adopt(
        cursor_->prepare(kind, nullptr, translated.get(), nullptr, &parameters, &results));
    Ref<Datum>::adopt(parameters);
    auto described = Ref<Table>::adopt(results);
    // The result's description as the cursor builds it, or takes back from the statement before.
    std::string columns;
    if (!prepared || prepared->severity() < 4) {
      Table* built = nullptr;
      Ref<Status> status = Ref<Status>::adopt(cursor_->describe(nullptr, &built));
      columns = render(status.get()) + "\n" + printed(Ref<Table>::adopt(built).get());
    }
    newRequest();
    Ref<Status>::adopt(cursor_->close());
    return answer + "\n" + render(prepared.get()) + "\n" + printed(described.get()) + "\n" +
           columns;
  }
  uint64_t descriptionsTakenBack() const {
    return static_cast<const QdCursor*>(cursor_)->descriptionsTakenBack();
  }

  // Cursors of their own that keep a translated text prepared across the steps, prepared again
  // only while their prepare fails.
  void hold(size_t k, const std::string& sql) {
    while (held_.size() <= k) {
      uint32_t number = 0;
      Cursor* cursor = nullptr;
      Ref<Status>::adopt(capsule_->allocateCursor(&number));
      Ref<Status>::adopt(capsule_->getCursor(number, &cursor));
      held_.push_back({cursor, false});
    }
    if (!held_[k].prepared) held_[k].prepared = prepared(held_[k].cursor, sql);
  }
  bool holds(size_t k) const { return k < held_.size() && held_[k].prepared; }
  // The held cursor's Describe, every cell of each column's row (its name, table name,
  // qualifier and label among them), or its failure, after which the text is prepared again.
  std::string describeHeld(size_t k) {
    std::string answer = describedBy(held_[k].cursor);
    if (answer.rfind("refused", 0) == 0) held_[k].prepared = false;
    return answer;
  }
  // The same of a Prepare of the text made now.
  std::string describeFresh(const std::string& sql) {
    std::string why;
    const std::string answer = prepared(cursor_, sql, &why) ? describedBy(cursor_) : "refused " + why;
    newRequest();
    Ref<Status>::adopt(cursor_->close());
    return answer;
  }

 private:
  // The translation and the cursor's Prepare of it, the translator's names with it, as the
  // server's Prepare request makes them.
  bool prepared(Cursor* cursor, const std::string& sql, std::string* why = nullptr) {
    newRequest();
    int32_t kind = 0;
    Ref<Table> info;
    Ref<Text> sqlText, secondText;
    Ref<Status> status = translation(sql, &kind, &info, &sqlText, &secondText);
    if ((status && status->severity() >= 4) || !sqlText) {
      if (why) *why = render(status.get());
      cursor->reset();
      return false;
    }
    Datum* parameters = nullptr;
    Table* results = nullptr;
    Ref<Status> done = Ref<Status>::adopt(cursor->prepare(kind, info.get(), sqlText.get(),
                                                          secondText.get(), &parameters, &results));
    Ref<Datum>::adopt(parameters);
    Ref<Table>::adopt(results);
    if (why) *why = render(done.get());
    return !done || done->severity() < 4;
  }
  // Each column's name, SQL type, table name, qualifier and label: what a translated text's
  // description takes from the translator and what it takes from the program.
  static std::string describedBy(Cursor* cursor) {
    newRequest();
    Table* built = nullptr;
    Ref<Status> status = Ref<Status>::adopt(cursor->describe(nullptr, &built));
    auto description = Ref<Table>::adopt(built);
    if (status && status->severity() >= 4) return "refused";
    std::string all = render(status.get());
    for (int32_t row = 0; description && row < description->getNumRows(); ++row) {
      all += "\n";
      for (const int32_t cell : {1, 2, 15, 17, 18}) all += " [" + printed(description->getCell(row, cell)) + "]";
    }
    return all;
  }

  // The translator's answer for the text: its status, kind, information table and texts.
  Ref<Status> translation(const std::string& sql, int32_t* kind, Ref<Table>* info,
                          Ref<Text>* sqlText, Ref<Text>* secondText) {
    auto statement = text(sql);
    Table* information = nullptr;
    Text* translated = nullptr;
    Text* second = nullptr;
    Ref<Status> status = Ref<Status>::adopt(translator_->translate(
        statement.get(), capsule_, dictionary_, 0, nullptr, kind, &information, &translated,
        &second));
    *info = Ref<Table>::adopt(information);
    *sqlText = Ref<Text>::adopt(translated);
    *secondText = Ref<Text>::adopt(second);
    return status;
  }

  struct Held {
    Cursor* cursor;
    bool prepared;
  };
  std::vector<Held> held_;
  QdODBCDict* dictionary_ = nullptr;
  std::unique_ptr<ODBCSQLTranslator> translator_;
  QdCapsule* capsule_ = nullptr;
  uint32_t cursorNumber_ = 0;
  Cursor* cursor_ = nullptr;
  std::unique_ptr<Statements> statements_;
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

// The users of the authority run besides the administrators: the clerk is granted and revoked
// privileges, the guest has only PUBLIC's, and nobody is never changed, so that a fresh login of
// nobody shows what a removed user may still do.
constexpr const char* kClerk = "clerk";
constexpr const char* kGuest = "guest";
constexpr const char* kNobody = "nobody";
constexpr const char* kChangedUsers[] = {kClerk, kGuest};

// The tables the users' statements and the grants name: the step tables first, the storage
// tables of the one subtable the steps make, and the tables that become files.
struct Target {
  const char* schema;  // "" for the own schema
  const char* table;
};
constexpr Target kTargets[] = {{"", "T1"},    {"", "T2"},    {"", "T3"},    {"S", "U1"},
                               {"S", "U2"},   {"", "T1@LN"}, {"", "T2@LN"}, {"S", "U1@LN"},
                               {"", "F1"},    {"", "F2"}};
constexpr size_t kStepTables = std::size(kTables);
// The tables that are made files and files no more: tables of their own, which the steps never
// drop, so that files change only where a step says so.
constexpr const char* kFileTables[] = {"F1", "F2"};
// What the steps make files: those tables and two step tables, which steps drop and make again.
constexpr const char* kMadeFiles[] = {"F1", "F2", "T1", "T2"};
constexpr Target kSubtableBases[] = {{"", "T1"}, {"", "T2"}, {"S", "U1"}};
constexpr const char* kProcedures[][2] = {{"P1", "SELECT ID, A FROM T1"},
                                          {"P2", "SELECT count(*) FROM S.U1"}};

std::string sqlName(const Target& t) {
  return (*t.schema ? std::string(t.schema) + "." : std::string()) + "\"" + t.table + "\"";
}
std::string databaseOf(const Target& t) { return *t.schema ? t.schema : "main"; }
std::string quoted(const std::string& value) { return "'" + value + "'"; }

// A login made after the step: what it may do is read from the account as it is now.
class FreshLogin {
 public:
  explicit FreshLogin(const char* user, const char* account = "DEMO") {
    newRequest();
    if (qbx::SQLAllocEnv(&env_) != qbx::kSuccess ||
        qbx::SQLAllocConnect(env_, &dbc_) != qbx::kSuccess)
      return;
    connected_ = qbx::QBXConnectAs(dbc_, "localqd", qbx::kNts, account, qbx::kNts, user,
                                   qbx::kNts, serverharness::kPassword,
                                   qbx::kNts) == qbx::kSuccess;
    if (connected_) statements_ = std::make_unique<Statements>(env_, dbc_);
  }
  ~FreshLogin() {
    statements_.reset();
    if (connected_) qbx::SQLDisconnect(dbc_);
    if (dbc_ != qbx::kNullHandle) qbx::SQLFreeConnect(dbc_);
    if (env_ != qbx::kNullHandle) qbx::SQLFreeEnv(env_);
  }
  FreshLogin(const FreshLogin&) = delete;
  FreshLogin& operator=(const FreshLogin&) = delete;

  bool ready() const { return statements_ && statements_->ready(); }
  std::string decide(const Asked& asked) { return statements_->decide(asked); }
  bool hold(const Asked& asked) { return statements_->hold(asked); }
  std::string executeHeld(const Asked& asked) { return statements_->executeHeld(asked); }
  qbx::HDBC connection() const { return dbc_; }

 private:
  qbx::HENV env_ = qbx::kNullHandle;
  qbx::HDBC dbc_ = qbx::kNullHandle;
  std::unique_ptr<Statements> statements_;
  bool connected_ = false;
};

// A change as the administration tool makes it, on a connection of its own.
std::string throughAccount(const std::string& root,
                           const std::function<qbx::AdminResult(qbx::Account&)>& change) {
  std::unique_ptr<qbx::Account> account;
  qbx::AdminResult result = qbx::Account::open(root, "DEMO", &account);
  if (result) result = change(*account);
  return result ? " (api)" : " (api: " + result.message + ")";
}

// A plain SQLite handle's change of an account, with no engine (an index or a column that only
// SQLite's shell would make), undone where it fails.
std::string plainChange(const std::string& root, const std::string& account,
                        const std::string& sql) {
  sqlite3* db = nullptr;
  std::string outcome = " (sqlite)";
  if (sqlite3_open_v2((root + "/" + account + "/account.db").c_str(), &db, SQLITE_OPEN_READWRITE,
                      nullptr) != SQLITE_OK) {
    outcome = " (sqlite: cannot open)";
  } else {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      outcome = std::string(" (sqlite: ") + (error ? error : "failed") + ")";
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return outcome;
}

// A change as the SQLite shell or a restore makes it: a plain handle on the account's file, with
// no engine and no triggers but those the file holds; the schema S attached, in one transaction.
std::string throughSqlite(const std::string& root, const std::string& sql) {
  std::string file;
  sqlite3* db = nullptr;
  sqlite3_stmt* schema = nullptr;
  if (sqlite3_open_v2((root + "/DEMO/account.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
          SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT file_name FROM main.zv_schemas WHERE schema_name = 'S'", -1,
                         &schema, nullptr) == SQLITE_OK &&
      sqlite3_step(schema) == SQLITE_ROW)
    file = reinterpret_cast<const char*>(sqlite3_column_text(schema, 0));
  sqlite3_finalize(schema);
  sqlite3_close(db);
  return plainChange(root, "DEMO",
                     "ATTACH " + quoted(root + "/DEMO/schemas/" + file) + " AS S; BEGIN; " + sql +
                         "; COMMIT");
}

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
  // A rename of the table to another step name of its schema, which then holds what the other
  // table held under that name.
  std::string renaming(const std::string& table) {
    std::string to = any(kTables);
    while (schemaOf(to) != schemaOf(table)) to = any(kTables);
    return "ALTER TABLE " + table + " RENAME TO " + bare(to);
  }
  // The name in small letters: found by a lookup that ignores case.
  static std::string lowered(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }

  // One random step on the session, then its transaction ended: rolled back one time in three,
  // else committed. What another session left uncommitted is no table the client sees yet, and
  // its lock would refuse the client's reads.
  std::string takeAndEnd(Session& s) {
    std::string step = take(s);
    s.transact(pick(3) == 0 ? qbx::kRollback : qbx::kCommit);
    return step;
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
    enum Kind { Create, Drop, Remake, Rename, View, Index, Alter, Insert, Delete, Begin, Commit,
                Rollback, Fail };
    constexpr Kind kWeighted[] = {Create, Create, Create, Create, Drop,   Drop,     Remake,
                                  Remake, Rename, Rename, View,   View,   Index,    Index,
                                  Alter,  Alter,  Insert, Delete, Begin,  Begin,    Begin,
                                  Commit, Rollback, Rollback, Rollback, Fail};
    std::string sql;
    switch (kWeighted[pick(std::size(kWeighted))]) {
      case Create: return create(table);
      case Drop: sql = "DROP TABLE " + table; break;
      case Remake:  // the same name with another key
        s.run("DROP TABLE " + table);
        return "DROP TABLE " + table + "; " + create(table);
      case Rename: sql = renaming(table); break;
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

  // One random change of authority or of the dictionary's rows. Grants are also given through a
  // session's statement; the rest is no client's to change, so it goes through the
  // administration API or a plain SQLite handle, after the session ended its transaction.
  std::string change(Session& s, const std::string& root, const std::string& hash) {
    enum Kind { Grant, Revoke, Mode, AddUser, RemoveUser, Promote, File, Subtable, SelectList,
                SavedList, Procedure, Rename };
    constexpr Kind kWeighted[] = {Grant,     Grant,      Grant,      Grant,     Revoke,
                                  Revoke,    Revoke,     Mode,       Mode,      AddUser,
                                  RemoveUser, Promote,   Promote,    File,      File,
                                  Subtable,  Subtable,   SelectList, SavedList, SavedList,
                                  Procedure, Procedure,  Rename};
    const Kind kind = kWeighted[pick(std::size(kWeighted))];
    const bool statement = (kind == Grant || kind == Revoke) && pick(3) == 0;
    std::string done;
    if (!statement) {
      const bool commit = pick(2) == 0;
      s.transact(commit ? qbx::kCommit : qbx::kRollback);
      done = commit ? "COMMIT; " : "ROLLBACK; ";
    }
    const bool plain = !statement && pick(2) == 0;
    auto apply = [&](const std::string& what, const std::string& sql,
                     const std::function<qbx::AdminResult(qbx::Account&)>& api) {
      return done + what + (plain ? throughSqlite(root, sql) : throughAccount(root, api));
    };
    const bool on = pick(2) == 0;
    const std::string user = any(kChangedUsers);
    // The tool hashes at its full cost; the user's hash is then made the run's cheap one.
    auto addUser = [&](qbx::Account& a, bool admin) {
      qbx::AdminResult added = a.addUser(user, serverharness::kPassword, admin);
      if (added && sqlite3_exec(a.database(),
                                ("UPDATE main.zv_users SET password_hash = " + quoted(hash) +
                                 " WHERE user_name = " + quoted(user))
                                    .c_str(),
                                nullptr, nullptr, nullptr) != SQLITE_OK)
        return qbx::AdminResult::failure("the password cannot be hashed again");
      return added;
    };
    switch (kind) {
      case Grant:
      case Revoke: {
        const Target& t = kTargets[pick(std::size(kTargets))];
        const std::string grantee = pick(3) == 0 ? "PUBLIC" : kClerk;
        constexpr const char* kPrivileges[] = {"SELECT", "SELECT", "INSERT", "UPDATE", "DELETE"};
        const std::string privilege = any(kPrivileges);
        // An UPDATE grant is sometimes of column A alone.
        const std::string column = privilege == "UPDATE" && pick(2) == 0 ? "A" : "";
        const bool grant = kind == Grant;
        if (statement) {
          const std::string sql =
              grant ? "GRANT " + privilege + (column.empty() ? "" : " (" + column + ")") +
                          " ON " + sqlName(t) + " TO " + grantee
                    : "REVOKE " + privilege + " ON " + sqlName(t) + " FROM " + grantee;
          s.run(sql);
          return sql;
        }
        const std::string key = "db = " + quoted(databaseOf(t)) + " AND table_name = " +
                                quoted(t.table) + " AND grantee = " + quoted(grantee) +
                                " AND privilege = " + quoted(privilege);
        return apply(
            std::string(grant ? "grant " : "revoke ") + privilege + " " + column + " on " +
                sqlName(t) + " to " + grantee,
            grant ? "INSERT OR REPLACE INTO main.zv_grants VALUES (" + quoted(databaseOf(t)) +
                        ", " + quoted(t.table) + ", " + quoted(grantee) + ", " +
                        quoted(privilege) + ", " + quoted(column) + ", 'demo')"
                  : "DELETE FROM main.zv_grants WHERE " + key,
            [&](qbx::Account& a) {
              return grant ? a.grant(t.schema, t.table, grantee, privilege, column, "demo")
                           : a.revoke(t.schema, t.table, grantee, privilege, column);
            });
      }
      case Mode: {
        const bool enforce = pick(3) != 0;
        return apply(enforce ? "grants enforced" : "grants open",
                     std::string("UPDATE main.zv_account SET value = ") +
                         (enforce ? "'1'" : "'0'") + " WHERE key = 'enforce_grants'",
                     [&](qbx::Account& a) { return a.setEnforceGrants(enforce); });
      }
      case AddUser:
        return apply("add user " + user + (on ? " as administrator" : ""),
                     "INSERT INTO main.zv_users VALUES (" + quoted(user) + ", " + quoted(hash) +
                         ", " + (on ? "1" : "0") + ", 0, '2026-01-01 00:00:00')",
                     [&](qbx::Account& a) { return addUser(a, on); });
      case RemoveUser:
        return apply("remove user " + user,
                     "DELETE FROM main.zv_users WHERE user_name = " + quoted(user),
                     [&](qbx::Account& a) { return a.removeUser(user); });
      case Promote:  // the API has no flag of its own: the user is made again
        return apply(std::string(on ? "promote " : "demote ") + user,
                     std::string("UPDATE main.zv_users SET is_admin = ") + (on ? "1" : "0") +
                         " WHERE user_name = " + quoted(user),
                     [&](qbx::Account& a) {
                       a.removeUser(user);
                       return addUser(a, on);
                     });
      case File: {
        const std::string table = any(kMadeFiles);
        const int32_t type = static_cast<int32_t>(pick(3));
        return apply(
            (on ? "add file " : "remove file ") + table,
            on ? "INSERT OR REPLACE INTO main.zv_files VALUES (" + quoted(table) + ", " +
                     std::to_string(type) + ", NULL)"
               : "DELETE FROM main.zv_files WHERE file_name = " + quoted(table),
            [&](qbx::Account& a) { return on ? a.addFile(table, type) : a.removeFile(table); });
      }
      case Subtable: {
        // Through SQLite a subtable is registered or unregistered, its storage table dropped.
        const Target& t = kSubtableBases[pick(std::size(kSubtableBases))];
        const bool multivalued = pick(2) == 0;
        const std::string key = "db = " + quoted(databaseOf(t)) + " AND table_name = " +
                                quoted(t.table) + " AND sub_name = 'LN'";
        const std::string storage = databaseOf(t) + ".\"" + t.table + "@LN\"";
        return apply(
            (on ? "add subtable LN of " : "remove subtable LN of ") + sqlName(t),
            on ? "INSERT OR IGNORE INTO main.zv_subtables VALUES (" + quoted(databaseOf(t)) +
                     ", " + quoted(t.table) + ", 'LN', " + (multivalued ? "'M'" : "'A'") + ")"
               : "DROP TABLE IF EXISTS " + storage + "; DELETE FROM main.zv_subtables WHERE " +
                     key,
            [&](qbx::Account& a) {
              return on ? a.addSubtable(t.schema, t.table, "LN",
                                        multivalued ? qbx::SubtableKind::Multivalued
                                                    : qbx::SubtableKind::Association,
                                        "X INTEGER")
                        : a.removeSubtable(t.schema, t.table, "LN");
            });
      }
      case SelectList: {
        const Target& t = kTargets[pick(kStepTables)];
        const std::string row = quoted(databaseOf(t)) + ", " + quoted(t.table) + ", 'L1'";
        return apply(
            (on ? "add select list L1 of " : "remove select list L1 of ") + sqlName(t),
            on ? "INSERT OR IGNORE INTO main.zv_select_lists VALUES (" + row + ")"
               : "DELETE FROM main.zv_select_lists WHERE (db, table_name, list_name) = (" + row +
                     ")",
            [&](qbx::Account& a) {
              return on ? a.addSelectList(t.table, "L1", t.schema)
                        : a.removeSelectList(t.table, "L1", t.schema);
            });
      }
      case SavedList: {
        // Through SQLite the table is made as an older tool would, without its counting trigger.
        constexpr const char* kWhat[] = {"enable saved lists", "disable saved lists",
                                         "set saved list L1", "remove saved list L1"};
        constexpr const char* kSql[] = {
            ("CREATE TABLE IF NOT EXISTS main.zv_saved_lists(list_name TEXT COLLATE NOCASE, "
             "seq INTEGER, item_key TEXT, PRIMARY KEY (list_name, seq)) WITHOUT ROWID"),
            "DROP TABLE IF EXISTS main.zv_saved_lists",
            "INSERT OR REPLACE INTO main.zv_saved_lists VALUES ('L1', 1, '1'), ('L1', 2, '2')",
            "DELETE FROM main.zv_saved_lists WHERE list_name = 'L1'"};
        const size_t what = pick(4);
        return apply(kWhat[what], kSql[what], [&](qbx::Account& a) {
          switch (what) {
            case 0: return a.enableSavedLists();
            case 1: return a.disableSavedLists();
            case 2: return a.setSavedList("L1", {"1", "2"});
            default: return a.removeSavedList("L1");
          }
        });
      }
      case Rename: {  // the tool has none: always through SQLite
        const std::string sql = renaming(any(kTables));
        return done + sql + throughSqlite(root, sql);
      }
      case Procedure: {
        const auto& procedure = kProcedures[pick(std::size(kProcedures))];
        const std::string name = procedure[0];
        return apply(
            (on ? "add procedure " : "remove procedure ") + name,
            on ? "INSERT OR REPLACE INTO main.zv_procedures VALUES (" + quoted(name) + ", 0, " +
                     quoted(procedure[1]) + ")"
               : "DELETE FROM main.zv_procedures WHERE proc_name = " + quoted(name),
            [&](qbx::Account& a) {
              return on ? a.addProcedure(name, 0, procedure[1]) : a.removeProcedure(name);
            });
      }
    }
    return done;
  }

  // A statement a user runs after the step: reads, writes and DDL of the step tables, a call of
  // a procedure and a grant, each of which the grants may refuse.
  Asked asked() {
    const std::string name = sqlName(kTargets[pick(std::size(kTargets))]);
    enum Kind { Select, Count, Insert, Update, Delete, Create, Alter, Drop, Call, Grant };
    constexpr Kind kWeighted[] = {Select, Select, Select, Count, Insert, Update, Delete,
                                  Create, Alter,  Drop,   Call,  Call,   Grant};
    switch (kWeighted[pick(std::size(kWeighted))]) {
      case Select: return {"SELECT * FROM " + name};
      case Count: return {"SELECT count(*) FROM " + name};
      case Insert: return {"INSERT INTO " + name + " DEFAULT VALUES", true, true};
      case Update: return {"UPDATE " + name + " SET A = 'u'", true, true};
      case Delete: return {"DELETE FROM " + name, true, true};
      case Create: return {"CREATE TABLE T9 (X INTEGER)", true};
      case Alter: return {"ALTER TABLE " + name + " ADD Z INTEGER", true};
      case Drop: return {"DROP TABLE " + name, true};
      case Call: return {std::string("CALL \"") + kProcedures[pick(2)][0] + "\""};
      case Grant: return {"GRANT SELECT ON " + name + " TO " + kGuest, true};
    }
    return {};
  }

  // A statement a user keeps prepared for the whole run: a read or a write of one of the
  // tables, whose columns stay the same however the steps change the table.
  Asked held() {
    const std::string name = sqlName(kTargets[pick(std::size(kTargets))]);
    switch (pick(4)) {
      case 0: return {"SELECT count(*) FROM " + name};
      case 1: return {"INSERT INTO " + name + " DEFAULT VALUES", true, true};
      case 2: return {"UPDATE " + name + " SET A = 'h'", true, true};
      default: return {"DELETE FROM " + name, true, true};
    }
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
    // Asked twice, as a client asks the same text again: a translation is kept the second time.
    if (pick(2) == 0)
      for (int k = 0; k < 2; ++k)
        all += s.translate("SELECT ID, A FROM " + table + " WHERE ID > 0") + "\n";
    if (pick(3) == 0) {
      const std::string prefix = schema.empty() ? "" : schema + ".";
      all += s.translate("SELECT ID FROM " + prefix + lowered(name)) + "\n";
    }
    // Twice, as a client prepares a text again: the second takes the first's description back.
    if (pick(2) == 0)
      for (int k = 0; k < 2; ++k) all += s.describe("SELECT * FROM " + table);
    return all;
  }

 private:
  std::mt19937 random_;
};

// The steps and statements of the run that reaches the kept statements and the literals bound
// as parameters: texts of a few shapes that differ only in their literals (keys, values equal to
// a view's or a trigger's name, json_extract and substr lookups that an index on the expression
// may serve), reads through views, writes that fire a trigger, statements that fail on a key or
// at a later row; between them grants, the grant mode, indexes on expressions, columns and a
// view change, through the administration API and a plain SQLite handle.
class KeptSteps {
 public:
  explicit KeptSteps(uint32_t seed) : random_(seed) {}
  size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

  // The objects every run starts from; `schema`: the account has the attached schema S.
  static std::string setup(bool schema) {
    std::string sql =
        "CREATE TABLE K1 (ID INTEGER PRIMARY KEY, A VARCHAR(10), J VARCHAR(40), N INTEGER);"
        "CREATE TABLE K2 (ID INTEGER);"
        "CREATE TRIGGER KT AFTER INSERT ON K1 BEGIN INSERT INTO K2 VALUES (NEW.ID); END;"
        "CREATE VIEW KV AS SELECT ID, A, J FROM K1;"
        "CREATE VIEW KW AS SELECT ID, A FROM KV;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO K1 SELECT i, CASE i % 5 WHEN 0 THEN 'KV' WHEN 1 THEN 'KT' WHEN 2 THEN 'KW' "
        "ELSE 'a' || i END, '{\"k\":' || i || '}', CASE i WHEN 30 THEN -9223372036854775807 - 1 "
        "ELSE i END FROM n;";
    if (schema)
      sql += "CREATE TABLE S.K3 (ID INTEGER PRIMARY KEY, A VARCHAR(10));"
             "INSERT INTO S.K3 VALUES (1, 'KV'), (2, 'x'), (3, 'KT');";
    return sql;
  }

  // A statement of one of the shapes with literals of this draw; `shape` picks it.
  Asked asked(size_t shape, bool schema) {
    const std::string n = std::to_string(1 + pick(45));
    constexpr const char* kValues[] = {"KV", "KW", "KT", "K1", "x", "a3", "a1''s"};
    const std::string value = quoted(kValues[pick(std::size(kValues))]);
    switch (shape % (schema ? 12 : 11)) {
      case 0: return {"SELECT ID, A FROM K1 WHERE ID = " + n};
      case 1: return {"SELECT * FROM K1 WHERE ID > " + n + " AND ID < " + n + " + 3"};
      case 2: return {"SELECT ID FROM K1 WHERE json_extract(J, '$.k') = " + n};
      case 3: return {"SELECT ID FROM K1 WHERE substr(A, 1, 2) = " + value};
      case 4: return {"SELECT ID FROM KW WHERE A = " + value};
      case 5: return {"SELECT ID, A FROM KV WHERE ID IN (" + n + ", 7) AND A <> " + value};
      case 6: return {"INSERT INTO K1 (ID, A) VALUES (" + n + ", " + value + ")", true, true};
      case 7: return {"UPDATE K1 SET A = " + value + " WHERE ID = " + n, true, true};
      case 8: return {"DELETE FROM K1 WHERE ID = " + n, true, true};
      case 9: return {"SELECT ID, abs(N) FROM K1 WHERE ID >= " + n + " ORDER BY ID"};
      case 10: return {"SELECT count(*) FROM K2 WHERE ID < " + n};
      default: return {"SELECT * FROM S.K3 WHERE ID = " + n + " OR A = " + value};
    }
  }

  // One change between the statements.
  std::string change(const std::string& root, const std::string& account, bool schema) {
    enum Kind { Grant, Revoke, Mode, Index, DropIndex, Column, View, Rows };
    constexpr Kind kWeighted[] = {Grant, Grant, Grant, Revoke, Revoke, Mode, Index,
                                  Index, DropIndex, Column, View, Rows, Rows};
    constexpr const char* kTables[] = {"K1", "K2", "KV", "KW", "K3"};
    constexpr const char* kPrivileges[] = {"SELECT", "SELECT", "INSERT", "UPDATE", "DELETE"};
    const Kind kind = kWeighted[pick(std::size(kWeighted))];
    std::string table = kTables[pick(std::size(kTables))];
    const bool inS = table == "K3";
    if (inS && !schema) table = "K1";
    const std::string privilege = kPrivileges[pick(std::size(kPrivileges))];
    const std::string grantee = pick(3) == 0 ? "PUBLIC" : kClerk;
    auto api = [&](const std::function<qbx::AdminResult(qbx::Account&)>& apply) {
      std::unique_ptr<qbx::Account> a;
      qbx::AdminResult result = qbx::Account::open(root, account, &a);
      if (result) result = apply(*a);
      return result ? std::string(" (api)") : " (api: " + result.message + ")";
    };
    const char* schemaOf = inS && schema ? "S" : "";
    switch (kind) {
      case Grant:
        return "grant " + privilege + " on " + table + " to " + grantee + api([&](qbx::Account& a) {
                 return a.grant(schemaOf, table, grantee, privilege, "", "demo");
               });
      case Revoke:
        return "revoke " + privilege + " on " + table + " from " + grantee +
               api([&](qbx::Account& a) {
                 return a.revoke(schemaOf, table, grantee, privilege, "");
               });
      case Mode: {
        const bool enforce = pick(3) != 0;
        return std::string(enforce ? "grants enforced" : "grants open") +
               api([&](qbx::Account& a) { return a.setEnforceGrants(enforce); });
      }
      case Index: {
        const std::string sql = pick(2) == 0
                                    ? "CREATE INDEX IF NOT EXISTS KJ ON K1 (json_extract(J, '$.k'))"
                                    : "CREATE INDEX IF NOT EXISTS KS ON K1 (substr(A, 1, 2))";
        return sql + plainChange(root, account, sql);
      }
      case DropIndex: {
        const std::string sql =
            pick(2) == 0 ? "DROP INDEX IF EXISTS KJ" : "DROP INDEX IF EXISTS KS";
        return sql + plainChange(root, account, sql);
      }
      case Column: {
        const std::string sql = "ALTER TABLE K1 ADD C" + std::to_string(pick(3)) + " INTEGER";
        return sql + plainChange(root, account, sql);
      }
      case View: {
        const std::string sql =
            pick(2) == 0 ? "DROP VIEW KV; CREATE VIEW KV AS SELECT ID, A, J FROM K1 WHERE ID > 2"
                         : "DROP VIEW KV; CREATE VIEW KV AS SELECT ID, A, J FROM K1";
        return sql + plainChange(root, account, sql);
      }
      case Rows: {
        const std::string sql = "INSERT OR REPLACE INTO K1 (ID, A, J, N) VALUES (" +
                                std::to_string(41 + pick(5)) + ", 'KV', '{\"k\":3}', 1)";
        return sql + plainChange(root, account, sql);
      }
    }
    return {};
  }

 private:
  std::mt19937 random_;
};

// The kept statements of a login's connection that its prepares took, and the descriptions
// that came with them.
struct KeptHits {
  uint64_t prepares = 0;
  uint64_t descriptions = 0;
  uint64_t tableKeys = 0;  // the rewriter's key and rowid-name questions a kept answer served
};
KeptHits keptStatementHits(qbx::HDBC dbc) {
  auto* engine = dynamic_cast<qbx::engine::Engine*>(qbx::installedBackend());
  qbx::engine::Connection* connection = engine ? engine->connection(dbc) : nullptr;
  if (!connection) return {};
  return {connection->statementCache.hits(), connection->statementCache.descriptionHits(),
          connection->tableKeys.rewriterHits()};
}

// What a session or a login answers to the statement with the caches, then without them.
template <class Asker>
std::pair<std::string, std::string> bothWays(Asker& asker, const Asked& asked) {
  qbx::setCachesEnabled(true);
  std::string with = asker.decide(asked);
  qbx::setCachesEnabled(false);
  std::string without = asker.decide(asked);
  qbx::setCachesEnabled(true);
  return {std::move(with), std::move(without)};
}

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
    numberedRequests = false;
    qbx::setCachesEnabled(true);
    qbx::resetForTests();
    std::filesystem::current_path(previous_);
  }

  // Runs `steps` random steps on `connections` sessions; answers the number of steps taken and
  // records every difference. With `authority` grants are enforced at the start, half of the
  // steps change authority or the dictionary's rows, and after each step the clerk and the guest
  // also run a statement, whose answer is compared with and without caches and, every third
  // step, with that of a login of the same user made after the step.
  int runSeed(uint32_t seed, int connections, int steps, bool authority = false) {
    QuietErrorStream quiet;
    std::vector<std::unique_ptr<Session>> sessions;
    std::vector<std::unique_ptr<Session>> users;
    auto connect = [&](const char* user, std::vector<std::unique_ptr<Session>>& into) {
      into.push_back(std::make_unique<Session>(syntax_.get(), user));
      if (!into.back()->ready()) ADD_FAILURE() << "a session of " << user << " could not be made";
      return into.back()->ready();
    };
    for (int k = 0; k < connections; ++k)
      if (!connect(serverharness::kUser, sessions)) return 0;
    // The users' sessions are made once grants are enforced.
    const std::string hash = authority ? serverharness::cheapPasswordHash() : "";
    if (authority) {
      if (!startAuthority(hash)) return 0;
      for (const char* user : kChangedUsers)
        if (!connect(user, users)) return 0;
    }
    Steps random(seed);
    std::vector<std::string> history;
    // `other` names what answered `second`: the same session without caches, or a fresh login.
    auto differs = [&](int step, const std::string& who, const std::string& other,
                       const std::string& first, const std::string& second) {
      std::string taken_;
      for (const std::string& line : history) taken_ += "  " + line + "\n";
      ADD_FAILURE() << "seed " << seed << ", step " << step << ", " << who
                    << " answers otherwise with its caches than " << other << "; steps:\n"
                    << taken_ << "with caches:\n"
                    << first << "\n" << other << ":\n"
                    << second;
    };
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
      const bool changes = authority && random.pick(2) == 0;
      history.push_back(std::to_string(actor) + ": " +
                        (changes ? random.change(*sessions[actor], dir_.path(), hash)
                                 : random.take(*sessions[actor])));
      // The users' sessions are asked too: what a kept answer skips must be what the user's
      // authority would have answered.
      const size_t asked = random.pick(sessions.size() + users.size());
      Session& answering =
          asked < sessions.size() ? *sessions[asked] : *users[asked - sessions.size()];
      qbx::setCachesEnabled(true);
      // Where files come and go, the questions are asked once unrecorded: the account's files
      // are loaded once per session, and what the session learns of a file since is learned by
      // a question (a lookup that finds a file made since, a description that finds one gone),
      // for the rest of the session. Learned in the pass with the caches, it would be answered
      // only by the pass without them. Asked without caches, so that a kept answer stale only
      // at the first question after a change is not hidden by the unrecorded pass.
      if (authority) {
        qbx::setCachesEnabled(false);
        Steps(seed * 7919u + static_cast<uint32_t>(taken)).answers(answering);
        qbx::setCachesEnabled(true);
      }
      Steps questions(seed * 7919u + static_cast<uint32_t>(taken));
      const std::string cached = questions.answers(answering);
      Steps again(seed * 7919u + static_cast<uint32_t>(taken));
      qbx::setCachesEnabled(false);
      const std::string uncached = again.answers(answering);
      qbx::setCachesEnabled(true);
      if (cached != uncached) {
        differs(taken, "session " + std::to_string(asked), "without", cached, uncached);
        return taken + 1;
      }
      const bool fresh = authority && random.pick(3) == 0;
      for (size_t u = 0; u < users.size(); ++u) {
        const Asked statement =
            Steps(seed * 104729u + static_cast<uint32_t>(taken * 2 + u)).asked();
        const std::string who = std::string(kChangedUsers[u]) + " on " + statement.sql;
        const auto [withCaches, withoutCaches] = bothWays(*users[u], statement);
        if (withCaches != withoutCaches) {
          differs(taken, who, "without", withCaches, withoutCaches);
          return taken + 1;
        }
        // The statement the user holds is executed after every step: what it may do is what
        // the account gives now, as for a login made after the step.
        const Asked kept = Steps(seed * 15485863u + static_cast<uint32_t>(u)).held();
        const std::string heldAnswer = users[u]->hold(kept) ? users[u]->executeHeld(kept) : "";
        if (!fresh) continue;
        // A user removed keeps what a user without grants of its own may do.
        FreshLogin login(userExists(kChangedUsers[u]) ? kChangedUsers[u] : kNobody);
        const std::string loggedIn = login.ready() ? login.decide(statement) : "no login";
        if (withCaches != loggedIn) {
          differs(taken, who, "a fresh login", withCaches, loggedIn);
          return taken + 1;
        }
        if (heldAnswer.empty()) continue;
        const std::string heldWho = std::string(kChangedUsers[u]) + " executing held " + kept.sql;
        const std::string freshAnswer = login.ready() ? login.decide(kept) : "no login";
        if (heldAnswer != freshAnswer) {
          differs(taken, heldWho, "a fresh login", heldAnswer, freshAnswer);
          return taken + 1;
        }
      }
    }
    for (auto& session : sessions) session->transact(qbx::kRollback);
    for (const auto* all : {&sessions, &users})
      for (const auto& session : *all) {
        translationHits_ += session->translationHits();
        descriptionsTakenBack_ += session->descriptionsTakenBack();
        writesInTheirRead_ += session->writesInTheirRead();
      }
    return taken;
  }

  // The run of the kept statements on `account` (with the schema S or without): an administrator
  // and the clerk keep a connection for the whole run, take a change per step and then each run
  // two texts of one shape with other literals, with the caches and without, and every third
  // step as a fresh login of the same user; each also executes a statement it holds prepared.
  // Answers the steps taken; `hits` counts the prepares the kept statements answered.
  int runKept(uint32_t seed, const std::string& account, bool schema, int steps,
              const std::string& hash, KeptHits* hits) {
    QuietErrorStream quiet;
    {
      std::unique_ptr<qbx::Account> a;
      qbx::AdminResult result = qbx::Account::open(dir_.path(), account, &a);
      if (result) result = a->load(KeptSteps::setup(schema), {});
      for (const char* user : {kClerk, kNobody}) {
        if (!result) break;
        a->removeUser(user);
        result = a->addUser(user, serverharness::kPassword, false);
      }
      if (result) result = a->grant("", "KW", kClerk, "SELECT", "", "demo");
      if (result) result = a->grant("", "K1", kClerk, "INSERT", "", "demo");
      if (result) result = a->setEnforceGrants(true);
      if (result && plainChange(dir_.path(), account,
                                "UPDATE main.zv_users SET password_hash = " + quoted(hash)) !=
                        " (sqlite)")
        result = qbx::AdminResult::failure("the users' passwords cannot be hashed again");
      if (!result) {
        ADD_FAILURE() << "the kept run cannot start on " << account << ": " << result.message;
        return 0;
      }
    }
    const char* users[] = {serverharness::kUser, kClerk};
    std::vector<std::unique_ptr<FreshLogin>> logins;
    for (const char* user : users) {
      logins.push_back(std::make_unique<FreshLogin>(user, account.c_str()));
      if (!logins.back()->ready()) {
        ADD_FAILURE() << user << " cannot log in to " << account;
        return 0;
      }
    }
    KeptSteps random(seed);
    std::vector<std::string> history;
    auto differs = [&](int step, const std::string& who, const std::string& other,
                       const std::string& first, const std::string& second) {
      std::string taken;
      for (const std::string& line : history) taken += "  " + line + "\n";
      ADD_FAILURE() << account << " seed " << seed << ", step " << step << ", " << who
                    << " answers otherwise with its caches than " << other << "; steps:\n"
                    << taken << "with caches:\n"
                    << first << "\n" << other << ":\n"
                    << second;
    };
    const Asked held[] = {{"SELECT ID, A FROM KW WHERE ID < 5"},
                          {"UPDATE K1 SET A = 'KT' WHERE ID = 4", true, true}};
    int taken = 0;
    for (; taken < steps; ++taken) {
      history.push_back(random.change(dir_.path(), account, schema));
      const bool fresh = random.pick(3) == 0;
      const size_t shape = random.pick(12);
      for (size_t u = 0; u < logins.size(); ++u) {
        for (int text = 0; text < 2; ++text) {
          const Asked statement = random.asked(shape, schema);
          const std::string who = std::string(users[u]) + " on " + statement.sql;
          const auto [withCaches, withoutCaches] = bothWays(*logins[u], statement);
          if (withCaches != withoutCaches) {
            differs(taken, who, "without", withCaches, withoutCaches);
            return taken + 1;
          }
          if (!fresh) continue;
          const char* user = users[u] == std::string(kClerk) && !userExists(kClerk, account)
                                 ? kNobody
                                 : users[u];
          FreshLogin login(user, account.c_str());
          const std::string loggedIn = login.ready() ? login.decide(statement) : "no login";
          if (withCaches != loggedIn) {
            differs(taken, who, "a fresh login", withCaches, loggedIn);
            return taken + 1;
          }
        }
        const Asked& kept = held[u];
        if (!logins[u]->hold(kept) || !fresh) continue;
        const std::string heldAnswer = logins[u]->executeHeld(kept);
        FreshLogin login(users[u], account.c_str());
        const std::string freshAnswer = login.ready() ? login.decide(kept) : "no login";
        if (heldAnswer != freshAnswer) {
          differs(taken, std::string(users[u]) + " executing held " + kept.sql, "a fresh login",
                  heldAnswer, freshAnswer);
          return taken + 1;
        }
      }
    }
    for (const auto& login : logins) {
      const KeptHits more = keptStatementHits(login->connection());
      hits->prepares += more.prepares;
      hits->descriptions += more.descriptions;
      hits->tableKeys += more.tableKeys;
    }
    return taken;
  }

  // Whether the user may log in, read as the SQLite shell would.
  bool userExists(const std::string& user, const std::string& account = "DEMO") const {
    sqlite3* db = nullptr;
    bool found = false;
    sqlite3_stmt* find = nullptr;
    if (sqlite3_open_v2((dir_.path() + "/" + account + "/account.db").c_str(), &db,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, ("SELECT 1 FROM main.zv_users WHERE disabled = 0 AND user_name = " +
                                quoted(user)).c_str(),
                           -1, &find, nullptr) == SQLITE_OK)
      found = sqlite3_step(find) == SQLITE_ROW;
    sqlite3_finalize(find);
    sqlite3_close(db);
    return found;
  }

  // Grants enforced, the tables that become files, and the users of the authority run as they
  // start: no administrators.
  bool startAuthority(const std::string& hash) {
    std::unique_ptr<qbx::Account> account;
    qbx::AdminResult result = qbx::Account::open(dir_.path(), "DEMO", &account);
    if (result) result = account->setEnforceGrants(true);
    for (const char* table : kFileTables) {
      if (result)
        result = account->load(std::string("CREATE TABLE IF NOT EXISTS ") + table +
                                   " (ID INTEGER PRIMARY KEY, A VARCHAR(10))",
                               {});
    }
    for (const char* user : {kClerk, kGuest, kNobody}) {
      if (!result) break;
      account->removeUser(user);
      result = account->addUser(user, serverharness::kPassword, false);
    }
    if (result && throughSqlite(dir_.path(), "UPDATE main.zv_users SET password_hash = " +
                                                 quoted(hash)) != " (sqlite)")
      result = qbx::AdminResult::failure("the users' passwords cannot be hashed again");
    if (!result) ADD_FAILURE() << "the authority run cannot start: " << result.message;
    return result.ok;
  }

  serverharness::WorkDir dir_;
  std::filesystem::path previous_;
  Ref<Table> syntax_;
  // Over the runs: a comparison in which no translation was ever kept compares no kept one.
  size_t translationHits_ = 0;
  uint64_t descriptionsTakenBack_ = 0;
  uint64_t writesInTheirRead_ = 0;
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
  std::printf("%d random steps compared, %zu kept translations given, %llu descriptions taken back\n",
              total, translationHits_, static_cast<unsigned long long>(descriptionsTakenBack_));
  EXPECT_EQ(total, static_cast<int>(std::size(kRuns)) * kStepsPerSeed);
  EXPECT_GT(translationHits_, 0u);
  EXPECT_GT(descriptionsTakenBack_, 0u);
}

TEST_F(CacheComparison, AuthorityAnswersAsNoCacheAndAsAFreshLoginOverRandomSteps) {
  struct Run {
    uint32_t seed;
    int connections;
  };
  constexpr Run kRuns[] = {{11, 2}, {12, 3}, {13, 2}, {14, 3}};
  constexpr int kStepsPerSeed = 120;
  int total = 0;
  for (const Run& run : kRuns) total += runSeed(run.seed, run.connections, kStepsPerSeed, true);
  std::printf("%d random steps compared\n", total);
  EXPECT_EQ(total, static_cast<int>(std::size(kRuns)) * kStepsPerSeed);
}

// The same runs with their requests numbered as the server numbers them, other seeds: within a
// request a connection answers its first version read again, which the kept answers then meet.
TEST_F(CacheComparison, EveryCacheAnswersAsNoCacheOverRandomStepsInNumberedRequests) {
  numberedRequests = true;
  constexpr std::pair<uint32_t, int> kRuns[] = {{21, 2}, {22, 3}, {23, 2}, {24, 3}};
  constexpr int kStepsPerSeed = 250;
  int total = 0;
  for (const auto& [seed, connections] : kRuns) total += runSeed(seed, connections, kStepsPerSeed);
  std::printf("%d random steps compared, %zu kept translations given, %llu descriptions taken back, "
              "%llu writes run in their version read\n",
              total, translationHits_, static_cast<unsigned long long>(descriptionsTakenBack_),
              static_cast<unsigned long long>(writesInTheirRead_));
  EXPECT_EQ(total, static_cast<int>(std::size(kRuns)) * kStepsPerSeed);
  EXPECT_GT(translationHits_, 0u);
  EXPECT_GT(descriptionsTakenBack_, 0u);
  EXPECT_GT(writesInTheirRead_, 0u);
}

TEST_F(CacheComparison, AuthorityAnswersAsNoCacheAndAsAFreshLoginInNumberedRequests) {
  numberedRequests = true;
  constexpr std::pair<uint32_t, int> kRuns[] = {{31, 2}, {32, 3}};
  constexpr int kStepsPerSeed = 120;
  int total = 0;
  for (const auto& [seed, connections] : kRuns)
    total += runSeed(seed, connections, kStepsPerSeed, true);
  std::printf("%d random steps compared\n", total);
  EXPECT_EQ(total, static_cast<int>(std::size(kRuns)) * kStepsPerSeed);
}

// The kept statements and the literals bound as parameters, on the account with the attached
// schema S and on one without schemas: they answer as no cache and as a fresh login, and they
// are reached (the prepares they answered are counted).
TEST_F(CacheComparison, KeptStatementsAndLiteralsAnswerAsNoCacheAndAsAFreshLogin) {
  ASSERT_TRUE(qbx::Account::create(dir_.path(), "PLAIN", {}).ok);
  {
    std::unique_ptr<qbx::Account> plain;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "PLAIN", &plain).ok);
    ASSERT_TRUE(plain->addUser(serverharness::kUser, serverharness::kPassword, true).ok);
  }
  const std::string hash = serverharness::cheapPasswordHash();
  struct Run {
    uint32_t seed;
    const char* account;
    bool schema;
  };
  constexpr Run kRuns[] = {{41, "PLAIN", false}, {42, "DEMO", true}};
  constexpr int kStepsPerSeed = 120;
  uint64_t tableKeyHits = 0;  // summed: which account asks a table twice is up to its seed
  for (const Run& run : kRuns) {
    KeptHits hits;
    const int taken = runKept(run.seed, run.account, run.schema, kStepsPerSeed, hash, &hits);
    EXPECT_EQ(taken, kStepsPerSeed) << run.account;
    std::printf("%s: %d steps compared, %llu prepares answered by kept statements, %llu of them "
                "with their description, %llu table keys or rowid names kept\n",
                run.account, taken, static_cast<unsigned long long>(hits.prepares),
                static_cast<unsigned long long>(hits.descriptions),
                static_cast<unsigned long long>(hits.tableKeys));
    EXPECT_GT(hits.prepares, 0u) << run.account << ": nothing was kept";
    EXPECT_GT(hits.descriptions, 0u) << run.account << ": no description was kept";
    tableKeyHits += hits.tableKeys;
  }
  EXPECT_GT(tableKeyHits, 0u) << "no table's key or rowid name was kept";
}

// Another connection's change of an attached schema, committed after this connection last read
// that schema: with the caches as without, the describe of a query of the table answers the
// schema as it is now (SQLite's copy of a schema is read again only by a statement that checks
// it, which a prepare is not).
TEST_F(CacheComparison, AnotherConnectionsChangeOfAnAttachedSchemaIsDescribedWithAndWithoutCaches) {
  struct Case {
    const char* made;
    const char* first;  // asked before the change, which reads the schema
    const char* change;
    const char* query;
    const char* answer;  // in the description, with the caches as without
  };
  constexpr Case kCases[] = {
      {"CREATE TABLE S.U2 (ID INTEGER, A VARCHAR(10))", "SELECT * FROM S.U2", "DROP TABLE S.U2",
       "SELECT * FROM S.U2", "0x4026001B"},
      {"CREATE TABLE S.U1 (ID INTEGER, A VARCHAR(10))", "SELECT * FROM S.U1",
       "ALTER TABLE S.U1 RENAME TO U2", "SELECT * FROM S.U1", "0x4026001B"},
      // The dictionary describes a table at the first miss of a column in it.
      {"CREATE TABLE S.U1 (ID INTEGER, A VARCHAR(10))", "SELECT * FROM S.U2", "DROP TABLE S.U1",
       "SELECT ID FROM S.u1", "0x4026001F"},
      {"CREATE TABLE S.U1 (ID INTEGER, A VARCHAR(10))", "SELECT C3 FROM S.U1",
       "ALTER TABLE S.U1 ADD C3 INTEGER", "SELECT C3 FROM S.U1", "\"C3\" FROM"},
      {"CREATE TABLE T1 (ID INTEGER, A VARCHAR(10))", "SELECT * FROM T1", "DROP TABLE T1",
       "SELECT * FROM T1", "0x4026001B"},
  };
  QuietErrorStream quiet;
  for (const Case& c : kCases) {
    Session asked(syntax_.get()), other(syntax_.get());
    ASSERT_TRUE(asked.ready() && other.ready());
    other.run(c.made);
    asked.describe(c.first);
    other.run(c.change);
    qbx::setCachesEnabled(true);
    const std::string cached = asked.describe(c.query);
    qbx::setCachesEnabled(false);
    const std::string uncached = asked.describe(c.query);
    qbx::setCachesEnabled(true);
    EXPECT_EQ(cached, uncached) << c.change;
    EXPECT_NE(cached.find(c.answer), std::string::npos) << c.change << ":\n" << cached;
    other.run("DROP TABLE S.U1");
    other.run("DROP TABLE S.U2");
  }
}

// The same for a user's own statement under enforced grants: a table another connection dropped
// is no such table, not one whose columns the user may not read.
TEST_F(CacheComparison, AUsersStatementOfATableAnotherConnectionDroppedFindsNoTable) {
  QuietErrorStream quiet;
  ASSERT_TRUE(startAuthority(serverharness::cheapPasswordHash()));
  Session other(syntax_.get()), guest(syntax_.get(), kGuest);
  ASSERT_TRUE(other.ready() && guest.ready());
  other.run("CREATE TABLE S.U1 (ID INTEGER, A VARCHAR(10))");
  const Asked select{"SELECT * FROM S.\"U1\""};
  EXPECT_NE(guest.decide(select).find("prohibited"), std::string::npos);
  other.run("DROP TABLE S.U1");
  qbx::setCachesEnabled(true);
  const std::string cached = guest.decide(select);
  qbx::setCachesEnabled(false);
  const std::string uncached = guest.decide(select);
  qbx::setCachesEnabled(true);
  EXPECT_EQ(cached, uncached);
  EXPECT_NE(cached.find("no such table"), std::string::npos) << cached;
}

// The sequence the comparison once reported: a table made a file while the session is connected
// is listed by Columns under the empty qualifier only once a lookup of its name has found the
// file, and the answers before and after are the same with the caches as without.
TEST_F(CacheComparison, AFileMadeWhileConnectedIsListedOnceALookupFoundItWithAndWithoutCaches) {
  QuietErrorStream quiet;
  Session s(syntax_.get());
  ASSERT_TRUE(s.ready());
  s.run("CREATE TABLE T1 (ID INTEGER, A VARCHAR(10))");
  s.transact(qbx::kCommit);
  auto columns = [&] {
    return s.catalog({number(112), textCell(""), null(), textCell("T1"), textCell("%")});
  };
  auto bothWays = [&](const char* when) {
    qbx::setCachesEnabled(true);
    const std::string cached = columns();
    qbx::setCachesEnabled(false);
    const std::string uncached = columns();
    qbx::setCachesEnabled(true);
    EXPECT_EQ(cached, uncached) << when;
    return cached;
  };
  const std::string own = bothWays("before the file");
  EXPECT_NE(own.find("DEMO <nil> T1 ID"), std::string::npos) << own;
  EXPECT_EQ(throughAccount(dir_.path(), [](qbx::Account& a) { return a.addFile("T1", 2); }),
            " (api)");
  const std::string unknown = bothWays("after the file is made");
  EXPECT_EQ(unknown.find("T1"), std::string::npos) << unknown;
  s.catalog({number(113), number(1), textCell(""), null(), textCell("T1"), number(2), number(1)});
  const std::string found = bothWays("after a lookup found it");
  EXPECT_NE(found.find(" <nil> T1 ID"), std::string::npos) << found;
  EXPECT_NE(found.find(" <nil> T1 A"), std::string::npos) << found;
}

// A kept translation against the slow path where the catalog moves under it: the session's own
// rollback of a table it made, its statement that fails midway (the engine rolls back to before
// it), and another connection's committed changes. Each translation is asked three times with
// the caches and once without, and all must agree. A translation is kept the second time its text
// is met at a version: where the step moved the catalog's version only the third is a kept one,
// and where it did not all three are.
TEST_F(CacheComparison, AKeptTranslationAnswersAsTheSlowPathAcrossRollbacksErrorsAndOtherConnections) {
  struct Step {
    const char* by;   // "own" or "other", which commits each of its steps
    const char* sql;  // in the engine's dialect; BEGIN, COMMIT and ROLLBACK as Transact
    const char* asked;
    const char* answer;  // in the translation, with the caches as without
    size_t hits;         // of the three asked with the caches
  };
  constexpr const char* kA = "\"A\" FROM";
  constexpr const char* kB = "\"B\" FROM";
  constexpr const char* kC = "\"C\" FROM";
  constexpr const char* kD = "\"D\" FROM";
  constexpr Step kSteps[] = {
      {"own", "CREATE TABLE T1 (ID INTEGER PRIMARY KEY, A VARCHAR(10))", "SELECT ID, A FROM T1", kA, 1},
      {"own", "COMMIT", "SELECT ID, A FROM T1", kA, 3},
      {"own", "BEGIN", "SELECT ID, A FROM T1", kA, 3},
      {"own", "CREATE TABLE T2 (ID INTEGER, B VARCHAR(10))", "SELECT B FROM T2", kB, 1},
      // The maps keep what they learned of T2, with the caches as without; the version moved.
      {"own", "ROLLBACK", "SELECT B FROM T2", kB, 1},
      {"own", "BEGIN", "SELECT B FROM T2", kB, 3},
      {"own", "ALTER TABLE T1 ADD C INTEGER", "SELECT C FROM T1", kC, 1},
      {"own", "INSERT INTO T1 VALUES (1, 'a', 1)", "SELECT C FROM T1", kC, 3},
      // The same key again: the insert fails, and the engine rolls the statement back.
      {"own", "INSERT INTO T1 VALUES (1, 'a', 1)", "SELECT C FROM T1", kC, 1},
      {"own", "COMMIT", "SELECT C FROM T1", kC, 3},
      {"other", "ALTER TABLE T1 RENAME TO T3", "SELECT C FROM T1", kC, 1},
      {"other", "CREATE TABLE T1 (ID INTEGER, D VARCHAR(10))", "SELECT D FROM T1", kD, 1},
      // Rows alone move nothing.
      {"other", "INSERT INTO T1 VALUES (5, 'e')", "SELECT D FROM T1", kD, 3},
  };
  QuietErrorStream quiet;
  Session own(syntax_.get()), other(syntax_.get());
  ASSERT_TRUE(own.ready() && other.ready());
  for (const Step& step : kSteps) {
    Session& by = std::string(step.by) == "own" ? own : other;
    const std::string sql = step.sql;
    if (sql == "BEGIN" || sql == "COMMIT" || sql == "ROLLBACK") {
      by.transact(sql == "BEGIN" ? qbx::kBegin : sql == "COMMIT" ? qbx::kCommit : qbx::kRollback);
    } else {
      by.run(sql);
      if (&by == &other) other.transact(qbx::kCommit);
    }
    qbx::setCachesEnabled(true);
    const size_t hitsBefore = own.translationHits();
    const std::string first = own.translate(step.asked);
    const std::string again = own.translate(step.asked);
    const std::string third = own.translate(step.asked);
    const size_t hits = own.translationHits() - hitsBefore;
    qbx::setCachesEnabled(false);
    const std::string uncached = own.translate(step.asked);
    qbx::setCachesEnabled(true);
    EXPECT_EQ(first, uncached) << step.sql;
    EXPECT_EQ(again, uncached) << step.sql;
    EXPECT_EQ(third, uncached) << step.sql;
    EXPECT_NE(first.find(step.answer), std::string::npos) << step.sql << ":\n" << first;
    EXPECT_EQ(hits, step.hits) << step.sql;
  }
}

// A refused translation is made again each time: nothing is kept after an error.
TEST_F(CacheComparison, ARefusedTranslationIsNeverKept) {
  QuietErrorStream quiet;
  Session s(syntax_.get());
  ASSERT_TRUE(s.ready());
  const std::string first = s.translate("SELECT X FROM T9");
  EXPECT_NE(first.find("0x4026001B"), std::string::npos) << first;
  EXPECT_EQ(s.translate("SELECT X FROM T9"), first);
  EXPECT_EQ(s.translationHits(), 0u);
}

}  // namespace

namespace {

// A connection of its own that keeps statements prepared across the steps of other sessions.
class HeldStatements {
 public:
  explicit HeldStatements(size_t count) {
    if (qbx::SQLAllocEnv(&env_) != qbx::kSuccess ||
        qbx::SQLAllocConnect(env_, &dbc_) != qbx::kSuccess ||
        qbx::QBXConnectAs(dbc_, "localqd", qbx::kNts, "DEMO", qbx::kNts, serverharness::kUser,
                          qbx::kNts, serverharness::kPassword, qbx::kNts) != qbx::kSuccess)
      return;
    connected_ = true;
    held_.assign(count, qbx::kNullHandle);
    for (qbx::HSTMT& stmt : held_) qbx::SQLAllocStmt(dbc_, &stmt);
    qbx::SQLAllocStmt(dbc_, &fresh_);
  }
  ~HeldStatements() {
    for (qbx::HSTMT stmt : held_)
      if (stmt != qbx::kNullHandle) qbx::SQLFreeStmt(stmt, qbx::kDrop);
    if (fresh_ != qbx::kNullHandle) qbx::SQLFreeStmt(fresh_, qbx::kDrop);
    if (connected_) qbx::SQLDisconnect(dbc_);
    if (dbc_ != qbx::kNullHandle) qbx::SQLFreeConnect(dbc_);
    if (env_ != qbx::kNullHandle) qbx::SQLFreeEnv(env_);
  }
  HeldStatements(const HeldStatements&) = delete;
  HeldStatements& operator=(const HeldStatements&) = delete;

  bool ready() const { return fresh_ != qbx::kNullHandle; }
  // Prepared once and kept while the prepare succeeds; prepared again only while it fails.
  void hold(size_t k, const std::string& sql) {
    if (prepared_.size() <= k) prepared_.resize(k + 1, false);
    if (!prepared_[k]) {
      newRequest();
      prepared_[k] = qbx::SQLPrepare(held_[k], sql.c_str(), qbx::kNts) == qbx::kSuccess;
    }
  }
  bool holds(size_t k) const { return k < prepared_.size() && prepared_[k]; }
  std::string executeHeld(size_t k) { return answer(held_[k]); }
  std::string prepareAndExecute(const std::string& sql) {
    newRequest();
    if (qbx::SQLPrepare(fresh_, sql.c_str(), qbx::kNts) != qbx::kSuccess) return refused(fresh_);
    return answer(fresh_);
  }

 private:
  // A failure by its SQLSTATE and SQLite's words, whether the prepare or the execute met it.
  static std::string refused(qbx::HSTMT stmt) {
    char state[6] = {};
    char message[512] = {};
    int32_t native = 0;
    int16_t length = 0;
    qbx::SQLError(qbx::kNullHandle, qbx::kNullHandle, stmt, state, &native, message,
                  sizeof message, &length);
    return std::string("refused ") + state + " " + message;
  }
  // The execute's description (each column's name, type, precision, scale and nullable) and rows.
  static std::string answer(qbx::HSTMT stmt) {
    newRequest();
    const qbx::RETCODE rc = qbx::SQLExecute(stmt);
    if (rc != qbx::kSuccess && rc != qbx::kSuccessWithInfo) return refused(stmt);
    newRequest();
    int16_t columns = 0;
    qbx::SQLNumResultCols(stmt, &columns);
    std::string all = std::to_string(columns) + " columns:";
    for (int16_t c = 1; c <= columns; ++c) {
      char name[128] = {};
      int16_t nameLength = 0, sqlType = 0, scale = 0, nullable = 0;
      uint32_t precision = 0;
      qbx::SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &sqlType, &precision, &scale,
                          &nullable);
      all += std::string(" ") + name + "/" + std::to_string(sqlType) + "/" +
             std::to_string(precision) + "/" + std::to_string(scale) + "/" +
             std::to_string(nullable);
    }
    qbx::RETCODE fetched;
    while ((newRequest(), fetched = qbx::SQLFetch(stmt)) == qbx::kSuccess) {
      all += "\n ";
      for (int16_t c = 1; c <= columns; ++c) {
        char value[256];
        int32_t indicator = 0;
        qbx::SQLGetData(stmt, c, qbx::kCChar, value, sizeof value, &indicator);
        all += indicator == qbx::kNullData ? std::string("NULL|") : std::string(value) + "|";
      }
    }
    newRequest();
    qbx::SQLFreeStmt(stmt, qbx::kClose);
    return all + "\n fetch " + std::to_string(fetched);
  }

  qbx::HENV env_ = qbx::kNullHandle;
  qbx::HDBC dbc_ = qbx::kNullHandle;
  std::vector<qbx::HSTMT> held_;
  std::vector<bool> prepared_;
  qbx::HSTMT fresh_ = qbx::kNullHandle;
  bool connected_ = false;
};

// A held statement's answer that is not a fresh prepare's, with the steps that led to it; the
// caches are on again for the tests after.
void heldDiffers(uint32_t seed, int step, const char* text, const char* how,
                 const std::vector<std::string>& history, const std::string& held,
                 const std::string& fresh) {
  std::string steps;
  for (const std::string& line : history) steps += "  " + line + "\n";
  ADD_FAILURE() << "seed " << seed << ", step " << step << ": the held " << text << " " << how
                << " otherwise than a fresh prepare; steps:\n"
                << steps << "held:\n" << held << "\nfresh:\n" << fresh;
  qbx::setCachesEnabled(true);
}

// Statements a client keeps prepared while other sessions change the tables under them: after
// every random step each held statement's Execute answers the description and rows a Prepare of
// its text made after the step answers, with the caches as without, in numbered requests too.
TEST_F(CacheComparison, HeldStatementsAnswerAsAFreshPrepareOverRandomSteps) {
  constexpr const char* kHeld[] = {"SELECT * FROM T1", "SELECT * FROM T2 WHERE ID >= 0",
                                   "SELECT * FROM S.U1", "SELECT ID, A FROM T3",
                                   "SELECT count(*) FROM T1"};
  constexpr std::pair<uint32_t, bool> kRuns[] = {{41, false}, {42, true}, {43, false}};
  constexpr int kStepsPerSeed = 120;
  QuietErrorStream quiet;
  int compared = 0;
  for (const auto& [seed, numbered] : kRuns) {
    numberedRequests = numbered;
    // A run of unnumbered requests after numbered ones is not all one request of them.
    if (!numbered) qbx::forgetRequests();
    std::vector<std::unique_ptr<Session>> sessions;
    for (int k = 0; k < 2; ++k) sessions.push_back(std::make_unique<Session>(syntax_.get()));
    HeldStatements client(std::size(kHeld));
    ASSERT_TRUE(sessions[0]->ready() && sessions[1]->ready() && client.ready());
    Steps random(seed);
    std::vector<std::string> history;
    for (int step = 0; step < kStepsPerSeed; ++step) {
      Session& actor = *sessions[random.pick(sessions.size())];
      history.push_back(random.takeAndEnd(actor));
      qbx::setCachesEnabled(random.pick(4) != 0);
      for (size_t k = 0; k < std::size(kHeld); ++k) {
        client.hold(k, kHeld[k]);
        if (!client.holds(k)) continue;
        const std::string held = client.executeHeld(k);
        const std::string fresh = client.prepareAndExecute(kHeld[k]);
        ++compared;
        if (held == fresh) continue;
        heldDiffers(seed, step, kHeld[k], "answers", history, held, fresh);
        return;
      }
    }
    qbx::setCachesEnabled(true);
    for (auto& session : sessions) session->transact(qbx::kRollback);
  }
  std::printf("%d held executions compared\n", compared);
  EXPECT_GT(compared, 0);
}

// Translated statements a client keeps prepared on cursors of a session while the steps change
// the tables under them, with another connection's CREATE of a table no statement reads among
// the steps: after every step each held cursor's Describe answers the columns, their types and
// the translator's names (name, table name, qualifier and label) that the cursor's Describe of a
// Prepare of the text made after the step answers, with the caches as without, in numbered
// requests too.
TEST_F(CacheComparison, HeldCursorsDescribeAsAFreshPrepareOverRandomSteps) {
  constexpr const char* kHeld[] = {"SELECT ID, A FROM T1", "SELECT ID, A FROM T2 WHERE ID >= 0",
                                   "SELECT ID, A FROM S.U1", "SELECT A AS LABEL, ID + 1 FROM T3",
                                   "SELECT count(*) FROM T1"};
  constexpr std::pair<uint32_t, bool> kRuns[] = {{51, false}, {52, true}, {53, false}};
  constexpr int kStepsPerSeed = 120;
  QuietErrorStream quiet;
  int compared = 0;
  int unrelated = 0;
  for (const auto& [seed, numbered] : kRuns) {
    numberedRequests = numbered;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int k = 0; k < 3; ++k) sessions.push_back(std::make_unique<Session>(syntax_.get()));
    ASSERT_TRUE(sessions[0]->ready() && sessions[1]->ready() && sessions[2]->ready());
    Session& client = *sessions[2];
    Steps random(seed);
    std::vector<std::string> history;
    for (int step = 0; step < kStepsPerSeed; ++step) {
      if (random.pick(4) == 0) {
        const std::string sql = "CREATE TABLE UNRELATED" + std::to_string(++unrelated) +
                                " (X INTEGER)";
        history.push_back(sql + plainChange(dir_.path(), "DEMO", sql));
      } else {
        Session& actor = *sessions[random.pick(2)];
        history.push_back(random.takeAndEnd(actor));
      }
      qbx::setCachesEnabled(random.pick(4) != 0);
      for (size_t k = 0; k < std::size(kHeld); ++k) {
        client.hold(k, kHeld[k]);
        if (!client.holds(k)) continue;
        const std::string held = client.describeHeld(k);
        const std::string fresh = client.describeFresh(kHeld[k]);
        // Only descriptions are compared: a refusal's words are the translator's for a fresh
        // Prepare and the database's for a held one.
        if (held == "refused" || fresh.rfind("refused", 0) == 0) continue;
        ++compared;
        if (held == fresh) continue;
        heldDiffers(seed, step, kHeld[k], "is described", history, held, fresh);
        return;
      }
    }
    qbx::setCachesEnabled(true);
    for (auto& session : sessions) session->transact(qbx::kRollback);
  }
  std::printf("%d held descriptions compared over %d unrelated tables made\n", compared,
              unrelated);
  EXPECT_GT(compared, 0);
  EXPECT_GT(unrelated, 0);
}

// Another connection's change of a column under a client's session: A renamed and back, an added
// column dropped, an index made on A, each through a plain handle, among the random steps of
// two sessions. After every step the client's Statistics of a table (every index, the table's
// row included), the Describe of a held cursor and the Describe of a Prepare of its text made
// now (the translator's names, the table-name cell among them) answer as a login made after the
// step answers, with the caches as without.
TEST_F(CacheComparison, StatisticsAndDescriptionsAnswerAsAFreshLoginAcrossColumnChanges) {
  constexpr const char* kHeld[] = {"SELECT * FROM T1 WHERE ID >= 0", "SELECT * FROM T2",
                                   "SELECT ID, A FROM T3"};
  constexpr const char* kColumnChanges[] = {
      "ALTER TABLE %s RENAME COLUMN A TO A2", "ALTER TABLE %s RENAME COLUMN A2 TO A",
      "ALTER TABLE %s ADD COLUMN C9 INTEGER", "ALTER TABLE %s DROP COLUMN C9",
      "CREATE INDEX IF NOT EXISTS %s_A ON %s (A)"};
  constexpr uint32_t kSeeds[] = {61, 62};
  constexpr int kStepsPerSeed = 80;
  QuietErrorStream quiet;
  int compared = 0;
  int columnChanges = 0;
  for (const uint32_t seed : kSeeds) {
    std::vector<std::unique_ptr<Session>> sessions;
    for (int k = 0; k < 2; ++k) sessions.push_back(std::make_unique<Session>(syntax_.get()));
    ASSERT_TRUE(sessions[0]->ready() && sessions[1]->ready());
    Session& client = *sessions[1];
    Steps random(seed);
    std::vector<std::string> history;
    auto differs = [&](int step, const std::string& what, const std::string& answer,
                       const std::string& fresh) {
      std::string steps;
      for (const std::string& line : history) steps += "  " + line + "\n";
      ADD_FAILURE() << "seed " << seed << ", step " << step << ": " << what
                    << " otherwise than a fresh login; steps:\n"
                    << steps << "answered:\n" << answer << "\nfresh login:\n" << fresh;
      qbx::setCachesEnabled(true);
    };
    for (int step = 0; step < kStepsPerSeed; ++step) {
      if (random.pick(2) == 0) {
        const std::string table = std::string("T") + std::to_string(1 + random.pick(3));
        std::string sql = random.any(kColumnChanges);
        for (size_t at; (at = sql.find("%s")) != std::string::npos;) sql.replace(at, 2, table);
        history.push_back(sql + plainChange(dir_.path(), "DEMO", sql));
        ++columnChanges;
      } else {
        history.push_back(random.takeAndEnd(*sessions[0]));
      }
      qbx::setCachesEnabled(random.pick(4) != 0);
      Session login(syntax_.get());
      ASSERT_TRUE(login.ready());
      const std::string table = std::string("T") + std::to_string(1 + random.pick(3));
      auto statistics = [&](Session& s) {
        return s.catalog({number(114), textCell(""), null(), textCell(table), number(1),
                          number(0)});
      };
      const std::string listed = statistics(client);
      const std::string listedFresh = statistics(login);
      ++compared;
      if (listed != listedFresh)
        return differs(step, "Statistics of " + table + " answers", listed, listedFresh);
      for (size_t k = 0; k < std::size(kHeld); ++k) {
        client.hold(k, kHeld[k]);
        if (!client.holds(k)) continue;
        const std::string held = client.describeHeld(k);
        const std::string again = client.describeFresh(kHeld[k]);
        const std::string fresh = login.describeFresh(kHeld[k]);
        // A refusal's words are the translator's for a Prepare and the database's for a held
        // cursor: only descriptions are compared.
        if (held == "refused" || fresh.rfind("refused", 0) == 0) continue;
        compared += 2;
        const std::string text = kHeld[k];
        if (held != fresh) return differs(step, "the held " + text + " is described", held, fresh);
        if (again != fresh)
          return differs(step, "a Prepare of " + text + " is described", again, fresh);
      }
    }
    qbx::setCachesEnabled(true);
    for (auto& session : sessions) session->transact(qbx::kRollback);
  }
  std::printf("%d answers compared over %d column changes\n", compared, columnChanges);
  EXPECT_GT(compared, 0);
  EXPECT_GT(columnChanges, 0);
}

}  // namespace
