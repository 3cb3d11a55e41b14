// The database session's life: the factory with the type information, the connect with its
// login and schema query, the current qualifier and owner, parking and reuse of cursors, the
// number of cursor slots and the end of the connection.
#include "dbaccess/qdcapsule.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>

#include "common/servererrors.h"
#include "dbaccess/qbxdiagnostics.h"
#include "dbaccess/qdcurs.h"
#include "object/worsestatus.h"
#include "table/tableinitparser.h"
#include "transport/sockets.h"

namespace {

// A relative path, so the file is looked for in the process's working directory.
constexpr const char* kTypeInfoFile = "typeinfo.zvs";
constexpr const char* kServerName = "localqd";
// The size of the one buffer that carries the database name into the login and then receives the
// schema name from the procedure.
constexpr size_t kAccountBufferSize = 512;
constexpr const char* kSchemaCall = "CALL *ZV.SCHEMA(?)";
constexpr uint32_t kDefaultMaxCursors = 64;

// The learned number of cursor slots, -1 until learned; one capsule per process.
int32_t& maxCursorsCache() {
  // Only getMaxCursors changes it, and only after a good answer, so a failed query is tried again
  // on the next call.
  static int32_t cache = -1;
  return cache;
}

// "y..." or "on..." in any case.
bool environmentFlagOn(const char* value) {
  // "Yes", "y" and "ON" are on; "1", "true" and a lone "o" are off. The casts to unsigned char
  // keep tolower defined for bytes above 127.
  if (!value || !*value) return false;
  const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(value[0])));
  if (first == 'y') return true;
  return first == 'o' && std::tolower(static_cast<unsigned char>(value[1])) == 'n';
}

// Fills `typeInfo` only when the table is read and keyed. The status may then still be a warning
// below severity 4, which create folds into its own answer.
Status* readTypeInfo(Ref<IndexedTable>& typeInfo) {
  std::ifstream file(kTypeInfoFile, std::ios::binary);
  if (!file) {
    char message[160];
    std::snprintf(message, sizeof message, "Unable to open file: %.128s", kTypeInfoFile);
    return ErrorStatus::create(statuscode::make(4, MODULERR, 6), false, "MODULERR", message);
  }
  TableInitParser parser(file, true, false, false, false);
  Table* parsed = nullptr;
  Status* status = successAsNone(parser.parse(&parsed));
  // Adopted before any check, so every return below frees the parsed table.
  auto table = Ref<Table>::adopt(parsed);
  if (severityOf(status) >= 4) return status;
  if (!table) return keepWorse(status, &outOfMemoryStatus());
  auto keyed = Ref<IndexedTable>::adopt(new IndexedTable(*table, 1, false, 1, true));
  if (!keyed) return keepWorse(status, &outOfMemoryStatus());
  // The keyed table reports its own failure through a status it owns. The parser's milder status
  // gives way to it, and the extra reference keeps it alive when `keyed` goes out of scope.
  if (Status* own = keyed->getStatus(); own && own->severity() >= 4) {
    if (status) status->release();
    own->addRef();
    return own;
  }
  typeInfo = keyed;
  return status;
}

Ref<Text> orEmpty(Text* text) { return text ? Ref<Text>::share(text) : Ref<Text>::adopt(new Text("")); }

// Overwrites a secret's characters once it has been used.
void wipe(Text* secret) {
  // Clears the full capacity, not just the current length, so no earlier, longer content remains
  // behind.
  if (secret && secret->capacity() > 0) std::memset(secret->chars(), 0, secret->capacity());
}

}  // namespace

Status* QdCapsule::mapQbxResult(const char* label, int32_t& returnCode, Status* held,
                                qbx::HENV env, qbx::HDBC dbc, qbx::HSTMT stmt,
                                int32_t traceLevel) {
  // The leading :: is needed: without it the member would find itself and call itself without end.
  return ::mapQbxResult(label, returnCode, held, env, dbc, stmt, traceLevel);
}

// Set lastReturnCode_ from the call before coming here; it is 0 afterwards. The answer is the
// pending status itself, still owned by the capsule, so the caller must not release it; takeStatus
// hands it over.
Status* QdCapsule::checkConnectionResult(const char* label, int32_t traceLevel) {
  pendingStatus_ = mapQbxResult(label, lastReturnCode_, pendingStatus_, environmentHandle_,
                                connectionHandle_, qbx::kNullHandle, traceLevel);
  return pendingStatus_;
}

