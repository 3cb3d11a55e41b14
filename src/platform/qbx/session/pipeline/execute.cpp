// The execute of a prepared statement: its inputs bound, its program stepped to the first row
// or to its end, a listing answered from the connection's cache, and a positioned change's
// cursor found and its rows read ahead (positioned.cpp makes the change). A file of its own
// because the prepare and the execute are the two halves of a statement's run, and each is long.

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/session/callundo.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/pipeline/getdata.h"
#include "platform/qbx/session/keptprogram.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/session/statementkind.h"
#include "platform/qbx/session/pipeline/requesttransaction.h"
#include "platform/qbx/versions/catalogversion.h"
#include "platform/qbx/versions/listingcache.h"

namespace qbx::engine {

namespace {

constexpr int32_t kNativeSequence = 950040;

// The current row's first `width` values, copied out of the statement.
std::vector<Cell> rowOf(sqlite3_stmt* stmt, int width) {
  std::vector<Cell> row(static_cast<size_t>(width));
  for (int i = 0; i < width; ++i) {
    Cell& cell = row[static_cast<size_t>(i)];
    cell.type = sqlite3_column_type(stmt, i);
    cell.integer = sqlite3_column_int64(stmt, i);
    cell.real = sqlite3_column_double(stmt, i);
    if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
      const void* bytes = cell.type == SQLITE_TEXT
                              ? static_cast<const void*>(sqlite3_column_text(stmt, i))
                              : sqlite3_column_blob(stmt, i);
      cell.text.assign(static_cast<const char*>(bytes),
                       static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
    }
  }
  return row;
}

}  // namespace

RETCODE Engine::bindInputs(Statement& s) {
  sqlite3_clear_bindings(s.stmt);
  for (int k = 1; k <= s.rewrite.markerCount; ++k) {
    auto found = s.bindings.find(static_cast<int16_t>(k));
    if (found == s.bindings.end()) {
      return post(s.handle, "07001", 950021, "a parameter marker has no value");
    }
    if (found->second.paramType == kParamOutput) continue;
    RETCODE rc = bindValue(s, s.stmt, k, found->second);
    if (rc != kSuccess) return rc;
  }
  int index = s.rewrite.markerCount;
  for (const std::string& value : s.rewrite.engineArgs) {
    const int rc = sqlite3_bind_text(s.stmt, ++index, value.data(),
                                     static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return postSqlite(s.handle, s.conn->db, rc);
  }
  return bindLiteralValues(s, index);
}

namespace {

void markUnsetOutputs(Statement& s) {
  for (auto& [number, binding] : s.bindings) {
    if (number <= s.rewrite.markerCount && binding.paramType == kParamOutput &&
        binding.indicator != nullptr) {
      *binding.indicator = kNoTotal;
    }
  }
}

}  // namespace

RETCODE Engine::execute(HSTMT stmt) {
  const UndoOnThrow undo([&]() noexcept { statement(stmt)->closeResult(); });
  Statement& s = *statement(stmt);
  return answerWhereTransactionEnded(*s.conn, stmt, executeStatement(s));
}

int Engine::stepTrustingSchemas(Statement& s) {
  int rc = sqlite3_step(s.stmt);
  // SQLite prepares the statement again at its step after a schema change; where it read the
  // schema untrusted for that, the schema is read trusted and the step made once more.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && s.conn->readSchemasTrustedAfter(rc)) {
    sqlite3_reset(s.stmt);
    rc = sqlite3_step(s.stmt);
  }
  return rc;
}

int Engine::stepProgram(Statement& s, bool toEnd) {
  int rc = stepTrustingSchemas(s);
  if (s.kind.returnsRows && !toEnd) return rc;
  while (rc == SQLITE_ROW) rc = sqlite3_step(s.stmt);
  return rc;
}

RETCODE Engine::executeStatement(Statement& s, bool authorityRead) {
  if (!s.prepared) return post(s.handle, "S1010", kNativeSequence, "function sequence error");
  s.closeResult();
  if (s.isCall) return runCall(s);
  if (s.listing) return executeListing(s, authorityRead);
  Connection& c = *s.conn;
  // The statement's transaction, from before the execution's version read to its commit
  // (requesttransaction.h); a text run as it is prepared reads in the read its prepare shares.
  StatementTransaction transaction(c, s.kind, !authorityRead);
  // Every execution is judged on what the account gives now: where that changed, the statement
  // is prepared again under the authorizer at its step below. The one version read of the
  // execution serves the description too; a text run as it is prepared was described at the
  // version its prepare read.
  CatalogVersion::Version read;
  if (!authorityRead) read = c.catalog.now(c);
  const CatalogVersion::Version& now = authorityRead ? s.describedAt : read;
  if (int refused = authorityRead ? SQLITE_OK : c.refreshAuthority(now); refused != SQLITE_OK) {
    return postSqlite(s.handle, nullptr, refused);
  }
  if (const int readied = transaction.beforeStep(); readied != SQLITE_OK) {
    return postSqlite(s.handle, c.db, readied);
  }
  if (s.rewrite.positioned) return executePositioned(s);
  ClientCall call(c, &s.names);
  RETCODE bound = bindInputs(s);
  if (bound != kSuccess) return bound;
  const int64_t changedBefore = sqlite3_total_changes64(c.db);
  const int rc = transaction.run(s.stmt, [&] { return stepProgram(s, false); });
  s.afterStep(rc);
  markUnsetOutputs(s);
  // SQLite ran the program as it prepared it for the tables now: the answer is described so.
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
    describeWhereLeftMoment(s, now);
    describeWhereMoved(s, now, true);
  }
  if (rc == SQLITE_ROW) {
    s.hasResult = true;
    s.rowPending = true;
    s.rowCount = -1;
    return kSuccess;
  }
  if (rc != SQLITE_DONE) return s.failStep(rc);
  if (s.kind.returnsRows) {
    s.hasResult = true;
    s.done = true;
    s.rowCount = -1;
  } else {
    s.rowCount = changesOf(c.db, changedBefore);
  }
  return kSuccess;
}

