// The prepare of a client's text, run at once or deferred to its execute: the call, the rewrite,
// the authority's read, the handlers, a listing's kept answer, the program from the kept
// statements or SQLite, its description and an immediate statement's run, step by step in that
// order. A file of its own because every text a client sends passes here first.

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/interface/backend.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/authority/statementnames.h"
#include "platform/qbx/rewrite/rewriter.h"
#include "platform/qbx/rewrite/tokens.h"
#include "platform/qbx/session/callundo.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/handlers/handlers.h"
#include "platform/qbx/session/keptprogram.h"
#include "platform/qbx/session/pipeline/requesttransaction.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/session/statementkind.h"
#include "platform/qbx/versions/catalogversion.h"
#include "platform/qbx/versions/listingcache.h"

namespace qbx::engine {

namespace {

bool succeeded(RETCODE rc) { return rc == kSuccess || rc == kSuccessWithInfo; }

// What SQLite left of the text after its first statement is read with SQLite's blanks: a
// vertical tab there is refused as the start of another statement, as SQLite refuses one where no
// ";" ends the statement before it ("SELECT 1\v" is an unrecognized token).
bool onlyBlanks(const char* tail) {
  for (; tail != nullptr && *tail != '\0'; ++tail) {
    if (!isSqlBlank(*tail)) return false;
  }
  return true;
}

// The first word is found as the cursor finds it (isDeferredStatement), so that a text it sends
// as a call is answered as one; what follows the word is read by SQLite's rules, as the call's
// own parse reads it (a form feed too).
bool isCallText(std::string_view text) {
  size_t i = text.find_first_not_of(kLocaleBlanks);
  if (i == std::string_view::npos || text.size() - i < 4) return false;
  if (!sameNameIgnoringCase(text.substr(i, 4), "CALL")) return false;
  return text.size() == i + 4 || isSqlBlank(text[i + 4]) || text[i + 4] == '*';
}

}  // namespace

RETCODE Engine::prepare(HSTMT stmt, const char* text, int32_t length) {
  const UndoOnThrow undo([&]() noexcept { statement(stmt)->finalize(); });
  std::string_view statementText;
  // A prepare replaces the statement whether or not it succeeds: an execute after a refused one
  // runs nothing.
  statement(stmt)->finalize();
  if (!readText(text, length, &statementText)) {
    return post(stmt, "S1090", 950009, "invalid string length");
  }
  Statement& s = *statement(stmt);
  CatalogVersion::SharedRead shared(s.conn->catalog, false);
  return answerWhereTransactionEnded(*s.conn, stmt, prepareText(s, statementText, false, shared));
}

RETCODE Engine::execDirect(HSTMT stmt, const char* text, int32_t length) {
  const UndoOnThrow undo([&]() noexcept { statement(stmt)->finalize(); });
  std::string_view statementText;
  statement(stmt)->finalize();
  if (!readText(text, length, &statementText)) {
    return post(stmt, "S1090", 950009, "invalid string length");
  }
  Statement& s = *statement(stmt);
  // Declared before the prepare: the step below reads in the transaction the prepare's version
  // read began, where the statement only reads.
  CatalogVersion::SharedRead shared(s.conn->catalog, false);
  RETCODE rc = prepareText(s, statementText, true, shared);
  if (succeeded(rc) && !s.immediate) {
    const RETCODE ran = executeStatement(s, true);
    if (ran != kSuccess) rc = ran;
  }
  return answerWhereTransactionEnded(*s.conn, stmt, rc);
}

RETCODE Engine::prepareText(Statement& s, std::string_view text, bool runAlways,
                            CatalogVersion::SharedRead& shared) {
  s.finalize();
  Connection& c = *s.conn;
  // Read once where it is asked twice: for the deferral and for the statement cache below.
  const bool deferredText = isDeferredStatement(text);
  const bool deferred = runAlways || deferredText;
  if (isCallText(text)) return prepareCall(s, text, deferred);
  if (const auto ended = rewriteText(s, text)) return *ended;
  CatalogVersion::Version now;
  if (const auto ended = readAuthorityFor(s, deferred, shared, &now)) return *ended;
  if (const auto ended = runHandler(s)) return *ended;
  if (const auto ended = answerFromListing(s, now)) return *ended;
  // The program's prepare, its describe and an immediate run are the client's call.
  ClientCall call(c, &s.names);
  ProgramDescription keptDescription;
  if (const auto ended = prepareProgram(s, deferredText, deferred, &keptDescription)) {
    return *ended;
  }
  s.kind = kindOf(s.stmt, s.rewrite.tokens, s.rewrite.positioned);
  afterProgram(c, s.kind, shared);
  if (!takeKeptDescription(s, std::move(keptDescription), c.authorityVersion())) {
    describeProgram(s, c.authorityVersion());
  }
  if (deferred) {
    s.prepared = true;
    return kSuccess;
  }
  return runImmediately(s);
}

RETCODE Engine::prepareCall(Statement& s, std::string_view text, bool deferred) {
  s.call = s.conn->procedures.parsed(text);
  if (!s.call) return post(s.handle, "37000", 950011, "not a valid procedure call");
  s.isCall = true;
  s.rewrite.markerCount = s.call->markers;
  s.rewrite.firstWord = "CALL";
  s.prepared = true;
  if (!deferred) {
    RETCODE rc = executeStatement(s);
    s.prepared = false;
    s.immediate = true;
    return rc;
  }
  return kSuccess;
}

std::optional<RETCODE> Engine::rewriteText(Statement& s, std::string_view text) {
  Connection& c = *s.conn;
  RewriteError error;
  bool rewritten = rewriteStatement(text, c, &s.rewrite, &error);
  // The rewriter's questions of the account are the first reads of a schema another connection
  // changed: where SQLite read it untrusted, it is read trusted and the text rewritten again.
  if (!rewritten && c.readSchemasTrustedAfter(error.sqliteCode)) {
    s.rewrite = Rewrite{};
    error = RewriteError{};
    rewritten = rewriteStatement(text, c, &s.rewrite, &error);
  }
  if (!rewritten) {
    if (error.sqliteCode != SQLITE_OK) {
      // The schema could not be read; the failure may have rolled back.
      c.catalog.afterStatement(error.sqliteCode, false);
      return postSqlite(s.handle, c.db, error.sqliteCode);
    }
    return post(s.handle, error.state, error.native, error.message);
  }
  s.names = namesOf(s.rewrite.tokens);
  return std::nullopt;
}

std::optional<RETCODE> Engine::readAuthorityFor(Statement& s, bool deferred,
                                                CatalogVersion::SharedRead& shared,
                                                CatalogVersion::Version* now) {
  Connection& c = *s.conn;
  const Rewrite& rw = s.rewrite;
  // What the account gives the user now, before the handlers or the authorizer judge the text (a
  // call is judged where it runs: only a client procedure's body meets the authorizer); a text
  // refused as written needs none. A listing reads it at the version its cache is asked at.
  s.listing = deferred && ListingCache::cachesAnswersOf(rw);
  afterRewrite(rw, shared);
  if (s.listing) *now = c.catalog.now(c);
  if (int read = s.listing ? c.refreshAuthority(*now) : c.refreshAuthority(); read != SQLITE_OK) {
    return postSqlite(s.handle, nullptr, read);
  }
  return std::nullopt;
}

namespace {

// A handler's work as one write (requesttransaction.h), committed with its answer.
RETCODE runHandlerAsOneWrite(Statement& s, StatementHandler handler) {
  Connection& c = *s.conn;
  WriteScope write(c);
  if (write.opened() != SQLITE_OK) return postSqlite(s.handle, c.db, write.opened());
  const RETCODE handled = handler(s, s.rewrite.tokens);
  if (!succeeded(handled)) return handled;
  if (const int committed = write.commit(); committed != SQLITE_OK) {
    return postSqlite(s.handle, c.db, committed);
  }
  return handled;
}

}  // namespace

std::optional<RETCODE> Engine::runHandler(Statement& s) {
  const Handling handling = handlingOf(s);
  if (handling.handler == nullptr) return std::nullopt;
  const RETCODE handled = handling.writes ? runHandlerAsOneWrite(s, handling.handler)
                                          : handling.handler(s, s.rewrite.tokens);
  // Each handler changes a schema or the meta tables, or undid what it began.
  s.conn->catalog.invalidateKept();
  s.finalize();
  s.immediate = succeeded(handled);
  s.rowCount = 0;
  return handled;
}

std::optional<RETCODE> Engine::answerFromListing(Statement& s,
                                                 const CatalogVersion::Version& now) {
  if (!s.listing) return std::nullopt;
  const ListingCache::Answer* kept = s.conn->listings.find(s.rewrite, now);
  if (kept == nullptr) return std::nullopt;
  s.columns = kept->columns;
  s.descriptionNumber = ++descriptionCounter_;
  s.prepared = true;
  return kSuccess;
}

std::optional<RETCODE> Engine::prepareProgram(Statement& s, bool deferredText, bool deferred,
                                              ProgramDescription* keptDescription) {
  Connection& c = *s.conn;
  const char* tail = nullptr;
  const int rc = prepareProgramForms(s, mayKeepProgram(s, deferredText), deferred,
                                     settings().literalParameters, &tail, keptDescription);
  if (rc != SQLITE_OK) {
    RETCODE posted = postSqlite(s.handle, c.db, rc);
    s.finalize();
    return posted;
  }
  if (!onlyBlanks(tail)) {
    s.finalize();
    return post(s.handle, "37000", 950011, "only one statement may be sent");
  }
  if (s.stmt == nullptr) {  // an empty text
    s.immediate = true;
    return kSuccess;
  }
  return std::nullopt;
}

RETCODE Engine::runImmediately(Statement& s) {
  Connection& c = *s.conn;
  // Runs to the end here and keeps no rows: in the read its prepare shares, or as a write.
  StatementTransaction transaction(c, s.kind, false);
  if (const int readied = transaction.beforeStep(); readied != SQLITE_OK) {
    RETCODE posted = postSqlite(s.handle, c.db, readied);
    s.finalize();
    return posted;
  }
  RETCODE bound = bindInputs(s);
  if (bound != kSuccess) {
    s.finalize();
    return bound;
  }
  const int64_t changedBefore = sqlite3_total_changes64(c.db);
  const int rc = transaction.run(s.stmt, [&] { return stepProgram(s, true); });
  s.afterStep(rc);
  if (rc != SQLITE_DONE) {
    RETCODE posted = postSqlite(s.handle, c.db, rc);
    s.finalize();
    return posted;
  }
  int32_t changes = changesOf(c.db, changedBefore);
  s.finalize();
  s.immediate = true;
  s.rowCount = changes;
  return kSuccess;
}

}  // namespace qbx::engine