// The same for a call on a statement, whose records are read through its handle, so the handle
// must still be valid here.
Status* QdCapsule::checkStatementResult(const char* label, qbx::HSTMT stmt, int32_t traceLevel) {
  pendingStatus_ = mapQbxResult(label, lastReturnCode_, pendingStatus_, environmentHandle_,
                                connectionHandle_, stmt, traceLevel);
  return pendingStatus_;
}

Status* QdCapsule::create(QdCapsule** capsule, Text* database, Text* user, Text* password,
                          Text* options, int32_t traceLevel, uintptr_t dictionaryContext) {
  *capsule = nullptr;
  Ref<IndexedTable> typeInfo;
  Status* held = readTypeInfo(typeInfo);
  // The type information is read before there is a capsule, so a bad file ends the creation
  // without opening a connection.
  if (severityOf(held) >= 4) return held;

  const Ref<Text> name = orEmpty(database), userName = orEmpty(user), secret = orEmpty(password);
  auto* made = new (std::nothrow) QdCapsule(name.get(), userName.get(), secret.get(), options,
                                            traceLevel, dictionaryContext, typeInfo.get());
  if (!made) {
    if (held) held->release();
    return &serverError(ServerError::capsuleCreationFailed);
  }
  // Connect leaves its handles null on most failures, and Disconnect skips null handles, so
  // destroying the capsule below frees nothing twice.
  Status* connect = made->Connect();
  if (severityOf(connect) >= 4) {
    // The connect failure is the answer: the type information's warning and any status from the
    // destroy are released so that neither hides it or leaks.
    if (held) held->release();
    if (Status* ended = DBCapsule::destroy(made)) ended->release();
    return connect;
  }
  *capsule = made;
  return keepWorse(held, connect);
}

QdCapsule::QdCapsule(Text* database, Text* user, Text* password, Text* options,
                     int32_t traceLevel, uintptr_t dictionaryContext, IndexedTable* typeInfo)
    : DBCapsule(database, user, password, options, traceLevel, dictionaryContext),
      typeInfo_(Ref<IndexedTable>::share(typeInfo)),
      schemaName_(Ref<Text>::share(&serverconst::text(ServerText::capsuleEmptyDefault))),
      schemaIdentifier_(Ref<Text>::share(&serverconst::text(ServerText::capsuleEmptyDefault))) {
  // Set before Connect runs, so that a refused login can already name the database.
  setDiagnosticDatabaseName(database);
  readEnvironmentFlags();
}

QdCapsule::~QdCapsule() {
  // Gives back the reference that the diagnostics hold on the name.
  setDiagnosticDatabaseName(nullptr);
  if (pendingStatus_) pendingStatus_->release();
}

void QdCapsule::readEnvironmentFlags() {
  const char* mapping = std::getenv("ZV_NAME_MAPPING");
  // Unset means on, but set to something other than yes or on means off, even when empty. The
  // retry flag is read only with mapping off: ZV_RETRY_AS_QD_SQL=yes has no effect while
  // ZV_NAME_MAPPING is unset.
  nameMapping_ = mapping ? environmentFlagOn(mapping) : 1;
  useFileInfo_ = environmentFlagOn(std::getenv("ZV_USE_FILEINFO"));
  retryAsDatabaseSql_ = nameMapping_ ? 0 : environmentFlagOn(std::getenv("ZV_RETRY_AS_QD_SQL"));
}

// The caller receives the reference and the capsule starts the next operation with no status held.
Status* QdCapsule::takeStatus() { return std::exchange(pendingStatus_, nullptr); }

// The call has already run when its code arrives as an argument. A status below severity 4 lets
// the connect go on and stays pending, so learnSchema's final takeStatus returns the warnings of
// every step.
bool QdCapsule::checkedConnectCall(const char* label, qbx::RETCODE rc) {
  lastReturnCode_ = rc;
  checkConnectionResult(label, traceLevel_);
  return severityOf(pendingStatus_) < 4;
}

// The password is cleared on failure as well as on success, so a second Connect on the same
// capsule would send an empty one.
Status* QdCapsule::Connect() {
  Status* status = connectSteps();
  // The password has done its work: it is not kept readable in memory.
  wipe(password_.get());
  return status;
}

