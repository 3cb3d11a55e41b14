#pragma once

// The QBX call interface: the functions the server uses to reach its database, in QBX
// numbering, in front of whichever back end is installed. Kept in `namespace qbx` so that it can
// never clash with an ODBC driver manager a test client links.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qbx {

using HENV = int32_t;
using HDBC = int32_t;
using HSTMT = int32_t;
using RETCODE = int16_t;

inline constexpr int32_t kNullHandle = -1;

// Return codes.
inline constexpr RETCODE kSuccess = 0;
inline constexpr RETCODE kSuccessWithInfo = 1;
inline constexpr RETCODE kNoData = 100;
inline constexpr RETCODE kError = -1;
inline constexpr RETCODE kInvalidHandle = -2;

// SQLFreeStmt options.
inline constexpr int16_t kClose = 1;
inline constexpr int16_t kDrop = 2;
inline constexpr int16_t kUnbind = 3;
inline constexpr int16_t kResetParams = 4;

// SQLTransact types.
inline constexpr int16_t kCommit = 1;
inline constexpr int16_t kRollback = 2;
inline constexpr int16_t kBegin = 3;

// Parameter types of SQLBindParameter.
inline constexpr int16_t kParamInput = 1;
inline constexpr int16_t kParamInputOutput = 2;
inline constexpr int16_t kParamOutput = 4;

// C types. Dates are {int16 year, uint16 month, uint16 day}, times {uint16 hour, minute, second}.
inline constexpr int16_t kCChar = 1;
inline constexpr int16_t kCFloat = 7;
inline constexpr int16_t kCDouble = 8;
inline constexpr int16_t kCDate = 9;
inline constexpr int16_t kCTime = 10;
inline constexpr int16_t kCLong = -16;

struct DateStruct {
  int16_t year;
  uint16_t month;
  uint16_t day;
};
struct TimeStruct {
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
};

// SQL types.
inline constexpr int16_t kSqlChar = 1;
inline constexpr int16_t kSqlNumeric = 2;
inline constexpr int16_t kSqlDecimal = 3;
inline constexpr int16_t kSqlInteger = 4;
inline constexpr int16_t kSqlSmallint = 5;
inline constexpr int16_t kSqlFloat = 6;
inline constexpr int16_t kSqlReal = 7;
inline constexpr int16_t kSqlDouble = 8;
inline constexpr int16_t kSqlDate = 9;
inline constexpr int16_t kSqlTime = 10;
inline constexpr int16_t kSqlTimestamp = 11;
inline constexpr int16_t kSqlVarchar = 12;

// Indicators and lengths.
inline constexpr int32_t kNullData = -1;
inline constexpr int32_t kNoTotal = -2;  // an output parameter the call left unset
inline constexpr int32_t kNts = -3;

// Connect options.
inline constexpr int16_t kOptIsolation = 108;
inline constexpr int16_t kOptDm = 1002;
inline constexpr int16_t kOptEmptyNull = 1003;
inline constexpr int16_t kOptNls = 1005;
inline constexpr int16_t kOptLoc = 1006;

// Column attributes: the ODBC 2 numbers plus one.
inline constexpr int16_t kColCount = 1;
inline constexpr int16_t kColName = 2;
inline constexpr int16_t kColType = 3;
inline constexpr int16_t kColLength = 4;
inline constexpr int16_t kColPrecision = 5;
inline constexpr int16_t kColScale = 6;
inline constexpr int16_t kColDisplaySize = 7;
inline constexpr int16_t kColNullable = 8;
inline constexpr int16_t kColUnsigned = 9;
inline constexpr int16_t kColMoney = 10;
inline constexpr int16_t kColUpdatable = 11;
inline constexpr int16_t kColAutoIncrement = 12;
inline constexpr int16_t kColCaseSensitive = 13;
inline constexpr int16_t kColSearchable = 14;
inline constexpr int16_t kColTypeName = 15;
inline constexpr int16_t kColTableName = 16;
inline constexpr int16_t kColOwnerName = 17;
inline constexpr int16_t kColQualifierName = 18;
inline constexpr int16_t kColLabel = 19;

