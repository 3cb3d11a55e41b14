#pragma once

// The engine's inner objects: connections to accounts, statements over SQLite, and the back end
// that maps QBX handles onto them. Shared by the engine's source files only.

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/qbx/backend.h"
#include "platform/qbx/columndesc.h"
#include "platform/qbx/engine.h"
#include "platform/qbx/rewriter.h"
#include "platform/qbx/statementcache.h"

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

// One value of a buffered row (procedure results, rows read ahead of a positioned change).
struct Cell {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string text;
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

// A table, or an association or multivalued column of one, that ZV.FINDIT matches names against.
struct FindItCandidate {
  std::string table;
  std::optional<std::string> sub;
  bool view = false;
  int64_t typeCode = 2;
};

using BufferedRows = std::vector<std::vector<Cell>>;

// Where a connection's catalog stands: the one place that reads and compares the version every
// cache of the connection keeps its answers at (the engine's cache rules, in its design). A
// version is the connection's epoch, the change counter of the account's meta tables and the
// schema version of each database read; two versions are equal only while nothing a cache
// keeps can have changed. The epoch moves on every rollback of any kind and on everything the
// connection does that can change a schema or a meta table, since a rolled-back change puts
// SQLite's schema version back and the next change reaches the same number again. Another
// connection's commit shows in the schema versions (a schema change) or in the counter (which
// triggers on the meta tables raise); one that changed client rows only moves neither.
class CatalogVersion {
 public:
  using Version = std::vector<int64_t>;

  CatalogVersion() = default;
  CatalogVersion(const CatalogVersion&) = delete;
  CatalogVersion& operator=(const CatalogVersion&) = delete;
  ~CatalogVersion() { clear(); }

  // Where all the connection's databases stand now.
  Version now(Connection& c);
  // Where main and `database` stand now: all that a listing of that one database reads.
  Version now(Connection& c, const std::string& database);
  // Something kept may no longer hold: no version read before equals one read after.
  void move() { ++epoch_; }
  // After a statement of the connection stopped with `rc` (a row, its end or a failure): a
  // failure may have rolled back (SQLite undoes a transaction on some errors), and a finished
  // statement other than plain DML may have changed a schema.
  void afterStatement(sqlite3_stmt* stmt, int rc);
  // Finalizes the probes; before the database closes.
  void clear();

  // While one lives (`shared`), the probes of a version read stay on their rows until end():
  // the read transaction they begin on main stays open, and the statement stepped meanwhile
  // reads in it rather than locking and unlocking main once more.
  class SharedRead {
   public:
    SharedRead(CatalogVersion& version, bool shared);
    ~SharedRead() { end(); }
    SharedRead(const SharedRead&) = delete;
    SharedRead& operator=(const SharedRead&) = delete;
    // Shares the version reads from here on; a statement that turns out to write ends it before
    // its step.
    void begin();
    void end();

   private:
    CatalogVersion& version_;
    bool shared_;
  };

 private:
  // The version read first in the server's current request, by database: what the later reads
  // of the same request answer while the connection moves nothing.
  struct Remembered {
    uint64_t request = 0;  // 0: nothing remembered
    int64_t epoch = 0;
    int64_t counter = 0;
    std::vector<std::pair<std::string, int64_t>> schemas;
    const int64_t* schemaOf(const std::string& database) const;
  };
  // The version the request read before, or none where it read no such version whole.
  std::optional<Version> remembered(uint64_t request,
                                    const std::vector<const std::string*>& databases) const;
  // Remembers `now`, read whole in `request`; where the request read parts of it before, gives
  // those parts the values read first.
  void remember(uint64_t request, const std::vector<const std::string*>& databases, Version& now);
  Version readAndWalk(Connection& c, const std::vector<const std::string*>& databases, bool* whole);
  // The probe kept under `key`, prepared from `sqlOf()` the first time it is asked for.
  template <class SqlOf>
  sqlite3_stmt* probe(Connection& c, const std::string& key, SqlOf&& sqlOf);
  Version versionOf(Connection& c, const std::vector<const std::string*>& databases);
  // `*whole`: every part was read (no probe refused or met a lock).
  Version readVersion(Connection& c, const std::vector<const std::string*>& databases, bool* whole);
  // Where main's schema version stands in a version: after the epoch and the counter.
  static constexpr size_t kMainSchemaAt = 2;

