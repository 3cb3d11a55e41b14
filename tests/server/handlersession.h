#pragma once

// A logged-in session with the real qdodbcsrv for the handler tests: request cells, parameter
// tables, the execute-result answer and a fixture that starts the server with chosen options.
// Shared by the test files that drive statements through the server.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "serverharness.h"
#include "table/table.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace handlertest {

using serverharness::Server;
using serverharness::WorkDir;

// Owns the cells of one request.
class Cells {
 public:
  Cells& number(int32_t value) { return add(Ref<Datum>::adopt(new Number(value))); }
  Cells& real(double value) { return add(Ref<Datum>::adopt(new Number(value))); }
  Cells& text(const char* value) { return add(Ref<Datum>::adopt(new Text(value))); }
  Cells& null() { return add(Ref<Datum>::share(&nilDatum())); }
  Cells& table(Ref<Table> value) { return add(Ref<Datum>::adopt(value.leak())); }
  std::vector<Datum*> list() const {
    std::vector<Datum*> out;
    for (const auto& cell : held_) out.push_back(cell.get());
    return out;
  }

 private:
  Cells& add(Ref<Datum> cell) {
    held_.push_back(std::move(cell));
    return *this;
  }
  std::vector<Ref<Datum>> held_;
};

// Input parameters: one row per marker of (direction 1, SQL type, precision, value).
inline Ref<Table> inputParameters(const std::vector<std::pair<int32_t, Ref<Datum>>>& values) {
  Ref<Table> table = Ref<Table>::adopt(new Table(static_cast<int32_t>(values.size()), 4));
  for (int32_t row = 0; row < table->getNumRows(); ++row) {
    const Ref<Datum> cells[] = {Ref<Datum>::adopt(new Number(int32_t{1})),
                                Ref<Datum>::adopt(new Number(values[row].first)),
                                Ref<Datum>::adopt(new Number(int32_t{20})), values[row].second};
    for (int32_t col = 0; col < 4; ++col) {
      Status* status = table->setCell(row, col, cells[col].get());
      if (status) status->release();
    }
  }
  return table;
}

inline Ref<Table> row(int32_t id, const char* name, double amount) {
  return inputParameters({{4, Ref<Datum>::adopt(new Number(id))},
                          {12, Ref<Datum>::adopt(new Text(name))},
                          {8, Ref<Datum>::adopt(new Number(amount))}});
}

inline const Table* asTable(const Object* object) {
  return object && object->isKindOf(Table::desc()) ? static_cast<const Table*>(object) : nullptr;
}

// The column names of a result description: its second column, one row per result column.
inline std::vector<std::string> namesOf(const Object* description) {
  std::vector<std::string> names;
  const Table* table = asTable(description);
  for (int32_t row = 0; table && row < table->getNumRows(); ++row) {
    const auto* name = dynamic_cast<const Text*>(table->getCell(row, 1));
    names.push_back(name ? name->chars() : "<nil>");
  }
  return names;
}

inline int32_t cellNumber(const Table& table, int32_t r, int32_t c) {
  return table.getCell(r, c)->asInt32();
}

inline std::vector<std::string> texts(const testclient::RowBatch& batch) {
  std::vector<std::string> out;
  for (const auto& value : batch.values) out.push_back(value.isNull ? "NULL" : value.text);
  return out;
}

// A text of its own storage, as a client may send it: past the cap of texts built here.
inline Ref<Text> longText(const std::string& characters) {
  auto text = Ref<Text>::adopt(new Text(static_cast<uint32_t>(characters.size()) + 1));
  text->set(characters.c_str(), static_cast<uint32_t>(characters.size()));
  return text;
}

