// Information values and type information: the process-wide information table read from
// "getinfo.zvs" and completed from the connection, the type-information table read from
// "typeinfo.zvs", and the database version asked of the database with its template.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "catalog/qdodict.h"
#include "common/servererrors.h"
#include "dbaccess/dictionarystatement.h"
#include "dbaccess/qdcapsule.h"
#include "object/allocating.h"
#include "object/modulestatus.h"
#include "object/worsestatus.h"
#include "table/tableinitparser.h"
#include "value/number.h"

namespace {

constexpr const char* kInformationFile = "getinfo.zvs";
constexpr const char* kTypeInfoFile = "typeinfo.zvs";
constexpr const char* kNoVersion = "0.0.0.0";
// Rows whose numbers prepareInformationTable multiplies by four before the table is published;
// each must hold a Number, or preparation stops with an error.
constexpr int32_t kNameLengthRows[] = {30, 32, 33, 34, 35};
constexpr int32_t kLastOdbcInfoType = 114;
// Moves the types above 114 down to the rows that follow directly: 1013 - 898 = 115 and 1018 - 898
// = 120.
constexpr int32_t kOwnInfoTypeOffset = 898;
constexpr int16_t kDatabaseNameInfoType = 16;
constexpr int16_t kFirstQbxInfoType = 1013;
constexpr int16_t kLastQbxInfoType = 1018;
constexpr int16_t kQbxInfoBufferSize = 10;
constexpr int32_t kVersionBufferSize = 64;

// One table shared by the whole process, built at first use; an empty reference means that the
// next getInfo has to prepare it.
Ref<Table>& cachedInformation() {
  static Ref<Table> table;
  return table;
}

// The precision cuts the name at 128 characters, so the 21 characters of fixed text, the name and
// the terminator fit the 160 bytes.
Status* unableToOpen(const char* name) {
  char message[160];
  std::snprintf(message, sizeof message, "Unable to open file: %.128s", name);
  return ErrorStatus::create(statuscode::make(4, MODULERR, 6), true, "MODULERR", message);
}

// Reads a data file of the working directory with the reader's settings for data files.
Status* readDataFile(const char* name, Ref<Table>& table) {
  Table* read = nullptr;
  Status* status = nullptr;
  bool opened = false;
  if (Status* failed = allocating([&] {
        std::ifstream in(name, std::ios::binary);
        opened = bool(in);
        if (!opened) return;
        TableInitParser parser(in, true, false, false, false);
        status = parser.parse(&read);
      }))
    return failed;
  if (!opened) return unableToOpen(name);
  // Adopted before the status is looked at, so that a table handed back along with an error is
  // released too. Any severity above 0 empties the reference, which keeps a partly read table out
  // of the caches.
  table = Ref<Table>::adopt(read);
  if (severityOf(status) > 0) {
    table = {};
    return status;
  }
  if (status) status->release();
  return nullptr;
}

// Takes over the caller's reference to the value, whether or not the cell accepts it. A null value
// counts as a failed allocation and leaves the cell as it was.
Status* putNew(Table& table, int32_t row, Datum* value) {
  if (!value) return &outOfMemoryStatus();
  auto owned = Ref<Datum>::adopt(value);
  return table.setCell(row, 0, owned.get());
}

// A character output area read up to its indicator, clamped to the area less one.
Text* textOfArea(const char* area, int32_t indicator, int32_t areaSize) {
  // A negative indicator gives 0, and one beyond the area gives its size less one: 12 for an area
  // of 10 reads 9 characters. A NUL found earlier shortens the text further.
  const int32_t length = std::clamp(indicator, 0, areaSize - 1);
  const char* end = static_cast<const char*>(std::memchr(area, '\0', length));
  auto* text = new Text();
  if (text) text->set(area, end ? static_cast<uint32_t>(end - area) : length);
  return text;
}

}  // namespace