 public:
  // Where the schemas' parts begin, main's first; a version of main alone has one, and each
  // attached schema adds one.
  static constexpr size_t kMainSchemaPart = kMainSchemaAt;
  static constexpr size_t kWholeVersionParts = kMainSchemaAt + 1;
  // Whether any schema's part differs between the versions (or one has parts the other lacks).
  static bool schemasDiffer(const Version& before, const Version& now);

 private:
  int64_t epoch_ = 0;
  int64_t unreadVersions_ = 0;                    // counts down: below every version read
  // "db", "" for the counter, " data_version" for main's commits.
  std::map<std::string, sqlite3_stmt*> probes_;
  // Whether every meta table counts its changes, as last read at main's schema version
  // `mainSchemaSeen_`; while one does not, main's data version stands in for the counter.
  bool countedMetaChanges_ = true;
  std::optional<int64_t> mainSchemaSeen_;
  Remembered remembered_;
  // The probes left on their rows for a SharedRead, and whether one is open.
  void releaseStanding();
  std::vector<sqlite3_stmt*> standing_;
  bool sharing_ = false;
};

// The number of the server's current request (beginRequest); 0 where nothing numbers them.
uint64_t currentRequest();

// How long the connection waits for another connection's lock: SQLite's busy handler, with the
// busy time-out for each request of the server's client in all (beginRequest), so that a request
// whose version reads, listings and statement meet the same lock waits it once; without
// numbered requests each wait has its own.
class LockWait {
 public:
  LockWait() = default;
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;

  // Installed as the login opens the account, which is one wait of its own: its waits share one
  // time-out until loggedIn().
  void install(sqlite3* db, int32_t timeoutMs);
  void loggedIn() { login_ = false; }

 private:
  static int busy(void* self, int attempts);
  // Sleeps a step and answers true while the request's wait has time left.
  bool waitMore(int attempts);
  std::chrono::milliseconds timeout_{0};
  uint64_t request_ = 0;
  std::chrono::steady_clock::duration waited_{};
  bool login_ = false;
};

// The answers of the catalog's listing templates on one connection, kept at the catalog version
// they were read at (the engine's cache rules): the catalog relists every table on each of its
// requests, and a listing costs SQLite a walk of every schema. Only the dictionary's own listings are kept (run inside
// its CatalogListingScope, never a client's statement), only when they ran to their end, and a
// kept answer is given only where the client call it replaces would have answered the same.
class ListingCache {
 public:
  struct Answer {
    std::vector<ColumnDesc> columns;
    std::shared_ptr<const BufferedRows> rows;
  };
  using Version = CatalogVersion::Version;

  ListingCache() = default;
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

  // A read-only text without client markers that the catalog runs as its own listing.
  static bool keeps(const Rewrite& rewrite);
  // The kept answer of the text at `now`, or null; null too while the caches are off or the
  // client is gone (the call would be interrupted).
  const Answer* find(const Rewrite& rewrite, const Version& now) const;
  void store(const Rewrite& rewrite, Version at, Answer answer);
  void clear() { entries_.clear(); }

  // Larger listings run in SQLite every time rather than being held.
  static constexpr size_t kMaxRows = 100000;
  static constexpr size_t kMaxEntries = 64;