// Runs the statements on a plain SQLite handle of the account DEMO, past the engine, as the SQLite
// shell would.
inline void plainSql(const WorkDir& dir, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() + "/DEMO/account.db").c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A plain SQLite handle on a file of an account, as another program would hold one.
class PlainHandle {
 public:
  explicit PlainHandle(const std::string& file) { sqlite3_open(file.c_str(), &db_); }
  ~PlainHandle() { sqlite3_close_v2(db_); }
  PlainHandle(const PlainHandle&) = delete;
  PlainHandle& operator=(const PlainHandle&) = delete;
  int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  // The first column of the first row the query answers; -1 for none.
  int64_t number(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
  }
  // The same as text; empty for none or NULL.
  std::string text(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr)
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

class Handlers : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ready()); }

  // Loads the statements into the account DEMO and makes `file` one of its readable and
  // writable files.
  void loadWithFile(const std::string& statements, const char* file) {
    std::unique_ptr<qbx::Account> account;
    ASSERT_TRUE(qbx::Account::open(dir_.path(), "DEMO", &account).ok);
    const qbx::AdminResult loaded = account->load(statements, {});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_TRUE(account->addFile(file, 2).ok);
  }

  // A statement on a plain SQLite handle on the account's file, past the engine, as the SQLite
  // shell would run it.
  void plainSql(const std::string& sql) { handlertest::plainSql(dir_, sql); }

  // Logs in with the options and reads the start-up lines.
  void start(const std::string& options) {
    startAs(serverharness::kUser, serverharness::kPassword, options);
  }
  // The same as the user; a server started before ends with its session.
  void startAs(const std::string& user, const std::string& password,
               const std::string& options = "") {
    server_ = Server::listen(dir_, {});
    ASSERT_TRUE(server_);
    std::string preamble(2, '\0');
    preamble += user + '\0' + password + '\0' + "exec qdodbcsrv DEMO -R6 -P1 " + options + '\0';
    ASSERT_TRUE(client().sendBytes(preamble));
    // "\0START OK\nCAPSULE OK\nProtocol: 006\n"
    ASSERT_EQ(client().readBytes(10 + 25, serverharness::kAnswerWaitMs).size(), 35u);
  }

  testclient::Client& client() { return server_->client(); }

  bool send(int32_t code, const Cells& cells = Cells()) {
    return client().sendRequest(*testclient::makeRequest(code, cells.list()));
  }

  testclient::Response ask(int32_t code, const Cells& cells = Cells()) {
    EXPECT_TRUE(send(code, cells));
    testclient::Response answer = testclient::isCatalogRequest(code)
                                      ? client().readCatalogResponse()
                                      : client().readResponse();
    EXPECT_TRUE(answer.ok) << code << ": " << answer.error;
    return answer;
  }

  int32_t allocate() {
    testclient::Response answer = ask(104);
    EXPECT_EQ(answer.status->severity(), 0) << answer.status->message();
    return static_cast<Datum*>(answer.result.get())->asInt32();
  }

  // An execute-result answer whose status is success; its table.
  Ref<Table> executeResult(const testclient::Response& answer) {
    EXPECT_EQ(answer.status->severity(), 0) << answer.status->message();
    const Table* table = asTable(answer.result.get());
    EXPECT_TRUE(table && table->getNumCols() == 6);
    return table ? Ref<Table>::share(const_cast<Table*>(table)) : Ref<Table>();
  }

  Ref<Table> execDirect(int32_t cursor, const char* sql, Ref<Table> parameters = {},
                        int32_t fetchCount = 100) {
    Cells cells;
    cells.number(cursor).text(sql);
    if (parameters)
      cells.table(std::move(parameters));
    else
      cells.null();
    cells.number(fetchCount);
    return executeResult(ask(122, cells));
  }

  void createAndFill(int32_t cursor) {
    Ref<Table> created =
        execDirect(cursor, "CREATE TABLE items (id INTEGER, name VARCHAR(20), amount DOUBLE)");
    ASSERT_TRUE(created);
    EXPECT_NE(cellNumber(*created, 0, 0), 10) << "no result set";
    Ref<Table> inserted =
        execDirect(cursor, "INSERT INTO items VALUES (?, ?, ?)", row(1, "one", 1.5));
    ASSERT_TRUE(inserted);
    EXPECT_EQ(cellNumber(*inserted, 0, 0), 1);
    EXPECT_EQ(cellNumber(*inserted, 0, 2), 1) << "the affected-row count";

    // Prepared once, executed with new parameters.
    testclient::Response prepared =
        ask(119, Cells().number(cursor).text("INSERT INTO items VALUES (?, ?, ?)"));
    ASSERT_EQ(prepared.status->severity(), 0) << prepared.status->message();
    const Table* answer = asTable(prepared.result.get());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->getNumCols(), 4);
    EXPECT_EQ(cellNumber(*answer, 0, 0), 3) << "three markers";
    EXPECT_TRUE(answer->getCell(0, 2)->isNil());
    EXPECT_TRUE(answer->getCell(0, 3)->isNil());
    for (int32_t id : {2, 3}) {
      const int32_t flags = id == 2 ? 0 : 2;
      Ref<Table> executed =
          executeResult(ask(121, Cells()
                                     .number(cursor)
                                     .table(row(id, id == 2 ? "two" : "three", id * 1.5))
                                     .number(10)
                                     .number(flags)));
      ASSERT_TRUE(executed);
      EXPECT_EQ(cellNumber(*executed, 0, 0), 1);
      EXPECT_EQ(cellNumber(*executed, 0, 2), 1);
      if (flags == 0)
        EXPECT_TRUE(executed->getCell(0, 1)->isNil()) << "flags 0 ask for no description";
      else
        EXPECT_EQ(cellNumber(*executed, 0, 1), 3) << "flags 2 ask for the markers";
    }
  }

  WorkDir dir_;
  std::unique_ptr<Server> server_;
};

}  // namespace handlertest
