// The cursor base: construction and reset, the options report, the execute skeleton and the
// fetch sizing rules shared by every database cursor.
#include "dbaccess/cursor.h"

#include <algorithm>
#include <limits>

#include "common/servererrors.h"
#include "dbaccess/dbcapsule.h"
#include "dbaccess/qbxdiagnostics.h"
#include "object/modulestatus.h"
#include "object/worsestatus.h"
#include "transport/rowstream.h"

namespace {

// Up to this many rows a request gets a buffer of exactly its size; larger or unlimited requests
// start here and grow through nextBufferSize.
constexpr int32_t kFirstCapacity = 64;
constexpr int32_t kLinearGrowthFrom = 512;

// Leaks a copy of the Ref, so the caller gets a reference of its own while the cursor keeps the
// one it holds. A null `out` means the caller doesn't want the value.
template <class T>
void handOut(T** out, const Ref<T>& value) {
  if (out) *out = Ref<T>(value).leak();
}

// The same for a plain pointer, used here for shared static objects: share() takes the reference
// that the caller will release.
template <class T>
void handOut(T** out, T* value) {
  if (out) *out = Ref<T>::share(value).leak();
}

Status* wrongParameterCount() {
  const SqlStateStatus* row = findSqlState("07001");
  return ErrorStatus::create(row->code, true, "DBCAPERR", row->message);
}

}  // namespace

Cursor::Cursor(DBCapsule* capsule, int32_t traceLevel)
    : traceLevel_(traceLevel),
      capsule_(capsule),
      name_(Ref<Text>::share(&serverconst::text(ServerText::emptyText))) {
  copyCapsuleDefaults();
}

// The row stream is the one plain pointer the cursor owns; capsule_ is borrowed and must outlive
// the cursor.
Cursor::~Cursor() { delete rowStream_; }

// One table serves all cursors, so nobody who receives it may change it.
Table& Cursor::emptyDescription() {
  static Table description(0, kResultColumns);
  return description;
}

// Without a capsule the limits are 0, and rowsToFetch reads a maxRows_ of 0 as no limit.
void Cursor::copyCapsuleDefaults() {
  maxLength_ = capsule_ ? capsule_->maxLengthDefault() : 0;
  maxRows_ = capsule_ ? capsule_->maxRowsDefault() : 0;
  translationOptions_ = capsule_ ? capsule_->translationOptionsDefault() : 0;
  option1953_ = capsule_ ? capsule_->option1953Default() : 4000;
}

Status* Cursor::setCursorName(Text* name) {
  name_ = Ref<Text>::share(name);
  return nullptr;
}

Text* Cursor::getCursorName() { return Ref<Text>(name_).leak(); }

// The report is built on the first call and then handed out from optionsTable_, so code that
// changes an option must also update or drop that table. After a failed build the member stays
// empty and the next call tries again.
Status* Cursor::getStmtOptions(Table** options) {
  Status* status = nullptr;
  if (!optionsTable_) {
    auto table = Ref<Table>::adopt(new Table(8, 2));
    // A table with any other row count is treated as out of memory, so the setCell calls below
    // stay inside it.
    if (!table || table->getNumRows() != 8) {
      status = &outOfMemoryStatus();
    } else {
      // A row takes the capsule's object if there is one, else a new Number of cursorValue.
      // Without a capsule, options 7, 6, 2 and 10 therefore report 0.
      const struct {
        int32_t option;
        Datum* capsuleValue;
        int32_t cursorValue;
      } rows[] = {
          {7, capsule_ ? capsule_->concurrencyDefault() : nullptr, 0},
          {6, capsule_ ? capsule_->cursorTypeDefault() : nullptr, 0},
          {3, nullptr, maxLength_},
          {1, nullptr, maxRows_},
          {2, capsule_ ? capsule_->noScanDefault() : nullptr, 0},
          {10, capsule_ ? capsule_->simulateCursorDefault() : nullptr, 0},
          {1952, nullptr, translationOptions_},
          {1953, nullptr, option1953_},
      };
      int32_t row = 0;
      for (const auto& entry : rows) {
        // The temporary Ref gives up the maker's reference at the end of the statement, leaving
        // the Number to the table.
        table->setCell(row, 0, Ref<Number>::adopt(new Number(entry.option)).get());
        if (entry.capsuleValue)
          table->setCell(row, 1, entry.capsuleValue);
        else
          table->setCell(row, 1, Ref<Number>::adopt(new Number(entry.cursorValue)).get());
        ++row;
      }
      optionsTable_ = table;
    }
  }
  handOut(options, optionsTable_);
  return status;
}