 private:
  struct Entry {
    Version at;
    Answer answer;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

// A call's text as read once: the procedure's name and its arguments as written, each marker
// as "?n".
struct ParsedCall {
  std::string name;
  std::vector<std::string> args;
  int markers = 0;
};

// ZV.FINDIT's candidates of one scope as last listed to the end, and for each form of name a
// lookup tries (the name, its identifier form, and each again without regard to case) the first
// candidate in listing order that has it, so that a lookup costs the same at any number of
// tables. Kept at the catalog version of the scope (the engine's cache rules), with the answer
// each name asked at that version was given: its candidate, or none (ProcedureCache in
// procedures.cpp).
struct FindItScope {
  CatalogVersion::Version at;
  std::vector<FindItCandidate> candidates;
  std::array<std::unordered_map<std::string, size_t>, 4> firstOfForm;
  std::unordered_map<std::string, std::optional<size_t>> answers;
};

// What a connection keeps for its procedure calls, which the dictionary makes for every name it
// looks up: the calls it has read, ZV.FINDIT's candidates per "db/files" scope, and the one
// statement that reads an argument's value as SQLite sees it.
class ProcedureCache {
 public:
  ProcedureCache() = default;
  ProcedureCache(const ProcedureCache&) = delete;
  ProcedureCache& operator=(const ProcedureCache&) = delete;
  ~ProcedureCache() { clear(); }

  // The call `text` reads as, read on its first use; null when it is no call.
  std::shared_ptr<const ParsedCall> parsed(std::string_view text);
  // "SELECT ?1", prepared once; null when it cannot be.
  sqlite3_stmt* argumentReader(sqlite3* db);
  // Forgets everything and finalizes the statement; before the database closes.
  void clear();

  std::map<std::string, FindItScope> findItScopes;

  // Beyond this many texts the kept calls are forgotten and read again.
  static constexpr size_t kMaxCalls = 64;

 private:
  std::map<std::string, std::shared_ptr<const ParsedCall>, std::less<>> calls_;
  sqlite3_stmt* argumentReader_ = nullptr;
};

// What a connection learnt of its tables' keys: whether a table's primary key is a single
// column, which a describe asks of every table with a key column declared INTEGER, and a table's
// rowid alias declared NOT NULL, which the rewriter asks of every INSERT and UPDATE. The catalog
// describes the same tables again and again and a client writes the same tables, so the answers
// that the key queries gave to their end are kept at the catalog version they were read at (the
// engine's cache rules), and the queries are prepared once per connection.
class TableKeys {
 public:
  TableKeys() = default;
  TableKeys(const TableKeys&) = delete;
  TableKeys& operator=(const TableKeys&) = delete;
  ~TableKeys() { clear(); }

  // `at`: the version the caller read for this answer, which then serves without a read of its own.
  bool singleKeyColumn(Connection& c, const char* database, const char* table,
                       const CatalogVersion::Version* at = nullptr);
  // As Connection::readNotNullRowidKey answers; what could not be read is not kept.
  bool notNullRowidKey(Connection& c, std::string_view database, std::string_view table,
                       std::optional<RowidKey>* key, RewriteError* failure);
  // Forgets every answer and finalizes the query; before the database closes.
  void clear();

 private:
  // Forgets what was learnt at another version than the catalog's now (or than `at`, where the
  // caller read it).
  void follow(Connection& c, const CatalogVersion::Version* at = nullptr);
  // Whether the key has one column; none when the query failed.
  std::optional<bool> countIsOne(Connection& c, const char* database, const char* table);
  CatalogVersion::Version at_;
  std::map<std::string, bool, std::less<>> single_;  // "db\0table"
  std::map<std::string, std::optional<RowidKey>, std::less<>> rowidKeys_;  // "db\0table"
  sqlite3_stmt* query_ = nullptr;
};

// The names a client's statement writes (every word and quoted name of its text, and each
// string where SQLite may read it as a name: never a value) and those it defines for itself (its common table
// expressions), which the authorizer asks when SQLite reports an access from inside one. Read
// from the statement's tokens at each question, which allocates nothing: most statements meet
// no view and are never asked, so that nothing is built at their prepare.
class StatementNames {
 public:
  StatementNames() = default;
  // The tokens stay where they are while the names are asked.
  explicit StatementNames(const std::vector<Token>* tokens) : tokens_(tokens) {}
  bool writes(std::string_view name) const;
  bool defines(std::string_view name) const;
  // The same names as lists, in the order of the text.
  std::vector<std::string> written() const;
  std::vector<std::string> defined() const;

