// The database cursor's life with its capsule (construction, parking, reuse), its statement
// options, prepare with the classification of statements, describe, close and the positioned
// suffix: everything that happens before a statement runs.
#include "dbaccess/qdcurs.h"

#include <cctype>
#include <cstring>
#include <iostream>
#include <string_view>
#include <utility>

#include "common/servererrors.h"
#include "dbaccess/qbxdiagnostics.h"
#include "dbaccess/qdcapsule.h"
#include "dbaccess/statementinfo.h"
#include "object/modulestatus.h"
#include "object/worsestatus.h"

namespace {

// The code keeps one statement moving through its states while errors gather in a single pending
// slot. An operation merges each status it meets, stops as soon as failed() sees severity 4 or
// more, and hands the slot to its caller through takePending. Prepare works out the statement's
// type and, for the types the engine must see, has the engine prepare it; it records the statement
// only when nothing has refused it. Describe, close and the type queries then read that recorded
// type and state, so they depend on a prepare having come first.
constexpr const char* kCapsuleFacility = "DBCAPERR";
constexpr uint32_t kTranslationFailedCode = 0x40260017;
constexpr uint32_t kStatementRefusedCode = 0x40260031;
constexpr uint32_t kUnexecutedCallCode = 0x4024003F;
constexpr uint32_t kNoCursorNameCode = 0x40260014;

ErrorStatus& invalidOptionValue() {
  static ErrorStatus status(0x4026002B, true, kCapsuleFacility,
                            "Invalid connection or statement option value.");
  return status;
}

ErrorStatus& optionValueChanged() {
  static ErrorStatus status(
      0x30260006, true, kCapsuleFacility,
      "Connection or statement option was set to a value other than that specified.");
  return status;
}

// Gives the caller a reference of its own, separate from the one the cursor holds; a caller that
// passes no out pointer gets none, so nothing leaks.
template <class T>
void handOut(T** out, T* value) {
  if (out) *out = Ref<T>::share(value).leak();
}

// The range test comes first so that bytes of 128 and above never count as blank, whatever the
// locale says about them.
bool isBlank(unsigned char c) { return c < 128 && std::isspace(c); }

// Agreement over the shorter of the two texts, ignoring ASCII case.
bool agrees(std::string_view word, std::string_view keyword) {
  // Comparing only the shorter length lets a word with something attached still match: "select(1)"
  // agrees with SELECT over six characters. An abbreviation such as "SEL" agrees too. Only the
  // word is folded to upper case, so the keywords must be written in capitals.
  const size_t n = std::min(word.size(), keyword.size());
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(word[i])) != keyword[i]) return false;
  return true;
}

struct Classification {
  const char* word;
  int32_t type;
};
// The entries are tried in order and the first agreement wins, so the order decides for a word
// short enough to agree with several.
constexpr Classification kFirstWords[] = {
    {"SELECT", 24}, {"DELETE", 23}, {"INSERT", 23}, {"UPDATE", 23}, {"CALL", 25},
};

}  // namespace

QdCursor::QdCursor(QdCapsule* capsule, IndexedTable* typeInfo, int32_t traceLevel)
    : Cursor(capsule, traceLevel),
      qdCapsule_(capsule),
      typeInfo_(Ref<IndexedTable>::share(typeInfo)),
      errorContext_(this) {}

QdCursor::~QdCursor() {
  // The handle is dropped and forgotten before the reset, so nothing after this point can use it.
  if (statementHandle_ != qbx::kNullHandle) {
    qbx::SQLFreeStmt(statementHandle_, qbx::kDrop);
    statementHandle_ = qbx::kNullHandle;
  }
  if (Status* status = resetStatement()) status->release();
  // Released last, so that a status left by the steps above goes as well.
  if (pendingStatus_) pendingStatus_->release();
}

// ---- The pending status

void QdCursor::merge(Status* status) {
  // Merge takes over the caller's reference: plain success is released at once, and anything else
  // competes with the status already held.
  if (status && status->severity() == 0) {
    status->release();
    return;
  }
  pendingStatus_ = keepWorse(pendingStatus_, status);
}

// The slot is emptied as it is handed over; otherwise the next operation's failed() would still
// see this one's failure.
Status* QdCursor::takePending() { return std::exchange(pendingStatus_, nullptr); }

void QdCursor::call(qbx::RETCODE rc, const char* label, qbx::HDBC dbc) {
  // The engine call was made while the arguments were evaluated, so only its code arrives here. It
  // must be stored before the check, which is not passed the code.
  lastReturnCode_ = rc;
  checkReturnCode(label, statementHandle_, dbc);
}

void QdCursor::callOnConnection(qbx::RETCODE rc, const char* label) {
  lastReturnCode_ = rc;
  checkReturnCode(label, qbx::kNullHandle, qdCapsule_->getHdbc());
}