void Engine::handOutRows(Statement& s, std::shared_ptr<const BufferedRows> rows) {
  s.sharedRows = std::move(rows);
  s.useBuffer = true;
  s.bufferNext = 0;
  s.hasResult = true;
  s.rowCount = -1;
}

RETCODE Engine::executeListing(Statement& s, bool authorityRead) {
  Connection& c = *s.conn;
  CatalogVersion::Version now = c.catalog.now(c);
  if (int read = authorityRead ? SQLITE_OK : c.refreshAuthority(now); read != SQLITE_OK) {
    return postSqlite(s.handle, nullptr, read);
  }
  if (const ListingCache::Answer* kept = c.listings.find(s.rewrite, now)) {
    handOutRows(s, kept->rows);
    return kSuccess;
  }
  ClientCall call(c, &s.names);
  if (s.stmt == nullptr) {
    int prepared = sqlite3_prepare_v2(c.db, s.rewrite.sql.c_str(), -1, &s.stmt, nullptr);
    if (prepared != SQLITE_OK) return postSqlite(s.handle, c.db, prepared);
    s.kind = kindOf(s.stmt, s.rewrite.tokens, false);
    describeProgram(s, now);
  }
  RETCODE bound = bindInputs(s);
  if (bound != kSuccess) return bound;
  return readListing(s, sqlite3_step(s.stmt), std::move(now));
}

// Reads a listing to its end, keeps it in the connection's cache and hands it out from there;
// `rc` is the first step's code.
RETCODE Engine::readListing(Statement& s, int rc, CatalogVersion::Version at) {
  Connection& c = *s.conn;
  auto rows = std::make_shared<BufferedRows>();
  const int count = static_cast<int>(s.columns.size());
  for (; rc == SQLITE_ROW; rc = sqlite3_step(s.stmt)) {
    rows->push_back(rowOf(s.stmt, count));
  }
  s.afterStep(rc);
  if (rc != SQLITE_DONE) return s.failStep(rc);
  sqlite3_reset(s.stmt);
  if (!s.kind.writes) c.listings.store(s.rewrite, std::move(at), {s.columns, rows});
  handOutRows(s, std::move(rows));
  return kSuccess;
}