 private:
  const std::vector<Token>* tokens_ = nullptr;
};
StatementNames namesOf(const std::vector<Token>& tokens);

struct Statement {
  HSTMT handle = kNullHandle;
  Connection* conn = nullptr;
  sqlite3_stmt* stmt = nullptr;
  Rewrite rewrite;
  StatementNames names;    // of the rewritten text
  bool prepared = false;   // a deferred statement waits for SQLExecute
  bool immediate = false;  // the text ran at prepare
  bool isCall = false;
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
  bool useBuffer = false;
  BufferedRows buffer;
  // A listing's rows answered from the connection's cache, read in place of `buffer`.
  std::shared_ptr<const BufferedRows> sharedRows;
  // A listing that each execution answers from the connection's cache when it can; it has no
  // SQLite statement until an execution finds no kept answer.
  bool listing = false;
  // A client's statement that goes back to the connection's kept statements at its end, with
  // the authority's version it was judged at.
  bool keepable = false;
  // Prepared from the rewrite's kept form: its literals are bound after the engine's arguments.
  bool bindsLiterals = false;
  // The statement's last step answered a failure, which the reset that closes its result takes
  // from SQLite: such a statement is not kept.
  bool lastStepFailed = false;
  void stepped(int rc) { lastStepFailed = rc != SQLITE_ROW && rc != SQLITE_DONE; }
  std::vector<int64_t> preparedAt;
  size_t bufferNext = 0;
  // The description follows the program SQLite runs, which SQLite prepares again at a step after
  // any schema change: the catalog version it was made at, SQLite's count of the program's
  // re-prepares then, the request that last found it current, and the number that names it
  // (QBXDescriptionNumber), new at every description the engine makes.
  std::vector<int64_t> describedAt;
  int describedPrograms = 0;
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
  void closeResult();
  void finalize();
  // What finalize gives back with a kept program: the description, where it is still the
  // program's own.
  ProgramDescription keptDescription();
};

struct SchemaEntry {
  std::string name;
  bool readOnly = false;
};

class Engine;

// While one lives, SQLite trusts the schemas it reads (SQLITE_DBCONFIG_TRUSTED_SCHEMA), as it
// does at the open, before the connection is configured not to. The engine's own reads that
// follow a schema's move (the walk of main's, the authority's) are where the connection reads a
// schema another connection changed (their steps check each schema): it reads it as the open
// does. Client statements are compiled untrusted all the same, so that a view, a trigger or an
// index whose function is not innocuous is refused where a statement uses it, at the open as
// after a change; a schema read untrusted would instead fail whole, for every statement of the
// session. Each change of the setting makes SQLite prepare every statement of the connection
// again at its next step, so it is made only where a schema moved.
class SchemaReadTrust {
 public:
  explicit SchemaReadTrust(sqlite3* db);
  ~SchemaReadTrust();
  SchemaReadTrust(const SchemaReadTrust&) = delete;
  SchemaReadTrust& operator=(const SchemaReadTrust&) = delete;

 private:
  sqlite3* db_;
  int was_ = 0;
};

class Connection : public RewriteCatalog {
 public:
  Connection(Engine& engine, HENV env, HDBC handle) : env(env), handle(handle), engine_(engine) {}
  ~Connection() override;

