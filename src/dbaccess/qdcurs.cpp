// The database cursor's life with its capsule: construction, the statement handle, parking and
// reuse. The statement operations are not written yet and say so.
#include "dbaccess/qdcurs.h"

#include "common/servererrors.h"
#include "dbaccess/qdcapsule.h"

namespace {

Status* notImplemented() { return &serverError(ServerError::functionNotImplemented); }

}  // namespace

QdCursor::QdCursor(QdCapsule* capsule, IndexedTable* typeInfo, int32_t traceLevel)
    : Cursor(capsule, traceLevel),
      qdCapsule_(capsule),
      typeInfo_(Ref<IndexedTable>::share(typeInfo)) {}

QdCursor::~QdCursor() {
  if (statementHandle_ != qbx::kNullHandle) qbx::SQLFreeStmt(statementHandle_, qbx::kDrop);
  if (pendingStatus_) pendingStatus_->release();
}

Status* QdCursor::allocateStatement() {
  if (statementHandle_ != qbx::kNullHandle) return nullptr;
  int32_t rc = qbx::SQLAllocStmt(qdCapsule_->getHdbc(), &statementHandle_);
  if (rc != qbx::kSuccess) statementHandle_ = qbx::kNullHandle;
  return QdCapsule::mapQbxResult("SQLAllocStmt()", rc, nullptr, qdCapsule_->getHenv(),
                                 qdCapsule_->getHdbc(), qbx::kNullHandle, traceLevel_);
}

Status* QdCursor::park() {
  Status* status = allocateStatement();
  if (status && status->severity() >= 4) return status;
  if (status) status->release();
  reset();
  return nullptr;
}

void QdCursor::reuse() {
  traceLevel_ = qdCapsule_->traceLevel();
  name_ = Ref<Text>::share(&serverconst::text(ServerText::emptyText));
  optionsTable_ = {};
  copyCapsuleDefaults();
}

Status* QdCursor::setStmtOption(Number*, Datum*, Datum** inEffect) {
  if (inEffect) *inEffect = nullptr;
  return notImplemented();
}

Status* QdCursor::prepare(int32_t, Table*, Text*, Text*, Datum**, Table**) {
  return notImplemented();
}

Status* QdCursor::positionedSuffix(Text** suffix) {
  if (suffix) *suffix = nullptr;
  return notImplemented();
}

Status* QdCursor::close() {
  if (state_ == kExecuted) state_ = kPrepared;
  return nullptr;
}

Status* QdCursor::bindParameters() { return notImplemented(); }
Status* QdCursor::executeStatement() { return notImplemented(); }
Status* QdCursor::fetchToXIO(int32_t, int32_t*, XIO*) { return notImplemented(); }
Status* QdCursor::fetchIntoTable(int32_t, int32_t*, AbsTable**, bool) { return notImplemented(); }
Status* QdCursor::reservedOperation1(void*) { return notImplemented(); }
Status* QdCursor::getOutputParameters(Table** out, bool) {
  if (out) *out = nullptr;
  return notImplemented();
}
Status* QdCursor::reservedOperation2() { return notImplemented(); }
Status* QdCursor::reservedOperation3() { return notImplemented(); }

Status* QdCursor::resetStatement() {
  if (statementHandle_ != qbx::kNullHandle) qbx::SQLFreeStmt(statementHandle_, qbx::kClose);
  return nullptr;
}