// The steps build on one another: environment, connection, options, login, delay, schema. The
// options are set on the connection handle before the login, and each failure undoes just what was
// made up to that point.
Status* QdCapsule::connectSteps() {
  // The option calls take a pointer; a static object keeps its address valid after this method
  // returns.
  static const int32_t zeroWord = 0;
  const auto* p = reinterpret_cast<const char*>(&zeroWord);

  if (!checkedConnectCall("SQLAllocEnv()", qbx::SQLAllocEnv(&environmentHandle_))) {
    environmentHandle_ = qbx::kNullHandle;
    return takeStatus();
  }
  if (!checkedConnectCall("SQLAllocConnect()",
                          qbx::SQLAllocConnect(environmentHandle_, &connectionHandle_))) {
    // Only the environment exists at this point, so releaseConnection, which also frees a
    // connection, does not fit here.
    qbx::SQLFreeEnv(environmentHandle_);
    environmentHandle_ = connectionHandle_ = qbx::kNullHandle;
    return takeStatus();
  }
  // Nobody is logged in yet, so the handles are freed without a disconnect.
  auto failBeforeLogin = [this] {
    releaseConnection(false);
    return takeStatus();
  };
  if (!checkedConnectCall("SQLSetConnectOption(DM)",
                          qbx::SQLSetConnectOption(connectionHandle_, qbx::kOptDm, 1, p)))
    return failBeforeLogin();
  if (!checkedConnectCall("SQLSetConnectOption(TI)",
                          qbx::SQLSetConnectOption(connectionHandle_, qbx::kOptIsolation, 1, p)))
    return failBeforeLogin();
  // Recorded only after the database accepted the option, so the capsule's value does not run
  // ahead of the connection's.
  txnIsolation_ = Ref<Number>::share(&serverconst::number(ServerNumber::completionCommitted));

  char account[kAccountBufferSize] = {};
  // Copies at most 511 bytes into a zeroed buffer, so the name always ends in a terminator and a
  // longer one is cut.
  if (database_) std::strncpy(account, database_->chars(), kAccountBufferSize - 1);
  if (!checkedConnectCall("SQLSetConnectOption(EMPTY_NULL)",
                          qbx::SQLSetConnectOption(connectionHandle_, qbx::kOptEmptyNull, 1, p)))
    return failBeforeLogin();
  const char* userName = user_ ? user_->chars() : "";
  const char* secret = password_ ? password_->chars() : "";
  const auto accountLength = static_cast<int32_t>(std::strlen(account));
  if (!checkedConnectCall("SQLConnect()",
                          qbx::QBXConnectAs(connectionHandle_, kServerName, 7, account,
                                            accountLength, userName,
                                            static_cast<int32_t>(std::strlen(userName)), secret,
                                            static_cast<int32_t>(std::strlen(secret)))))
    return failBeforeLogin();

  connectDelay();
  return learnSchema(account);
}

void QdCapsule::connectDelay() const {
  const char* text = std::getenv("QDBWDELAY");
  // Text that is not a number reads as 0, which means no delay.
  const int32_t delay = text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 0;
  if (traceLevel_ > 0)
    std::cerr << "QBX connect delay (QDBWDELAY) set to " << delay << " seconds." << std::endl;
  // It waits on the wake-up as every other wait does: a terminate signal ends it at once.
  const int64_t milliseconds = std::min<int64_t>(int64_t{delay} * 1000, INT32_MAX);
  // Zero and negative delays do not wait. The product is made in 64 bits and capped: 5 gives 5000
  // ms, while 3000000 would give 3000000000 ms and is held to INT32_MAX.
  if (delay > 0) sockets::sleepUnlessWoken(static_cast<int>(milliseconds));
}