  // RewriteCatalog
  std::string ownSchema() const override { return schemaName; }
  bool hasTable(std::string_view db, std::string_view table) const override;
  std::optional<std::string> attachedDatabase(std::string_view qualifier) const override;
  bool slistKey(std::string_view db, std::string_view table, std::string* key,
                RewriteError* failure) const override;
  bool notNullRowidKey(std::string_view db, std::string_view table, std::optional<RowidKey>* key,
                       RewriteError* failure) const override;
  // The same read from SQLite, whatever the connection keeps.
  bool readNotNullRowidKey(std::string_view db, std::string_view table,
                           std::optional<RowidKey>* key, RewriteError* failure) const;

  RETCODE connect(std::string_view account, const std::string* user, std::string_view password);
  void close();
  bool connected() const { return db != nullptr; }
  bool inTransaction() const { return db != nullptr && sqlite3_get_autocommit(db) == 0; }

  // Client statements run under the authorizer and the time bound; `names` are those of the
  // statement judged (null: none known, and every view or trigger is judged as the user's).
  void beginClientCall(const StatementNames* names = nullptr);
  void endClientCall();
  bool clientCall() const { return clientCall_; }
  const StatementNames* judgedNames() const { return judged_; }
  // A view the user may read was met in this call: what SQLite folded of it into the statement
  // is the view's (the authorizer then names its tables with no view).
  bool viewReached = false;
  // Lifts the authorizer and the time bound while the engine runs statements of its own in the
  // middle of a client call: its version probes are no client's reads.
  class OwnStatements {
   public:
    explicit OwnStatements(Connection& c) : c_(c), was_(c.clientCall_) { c.clientCall_ = false; }
    ~OwnStatements() { c_.clientCall_ = was_; }
    OwnStatements(const OwnStatements&) = delete;
    OwnStatements& operator=(const OwnStatements&) = delete;

   private:
    Connection& c_;
    bool was_;
  };
  bool pastDeadline();
  // Reads the grant mode, the user's administrator flag and the grants again when the catalog
  // version moved since they were last read whole; before a client statement is prepared or
  // executed, so that a change made by any connection holds from the session's next statement.
  // Where what was read differs, every prepared statement of the connection is judged again at
  // its next step (one already running goes on). SQLITE_OK, or why they could not be read: then
  // everything that needs a grant or an administrator is refused until a later call reads them.
  int refreshAuthority();
  // The same at `now`, a version of all the connection's databases read by the caller.
  int refreshAuthority(const CatalogVersion::Version& now);
  // A table-level grant, or one on `column` when the privilege reaches a column. Allocates
  // nothing, since the authorizer calls it from inside SQLite.
  bool granted(const char* db, const char* table, const char* privilege,
               const char* column = nullptr) const;
  // The privilege on the table or on any of its columns.
  bool grantedAnyColumn(const char* db, const char* table, const char* privilege) const;
  // A table of main named as one of SQLite's pragma functions, which hides that function.
  bool hidesPragmaFunction(const char* table) const;
  // The authorizer's note of a read: whether the statement prepared reads a table with an index
  // on an expression, since the call began or the flag was cleared. Allocates nothing.
  void noteRead(const char* db, const char* table);
  bool readsExpressionIndex = false;
  // Whether a word or quoted name of the text names such a table (of any schema).
  bool namesExpressionIndexed(const std::vector<Token>& tokens) const;
  // DDL, triggers and the maintenance statements: administrators only where grants are enforced.
  bool mayChangeSchemas() const { return !authority_.enforceGrants || authority_.admin; }
  // Where a statement met a schema SQLite read untrusted and could not use (answered as a corrupt
  // file, "malformed database schema", for a function that is not innocuous), reads every schema
  // again trusted, as the open reads it: true where that was read and the statement may be tried
  // once more.
  bool readSchemasTrustedAfter(int rc);
  // The version the authority was last read whole at; empty while none stands.
  const std::vector<int64_t>& authorityVersion() const { return authorityVersion_; }
  // Whether that version has a part for main and for each attached schema.
  bool versionCoversEverySchema() const {
    return authorityVersion_.size() == CatalogVersion::kWholeVersionParts + schemas.size();
  }

  Engine& engine() { return engine_; }

