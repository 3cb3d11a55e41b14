// What setting each connection option does, and the transactions: manual and automatic commit,
// the Transact request, the bookkeeping after each statement and the TransactState answer.
#include <algorithm>
#include <cstring>
#include <new>

#include "common/servererrors.h"
#include "dbaccess/cursor.h"
#include "dbaccess/qdcapsule.h"
#include "object/worsestatus.h"

namespace {

// Rows of the connection-option table that options write by index.
constexpr int32_t kAutocommitRow = 1;
constexpr int32_t kQualifierRow = 2;
constexpr int32_t kIsolationRow = 4;
constexpr int32_t kNameMappingRow = 5;
constexpr int32_t kRetryRow = 6;
constexpr int32_t kUseFileInfoRow = 7;
constexpr int32_t kNationalLanguageRow = 8;
constexpr int32_t kLocaleRow = 9;

// Options arrive through asUInt32, so a client's -1 is compared in this unsigned form.
constexpr uint32_t kMinusOne = 0xFFFFFFFFu;
// Longest text, in bytes, that setTextOption passes on; its buffer has one more byte for the
// terminating zero.
constexpr size_t kQbxTextMax = 29;

// Values from 0x80000000 up count as negative, since options are read unsigned.
bool negative(uint32_t value) { return static_cast<int32_t>(value) < 0; }

Datum* newNumber(int32_t value) { return new Number(value); }

// Gives the receiver a reference of its own to release, so a field and the answer to the client
// can hold the same object.
Datum* shareOf(Datum* value) { return Ref<Datum>::share(value).leak(); }

// Statement kinds that leave workPending_ alone in manual mode; every other kind marks work as
// pending.
bool isQuery(int32_t kind) { return kind == 15 || kind == 16 || kind == 17 || kind == 24; }

// A static, so the address handed to the database call stays valid after the caller's expression
// ends.
const int32_t& zeroWord() {
  static const int32_t zero = 0;
  return zero;
}

}  // namespace

// Gives the outcome of one call alone. The pending status is set aside first, so an older error
// cannot make this call look refused to callers that test the severity.
Status* QdCapsule::checkedWith(const char* label, qbx::RETCODE rc) {
  Status* saved = std::exchange(pendingStatus_, nullptr);
  lastReturnCode_ = rc;
  checkConnectionResult(label, traceLevel_);
  Status* result = takeStatus();
  // The older status goes back untouched; the caller decides how to merge the new one.
  pendingStatus_ = saved;
  return result;
}

// For options with a fixed row index. Options 1, 3, 1952 and 1953 have none and go through
// setKeyedRow.
Status* QdCapsule::setTableRow(int32_t row, Datum* value) {
  return successAsNone(connectOptions_->setCell(row, 1, value));
}

Status* QdCapsule::setKeyedRow(int32_t option, Datum* value) {
  // The key may become the new row's cell, so it is a counted object, not a local one.
  auto key = Ref<Number>::adopt(new Number(option));
  if (!key) return &outOfMemoryStatus();
  Status* failure = nullptr;
  // Finds the row by option number or adds it, so setting an option twice reuses its row. A
  // negative index means failure, with the reason in `failure`.
  const int32_t row = connectOptions_->findOrAdd(*key, &failure);
  if (row < 0) return failure;
  return successAsNone(connectOptions_->setCell(row, 1, value));
}