// `account` must have kAccountBufferSize bytes, since the procedure writes its answer over the
// name used for the login.
Status* QdCapsule::learnSchema(char* account) {
  // The statement is dropped before the connection it belongs to. These cleanup calls are not
  // checked, so the status of the step that failed stays the one reported.
  auto failAfterLogin = [this] {
    if (schemaStatementHandle_ != qbx::kNullHandle) qbx::SQLFreeStmt(schemaStatementHandle_, qbx::kDrop);
    schemaStatementHandle_ = qbx::kNullHandle;
    releaseConnection(true);
    return takeStatus();
  };
  if (!checkedConnectCall("SQLAllocStmt()",
                          qbx::SQLAllocStmt(connectionHandle_, &schemaStatementHandle_)))
    return failAfterLogin();
  int32_t indicator = 0;
  lastReturnCode_ = qbx::SQLBindParameter(schemaStatementHandle_, 1, qbx::kParamOutput,
                                          qbx::kCChar, qbx::kSqlVarchar, 0, 0, account,
                                          kAccountBufferSize, &indicator);
  if (severityOf(checkStatementResult("SQLBindParameter()", schemaStatementHandle_, traceLevel_)) >= 4)
    return failAfterLogin();
  // Running the call fills `account` through the binding above; `indicator` must stay in scope
  // until then.
  lastReturnCode_ = qbx::SQLExecDirect(schemaStatementHandle_, kSchemaCall,
                                       static_cast<int32_t>(std::strlen(kSchemaCall)));
  if (severityOf(checkStatementResult("SQLExecDirect()", schemaStatementHandle_, traceLevel_)) >= 4)
    return failAfterLogin();
  lastReturnCode_ = qbx::SQLFreeStmt(schemaStatementHandle_, qbx::kDrop);
  // A refused drop leaves its records on the statement.
  checkStatementResult("SQLFreeStmt(QBX_DROP)", schemaStatementHandle_, traceLevel_);
  // Cleared before the severity check, so failAfterLogin does not drop the same statement a second
  // time.
  schemaStatementHandle_ = qbx::kNullHandle;
  if (severityOf(pendingStatus_) >= 4) return failAfterLogin();

  // Ends the text even if the procedure filled the whole buffer.
  account[kAccountBufferSize - 1] = '\0';
  auto* schema = new Text(account);
  if (!schema) {
    // The connection stays open on this path; its handles are still set, so Disconnect closes it
    // when create destroys the capsule.
    foldPending(&outOfMemoryStatus());
    return takeStatus();
  }
  schemaName_ = Ref<Text>::adopt(schema);
  // With an empty schema name the qualifier and owner are left as they are.
  if (schemaName_->getLength() > 0) {
    Text* identifier = nullptr;
    Status* status = schemaName_->makeIdentifier(&identifier);
    // Adopted whatever the status says, so the identifier is not leaked when it comes with a
    // warning or an error.
    if (identifier) schemaIdentifier_ = Ref<Text>::adopt(identifier);
    if (status && status->severity() > 0)
      foldPending(status);
    else if (status)
      status->release();
    if (severityOf(pendingStatus_) >= 4) return failAfterLogin();
    // The identifier form only where names are mapped; else the name as the database has it,
    // so that the dictionary's own schema keeps its database name as the owner.
    const Ref<Text>& owner = nameMapping_ == 1 ? schemaIdentifier_ : schemaName_;
    // Both share the one text object, so the qualifier and the owner start out equal.
    currentQualifier_ = Ref<Datum>::share(owner.get());
    currentOwner_ = owner;
  }
  return takeStatus();
}

// Goes from the inside out: session, connection, environment. The return codes are ignored to keep
// the pending status as it was, and the nulled handles tell Disconnect that nothing is left to
// free.
void QdCapsule::releaseConnection(bool disconnect) {
  if (disconnect) qbx::SQLDisconnect(connectionHandle_);
  qbx::SQLFreeConnect(connectionHandle_);
  qbx::SQLFreeEnv(environmentHandle_);
  environmentHandle_ = connectionHandle_ = qbx::kNullHandle;
}

void QdCapsule::foldPending(Status* status) { pendingStatus_ = keepWorse(pendingStatus_, status); }

template <class T>
T* QdCapsule::currentOrSchema(Ref<T>& value) {
  // While cursorsMade_ is zero the value is answered as it stands, blank or not.
  if (cursorsMade_) {
    const auto* text = value && value->isKindOf(Text::desc()) ? static_cast<const Text*>(value.get())
                                                             : nullptr;
    // An empty text counts as blank, since all_of is true for no characters; so do a null value
    // and a datum that is not a Text, which the kind check keeps from being cast.
    const bool blank = !text || std::all_of(text->chars(), text->chars() + text->getLength(),
                                            [](char c) { return c == ' ' || c == '\t'; });
    // The replacement is stored in the member, not just answered, so later calls find it in place.
    if (blank) value = Ref<T>::share(nameMapping_ == 1 ? schemaIdentifier_.get() : schemaName_.get());
  }
  // The extra reference belongs to the caller, who must release it.
  return Ref<T>(value).leak();
}

Datum* QdCapsule::getCurrentQualifier() { return currentOrSchema(currentQualifier_); }

Text* QdCapsule::getCurrentOwner() { return currentOrSchema(currentOwner_); }

Status* QdCapsule::allocateCursor(uint32_t* number) {
  // The table exists only once a cursor has been parked. The lowest parked slot is taken first,
  // and the cursor returns under the number it had before.
  if (parkedCursors_) {
    for (uint32_t i = 0; i < slotCount_; ++i) {
      Cursor* parked = parkedCursors_[i];
      if (!parked) continue;
      // Made ready before it goes back into the slot, where requests can reach it by number.
      static_cast<QdCursor*>(parked)->reuse();
      parkedCursors_[i] = nullptr;
      putInSlot(i, parked);
      if (number) *number = i;
      return nullptr;
    }
  }
  // Nothing is parked, so the base class has to find or make a cursor.
  return DBCapsule::allocateCursor(number);
}