RETCODE SQLAllocEnv(HENV* env);
RETCODE SQLAllocConnect(HENV env, HDBC* dbc);
RETCODE SQLSetConnectOption(HDBC dbc, int16_t option, int32_t value, const char* text);
RETCODE SQLConnect(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                   int32_t accountLength);
// SQLConnect with a login: the engine checks the user and password against the account's users.
RETCODE QBXConnectAs(HDBC dbc, const char* server, int32_t serverLength, const char* account,
                     int32_t accountLength, const char* user, int32_t userLength,
                     const char* password, int32_t passwordLength);
RETCODE SQLAllocStmt(HDBC dbc, HSTMT* stmt);
RETCODE SQLFreeStmt(HSTMT stmt, int16_t option);
RETCODE SQLPrepare(HSTMT stmt, const char* text, int32_t length);
RETCODE SQLExecDirect(HSTMT stmt, const char* text, int32_t length);
RETCODE SQLExecute(HSTMT stmt);
RETCODE SQLNumParams(HSTMT stmt, int16_t* count);
RETCODE SQLBindParameter(HSTMT stmt, int16_t number, int16_t paramType, int16_t cType,
                         int16_t sqlType, uint32_t precision, int16_t scale, void* buffer,
                         int32_t bufferLength, int32_t* indicator);
RETCODE SQLRowCount(HSTMT stmt, int32_t* count);
RETCODE SQLNumResultCols(HSTMT stmt, int16_t* count);
RETCODE SQLDescribeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax, int16_t* nameLength,
                       int16_t* sqlType, uint32_t* precision, int16_t* scale, int16_t* nullable);
RETCODE SQLColAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                         int16_t textMax, int16_t* textLength, int32_t* number);
RETCODE SQLFetch(HSTMT stmt);
RETCODE SQLGetData(HSTMT stmt, int16_t column, int16_t cType, void* buffer, int32_t bufferLength,
                   int32_t* indicator);
// Where QBXGetRow puts one column: SQLGetData's C type, buffer, buffer length and indicator.
struct ColumnTarget {
  int16_t cType;
  void* buffer;
  int32_t bufferLength;
  int32_t* indicator;
};
// SQLGetData of `count` columns of the current row in one call, from column `first` (counted
// from 1) into targets[0] on, in order. It stops after the first column whose answer is not
// plain success; *done receives the number of columns read, that column included, and the answer
// is that column's (its records wait for SQLError as SQLGetData's would). A fetch loop pays the
// handle check once a row instead of once a value.
RETCODE QBXGetRow(HSTMT stmt, int16_t first, int16_t count, const ColumnTarget* targets,
                  int16_t* done);
// SQLFetch and, when it answers plain success, QBXGetRow of columns 1 to `count` in the same
// call. *done is 0 when the fetch answered anything else (or `count` is 0): the answer is then the
// fetch's, its records waiting for SQLError as SQLFetch's would; otherwise it is QBXGetRow's.
RETCODE QBXFetchRow(HSTMT stmt, int16_t count, const ColumnTarget* targets, int16_t* done);
// A number that names the statement's result description as it stands: a prepare gives a new
// one, and so do an execute and this call where they found the statement's tables changed since
// it was described, SQLite's program then being another. Before a Describe of a statement that
// is not running, this call describes it as a prepare would now. A caller that keeps what it read
// of SQLNumResultCols, SQLDescribeCol and SQLColAttributes reads them again where it moved.
RETCODE QBXDescriptionNumber(HSTMT stmt, uint64_t* number);
RETCODE SQLGetInfo(HDBC dbc, int16_t infoType, void* buffer, int16_t bufferMax, int16_t* length);
RETCODE SQLTransact(HENV env, HDBC dbc, int16_t type);
RETCODE SQLError(HENV env, HDBC dbc, HSTMT stmt, char* state, int32_t* native, char* message,
                 int16_t messageMax, int16_t* messageLength);
RETCODE SQLDisconnect(HDBC dbc);
RETCODE SQLFreeConnect(HDBC dbc);
RETCODE SQLFreeEnv(HENV env);

class Backend;

// Picks the back end for the process. Called before any environment exists (otherwise it answers
// false and changes nothing); without it the first SQLAllocEnv follows QBX_BACKEND.
bool installBackend(std::unique_ptr<Backend> backend);

// The installed back end, or null before one is installed or chosen.
Backend* installedBackend();

