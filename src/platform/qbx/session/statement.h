#pragma once

// A client's statement on a connection and the parts it is made of: its result columns as
// described, its bound parameters, the cells of rows it buffers. One header for the family, since
// every step of the session (prepare, execute, fetch, get data, describe) works on them together.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/authority/statementnames.h"
#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/session/rowidmoves.h"
#include "platform/qbx/session/statementkind.h"
#include "platform/qbx/versions/bufferedrows.h"
#include "platform/qbx/versions/columndesc.h"
#include "platform/qbx/versions/statementcache.h"

namespace qbx::engine {

// The longest statement SQLite is given, a second bound behind the translator's own: the server
// refuses texts past 63,949 characters, and the translator hands out no translation past its
// output cap of 63,950 (a translation may grow more than seven times its text, `SELECT ID,ID,...`
// of 8 K characters to 61 K, so the cap and not the text's length is what holds it), so what
// arrives is at most that plus the rewriter's guards and hidden columns, themselves bounded by
// its token budget; SQLite refuses anything longer as too big. SQLite's parse of 256 KiB takes
// about 30 MB and a few seconds, where 16 MiB took gigabytes.
inline constexpr int kMaxStatementBytes = 256 * 1024;

struct ParamBinding {
  int16_t paramType = kParamInput;
  int16_t cType = kCChar;
  int16_t sqlType = kSqlVarchar;
  void* buffer = nullptr;
  int32_t bufferLength = 0;
  int32_t* indicator = nullptr;
};

// A statement's bound parameters by number, in the order of their numbers: the few a statement
// binds share one allocation, where a map made one for each bind.
class ParamBindings {
 public:
  using Entry = std::pair<int16_t, ParamBinding>;
  using iterator = std::vector<Entry>::iterator;
  using const_iterator = std::vector<Entry>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  iterator find(int16_t number) {
    auto at = firstFrom(number);
    return at != entries_.end() && at->first == number ? at : entries_.end();
  }
  // Binds `number` anew, or for the first time.
  void set(int16_t number, const ParamBinding& binding) {
    auto at = firstFrom(number);
    if (at != entries_.end() && at->first == number) {
      at->second = binding;
      return;
    }
    if (entries_.capacity() == 0) {
      entries_.reserve(kFirstRoom);
      at = entries_.end();
    }
    entries_.insert(at, Entry{number, binding});
  }
  void clear() { entries_.clear(); }