// ---- Parking and reuse

Status* QdCursor::park() {
  allocateStatement();
  if (failed()) return takePending();
  reset();
  return nullptr;
}

void QdCursor::reuse() {
  traceLevel_ = qdCapsule_->traceLevel();
  // The name becomes an empty text rather than null, because positionedSuffix treats a null name
  // as a broken assertion.
  name_ = Ref<Text>::share(&serverconst::text(ServerText::emptyText));
  // Clearing the table makes the next setStmtOption ask for a new one instead of writing into the
  // previous user's.
  optionsTable_ = {};
  copyCapsuleDefaults();
}

// ---- Statement options

Status* QdCursor::setStmtOption(Number* option, Datum* value, Datum** inEffect) {
  if (!optionsTable_) merge(getStmtOptions(nullptr));
  if (failed()) return takePending();
  // A missing option number reads as 0, which no case takes, so it is answered as a feature not
  // provided.
  const int32_t number = option ? option->asInt32() : 0;
  const uint32_t given = value ? value->asUInt32() : 0;
  const bool negative = static_cast<int32_t>(given) < 0;
  Ref<Datum> effect;
  // Table rows do not follow the option numbers: options 1, 3, 1952 and 1953 are kept in rows 3,
  // 2, 6 and 7.
  auto setRow = [&](int32_t row, Datum* cell) {
    if (optionsTable_) merge(optionsTable_->setCell(row, 1, cell));
  };
  // For options that only the capsule decides: the client's value is never applied. The capsule's
  // value is reported as in effect, and a difference, such as 0 held and 1 given, adds the
  // changed-value status.
  auto capsuleValue = [&](Datum* current) {
    effect = Ref<Datum>::share(current);
    const uint32_t held = current ? current->asUInt32() : 0;
    if (held != given) merge(&optionValueChanged());
  };
  switch (number) {
    case 1:
    case 3:
      if (negative) {
        merge(&invalidOptionValue());
      } else {
        (number == 1 ? maxRows_ : maxLength_) = static_cast<int32_t>(given);
        setRow(number == 1 ? 3 : 2, value);
      }
      effect = Ref<Datum>::share(value);
      break;
    case 1952:
      // The comparison is unsigned, so a negative value appears as a very large one and is refused
      // without a test of its own.
      if (given <= 127) {
        translationOptions_ = static_cast<int32_t>(given);
        setRow(6, value);
      } else {
        merge(&invalidOptionValue());
      }
      effect = Ref<Datum>::share(value);
      break;
    case 1953:
      // The sign has to be tested first: as an unsigned number a negative value would pass the
      // test against 8 and be stored as negative.
      if (negative) {
        merge(&invalidOptionValue());
        effect = Ref<Datum>::share(value);
      } else if (given < 8) {
        // Smaller values are raised to 8: for a given 5 the member, the table row and the value in
        // effect all become 8, and the client is told of the change.
        auto eight = Ref<Number>::adopt(new Number(int32_t{8}));
        if (!eight) {
          merge(&outOfMemoryStatus());
          return takePending();
        }
        option1953_ = 8;
        effect = Ref<Datum>::share(eight.get());
        setRow(7, eight.get());
        merge(&optionValueChanged());
      } else {
        option1953_ = static_cast<int32_t>(given);
        effect = Ref<Datum>::share(value);
        setRow(7, value);
      }
      break;
    case 2:
      capsuleValue(capsule_->noScanDefault());
      break;
    case 6:
      capsuleValue(capsule_->cursorTypeDefault());
      break;
    case 7:
      capsuleValue(capsule_->concurrencyDefault());
      break;
    case 10:
      capsuleValue(capsule_->simulateCursorDefault());
      break;
    default:
      merge(&serverError(ServerError::featureNotProvided));
      break;
  }
  if (inEffect) *inEffect = effect.leak();
  return takePending();
}

// ---- Prepare and classification

bool QdCursor::isNotDmlType(int32_t type) {
  // For these types prepare makes no engine call: the result description is the shared empty one,
  // and a parameter count that would come from the engine is 0.
  switch (type) {
    case 0: case 1: case 2: case 3: case 4: case 7: case 8: case 9: case 10: case 14: case 22:
      return true;
    default:
      return false;
  }
}

bool QdCursor::isQueryType() const {
  return statementType_ == 15 || statementType_ == 16 || statementType_ == 17 ||
         statementType_ == 24;
}

int32_t QdCursor::classifyStatement(const char* text, uint32_t length) {
  // For "  select * from t" the word runs from offset 2 to 8 and gives 24. A NUL ends the word as
  // a blank does.
  uint32_t start = 0;
  while (start < length && isBlank(static_cast<unsigned char>(text[start]))) ++start;
  uint32_t end = start;
  while (end < length && text[end] && !isBlank(static_cast<unsigned char>(text[end]))) ++end;
  const std::string_view word(text + start, end - start);
  for (const Classification& entry : kFirstWords)
    if (agrees(word, entry.word)) return entry.type;
  return 22;
}