// Dispatches on the option number. Each case leaves a status and, where there is one, the value
// now in effect, which may differ from the value asked for. The returned status also carries
// whatever was pending before.
Status* QdCapsule::setConnectOption(Number* option, Datum* value, Datum** inEffect) {
  // The setters below write into this table, so it must exist first; a failure of severity 4 or
  // more ends the request before any option changes.
  if (!connectOptions_) {
    foldPending(getConnectOptions(nullptr));
    if (severityOf(pendingStatus_) >= 4) return takeStatus();
  }
  // A null option becomes 0, which no case matches, so it ends as a feature not provided.
  const int32_t number = option ? option->asInt32() : 0;
  const uint32_t given = value ? value->asUInt32() : 0;
  Status* status = nullptr;
  Datum* effect = nullptr;

  // For options that can be read but not altered here: asking for the current value succeeds
  // quietly, another value reports a change, and both answer with the current one.
  auto unchangeable = [&](Number* current) {
    if (given != current->asUInt32()) status = &optionValueChangedStatus();
    effect = shareOf(current);
  };
  switch (number) {
    case 1:
      status = setPerCursorDefault(number, option, value, maxRows_, &effect);
      break;
    case 3:
      status = setPerCursorDefault(number, option, value, maxLength_, &effect);
      break;
    case 1953:
      status = setPerCursorDefault(number, option, value, option1953_, &effect);
      break;
    case 2:
      unchangeable(noScan_.get());
      break;
    case 6:
      unchangeable(cursorType_.get());
      break;
    case 7:
      unchangeable(concurrency_.get());
      break;
    case 10:
      unchangeable(simulateCursor_.get());
      break;
    case 112:
      unchangeable(packetSize_.get());
      break;
    case 101:
      // 0 and 1 are the only values taken, and neither alters accessMode_: 1 merely adds the
      // changed-value status.
      if (given > 1) {
        status = &invalidOptionValueStatus();
      } else {
        if (given == 1) status = &optionValueChangedStatus();
        effect = shareOf(accessMode_.get());
      }
      break;
    case 102:
      status = setAutocommit(given, &effect);
      break;
    case 108:
      status = setIsolation(given, value, &effect);
      break;
    case 109:
      if (!value || !value->isKindOf(Text::desc())) {
        status = &invalidOptionValueStatus();
      } else {
        currentQualifier_ = Ref<Datum>::share(value);
        status = setTableRow(kQualifierRow, value);
        effect = shareOf(value);
      }
      break;
    case 1952:
      // Only the low seven bits may be set: 127 passes, 128 is refused before any cursor sees it.
      if (given & ~0x7Fu) {
        status = &invalidOptionValueStatus();
      } else {
        translationOptions_ = static_cast<int32_t>(given);
        status = pushOptionToCursors(number, option, value);
        status = keepWorse(status, setKeyedRow(number, value));
        effect = shareOf(value);
      }
      break;
    case 3435:
      status = setFlagOption(nameMapping_, given, true, kNameMappingRow, &effect);
      break;
    case 3439:
      status = setFlagOption(useFileInfo_, given, false, kUseFileInfoRow, &effect);
      break;
    case 3436:
      status = setRetry(value ? value->asInt32() : 0, &effect);
      break;
    case 3437:
      status = setTextOption(qbx::kOptNls, "SQLSetConnectOption(NLS)", nationalLanguage_, value,
                             kNationalLanguageRow, &effect);
      break;
    case 3438:
      status = setTextOption(qbx::kOptLoc, "SQLSetConnectOption(LOC)", localeText_, value,
                             kLocaleRow, &effect);
      break;
    default:
      status = &featureNotProvidedStatus();
      break;
  }
  foldPending(status);
  // The reference in `effect` goes to the caller if it asked for it; otherwise it is released
  // here.
  if (inEffect)
    *inEffect = effect;
  else if (effect)
    effect->release();
  return takeStatus();
}

// Sets a default that cursors may reduce. With 500 given and one open cursor answering 100,
// `target` ends at 100, the changed-value status is added, and both the answer and the table row
// show 100.
Status* QdCapsule::setPerCursorDefault(int32_t optionNumber, Number* option, Datum* value,
                                       int32_t& target, Datum** inEffect) {
  const uint32_t given = value ? value->asUInt32() : 0;
  if (negative(given)) return &invalidOptionValueStatus();
  // Must precede the push, which only ever lowers the stored value.
  target = static_cast<int32_t>(given);
  Status* status = pushOptionToCursors(optionNumber, option, value);
  if (target != static_cast<int32_t>(given))
    status = keepWorse(status, &optionValueChangedStatus());
  *inEffect = newNumber(target);
  if (!*inEffect) return keepWorse(status, &outOfMemoryStatus());
  return keepWorse(status, setKeyedRow(optionNumber, *inEffect));
}

Status* QdCapsule::setFlagOption(int32_t& flag, uint32_t value, bool minusOneKeeps, int32_t row,
                                 Datum** inEffect) {
  // Repeating the current value is no change, so it draws no status even after cursors exist.
  const bool keeps = static_cast<int32_t>(value) == flag || (minusOneKeeps && value == kMinusOne);
  Status* status = nullptr;
  if (!keeps) {
    // The flag is frozen once a cursor has been made; a different value then leaves it alone and
    // reports the change.
    if (!cursorsMade_)
      flag = static_cast<int32_t>(value);
    else
      status = &optionValueChangedStatus();
  }
  // A value that changes nothing is answered as given; the table row shows the flag itself,
  // which is what every later GetOptions must report.
  *inEffect = newNumber(keeps ? static_cast<int32_t>(value) : flag);
  // A separate object, because the two can differ: with the flag at 1 and -1 given where that
  // keeps it, the client is answered -1 while the row shows 1.
  const auto shown = Ref<Datum>::adopt(newNumber(flag));
  if (!*inEffect || !shown) return &outOfMemoryStatus();
  return keepWorse(status, setTableRow(row, shown.get()));
}