// An out pointer is left untouched when there is nothing to hand out, so the caller must set it
// beforehand. A parameter description that is not a table counts as nothing.
Status* Cursor::describe(Datum** parameterDescription, Table** resultDescription) {
  if (parameterDescription && parameterDescription_ &&
      parameterDescription_->isKindOf(AbsTable::desc()))
    handOut(parameterDescription, parameterDescription_);
  if (resultDescription && resultDescription_) handOut(resultDescription, resultDescription_);
  return nullptr;
}

Status* Cursor::checkParameterTable() const {
  // Both 0 markers and the -1 set by reset() need no table.
  if (markerCount_ <= 0) return nullptr;
  const Table* table = parameterValues_.get();
  // Four columns are needed because the value sits at index 3. Surplus rows are accepted: two
  // markers pass with three rows but fail with one.
  if (!table || table->getNumRows() < markerCount_ || table->getNumCols() < 4) return wrongParameterCount();
  return nullptr;
}

Status* Cursor::gatherRowCount(Number** rowCount) const {
  // -1 means that no count is known; the caller's pointer then stays null, which differs from a
  // count of 0.
  if (rowsAffected_ < 0) return nullptr;
  auto* number = new Number(rowsAffected_);
  if (!number) return &outOfMemoryStatus();
  *rowCount = number;
  return nullptr;
}

// Runs check, bind, execute and completion in that order. A step starts only while the worst
// status so far is below severity 4, so information and warnings are carried along to the final
// answer and errors stop the work.
Status* Cursor::execute(Datum** parameterDescription, Table** resultDescription,
                        Number** rowCount, Number** moreData, Number** committed,
                        Table** outputParameters, Table* parameters) {
  // A cursor that is new or has been reset has no statement to run.
  if (state_ == kAllocated) return &serverError(ServerError::operationInapplicable);
  parameterValues_ = Ref<Table>::share(parameters);

  Status* held = checkParameterTable();
  if (severityOf(held) < 4 && markerCount_ > 0) {
    valueColumn_ = 3;
    held = keepWorse(held, bindParameters());
  }
  if (severityOf(held) < 4) held = keepWorse(held, executeStatement());
  // The values are bound (copied into the statement's buffers) or refused: the request's table is
  // kept no longer than the request.
  parameterValues_ = {};
  if (severityOf(held) >= 4) {
    // Callers release what they find in the out pointers, so after an error these must not keep
    // old values. state_ is not advanced either.
    for (Number** out : {rowCount, moreData, committed})
      if (out) *out = nullptr;
    if (parameterDescription) *parameterDescription = nullptr;
    if (resultDescription) *resultDescription = nullptr;
    if (outputParameters) *outputParameters = nullptr;
    return held;
  }
  state_ = kExecuted;

  if (rowsAffected_ < -1) {
    if (held) held->release();
    return assertFailed("nRowsAffected == -1", __FILE__, __LINE__);
  }
  Number* count = nullptr;
  held = keepWorse(held, gatherRowCount(&count));
  Number* committedFlag = nullptr;
  const bool hasResultSet = resultDescription_ && resultDescription_->getNumRows() > 0;
  // A statement without rows, or one under autocommit, is complete now, and the capsule supplies
  // the committed flag. With an open result set and autocommit off the work is still pending, so
  // the flag is the constant 0.
  if (!hasResultSet || (capsule_ && capsule_->autocommitOn())) {
    if (capsule_) held = keepWorse(held, capsule_->statementCompleted(this, &committedFlag));
  } else {
    // This constant is uncounted, so it can be stored and later released like a counted Number
    // without a reference being taken.
    committedFlag = &serverconst::number(ServerNumber::completionNotCommitted);
  }

  handOut(parameterDescription, parameterDescription_);
  handOut(resultDescription, resultDescription_);
  if (rowCount)
    *rowCount = count;
  else if (count)
    count->release();
  handOut(moreData, &serverconst::number(ServerNumber::completionNotCommitted));
  if (committed)
    *committed = committedFlag;
  else if (committedFlag)
    committedFlag->release();
  handOut(outputParameters, outputParameters_);
  return held;
}