 private:
  // The dictionary's calls bind up to eight parameters.
  static constexpr size_t kFirstRoom = 8;
  iterator firstFrom(int16_t number) {
    return std::lower_bound(entries_.begin(), entries_.end(), number,
                            [](const Entry& entry, int16_t n) { return entry.first < n; });
  }
  std::vector<Entry> entries_;
};

// A read-only view of the current row's value, wherever it comes from.
struct CellView {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  const char* text = nullptr;
  int32_t length = 0;
};

class Connection;
struct ParsedCall;

struct Statement {
  HSTMT handle = kNullHandle;
  Connection* conn = nullptr;
  sqlite3_stmt* stmt = nullptr;
  Rewrite rewrite;
  StatementNames names;    // of the rewritten text
  bool prepared = false;   // a deferred statement waits for SQLExecute
  bool immediate = false;  // the text ran at prepare
  bool isCall = false;
  // What the program is to the request's transaction (requesttransaction.h), read once it is had.
  StatementKind kind;
  std::shared_ptr<const ParsedCall> call;
  ParamBindings bindings;
  std::vector<ColumnDesc> columns;  // the visible ones
  bool tracksRowid = false;         // a hidden last column holds the rowid
  bool hasResult = false;
  bool rowPending = false;  // execute stepped to the first row, which SQLFetch delivers
  bool onRow = false;
  bool done = false;
  int32_t rowCount = -1;
  std::vector<int64_t> readOffset;  // per column: -1 unread, else bytes handed out
  uint64_t fetchNumber = 0;
  // The connection's catalog epoch at the fetch of the row the statement stands on.
  int64_t fetchEpoch = 0;
  // The connection's count of changed rows (sqlite3_total_changes64) and of the rowid moves it
  // noted of the table the statement's rowids are of (rowidmoves.h), where the row the statement
  // stands on was read, and where its program last stepped to a row: a row fetched that an
  // execute stepped to was read before the changes made between the two.
  int64_t fetchChanges = 0;
  int64_t changesAtRow = 0;
  uint64_t fetchMoves = 0;
  uint64_t movesAtRow = 0;
  // The connection's note of that table's moves, from the first row of a statement that tracks
  // a rowid to the close of its result.
  std::optional<RowidMoves::Watch> movesWatch;
  // Where the rows a positioned change read ahead were read: the data version of the change's
  // target database, and the epoch, count of changes and of moves of the fetch before them. A
  // rowid read there names the row fetched only while none moved (another connection's VACUUM or
  // copy of the table, or the session's own INSERT or change of a rowid, gives a rowid to another
  // row). And whether the hook that notes the moves sees the target's writes (a virtual table's
  // pass it by), once a change asked.
  struct ReadAt {
    std::optional<int64_t> dataVersion;
    int64_t epoch = 0;
    int64_t changes = 0;
    uint64_t moves = 0;
    std::optional<bool> movesNoted;
  };
  std::optional<ReadAt> readAheadAt;
  bool useBuffer = false;
  BufferedRows buffer;
  // A listing's rows answered from the connection's cache, read in place of `buffer`.
  std::shared_ptr<const BufferedRows> sharedRows;
  // A listing that each execution answers from the connection's cache when it can; it has no
  // SQLite statement until an execution finds no kept answer.
  bool listing = false;
  // A client's statement that goes back to the connection's statement cache at its end, with
  // the authority's version it was judged at.
  bool returnsToCache = false;
  // Prepared from the rewrite's literal-bound form: its literals are bound after the engine's
  // arguments.
  bool bindsLiterals = false;
  // The statement's last step answered a failure, which the reset that closes its result takes
  // from SQLite: such a statement is not kept.
  bool lastStepFailed = false;
  // After a step of the program that answered `rc` (a row, its end or a failure): what the
  // statement, the connection's catalog version and its transaction state note of it. A run that has ended needs its
  // input values no more: SQLite's copies of them go, as they do when the result is closed, so
  // that none outlives the run that reads it (the next run binds them again).
  void afterStep(int rc);
  // Where a row of a statement that tracks a rowid was read: the moves noted so far of its table,
  // watched from the first row on.
  void noteRowRead();
  // A failed step's answer: SQLite's failure of `rc` posted on the statement, then its program
  // reset. Answers what was posted.
  RETCODE failStep(int rc);
  std::vector<int64_t> authorityAtPrepare;
  size_t bufferNext = 0;
  // The description follows the program SQLite runs, which SQLite prepares again at a step after
  // any schema change: the catalog version it was made at, SQLite's count of the program's
  // re-prepares then, the request that last found it current, and the number that names it
  // (QBXDescriptionNumber), new at every description the engine makes.
  std::vector<int64_t> describedAt;
  int describedPrograms = 0;
  // SQLite's count of the program's re-prepares now, which describedPrograms keeps from its
  // description.
  int programs() const { return sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0); }
  uint64_t describedInRequest = 0;
  uint64_t descriptionNumber = 0;

  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt); }

  CellView cell(int column) const;
  const BufferedRows& rows() const { return sharedRows ? *sharedRows : buffer; }
  // The hidden rowid of the row the statement stands on, read only when a positioned
  // statement asks, so that a fetch pays nothing for it. None where the row was read by another
  // program than the one described (its columns moved under the cursor): no row can be named.
  std::optional<int64_t> currentRowid() const;
  // The columns of the row the statement stands on as its program gives them, hidden ones too.
  int programWidth() const;
  // Ends the result: the program reset, SQLite's copies of the input values gone with it (every
  // run binds them anew).
  void closeResult();
  // Ends the statement: its program given back to the connection's kept programs, or finalized
  // (keptprogram.h), and everything the prepare set forgotten.
  void finalize();
};

// The row count of the statement that just ran: SQLite's count of its changes, 0 where it
// changed no row (DDL keeps the count of the DML before it); `changedBefore` is the
// connection's total count before the statement.
int32_t changesOf(sqlite3* db, int64_t changedBefore);

}  // namespace qbx::engine