Status* CheckHDbc(int32_t returnCode, int32_t statement) {
  return QdCapsule::mapQbxResult("CheckHDbc()", returnCode, nullptr, DictionaryStatement::kNoHandle,
                                 DictionaryStatement::kNoHandle, statement, 0);
}

Table* QdODBCDict::informationTable() { return cachedInformation().get(); }
void QdODBCDict::forgetInformationTable() { cachedInformation() = {}; }

// Completes a private copy of the file's table and publishes it only at the end, so an early error
// return leaves the cache empty and the next getInfo starts over. Failures to store a completed
// value are dropped, and that cell keeps what the file gave.
Status* QdODBCDict::prepareInformationTable(DBCapsule* capsule) {
  Ref<Table> table;
  if (Status* status = readDataFile(kInformationFile, table)) return status;
  for (int32_t row : kNameLengthRows) {
    Datum* cell = table->getCell(row, 0);
    if (!cell->isKindOf(Number::desc())) return &serverError(ServerError::argumentOutOfRange);
    // The product is formed unsigned because overflow of a signed multiplication is undefined; a
    // cell of 32 becomes 128.
    const uint32_t times4 = static_cast<uint32_t>(cell->asInt32()) * 4u;
    Ref<Status>::adopt(putNew(*table, row, new Number(static_cast<int32_t>(times4))));
  }
  Text* version = nullptr;
  Ref<Status>::adopt(getDatabaseVersion(capsule, &version));
  Ref<Status>::adopt(putNew(*table, 18, version));
  const uint32_t cursors = capsule ? capsule->getMaxCursors() : 0;
  Ref<Status>::adopt(putNew(*table, 1, new Number(static_cast<int32_t>(cursors))));
  cachedInformation() = table;
  return nullptr;
}

Status* QdODBCDict::getInfo(DBCapsule* capsule, Datum* infoType, Datum** value) {
  if (!value) return &invalidArgumentStatus3();
  *value = nullptr;
  if (!cachedInformation())
    if (Status* status = prepareInformationTable(capsule)) return status;
  if (infoType) return informationValue(capsule, infoType->asInt16(), value);

  // Without an information type the answer is one row of two cells: the whole information table,
  // and an empty table with one column.
  auto whole = Ref<Table>::adopt(new Table(1, 2));
  auto empty = Ref<Table>::adopt(new Table(0, 1));
  if (!whole || !empty) return &outOfMemoryStatus();
  Ref<Status>::adopt(whole->setCell(0, 0, cachedInformation().get()));
  Ref<Status>::adopt(whole->setCell(0, 1, empty.get()));
  *value = whole.leak();
  return nullptr;
}

Status* QdODBCDict::informationValue(DBCapsule* capsule, int16_t infoType, Datum** value) {
  Table& table = *cachedInformation();
  // Types 115 to 897 give a negative row, as 115 - 898 = -783, and are refused below, as is a row
  // past the end of the file's table.
  const int32_t row = infoType <= kLastOdbcInfoType ? infoType : infoType - kOwnInfoTypeOffset;
  if (row < 0 || row >= table.getNumRows()) return &serverError(ServerError::argumentOutOfRange);
  Datum* cell = table.getCell(row, 0);
  // Only types up to 114 are answered from their cell; a nil cell falls through to the sources
  // below.
  if (infoType <= kLastOdbcInfoType && !cell->isNil()) {
    *value = static_cast<Datum*>(cell->ref());
    return nullptr;
  }
  // Asked of the connection on each call and not stored in the table, so the answer follows a
  // change of the current qualifier.
  if (infoType == kDatabaseNameInfoType && capsule) {
    *value = capsule->getCurrentQualifier();
    return nullptr;
  }
  if (infoType >= kFirstQbxInfoType && infoType <= kLastQbxInfoType)
    return askQbx(capsule, infoType, row, value);
  return &serverError(ServerError::valueNotAvailable);
}