Status* Cursor::execDirect(int32_t kind, Table* information, Text* text,
                           Datum** parameterDescription, Table** resultDescription,
                           Number** rowCount, Number** moreData, Number** committed,
                           Table** outputParameters, Table* parameters) {
  // The descriptions are not requested here because execute hands them out. If prepare fails, the
  // out pointers are left as the caller set them.
  Status* held = prepare(kind, information, text, nullptr, nullptr, nullptr);
  if (severityOf(held) >= 4) return held;
  // Keeps a warning from prepare unless execute answers something worse.
  return keepWorse(held, execute(parameterDescription, resultDescription, rowCount, moreData,
                                 committed, outputParameters, parameters));
}

Status* Cursor::moreResults(Table** resultDescription, Number** /*rowCount*/, Number** moreData,
                            Number** committed, Table** outputParameters) {
  // The base cursor has no further result sets, so it answers success with the empty description
  // and a moreData of 0. The previous type is saved before 13 replaces it.
  savedStatementType_ = statementType_;
  statementType_ = 13;
  handOut(resultDescription, &emptyDescription());
  handOut(moreData, &serverconst::number(ServerNumber::completionNotCommitted));
  handOut(committed, &serverconst::number(ServerNumber::completionNotCommitted));
  *outputParameters = nullptr;
  return nullptr;
}

int32_t Cursor::getStatementType() { return statementType_; }

Status* Cursor::isProcedureCall(bool* isCall) {
  if (isCall) *isCall = false;
  return nullptr;
}

int32_t Cursor::getTranslationOptions() { return translationOptions_; }

int32_t Cursor::getRowCount() { return rowsAffected_; }

int32_t Cursor::initialRowCapacity(int32_t requested, int32_t /*columns*/) {
  // Every negative request reads all rows (or repeats the last one), so none sizes a table.
  return requested >= 0 && requested <= kFirstCapacity ? requested : kFirstCapacity;
}

// Grows by doubling until one step can reach the request: for 1000 rows, 64 goes to 128, 256 and
// 512, and as 512 is at least 500 the next size is exactly 1000. Without a positive request it
// doubles up to 512 and then adds 512 each time: 1024, 1536.
int32_t Cursor::nextBufferSize(int32_t current, int32_t requested, int32_t /*columns*/) {
  if (requested >= 1) {
    if (current >= (requested >> 1)) return requested;
    return current < kFirstCapacity ? kFirstCapacity : current * 2;
  }
  return current < kLinearGrowthFrom ? current * 2 : current + kLinearGrowthFrom;
}

Status* Cursor::rowsToFetch(int32_t requested, int32_t lastRequest, int32_t fetched,
                            int32_t maxRows, int32_t* count) {
  if (requested == -2) {
    // -2 repeats the last request. reset() also stores -2 as the last request, so here it means
    // that there is nothing to repeat.
    if (lastRequest == -2) return &serverError(ServerError::fetchSameAsLastRefused);
    requested = lastRequest;
  }
  // With a maximum of 100, 90 rows fetched and 50 requested, 10 remain. `fetched` is -1 before the
  // first fetch and is raised to 0 so that it doesn't add a row. A request of -1 skips this step
  // and comes out as INT32_MAX.
  if (maxRows > 0 && requested != -1) {
    // A maximum lowered below the rows already fetched leaves none, not an unlimited count.
    const int64_t left = std::max<int64_t>(int64_t{maxRows} - std::max(fetched, 0), 0);
    requested = static_cast<int32_t>(std::min<int64_t>(requested, left));
  }
  if (count) *count = requested >= 0 ? requested : std::numeric_limits<int32_t>::max();
  return nullptr;
}

void Cursor::reset() {
  // The database side is reset first, while the members still describe the old statement. Its
  // status is released because reset() has no way to report it.
  if (Status* status = resetStatement()) status->release();
  statementText_ = {};
  sourceText_ = {};
  parameterDescription_ = {};
  resultDescription_ = {};
  parameterValues_ = {};
  outputParameters_ = {};
  // These values repeat the member initialisers in cursor.h; change both together, or a reused
  // cursor will start differently from a new one.
  state_ = kAllocated;
  statementType_ = -1;
  markerCount_ = -1;
  valueColumn_ = 3;
  rowsAffected_ = -1;
  rowsFetched_ = -1;
  lastFetchRequest_ = -2;
  outputCount_ = 0;
}