// -1 keeps the setting, and an invalid value does too; in both cases the answer and the row show
// the setting as it stands.
Status* QdCapsule::setRetry(int32_t value, Datum** inEffect) {
  Status* status = nullptr;
  switch (value) {
    case -1:
      status = &optionValueChangedStatus();
      break;
    case 0:
      retryAsDatabaseSql_ = 0;
      break;
    case 1:
      // Retry cannot be turned on while nameMapping_ is 1: the setting becomes 0 and the change is
      // reported.
      retryAsDatabaseSql_ = nameMapping_ == 1 ? 0 : 1;
      if (nameMapping_ == 1) status = &optionValueChangedStatus();
      break;
    default:
      status = &invalidOptionValueStatus();
      break;
  }
  *inEffect = newNumber(retryAsDatabaseSql_);
  if (!*inEffect) return &outOfMemoryStatus();
  return keepWorse(status, setTableRow(kRetryRow, *inEffect));
}

// Going from manual to automatic commits the open work first; going the other way marks a
// boundary, so that the next statement begins a transaction.
Status* QdCapsule::setAutocommit(uint32_t value, Datum** inEffect) {
  Status* status = nullptr;
  if (value == 1) {
    if (!autocommit_) {
      status = commit();
      // A failed commit leaves before the mode changes, so the session stays manual with its
      // pending work still recorded.
      if (severityOf(status) >= 4) {
        *inEffect = newNumber(1);
        return status;
      }
    }
    workPending_ = 0;
    boundary_ = 0;
    autocommit_ = 1;
  } else if (value == 0) {
    // Only a real switch from automatic sets the boundary. Setting it on a repeated 0 would have a
    // cursor begin a transaction inside the one already running.
    if (autocommit_) boundary_ = 1;
    autocommit_ = 0;
  } else {
    return &invalidOptionValueStatus();
  }
  auto* number = new Number(static_cast<int32_t>(value));
  if (!number) return keepWorse(status, &outOfMemoryStatus());
  *inEffect = number;
  // The caller owns the first reference through `inEffect`; the field takes another.
  autocommitValue_ = Ref<Number>::share(number);
  return keepWorse(status, setTableRow(kAutocommitRow, number));
}

Status* QdCapsule::setIsolation(uint32_t value, Datum* given, Datum** inEffect) {
  // In manual mode a cleared boundary means a transaction has begun, and the level may not change
  // within it. Automatic mode, or manual mode at a boundary, lets the request through.
  if (!autocommit_ && !boundary_) return &serverError(ServerError::isolationLevelLocked);
  Status* status = nullptr;
  Datum* effect = nullptr;
  uint32_t level = value;
  if (value == 1 || value == 2 || value == 4 || value == 8) {
    effect = shareOf(given);
  } else if (value == 16) {
    // 16 is replaced by 8, so the database is sent 8, the client is answered 8 and the change is
    // reported.
    level = 8;
    status = &optionValueChangedStatus();
    effect = newNumber(8);
    if (!effect) return &outOfMemoryStatus();
  } else {
    return &invalidOptionValueStatus();
  }
  Status* call = checkedWith(
      "SQLSetConnectOption(TI)",
      qbx::SQLSetConnectOption(connectionHandle_, qbx::kOptIsolation,
                               static_cast<int32_t>(level),
                               reinterpret_cast<const char*>(&zeroWord())));
  // The field and the table row follow only when the database took the level, so they never show a
  // refused one.
  const bool accepted = severityOf(call) < 4;
  status = keepWorse(status, call);
  // The kind check guards the cast: a value that is not a Number can still convert to a valid
  // level, but is not stored.
  if (accepted && effect && effect->isKindOf(Number::desc())) {
    txnIsolation_ = Ref<Number>::share(static_cast<Number*>(effect));
    status = keepWorse(status, setTableRow(kIsolationRow, effect));
  }
  *inEffect = effect;
  return status;
}

Status* QdCapsule::setTextOption(int16_t qbxOption, const char* label, Ref<Datum>& field,
                                 Datum* value, int32_t row, Datum** inEffect) {
  if (!value || !value->isKindOf(Text::desc())) return &invalidOptionValueStatus();
  field = Ref<Datum>::share(value);
  const auto* text = static_cast<const Text*>(value);
  // Zero-filled, so the copy is always terminated: a 40-byte text is sent as its first 29 bytes
  // and a zero, while the field and the row keep all of it.
  char cut[kQbxTextMax + 1] = {};
  std::memcpy(cut, text->chars(), std::min<size_t>(text->getLength(), kQbxTextMax));
  Status* status = checkedWith(label, qbx::SQLSetConnectOption(connectionHandle_, qbxOption, 0, cut));
  if (severityOf(status) < 4) status = keepWorse(status, setTableRow(row, value));
  *inEffect = shareOf(value);
  return status;
}