Status* QdODBCDict::askQbx(DBCapsule* capsule, int16_t infoType, int32_t row, Datum** value) {
  // The cast gives null for a null capsule as well as for one of another kind, so both end as
  // value not available.
  auto* qd = dynamic_cast<QdCapsule*>(capsule);
  if (!qd) return &serverError(ServerError::valueNotAvailable);
  char buffer[kQbxInfoBufferSize] = {};
  int16_t length = 0;
  Status* status = qd->QBXGetInfo(infoType, buffer, kQbxInfoBufferSize, &length);
  // Stricter than the version query, which goes on below severity 4: here any severity above 0
  // ends the call, and the value stays null as getInfo set it.
  if (severityOf(status) > 0) return status;
  if (status) status->release();
  auto text = Ref<Text>::adopt(textOfArea(buffer, length, kQbxInfoBufferSize));
  if (!text) return &outOfMemoryStatus();
  // Storing the answer in its row lets a later request for the whole table show it; a failure to
  // store does not affect the value handed out.
  Ref<Status>::adopt(cachedInformation()->setCell(row, 0, text.get()));
  *value = text.leak();
  return nullptr;
}

Status* QdODBCDict::getTypeInfoTable(Table** table) {
  *table = nullptr;
  // Read once for this dictionary. A failed read leaves the member empty, so the next call tries
  // the file again; the caller receives a counted reference of its own.
  if (!typeInfo_)
    if (Status* status = readDataFile(kTypeInfoFile, typeInfo_)) return status;
  *table = static_cast<Table*>(typeInfo_->ref());
  return nullptr;
}

Status* QdODBCDict::getDatabaseVersion(DBCapsule* capsule, Text** version) {
  *version = nullptr;
  if (!version_) {
    auto* qd = dynamic_cast<QdCapsule*>(capsule);
    Text* asked = qd ? queryVersion(*qd) : nullptr;
    if (!asked) {
      *version = new Text(kNoVersion);
      return *version ? nullptr : &outOfMemoryStatus();
    }
    version_ = Ref<Text>::adopt(asked);
  }
  *version = static_cast<Text*>(version_->ref());
  return nullptr;
}

// The version template's answer, or null when any step fails (the failure is dropped).
Text* QdODBCDict::queryVersion(QdCapsule& capsule) {
  Text* text = nullptr;
  Ref<Status> missing = Ref<Status>::adopt(getTemplate(&templatetype::quendrixVersion(), &text));
  auto statement = Ref<Text>::adopt(text);
  if (severityOf(missing.get()) >= 4 || !statement) return nullptr;

  DictionaryStatement query(capsule.getHenv(), capsule.getHdbc());
  // Turns a return code into a status and reports whether it ends the query. From severity 4 on it
  // drops the statement first, so the callers can return at once; warnings are released and
  // ignored.
  auto failed = [&query](int32_t rc) {
    Ref<Status> status = Ref<Status>::adopt(CheckHDbc(rc, query.handle()));
    if (severityOf(status.get()) < 4) return false;
    query.drop();
    return true;
  };
  if (failed(query.allocate())) return nullptr;
  if (failed(query.execDirect(statement->chars(), static_cast<int32_t>(statement->getLength()))))
    return nullptr;
  const DictionaryStatement::ReturnCode fetched = query.fetch();
  // An empty result is settled before the code reaches the status mapping, and getDatabaseVersion
  // then falls back to the substitute.
  if (fetched == DictionaryStatement::kNoData) {
    query.drop();
    return nullptr;
  }
  if (failed(fetched)) return nullptr;
  char buffer[kVersionBufferSize] = {};
  int32_t indicator = 0;
  if (failed(query.getText(1, buffer, kVersionBufferSize, &indicator))) return nullptr;
  // The statement can go before the text is built, since the characters already lie in the local
  // buffer.
  query.drop();
  return textOfArea(buffer, indicator, kVersionBufferSize);
}