  HENV env;
  HDBC handle;
  sqlite3* db = nullptr;
  std::string account;
  std::string schemaName;
  std::string user;  // empty without a login
  bool trustedLoader = false;  // the administration tool's own load: no login
  // Whether triggers count the changes of the meta tables (else data_version stands in).
  bool countsMetaChanges = false;
  std::vector<SchemaEntry> schemas;
  int32_t isolation = 1;
  int32_t dm = 0;
  bool emptyNull = false;
  std::string nls;
  std::string loc;
  // The row call may read a result's values through SQLite's value objects (see
  // unprotectedValuesReadable); set once the database is open.
  bool valueObjectsReadable = false;
  std::set<HSTMT> statements;
  // Cursor names bound to the statement they positioned on, until it closes.
  std::map<std::string, HSTMT> cursorNames;
  CatalogVersion catalog;
  LockWait lockWait;
  ListingCache listings;
  // Also the engine's own probes that the rewriter's questions of the account run.
  mutable StatementCache keptStatements;
  TableKeys tableKeys;
  ProcedureCache procedures;

 private:
  RETCODE fail(std::string_view state, int32_t native, std::string_view message);
  // The login met another connection's lock past its wait: refused as a request is.
  RETCODE failLocked();
  RETCODE configure();
  RETCODE attachSchemas();
  Engine& engine_;
  bool clientCall_ = false;
  const StatementNames* judged_ = nullptr;
  std::chrono::steady_clock::time_point deadline_{};
  bool deadlineSet_ = false;
  // One grant as a lookup sees it: names compared ignoring case; column "" for the table.
  struct GrantKey {
    std::string_view db, table, privilege, column;
  };
  struct Grant {
    std::string db, table, privilege, column;
    GrantKey key() const { return {db, table, privilege, column}; }
    bool operator==(const Grant&) const = default;
  };
  struct GrantOrder {
    using is_transparent = void;
    static bool less(const GrantKey& a, const GrantKey& b);
    bool operator()(const Grant& a, const Grant& b) const { return less(a.key(), b.key()); }
    bool operator()(const Grant& a, const GrantKey& b) const { return less(a.key(), b); }
    bool operator()(const GrantKey& a, const Grant& b) const { return less(a, b.key()); }
  };
  // What the account gives this session, read whole at one catalog version.
  struct Authority {
    bool enforceGrants = true;
    bool admin = false;
    std::set<Grant, GrantOrder> grants;
    std::vector<std::string> pragmaNamedTables;  // tables of main that hide a pragma function
    // "db\0table" of each table with an index on an expression, which SQLite matches only
    // against the same literal: a statement reading one keeps its literals.
    std::vector<std::string> expressionIndexed;
    bool operator==(const Authority&) const = default;
  };
  int readAuthority(Authority* into);
  void refuseUntilRead();
  // The authority as read at this catalog version (the engine's cache rules); empty while
  // nothing read whole stands.
  CatalogVersion::Version authorityVersion_;
  Authority authority_;
};

// Runs a client call on the connection under its authorizer and time bound, judging the
// statement's own names where it has them, until the scope ends however it ends: a diagnostic
// that finds no memory must not leave the dictionary's next statements judged as the client's.
class ClientCall {
 public:
  explicit ClientCall(Connection& connection, const StatementNames* names = nullptr)
      : connection_(connection) {
    connection_.beginClientCall(names);
  }
  ~ClientCall() { connection_.endClientCall(); }
  ClientCall(const ClientCall&) = delete;
  ClientCall& operator=(const ClientCall&) = delete;

