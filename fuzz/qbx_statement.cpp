// Runs arbitrary statement texts through the engine's rewriter and SQLite on an account in a
// temporary directory: prepared or run at once by the first byte, every row fetched and every
// column read, all inside a transaction that is rolled back so the account stays as it was.
// The engine's time bound is short and SQLite's heap is capped, so no text hangs or exhausts.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/engine.h"

namespace {

using namespace qbx;

// Aborts rather than using assert, so a broken expectation still ends the run in a build with
// NDEBUG.
void check(bool condition) {
  if (!condition) std::abort();
}

// Built once, on the first input, and shared by all later ones. The handles are never freed, so
// each input must leave the transaction, the cursor and the bindings as it found them.
struct Session {
  std::string root;
  HENV env = kNullHandle;
  HDBC dbc = kNullHandle;
  HSTMT stmt = kNullHandle;
  HSTMT other = kNullHandle;

  Session() {
    // Set before the account is made, so the 256 MiB cap already holds for the set-up statements
    // below.
    sqlite3_hard_heap_limit64(256 * 1024 * 1024);
    std::string pattern = (std::filesystem::temp_directory_path() / "qbxfuzz.XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, so the path may be copied to root only
    // after this call.
    check(::mkdtemp(pattern.data()) != nullptr);
    root = pattern;
    AccountSettings settings;
    settings.login = LoginMode::None;
    check(Account::create(root, "FUZZ", settings).ok);
    std::unique_ptr<Account> account;
    check(Account::open(root, "FUZZ", &account).ok);
    check(account
              ->load("CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, NOTE VARCHAR(20), "
                     "AMOUNT NUMERIC(10,2), D DATE);"
                     "INSERT INTO ORDERS VALUES (1, 'a', 1.5, '2000-01-31'), (2, NULL, 7, '');"
                     "CREATE TABLE KEYED(ID INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(20));",
                     {})
              .ok);
    check(account->addSubtable("", "ORDERS", "LINES", SubtableKind::Association, "QTY INTEGER").ok);
    check(account->enableSavedLists().ok);
    check(account->setSavedList("BIG", {"2"}).ok);
    check(account->createSchema("SALES", false).ok);
    // Lets go of the set-up's account object before the engine is given the same root.
    account.reset();
    EngineSettings engine;
    engine.root = root;
    engine.timeBoundMs = 200;
    engine.busyTimeoutMs = 10;
    check(installBackend(makeEngine(engine)));
    check(SQLAllocEnv(&env) == kSuccess);
    check(SQLAllocConnect(env, &dbc) == kSuccess);
    check(SQLConnect(dbc, "localqd", 7, "FUZZ", 4) == kSuccess);
    check(SQLAllocStmt(dbc, &stmt) == kSuccess);
    // The second statement handle runs positioned deletes while the first one's cursor is still
    // open.
    check(SQLAllocStmt(dbc, &other) == kSuccess);
  }
};

// Reads the queued error records after a statement. It stops at kNoData or after 64 records, so a
// queue that never ends cannot hang the run.
void drainRecords(Session& s) {
  char state[6];
  char message[256];
  int32_t native = 0;
  int16_t length = 0;
  for (int i = 0; i < 64; ++i) {
    RETCODE rc = SQLError(s.env, s.dbc, s.stmt, state, &native, message, sizeof message, &length);
    if (rc == kNoData) return;
    check(rc == kSuccess || rc == kSuccessWithInfo);
  }
}

void readRows(Session& s) {
  int16_t columns = 0;
  // This must succeed for any statement that succeeded, even one without a result set, since the
  // caller doesn't tell them apart.
  check(SQLNumResultCols(s.stmt, &columns) == kSuccess);
  static constexpr int16_t kCTypes[] = {kCChar, kCLong, kCDouble, kCFloat, kCDate, kCTime};
  for (int row = 0; row < 64 && SQLFetch(s.stmt) == kSuccess; ++row) {
    for (int16_t c = 1; c <= columns; ++c) {
      char buffer[16];
      int32_t indicator = 0;
      // The type moves on with row and column: column 1 is read as kCLong in row 0 and as kCChar
      // in row 5, so six rows ask each column for all six types. Results are ignored, as a value
      // may not convert.
      SQLGetData(s.stmt, c, kCTypes[(row + c) % 6], buffer, sizeof buffer, &indicator);
      // Reads the same column again with room for only 4 bytes, to reach the handling of text that
      // doesn't fit.
      SQLGetData(s.stmt, c, kCChar, buffer, 4, &indicator);
    }
    // A positioned change on the row the cursor stands on.
    SQLExecDirect(s.other, "DELETE FROM \"ORDERS\" WHERE CURRENT OF SQL_CUR_0", kNts);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session session;
  // Must come before data[0] is read and before size - 1, which would wrap around at zero.
  if (size == 0) return 0;
  bool prepare = (data[0] & 1) != 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  auto length = static_cast<int32_t>(size - 1);
  // No path returns between this begin and the rollback at the end.
  check(SQLTransact(session.env, session.dbc, kBegin) == kSuccess);
  RETCODE rc = prepare ? SQLPrepare(session.stmt, text, length)
                       : SQLExecDirect(session.stmt, text, length);
  if (prepare && (rc == kSuccess || rc == kSuccessWithInfo)) {
    int16_t markers = 0;
    SQLNumParams(session.stmt, &markers);
    char value[8] = "1";
    int32_t indicator = kNts;
    // Binds at most eight markers, all to the same "1". A statement with more runs with the rest
    // unbound, and an error from that is an accepted result. Both value and indicator are bound by
    // address, so they must live until SQLExecute returns.
    for (int16_t k = 1; k <= markers && k <= 8; ++k) {
      SQLBindParameter(session.stmt, k, kParamInput, kCChar, kSqlVarchar, 0, 0, value,
                       sizeof value, &indicator);
    }
    rc = SQLExecute(session.stmt);
  }
  check(rc == kSuccess || rc == kSuccessWithInfo || rc == kError || rc == kNoData);
  drainRecords(session);
  if (rc == kSuccess || rc == kSuccessWithInfo) readRows(session);
  SQLFreeStmt(session.stmt, kClose);
  // Drops the bindings to the block's locals, which are gone by now, before the handle is used
  // again.
  SQLFreeStmt(session.stmt, kResetParams);
  check(SQLTransact(session.env, session.dbc, kRollback) == kSuccess);
  return 0;
}