RETCODE Engine::executePositioned(Statement& s) {
  Connection& c = *s.conn;
  const Rewrite& rw = s.rewrite;
  auto standsOnTarget = [&](const Statement& other) {
    if (&other == &s || other.conn != &c || !other.currentRowid()) {
      return false;
    }
    int hidden = static_cast<int>(other.columns.size());
    const char* table = sqlite3_column_table_name(other.stmt, hidden);
    const char* db = sqlite3_column_database_name(other.stmt, hidden);
    return table != nullptr && db != nullptr && sameNameIgnoringCase(table, rw.targetTable) &&
           sameNameIgnoringCase(db, rw.targetDb);
  };
  Statement* chosen = nullptr;
  auto name = c.cursorNames.find(rw.cursorName);
  Statement* bound = name == c.cursorNames.end() ? nullptr : statement(name->second);
  if (bound != nullptr) {
    if (!standsOnTarget(*bound)) return post(s.handle, "24000", 950031, "the cursor is not on a row");
    chosen = bound;
  } else {
    std::vector<Statement*> candidates;
    bool moved = false;  // a cursor stands on a row its description does not name
    for (HSTMT h : c.statements) {
      Statement* other = statement(h);
      if (other == nullptr) continue;
      if (standsOnTarget(*other)) candidates.push_back(other);
      else if (other != &s && other->onRow && other->tracksRowid &&
               other->programWidth() != static_cast<int>(other->columns.size()) + 1)
        moved = true;
    }
    if (candidates.empty() && moved) {
      return post(s.handle, "24000", 950031, "the cursor's columns moved since it fetched");
    }
    std::vector<Statement*> forUpdate;
    for (Statement* candidate : candidates) {
      if (candidate->rewrite.forUpdate) forUpdate.push_back(candidate);
    }
    if (candidates.size() == 1) chosen = candidates[0];
    else if (forUpdate.size() == 1) chosen = forUpdate[0];
    if (chosen == nullptr) return post(s.handle, "34000", 950030, "no single cursor stands on a row");
  }
  // The one read a change on unmoved data costs: where the data the cursor's rows were read
  // from stand. It is held from here, so that the rows read ahead and the change read the data
  // at that version.
  const std::optional<int64_t> dataVersion = c.catalog.holdDataVersion(c, rw.targetDb);
  struct Release {
    CatalogVersion& catalog;
    ~Release() { catalog.releaseDataVersion(); }
  } release{c.catalog};
  // The chosen cursor's remaining rows are read first, so that the change cannot disturb its scan.
  if (!chosen->useBuffer) {
    int width = sqlite3_column_count(chosen->stmt);
    auto readRow = [&]() { return rowOf(chosen->stmt, width); };
    chosen->buffer.push_back(readRow());
    ClientCall call(c, &chosen->names);
    int rc;
    while ((rc = sqlite3_step(chosen->stmt)) == SQLITE_ROW) chosen->buffer.push_back(readRow());
    chosen->afterStep(rc);
    if (rc != SQLITE_DONE) return postSqlite(s.handle, c.db, rc);
    chosen->useBuffer = true;
    chosen->bufferNext = 1;
    // Read in the read transaction the cursor's row was fetched in, which the held probe joined.
    chosen->readAheadAt = Statement::ReadAt{dataVersion, chosen->fetchEpoch, chosen->fetchChanges,
                                            chosen->fetchMoves, std::nullopt};
  }
  c.cursorNames[rw.cursorName] = chosen->handle;
  return changeFetchedRow(s, *chosen, dataVersion);
}

}  // namespace qbx::engine
