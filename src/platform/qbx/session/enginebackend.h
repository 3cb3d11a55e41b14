#pragma once

// The engine as the back end behind the QBX functions: it maps the handles onto environments,
// connections and statements and carries each call through them. A header of its own for the
// one class the call interface reaches; the session's source files define its members.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/interface/backend.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/engine.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/versions/catalogversion.h"

namespace qbx::engine {

class Engine : public Backend {
 public:
  explicit Engine(EngineSettings settings);
  ~Engine() override;

  RETCODE allocEnv(HENV env) override;
  RETCODE allocConnect(HENV env, HDBC dbc) override;
  RETCODE setConnectOption(HDBC dbc, int16_t option, int32_t value, const char* text) override;
  RETCODE connect(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                  int32_t accountLength) override;
  RETCODE connectAs(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                    int32_t accountLength, const char* user, int32_t userLength,
                    const char* password, int32_t passwordLength) override;
  RETCODE allocStmt(HDBC dbc, HSTMT stmt) override;
  RETCODE freeStmt(HSTMT stmt, int16_t option) override;
  RETCODE prepare(HSTMT stmt, const char* text, int32_t length) override;
  RETCODE execDirect(HSTMT stmt, const char* text, int32_t length) override;
  RETCODE execute(HSTMT stmt) override;
  RETCODE numParams(HSTMT stmt, int16_t* count) override;
  RETCODE bindParameter(HSTMT stmt, int16_t number, int16_t paramType, int16_t cType,
                        int16_t sqlType, uint32_t precision, int16_t scale, void* buffer,
                        int32_t bufferLength, int32_t* indicator) override;
  RETCODE rowCount(HSTMT stmt, int32_t* count) override;
  RETCODE numResultCols(HSTMT stmt, int16_t* count) override;
  RETCODE describeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax,
                      int16_t* nameLength, int16_t* sqlType, uint32_t* precision, int16_t* scale,
                      int16_t* nullable) override;
  RETCODE colAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                        int16_t textMax, int16_t* textLength, int32_t* number) override;
  RETCODE fetch(HSTMT stmt) override;
  RETCODE getData(HSTMT stmt, int16_t column, int16_t cType, void* buffer, int32_t bufferLength,
                  int32_t* indicator) override;
  RETCODE getRow(HSTMT stmt, int16_t first, int16_t count, const ColumnTarget* targets,
                 int16_t* done) override;
  RETCODE getInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax,
                  int16_t* length) override;
  RETCODE transact(HENV env, HDBC dbc, int16_t type) override;
  RETCODE disconnect(HDBC dbc) override;
  RETCODE freeConnect(HDBC dbc) override;
  RETCODE freeEnv(HENV env) override;
  bool catalogVersion(HDBC dbc, std::vector<int64_t>* version) override;
  void openMoment(HDBC dbc) override;

  const EngineSettings& settings() const { return settings_; }
  Statement* statement(HSTMT handle);
  Connection* connection(HDBC handle);
  uint64_t nextFetchNumber() { return ++fetchCounter_; }
  RETCODE descriptionNumber(HSTMT stmt, uint64_t* number) override;

 private:
  RETCODE connectCommon(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                        int32_t accountLength, const std::string* user, std::string_view password);
  // `shared`: where the text only reads, its version read, prepare and describe (and, run as it
  // is prepared, the caller's step) share the read transaction it opens.
  RETCODE prepareText(Statement& s, std::string_view text, bool runAlways,
                      CatalogVersion::SharedRead& shared);
  // The steps of prepareText, in the order it takes them. Each that may end the prepare answers
  // the call's return code where it does, and none where the next step follows.
  RETCODE prepareCall(Statement& s, std::string_view text, bool deferred);
  std::optional<RETCODE> rewriteText(Statement& s, std::string_view text);
  // `*now`: the catalog version a listing's cache is asked at, read here for a listing only.
  std::optional<RETCODE> readAuthorityFor(Statement& s, bool deferred,
                                          CatalogVersion::SharedRead& shared,
                                          CatalogVersion::Version* now);
  std::optional<RETCODE> runHandler(Statement& s);
  std::optional<RETCODE> answerFromListing(Statement& s, const CatalogVersion::Version& now);
  // `deferredText`: the text's first word defers it, so that a kept statement may serve;
  // `*keptDescription`: the description a kept program came with, none for another.
  std::optional<RETCODE> prepareProgram(Statement& s, bool deferredText, bool deferred,
                                        ProgramDescription* keptDescription);
  RETCODE runImmediately(Statement& s);
  // `authorityRead`: the authority was read for this very call already (a text run as it is
  // prepared).
  RETCODE executeStatement(Statement& s, bool authorityRead = false);
  // The statement's step, made once more where SQLite read a changed schema untrusted for it.
  int stepTrustingSchemas(Statement& s);
  // The program's run at its execute: a query to its first row (`toEnd`: through all its rows),
  // anything else to its end, the rows of a write's RETURNING not kept.
  int stepProgram(Statement& s, bool toEnd);
  // A CALL's execution: a ZV procedure, a native one, or the account's procedure body.
  RETCODE runCall(Statement& s);
  // Binds a procedure body's arguments: the call's markers and literals.
  RETCODE bindCallArguments(Statement& s);
  RETCODE executePositioned(Statement& s);
  // The positioned change on the row `cursor` stands on (positioned.cpp). `dataVersion`: the
  // data version of the target's database, held since the cursor's rows were read ahead where
  // they were read for this change.
  RETCODE changeFetchedRow(Statement& s, Statement& cursor, std::optional<int64_t> dataVersion);
  // The same after the row at the rowid proved to be the fetched one, in one transaction.
  RETCODE changeProvenRow(Statement& s, Statement& cursor, int64_t rowid);
  // The proof and the change, in the transaction changeProvenRow holds.
  RETCODE proveAndChange(Statement& s, Statement& cursor, int64_t rowid);
  // Steps the change on `rowid`: SQLite's code, or with `*bound` a failed bind.
  int stepPositioned(Statement& s, int64_t rowid, RETCODE* bound);
  // The change on `rowid` made and answered, undone where it changed more than one row. With
  // `busy`, a change that is its own transaction and met another's write before it wrote sets
  // `*busy` and answers nothing, so that it can be made again.
  RETCODE changeOneRow(Statement& s, int64_t rowid, bool* busy = nullptr);
  RETCODE executeListing(Statement& s, bool authorityRead);
  RETCODE readListing(Statement& s, int rc, CatalogVersion::Version at);
  static void handOutRows(Statement& s, std::shared_ptr<const BufferedRows> rows);
  RETCODE bindInputs(Statement& s);
  // The one place where a statement's description follows its program: describes `s` at `now`
  // from the program SQLite runs. `stepped`: the program was just stepped, so SQLite prepared it
  // for the tables as they are, and it is described again where SQLite prepared it again since
  // it was described. Otherwise, where the catalog version moved since, it is prepared again
  // here first, and a text that no longer prepares answers SQLite's error.
  RETCODE describeWhereMoved(Statement& s, const CatalogVersion::Version& now, bool stepped);
  // After a step of `s` made where the request's read was released before it (a write, a
  // transaction begun or ended), so that SQLite stepped another moment than the version the
  // request pinned: where a schema moved since `pinned`, the answer is described from the
  // program, names included, under a new number.
  void describeWhereLeftMoment(Statement& s, const CatalogVersion::Version& pinned);
  // Describes `s` from its program as it stands, at the version `at`.
  // `keysAtThatVersion`: `at` was read for this request and answers the key questions too.
  void describeProgram(Statement& s, CatalogVersion::Version at, bool keysAtThatVersion = false);
  // Before a Describe of a statement that is not running: its description as SQLite would
  // prepare it now.
  RETCODE describeCurrent(Statement& s);
  RETCODE transactOne(Connection& c, int16_t type);
  void dropStatement(HSTMT handle);

  EngineSettings settings_;
  std::set<HENV> envs_;
  std::map<HDBC, std::unique_ptr<Connection>> connections_;
  std::map<HSTMT, std::unique_ptr<Statement>> statements_;
  Statement* lastStatement_ = nullptr;  // the statement a fetch loop keeps asking for
  uint64_t fetchCounter_ = 0;
  uint64_t descriptionCounter_ = 0;
};

}  // namespace qbx::engine