// Offers the option to each cursor and keeps the worst status, going on after a failure. For
// options 1, 3 and 1953 the stored default drops to the smallest value a cursor accepted: 500 with
// answers of 500, 200 and 300 ends at 200.
Status* QdCapsule::pushOptionToCursors(int32_t optionNumber, Number* option, Datum* value) {
  Status* result = nullptr;
  forEachCursor([&](uint32_t, Cursor* cursor) {
    Datum* effect = nullptr;
    Status* status = cursor->setStmtOption(option, value, &effect);
    if (severityOf(status) < 4 && effect) {
      const auto inEffect = static_cast<int32_t>(effect->asUInt32());
      int32_t* target = optionNumber == 1      ? &maxRows_
                        : optionNumber == 3    ? &maxLength_
                        : optionNumber == 1953 ? &option1953_
                                               : nullptr;
      // Relies on the caller having stored the requested value beforehand.
      if (target && inEffect < *target) *target = inEffect;
    }
    if (effect) effect->release();
    result = keepWorse(result, status);
  });
  return result;
}

// Automatic mode has nothing to end, so the request only returns the pending status. In manual
// mode 1 commits and any other completion type rolls back.
Status* QdCapsule::transact(int32_t /*ignored*/, int32_t completionType) {
  if (autocommit_) return takeStatus();
  foldPending(completionType == 1 ? commit() : rollback());
  if (severityOf(pendingStatus_) >= 4) return takeStatus();
  // Reached only when no severe status is pending; the next client statement then begins a new
  // transaction.
  boundary_ = 1;
  return takeStatus();
}

Status* QdCapsule::endTransaction(int16_t type, const char* label) {
  int32_t rc = qbx::SQLTransact(environmentHandle_, connectionHandle_, type);
  Status* status = mapQbxResult(label, rc, nullptr, environmentHandle_, connectionHandle_,
                                qbx::kNullHandle, traceLevel_);
  // On failure the transaction may still be open, so the pending mark and the cursors stay as they
  // are.
  if (severityOf(status) >= 4) return status;
  workPending_ = 0;
  // Either ending closes all the session's cursors; a close that fails worsens the result but does
  // not stop the rest.
  forEachCursor([&](uint32_t, Cursor* cursor) { status = keepWorse(status, cursor->close()); });
  return status;
}

Status* QdCapsule::commit() { return endTransaction(qbx::kCommit, "SQLTransact(COMMIT)"); }

Status* QdCapsule::rollback() { return endTransaction(qbx::kRollback, "SQLTransact(ROLLBACK)"); }

// Leaves boundary_ alone; the cursor clears it before calling this.
Status* QdCapsule::beginTransaction() {
  int32_t rc = qbx::SQLTransact(environmentHandle_, connectionHandle_, qbx::kBegin);
  return mapQbxResult("SQLTransact(BEGIN)", rc, nullptr, environmentHandle_, connectionHandle_,
                      qbx::kNullHandle, traceLevel_);
}

Status* QdCapsule::statementCompleted(Cursor* cursor, Number** committed) {
  // A missing cursor gives -1, which is no query kind and so counts as work in manual mode.
  const int32_t kind = cursor ? cursor->getStatementType() : -1;
  // The dictionary's own statements are no work of the client's: its cursors stay open.
  if (internalUse()) {
    if (committed)
      *committed = &serverconst::number(autocommit_ ? ServerNumber::completionCommitted
                                                    : ServerNumber::completionNotCommitted);
    return takeStatus();
  }
  if (!autocommit_) {
    if (!isQuery(kind)) workPending_ = 1;
    if (committed) *committed = &serverconst::number(ServerNumber::completionNotCommitted);
    return takeStatus();
  }
  if (committed) *committed = &serverconst::number(ServerNumber::completionCommitted);
  // In automatic mode a completed statement closes the other cursors, while its own stays open.
  forEachCursor([&](uint32_t, Cursor* other) {
    if (other != cursor) foldPending(other->close());
  });
  return takeStatus();
}

Status* QdCapsule::getTransactState(Number** state) {
  if (state) {
    // Answers 1 when no work is pending and 0 when a statement has left some uncommitted.
    auto* number = new Number(workPending_ ? 0 : 1);
    if (!number) {
      // The out-of-memory status replaces the pending one, which is released so that it neither
      // leaks nor surfaces on a later call.
      if (pendingStatus_) pendingStatus_->release();
      pendingStatus_ = nullptr;
      return &outOfMemoryStatus();
    }
    *state = number;
  }
  return takeStatus();
}
