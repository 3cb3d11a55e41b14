// A client's program as the connection keeps it (keptprogram.h): the choice of its form, its
// kept description, the decision to describe it again, and its return to the kept programs.

#include "platform/qbx/session/keptprogram.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/rewrite/literalparams.h"
#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/rewrite/tokens.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/lockwait.h"

namespace qbx::engine {

bool mayKeepProgram(const Statement& s, bool deferredText) {
  return !s.listing && s.conn->versionCoversEverySchema() && !CatalogDescribeScope::open() &&
         deferredText;
}

// Where the statement reads a table with an index on an expression (SQLite matches such an index
// only against the literal it was made with, so that a parameter would change the plan) or a
// partial index (whose condition SQLite matches against a bound value at every step, preparing
// the program again each time), its literals stay as written: the text names such a table, or
// the authorizer noted a read of one while its literal-bound form prepared.
void Connection::noteRead(const char* database, const char* table) {
  if (table == nullptr || authority_.literalIndexed.empty()) return;
  const std::string_view wanted = database == nullptr ? std::string_view("main") : database;
  for (const std::string& entry : authority_.literalIndexed) {
    const size_t cut = entry.find('\0');
    if (sameNameIgnoringCase(std::string_view(entry).substr(0, cut), wanted) &&
        sameNameIgnoringCase(std::string_view(entry).substr(cut + 1), table)) {
      readsLiteralIndexed = true;
      return;
    }
  }
}

bool Connection::namesLiteralIndexed(const std::vector<Token>& tokens) const {
  if (authority_.literalIndexed.empty()) return false;
  for (const Token& token : tokens) {
    if (token.kind != Token::Kind::Word && token.kind != Token::Kind::Quoted) continue;
    const std::string name = tokenName(token);
    for (const std::string& entry : authority_.literalIndexed) {
      if (sameNameIgnoringCase(std::string_view(entry).substr(entry.find('\0') + 1), name)) {
        return true;
      }
    }
  }
  return false;
}

int prepareProgramForms(Statement& s, bool keep, bool deferred, bool literalParameters,
                        const char** tail, ProgramDescription* keptDescription) {
  Connection& c = *s.conn;
  const Rewrite& rw = s.rewrite;
  auto prepareSql = [&](const std::string& sql) {
    if (!keep) return sqlite3_prepare_v2(c.db, sql.c_str(), -1, &s.stmt, tail);
    s.returnsToCache = true;
    s.authorityAtPrepare = c.authorityVersion();
    return c.statementCache.prepare(c.db, sql, s.authorityAtPrepare, &s.stmt, tail,
                                    keptDescription);
  };
  // A kept statement is prepared from the text with its literals bound (literalparams.h), so
  // that texts differing only in those share it. A literal-bound form that does not prepare
  // leaves the text as written to answer the failure; with the caches off every text runs as
  // written.
  if (keep && cachesEnabled() && literalParameters && !c.namesLiteralIndexed(rw.tokens)) {
    parameterizeLiterals(&s.rewrite);
  }
  // A literal-bound form taken from the cache was prepared at the same version, and judged so then.
  auto prepareForm = [&](const std::string& kept, const std::string& sql) {
    if (!kept.empty()) {
      const bool viewReached = c.viewReached;
      c.readsLiteralIndexed = false;
      if (int keptRc = prepareSql(kept); keptRc == SQLITE_OK && !c.readsLiteralIndexed) {
        s.bindsLiterals = true;
        return keptRc;
      }
      sqlite3_finalize(s.stmt);
      s.stmt = nullptr;
      c.viewReached = viewReached;  // the text as written is judged as if alone
    }
    return prepareSql(sql);
  };
  // The form with the hidden rowid first, where a positioned change may name the row; the text
  // as written where that form does not prepare (a view, a table without rowid).
  int trackedRc = SQLITE_OK;
  auto prepareTrackedFirst = [&] {
    if (deferred && !rw.trackedSql.empty()) {
      trackedRc = prepareForm(rw.literalBoundTrackedSql, rw.trackedSql);
      if (trackedRc == SQLITE_OK && s.stmt != nullptr) {
        s.tracksRowid = true;
        return trackedRc;
      }
      sqlite3_finalize(s.stmt);
      s.stmt = nullptr;
      s.bindsLiterals = false;
    }
    return prepareForm(rw.literalBoundSql, rw.sql);
  };
  int rc = prepareTrackedFirst();
  // A schema read untrusted, met by either form, is read trusted and both forms are tried again
  // in the same order, so that the cursor names its rows as after a fresh login.
  const int failed = rc != SQLITE_OK ? rc : trackedRc;
  if (failed != SQLITE_OK && c.readSchemasTrustedAfter(failed)) {
    sqlite3_finalize(s.stmt);
    s.stmt = nullptr;
    s.bindsLiterals = false;
    rc = prepareTrackedFirst();
  }
  return rc;
}

RETCODE bindLiteralValues(Statement& s, int index) {
  if (!s.bindsLiterals) return kSuccess;
  for (const LiteralArg& arg : s.rewrite.literalArgs) {
    const int rc = arg.integer ? sqlite3_bind_int64(s.stmt, ++index, arg.value)
                               : sqlite3_bind_text(s.stmt, ++index, arg.text.data(),
                                                   static_cast<int>(arg.text.size()),
                                                   SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return postSqlite(s.handle, s.conn->db, rc);
  }
  return kSuccess;
}

// A kept program's description holds for the texts that share the program, since their select
// lists are alike (literals are bound elsewhere only), while SQLite has not prepared it again.
bool takeKeptDescription(Statement& s, ProgramDescription kept, CatalogVersion::Version at) {
  if (kept.number == 0 || kept.tracksRowid != s.tracksRowid || kept.programs != s.programs()) {
    return false;
  }
  s.columns = std::move(kept.columns);
  s.describedAt = std::move(at);
  s.describedPrograms = kept.programs;
  s.describedInRequest = currentRequest();
  s.descriptionNumber = kept.number;
  return true;
}

bool descriptionMoved(const Statement& s, const CatalogVersion::Version& now, bool stepped) {
  // A program just stepped is the one SQLite prepared for the tables as they are: it was
  // described unless SQLite prepared it again since. One not stepped is prepared again where
  // the version moved, since SQLite would.
  const bool reprepared = s.programs() != s.describedPrograms;
  return reprepared || (!stepped && !CatalogVersion::same(now, s.describedAt));
}

RETCODE prepareAgain(Statement& s) {
  Connection& c = *s.conn;
  ClientCall call(c, &s.names);
  sqlite3_stmt* current = nullptr;
  const int rc = sqlite3_prepare_v2(c.db, sqlite3_sql(s.stmt), -1, &current, nullptr);
  if (rc != SQLITE_OK || current == nullptr) {
    sqlite3_finalize(current);
    return postSqlite(s.handle, c.db, rc == SQLITE_OK ? SQLITE_ERROR : rc);
  }
  sqlite3_finalize(s.stmt);
  s.stmt = current;
  if (s.returnsToCache) s.authorityAtPrepare = c.authorityVersion();
  return kSuccess;
}

namespace {

// The description goes with the program only where it was made at the version the program is
// kept at, for the program SQLite runs now.
ProgramDescription keptDescription(Statement& s) {
  const bool current = s.stmt != nullptr && s.descriptionNumber != 0 &&
                       CatalogVersion::same(s.describedAt, s.authorityAtPrepare) &&
                       s.describedPrograms == s.programs();
  if (!current) return {};
  return {std::move(s.columns), s.descriptionNumber, s.describedPrograms, s.tracksRowid};
}

}  // namespace

void releaseProgram(Statement& s) {
  if (s.returnsToCache && s.conn != nullptr) {
    // Read before authorityAtPrepare is handed over, which it compares with.
    ProgramDescription description = keptDescription(s);
    s.conn->statementCache.giveBack(s.stmt, std::move(s.authorityAtPrepare), s.lastStepFailed,
                                    std::move(description));
  } else {
    sqlite3_finalize(s.stmt);
  }
}

}  // namespace qbx::engine