 private:
  Connection& connection_;
};

class Engine : public Backend {
 public:
  explicit Engine(EngineSettings settings) : settings_(std::move(settings)) {}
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
  // `judged`: the authority was read for this very call already (a text run as it is prepared).
  RETCODE executeStatement(Statement& s, bool judged = false);
  RETCODE executeCall(Statement& s);
  RETCODE executePositioned(Statement& s);
  RETCODE executeListing(Statement& s, bool judged);
  RETCODE readListing(Statement& s, int rc, CatalogVersion::Version at);
  static void handOutRows(Statement& s, std::shared_ptr<const BufferedRows> rows);
  RETCODE bindInputs(Statement& s);
  // The one place where a statement's description follows its program: describes `s` at `now`
  // from the program SQLite runs. `stepped`: the program was just stepped, so SQLite prepared it
  // for the tables as they are, and it is described again where SQLite prepared it again since
  // it was described. Otherwise, where the catalog version moved since, it is prepared again
  // here first, and a text that no longer prepares answers SQLite's error.
  RETCODE describeWhereMoved(Statement& s, const CatalogVersion::Version& now, bool stepped);
  // Describes `s` from its program as it stands, at the version `at`.
  // `keysAtThatVersion`: `at` was read for this request and answers the key questions too.
  void describeProgram(Statement& s, CatalogVersion::Version at, bool keysAtThatVersion = false);
  // Takes the description a kept program came with, where it still holds; false to describe.
  bool takeDescription(Statement& s, ProgramDescription kept, CatalogVersion::Version at);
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

// The row count of the statement that just ran: SQLite's count of its changes, 0 where it
// changed no row (DDL keeps the count of the DML before it); `changedBefore` is the
// connection's total count before the statement.
int32_t changesOf(sqlite3* db, int64_t changedBefore);

// Diagnostics.
RETCODE post(int32_t handle, std::string_view state, int32_t native, std::string_view message,
             RETCODE rc = kError);
// Posts SQLite's failure of `rc` on `db` with its SQLSTATE; answers -1.
RETCODE postSqlite(int32_t handle, sqlite3* db, int rc);
// The SQLSTATE and native code of a SQLite failure with its message.
void mapSqliteFailure(int extendedCode, std::string_view message, std::string* state,
                      int32_t* native, std::string* text);

// Registered SQL functions and the authorizer.
int registerFunctions(Connection& connection);
int authorize(void* connection, int action, const char* a, const char* b, const char* db,
              const char* trigger);
// The pragmas a client may run, as statements or as the functions "pragma_<name>".
bool allowedPragma(std::string_view name);

// Describe.
// `at`: the catalog version the statement is described at, where the caller read it.
std::vector<ColumnDesc> describeColumns(Connection& connection, sqlite3_stmt* stmt, int count,
                                        std::string_view sql,
                                        const CatalogVersion::Version* at = nullptr);
ColumnDesc describeDeclared(std::string_view declared);

// Data conversion.
// Whether the unprotected values of a result row on `db` may be read, not only handed on.
bool unprotectedValuesReadable(sqlite3* db);
RETCODE getColumnData(Statement& s, int column, int16_t cType, void* buffer,
                      int32_t bufferLength, int32_t* indicator);
// Binds one input parameter from its buffer; answers 0 or posts and answers -1.
RETCODE bindValue(Statement& s, sqlite3_stmt* stmt, int index, const ParamBinding& binding);
// The characters of a non-null binding of C type char as bindValue takes them: NUL-terminated
// within the buffer or the indicator's count; none for a length it refuses.
std::optional<std::string_view> boundCharacters(const ParamBinding& binding);
// Writes a value into an output parameter.
void writeOutput(const ParamBinding& binding, const Cell& value);
std::string formatNumber(double value);

// Procedures.
bool parseCall(std::string_view text, std::string* name, std::vector<std::string>* args,
               int* markers);
// Carries out GRANT, REVOKE, DROP TABLE, VIEW and INDEX, ALTER TABLE and CREATE VIEW; false
// when the statement is none of them.
bool runStatementHandler(Statement& s, RETCODE* rc);

// Runs a built-in ZV procedure; false when the name is none of them.
bool runBuiltin(Statement& s, const std::string& name, const std::vector<std::string>& args,
                RETCODE* rc);

}  // namespace qbx::engine