Status* QdCapsule::freeCursor(uint32_t number) {
  // Checked first: before the first allocation there are no slots, and a parked table made then
  // would be shorter than the slot table that allocateCursor walks later.
  if (number >= slotCount_ || !slots_[number]) return nullptr;
  // Made at the first parking with one null entry for each slot, so the index is the same in both
  // tables.
  if (!parkedCursors_) {
    parkedCursors_.reset(new (std::nothrow) Cursor*[slotCount_]());
    if (!parkedCursors_) return &serverError(ServerError::cursorNotAllocated);
  }
  // If parking fails the cursor stays in its slot and the status goes to the caller.
  if (Status* status = static_cast<QdCursor*>(slots_[number])->park()) return status;
  // A cursor is in one table at a time; one left in both would be deleted twice at the end.
  parkedCursors_[number] = takeFromSlot(number);
  return nullptr;
}

uint32_t QdCapsule::getMaxCursors() {
  int32_t& cache = maxCursorsCache();
  if (cache != -1) return static_cast<uint32_t>(cache);
  int16_t value = 0;
  // The answer is a 16-bit integer; a different length afterwards means the value cannot be used.
  int16_t length = 2;
  lastReturnCode_ = qbx::SQLGetInfo(connectionHandle_, 1, &value, 2, &length);
  checkConnectionResult("SQLGetInfo()", traceLevel_);
  // Taken and released here, so that a failure of this query does not show up in the next
  // operation's status.
  Status* status = takeStatus();
  const bool failed = severityOf(status) >= 4;
  if (status) status->release();
  // The 0 is not cached, so the next call asks again.
  if (failed || value < 0 || length != 2) return 0;
  // An answer of 0 is replaced by the default: 0 caches 64, while 20 caches 20.
  cache = value == 0 ? static_cast<int32_t>(kDefaultMaxCursors) : value;
  return static_cast<uint32_t>(cache);
}

// Answers null when memory runs out, so the caller must check. The cursors are all given the same
// type information table.
Cursor* QdCapsule::newCursor() {
  return new (std::nothrow) QdCursor(this, typeInfo_.get(), traceLevel_);
}

Status* QdCapsule::spareQuery(Datum** out) {
  if (out) *out = nullptr;
  return nullptr;
}

Status* QdCapsule::spareOperation(void*, void*) {
  return &serverError(ServerError::functionNotImplemented);
}

Status* QdCapsule::QBXGetInfo(int16_t infoType, void* buffer, int16_t bufferSize,
                              int16_t* length) {
  // Preset to the size of a 16-bit answer before the call receives it; a null `length` is passed
  // on as it is.
  if (length) *length = 2;
  lastReturnCode_ = qbx::SQLGetInfo(connectionHandle_, infoType, buffer, bufferSize, length);
  checkConnectionResult("QBXGetInfo()", traceLevel_);
  return takeStatus();
}

Status* QdCapsule::Disconnect() {
  // Parked cursors are no longer in the slot table, so they are deleted here, while the connection
  // still exists.
  if (parkedCursors_) {
    for (uint32_t i = 0; i < slotCount_; ++i) delete parkedCursors_[i];
    parkedCursors_.reset();
  }
  const Ref<Text> empty = Ref<Text>::share(&serverconst::text(ServerText::capsuleEmptyDefault));
  // The names go back to empty because they belong to the session that is ending.
  currentQualifier_ = Ref<Datum>::share(empty.get());
  currentOwner_ = empty;
  schemaName_ = empty;

  if (connectionHandle_ != qbx::kNullHandle) {
    // A commit that fails is reported, and the handles are freed all the same: the capsule is
    // deleted after this, so nothing could free them later. The database drops the open work
    // when the connection is freed.
    if (!autocommit_ && !boundary_) foldPending(commit());
    // A failure in one step is folded into the pending status and the next step runs regardless,
    // so the final status covers the whole shutdown.
    lastReturnCode_ = qbx::SQLDisconnect(connectionHandle_);
    checkConnectionResult("SQLDisconnect()", traceLevel_);
    lastReturnCode_ = qbx::SQLFreeConnect(connectionHandle_);
    checkConnectionResult("SQLFreeConnect()", traceLevel_);
    // Nulled so that a second Disconnect skips the commit and the frees.
    connectionHandle_ = qbx::kNullHandle;
  }
  // Tested apart from the connection, since each handle may be null without the other step being
  // affected.
  if (environmentHandle_ != qbx::kNullHandle) {
    lastReturnCode_ = qbx::SQLFreeEnv(environmentHandle_);
    checkConnectionResult("SQLFreeEnv()", traceLevel_);
    environmentHandle_ = qbx::kNullHandle;
  }
  return takeStatus();
}