// Makes the back end that QBX_BACKEND's "fake:<file>" names: null, with the reason in `why`,
// when the file cannot be used. The tests' scripted fake registers its loader; until one is
// registered, "fake:" names no back end.
using BackendLoader = std::unique_ptr<Backend> (*)(const std::string& file, std::string* why);
void registerFakeLoader(BackendLoader loader);

// Where the connection's catalog stands now, as the engine's own caches compare it: what a cache
// above the engine keeps a catalog-reading answer at, to be given again only at an equal version.
// False, and no version, for a handle that is no connected connection and for a back end that
// keeps nothing (the scripted fake, the engine with its caches switched off).
bool catalogVersionOf(HDBC dbc, std::vector<int64_t>* version);
// Opens the current request's one moment on the connection, before the layers above read its
// catalog: the read in which the translator's and the dictionary's reads, the prepare and the
// first step of a statement that only reads are made, until the request ends (endRequest) or a
// write of the request gives it up. Nothing for a handle that is no connected connection, and
// for a back end without moments.
void openRequestMoment(HDBC dbc);
// Whether two versions catalogVersionOf answered are the one catalog: the engine's own comparison.
bool sameCatalogVersion(const std::vector<int64_t>& one, const std::vector<int64_t>& other);

// Frees every handle and forgets the back end, so that a test can install the next one.
void resetForTests();

// Asked now and then while a client's statement runs (at most every few hundred milliseconds);
// true interrupts the statement, which then fails as cancelled (S1008). The server installs one
// that answers whether its client has gone; null asks nothing.
using InterruptCheck = bool (*)();
void setInterruptCheck(InterruptCheck check);
// Whether the installed check asks for an interrupt now.
bool interruptRequested();

// What the server's own layers use of the engine beside the calls above: the bounds of a
// client's request, the switch and scopes of the engine's caches, and what the server's bus-error
// handler reads. Declared here so that nothing above the engine includes its inside.

// The server calls this as each request of its client begins: a request that meets another
// connection's lock then waits at most the busy time-out in all, its version reads, listings and
// statements together. Until it is first called, each wait has the whole time-out.
void beginRequest();
// And this as it ends: the read the request held (its one moment) ends with it, so that no read
// stays open while the client thinks. beginRequest ends a request not ended.
void endRequest();
// Back to requests that nothing numbers, as in a process that never called beginRequest: for the
// tests, between one and the next.
void forgetRequests();

// On by default; a test turns every cache off (of the engine and of the dictionary) to compare
// their answers with SQLite's.
bool cachesEnabled();
void setCachesEnabled(bool enabled);

// While one lives on this thread, the statements prepared are the catalog's own listings
// (templates it made, never a client's text), whose answers the engine may keep (the engine's
// cache rules, in its design). The dictionary opens one around the listing of its tables;
// nothing a client sends runs meanwhile.
class CatalogListingScope {
 public:
  CatalogListingScope();
  ~CatalogListingScope();
  CatalogListingScope(const CatalogListingScope&) = delete;
  CatalogListingScope& operator=(const CatalogListingScope&) = delete;
  static bool open();
};

// While one lives on this thread, the statement prepared is the dictionary's description of one
// table ("SELECT *" from a name it quoted itself), prepared and described but never run: its
// reads are judged as an administrator's, everything else as always. A table's description is
// the dictionary's own work, the same for every user of the account, while a client's statement
// is judged by what the user is granted; the dictionary marks its describe where it makes it, and
// the engine's authorizer alone reads the mark. The dictionary opens one around that prepare and
// describe only; nothing a client sends is prepared meanwhile, and no text can ask for it.
class CatalogDescribeScope {
 public:
  CatalogDescribeScope();
  ~CatalogDescribeScope();
  CatalogDescribeScope(const CatalogDescribeScope&) = delete;
  CatalogDescribeScope& operator=(const CatalogDescribeScope&) = delete;
  static bool open();
};

// [A-Za-z][A-Za-z0-9_-]{0,63}: a name that can only ever name a directory inside the root.
bool isAccountName(std::string_view name);

// Whether the file of this device (st_dev) and inode is a database file the engine has open now,
// or the shared index ("-shm") of one that SQLite maps. Safe in a signal handler: it reads a
// fixed table of lock-free atomics, takes no lock and allocates nothing. A file opened while the
// table was full is not in it.
bool isOpenDatabaseFile(uint64_t device, uint64_t inode);

}  // namespace qbx