// One pass that remembers which quote is open; a quote of the other kind inside it is ordinary
// text. In a = ? AND b = 'x?''y' only the first marker counts.
Status* QdCursor::countMarkers(const Text* text, Number** count) {
  int32_t markers = 0;
  char quote = 0;
  const char* chars = text ? text->chars() : "";
  const uint32_t length = text ? text->getLength() : 0;
  for (uint32_t i = 0; i < length; ++i) {
    const char c = chars[i];
    if (quote) {
      // A doubled quote stays inside the string.
      if (c == quote) {
        if (i + 1 < length && chars[i + 1] == quote)
          ++i;
        else
          quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      ++markers;
    }
  }
  auto* number = new Number(markers);
  if (!number) return &outOfMemoryStatus();
  // A caller that wants no count still must not leak the number, so it is released here.
  if (count)
    *count = number;
  else
    number->release();
  return nullptr;
}

void QdCursor::traceStatement(const Text* text) const {
  std::cerr << "Preparing Quendrix SQL statement:" << std::endl
            << "    Qd/ODBC cursor = " << static_cast<const void*>(this) << std::endl
            << "    QBX hstmt      = "
            << reinterpret_cast<const void*>(static_cast<intptr_t>(statementHandle_))
            << std::endl
            << "    statement      = " << (text ? text->chars() : "") << std::endl
            << std::endl;
}

Status* QdCursor::prepare(int32_t kind, Table* information, Text* text, Text* secondText,
                          Datum** parameterDescription, Table** resultDescription) {
  // Comes before the reset, while the previous statement's description is still there to be kept.
  keepDescriptionForNextStatement();
  reset();
  allocateStatement();
  if (failed()) return takePending();
  // Traced before any refusal, so a statement that is turned down below still appears in the
  // trace.
  if (traceLevel_ > 0) traceStatement(text);

  // The information table can carry a refusal decided earlier; its message is passed on in a new
  // status and the engine never sees the text.
  if (const Status* deferred = statementinfo::deferredRefusal(information)) {
    merge(ErrorStatus::create(kTranslationFailedCode, true, kCapsuleFacility, deferred->message()));
    return takePending();
  }

  const char* chars = text ? text->chars() : "";
  const uint32_t length = text ? text->getLength() : 0;
  // Only kind 21 is classified by its first word; any other kind is already the type. A kind 21
  // text starting with UPDATE becomes 23, while kind 15 stays 15.
  const int32_t type = kind == 21 ? classifyStatement(chars, length) : kind;
  if (type == -1 || type == 12 || type == 20) {
    merge(ErrorStatus::create(kStatementRefusedCode, true, kCapsuleFacility,
                              "The Qd/ODBC server or the underlying database do not provide "
                              "support for the requested SQL statement."));
    return takePending();
  }

  Ref<Table> description;
  if (isNotDmlType(type)) {
    description = Ref<Table>::share(&emptyDescription());
  } else {
    call(qbx::SQLPrepare(statementHandle_, chars, static_cast<int32_t>(length)),
         "SQLPrepare(DML)");
    if (failed()) return takePending();
    // The number is noted now because it tells later whether the database has described the
    // statement again.
    call(qbx::QBXDescriptionNumber(statementHandle_, &descriptionNumber_),
         "QBXDescriptionNumber()");
    if (failed()) return takePending();
    // These types return no columns, so their description is known to be empty. For the others,
    // such as 24 and 25, it stays unset here and is built when describe asks for it.
    if (type == 5 || type == 6 || type == 11 || type == 18 || type == 19 || type == 23)
      description = Ref<Table>::share(&emptyDescription());
  }

  Ref<Datum> parameters;
  // The engine's count is used when there is no information table or the text is of kind 21;
  // otherwise the table's own parameter cell is taken as it is.
  if (!information || kind == 21) {
    int16_t count = 0;
    if (!isNotDmlType(type)) {
      call(qbx::SQLNumParams(statementHandle_, &count), "SQLNumParams()");
      if (failed()) return takePending();
    }
    parameters = Ref<Datum>::adopt(new Number(int32_t{count}));
    if (!parameters) {
      merge(&outOfMemoryStatus());
      return takePending();
    }
  } else {
    parameters = Ref<Datum>::share(information->getCell(0, statementinfo::kParameterCount));
  }
  markerCount_ = parameters->asInt32();
  if (information) {
    Datum* names = information->getCell(0, statementinfo::kResultNames);
    // The cell may hold something other than a table, in which case there are no names to take and
    // the cast would be wrong.
    if (names->isKindOf(AbsTable::desc()))
      selectListNames_ = Ref<Table>::share(static_cast<Table*>(names));
  }

  // No refusal can return from here on, so the state, texts, type and descriptions change together
  // and only for an accepted statement.
  state_ = kPrepared;
  statementText_ = Ref<Text>::share(text);
  sourceText_ = Ref<Text>::share(secondText);
  statementType_ = type;
  resultDescription_ = description;
  parameterDescription_ = parameters;
  handOut(resultDescription, resultDescription_.get());
  handOut(parameterDescription, parameterDescription_.get());
  return takePending();
}

// ---- Describe, types, close

Status* QdCursor::describe(Datum** parameterDescription, Table** resultDescription) {
  if (resultDescription) {
    *resultDescription = nullptr;
    // This applies only when a result description is wanted; the parameters of a call can be
    // described before it runs.
    if (isProcedureType() && state_ < kExecuted)
      return ErrorStatus::create(kUnexecutedCallCode, true, kCapsuleFacility,
                                 "Qd/ODBC cannot describe the result set of a Quendrix stored "
                                 "procedure which has not been executed.");
    // A cursor that holds no statement (none prepared yet, or its last prepare refused) has no
    // result to describe: it answers as its Execute does, never with the columns of a statement
    // the refused one replaced.
    if (state_ == kAllocated) {
      if (parameterDescription) *parameterDescription = nullptr;
      return &serverError(ServerError::operationInapplicable);
    }
    // Must precede describeResultSet, which could otherwise answer with columns from before the
    // tables changed. Types the engine never prepared have nothing to follow.
    if (state_ != kAllocated && !isNotDmlType(statementType_) && !isProcedureType())
      followDatabaseDescription();
    if (!failed()) describeResultSet();
    if (failed()) {
      if (parameterDescription) *parameterDescription = nullptr;
      return takePending();
    }
    handOut(resultDescription, resultDescription_.get());
  }
  handOut(parameterDescription, parameterDescription_.get());
  return takePending();
}

int32_t QdCursor::getStatementType() {
  // Folds the finer types that classification assigns back into the general ones: a kind 21 SELECT
  // is held as 24 and reported as 15, an UPDATE is held as 23 and reported as 21.
  switch (statementType_) {
    case 24: case 25:
      return 15;
    case 22: case 23:
      return 21;
    default:
      return statementType_;
  }
}

Status* QdCursor::isProcedureCall(bool* isCall) {
  if (isCall) *isCall = statementType_ == 25 || statementType_ == 13 || statementType_ == -1;
  return nullptr;
}

Status* QdCursor::close() {
  allocateStatement();
  if (failed()) return takePending();
  // This option ends the open result but keeps the handle and its prepared statement, unlike the
  // drop in the destructor. That is why an executed cursor goes back to prepared and can run again
  // without a new prepare.
  call(qbx::SQLFreeStmt(statementHandle_, qbx::kClose), "SQLFreeStmt(QBX_CLOSE)");
  // The close drops the engine's copies of the values.
  if (!failed()) noteEngineCopies(0);
  if (state_ == kExecuted) state_ = kPrepared;
  return takePending();
}

// The name goes into SQL text, so only an identifier is appended; any other name could change
// what the statement does.
Status* QdCursor::positionedSuffix(Text** suffix) {
  // Cleared first, so that every early return leaves the caller with null.
  if (suffix) *suffix = nullptr;
  if (!name_) return assertFailed("myName != 0", __FILE__, __LINE__);
  if (!name_->isIdentifier()) {
    // The code and message come from the SQLSTATE table when it has the row; the constants serve
    // only when it does not.
    const SqlStateStatus* row = findSqlState("34000");
    return ErrorStatus::create(row ? row->code : kNoCursorNameCode, true, kCapsuleFacility,
                               row ? row->message : "No cursor of the specified name.");
  }
  auto text = Ref<Text>::adopt(new Text("WHERE CURRENT OF "));
  if (!text) return &outOfMemoryStatus();
  // The text reports trouble through its own status, so it is looked at after construction and
  // again after the append. Merge consumes a reference, hence the extra one taken here; the text
  // keeps its own.
  merge(Ref<Status>::share(text->getStatus()).leak());
  text->append(*name_);
  merge(Ref<Status>::share(text->getStatus()).leak());
  if (failed()) return takePending();
  // If the caller wants no suffix, the text is released with its Ref on return.
  if (suffix) *suffix = text.leak();
  return takePending();
}

Status* QdCursor::reservedOperation1(void*) {
  return &serverError(ServerError::functionNotImplemented);
}
Status* QdCursor::reservedOperation2() {
  return &serverError(ServerError::functionNotImplemented);
}
Status* QdCursor::reservedOperation3() {
  return &serverError(ServerError::functionNotImplemented);
}
