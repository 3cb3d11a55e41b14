// The result description: one row of 19 column attributes per result column, built once per
// prepared statement from SQLNumResultCols, SQLDescribeCol and SQLColAttributes, with name
// lengths bounded by limits learnt once per process.
#include <cstring>
#include <memory>
#include <new>

#include "common/servererrors.h"
#include "dbaccess/qdcapsule.h"
#include "dbaccess/qdcurs.h"
#include "object/allocating.h"
#include "object/worsestatus.h"
#include "value/nildatum.h"

namespace {

// Process-wide: learnt by the first description and shared by every cursor.
struct NameLimits {
  // Stays false until every limit has been read without a failure, so an attempt that broke off is
  // repeated by the next description.
  bool known = false;
  int32_t columnNameMax = 256;
  // This limit and the qualifier's hold four times the length the server reports: a reported 64 is
  // kept as 256.
  int32_t tableNameMax = 0;
  int32_t qualifierNameMax = 0;
  int32_t ownerNameMax = 128;
  int32_t labelMax = 512;
  char qualifierSeparator[6] = {};
};

NameLimits& nameLimits() {
  static NameLimits limits;
  return limits;
}

Status* unexpectedResponse() {
  return ErrorStatus::create(0x60270030, true, "DBCAPERR",
                             "($01$)The Quendrix Call Interface has responded in a completly "
                             "unexpected manner.");
}

// The length attribute of the types whose length the server fixes; -1 for the others.
int32_t fixedLength(int16_t sqlType, uint32_t precision) {
  // The decimal cases depend on the precision, so a precision of 10 gives a length of 12. A result
  // of -1 makes describeColumn ask QBX for the length instead.
  switch (sqlType) {
    case -7: case -6:
      return 1;
    case -5:
      return 20;
    case 2: case 3:
      return static_cast<int32_t>(precision + 2);
    case 4: case 7:
      return 4;
    case 5:
      return 2;
    case 6: case 8:
      return 8;
    case 9: case 10:
      return 6;
    case 11:
      return 16;
    default:
      return -1;
  }
}

// Decides in describeColumn whether the table cell stays empty. With "." as separator, "a.b"
// counts as qualified and "b" does not.
bool containsSeparator(const char* name, const char* separator) {
  const size_t n = std::strlen(separator);
  // An empty separator occurs everywhere, so a non-empty name always counts as qualified.
  if (n == 0) return name[0] != '\0';
  return std::strstr(name, separator) != nullptr;
}

}  // namespace

// Must run before describeColumn or any buffer that is sized from the limits. Failures are left in
// the pending status, so the caller has to test failed() before it uses the limits.
void QdCursor::learnNameLimits() {
  NameLimits& limits = nameLimits();
  if (limits.known) return;
  limits.columnNameMax = 256;
  const struct {
    int16_t infoType;
    const char* label;
    int32_t* target;
  } lengths[] = {
      {35, "SQLGetInfo(TAB_NAME_LEN)", &limits.tableNameMax},
      {34, "SQLGetInfo(QUAL_NAME_LEN)", &limits.qualifierNameMax},
  };
  // Each answer has to be exactly two bytes long, the size of the int16_t it is read into. The
  // largest, 32767, becomes 131068, which fits the int32_t target.
  for (const auto& entry : lengths) {
    int16_t value = 0;
    int16_t length = 0;
    callOnConnection(qbx::SQLGetInfo(qdCapsule_->getHdbc(), entry.infoType, &value, 2, &length),
                     entry.label);
    if (failed()) return;
    // A negative length would size a buffer below zero.
    if (length != 2 || value < 0) {
      merge(unexpectedResponse());
      return;
    }
    *entry.target = 4 * value;
  }
  limits.ownerNameMax = 128;
  // Works out at 512 while the column name limit is 256; the floor of 128 matters only for a
  // column limit below 64.
  limits.labelMax = std::max(128, 2 * limits.columnNameMax);
  int16_t length = 0;
  callOnConnection(qbx::SQLGetInfo(qdCapsule_->getHdbc(), 41, limits.qualifierSeparator, 6,
                                   &length),
                   "SQLGetInfo(QUAL_NAME_SEP)");
  // The last byte is closed before any check, so later string functions stop inside the six bytes
  // whatever was written there.
  limits.qualifierSeparator[5] = '\0';
  if (failed()) return;
  // Only here does the set of limits become final for the process; a separator reported as five
  // characters or longer leaves it to be learnt again.
  if (length < 5)
    limits.known = true;
  else
    merge(unexpectedResponse());
}

void QdCursor::releaseResultDescription() { resultDescription_ = {}; }

// Compares the number QBX gives the statement's description with the one last seen. An unchanged
// number keeps the description and the column buffers; a new one drops both, because they were
// made for the former columns, and describeResultSet then builds afresh.
void QdCursor::followDatabaseDescription() {
  uint64_t number = 0;
  call(qbx::QBXDescriptionNumber(statementHandle_, &number), "QBXDescriptionNumber()");
  if (failed() || number == descriptionNumber_) return;
  descriptionNumber_ = number;
  releaseResultDescription();
  releaseColumnBuffers();
  // Described again before the translator's names were taken: they name the columns whose names
  // the translator gave them.
  if (selectListNames_ && namedProgram_.empty())
    merge(allocating([&] { namedProgram_ = translatedNames(); }));
}

// Reads cell 2 of each row, the cell describeColumnsByName uses for the column name. A cell that
// is not text gives an empty string, so the list keeps one entry per row and positions still match
// the columns.
std::vector<std::string> QdCursor::translatedNames() const {
  std::vector<std::string> names;
  for (int32_t i = 0; i < selectListNames_->getNumRows(); ++i) {
    const Datum* name = selectListNames_->getCell(i, 2);
    names.emplace_back(name->isKindOf(Text::desc()) ? static_cast<const Text*>(name)->chars()
                                                   : "");
  }
  return names;
}

// Answers 0 when the call fails, which is also a possible value, so callers test failed() to tell
// the two apart.
int32_t QdCursor::numericAttribute(int32_t column, int16_t attribute) {
  int32_t number = 0;
  int16_t length = 0;
  call(qbx::SQLColAttributes(statementHandle_, static_cast<int16_t>(column), attribute,
                             attributeScratch_, attributeScratchSize_, &length, &number),
       "SQLColAttributes()");
  return number;
}

void QdCursor::textAttribute(int32_t column, int16_t attribute, char* buffer, int16_t size) {
  int16_t length = 0;
  // Leaves an empty string for the caller if the call fails or writes nothing.
  buffer[0] = '\0';
  call(qbx::SQLColAttributes(statementHandle_, static_cast<int16_t>(column), attribute, buffer,
                             size, &length, nullptr),
       "SQLColAttributes()");
  // Read within the buffer whatever QBX wrote into it.
  buffer[size - 1] = '\0';
}

// Fills row i of the description and adds the column's own name to the program list. A returned
// status means memory ran out. Null does not yet mean success: a QBX failure is left in the
// pending status, so the caller must test failed() as well.
Status* QdCursor::describeColumn(Table& description, int32_t i, char* name, char* tableName,
                                 char* label, std::vector<std::string>& program) {
  const NameLimits& limits = nameLimits();
  // Rows of the description count from 0, QBX columns from 1.
  const int32_t column = i + 1;
  int16_t nameLength = 0;
  int16_t sqlType = 0;
  uint32_t precision = 0;
  int16_t scale = 0;
  int16_t nullable = 0;
  name[0] = '\0';
  call(qbx::SQLDescribeCol(statementHandle_, static_cast<int16_t>(column), name,
                           static_cast<int16_t>(limits.columnNameMax + 1), &nameLength, &sqlType,
                           &precision, &scale, &nullable),
       "SQLDescribeCol()");
  name[limits.columnNameMax] = '\0';
  if (failed()) return nullptr;
  // The name is recorded even when the translator supplies names, since translatorNamesFor
  // compares these names to find the columns that have changed.
  if (Status* shortage = allocating([&] { program.emplace_back(name); })) return shortage;

  // A failed cell allocation is only noted here and reported at the end of the row, so the lambdas
  // need no result of their own.
  bool short_ = false;
  auto number = [&](int32_t col, int32_t value) {
    auto* n = new Number(value);
    if (!n) {
      short_ = true;
      return;
    }
    description.setCell(i, col, n);
    // Gives up the reference that came with the new object; from here on the table's cell is what
    // refers to it.
    n->release();
  };
  auto text = [&](int32_t col, const char* chars) {
    auto* t = new Text(chars);
    if (!t) {
      short_ = true;
      return;
    }
    description.setCell(i, col, t);
    t->release();
  };
  // With the translator's names present, cells 1, 15, 17 and 18 are left alone here and filled by
  // describeColumnsByName once all columns are read.
  Table* names = selectListNames_.get();

  if (!names) text(1, name);
  number(2, sqlType);
  number(4, static_cast<int32_t>(precision));
  // The scale is passed on for types 2, 3 and 11 alone; for the others the cell is 0 whatever QBX
  // reported.
  number(5, sqlType == 2 || sqlType == 3 || sqlType == 11 ? scale : 0);
  number(7, nullable);
  const std::pair<int32_t, int16_t> early[] = {{11, 12}, {12, 13}, {6, 7}};
  // Each attribute is checked before its cell is set, so the 0 of a failed call is not stored as a
  // value.
  for (const auto& [col, attribute] : early) {
    const int32_t value = numericAttribute(column, attribute);
    if (failed()) return nullptr;
    number(col, value);
  }
  if (!names) {
    textAttribute(column, qbx::kColLabel, label, static_cast<int16_t>(limits.labelMax + 1));
    if (failed()) return nullptr;
    text(18, label);
  }
  int32_t length = fixedLength(sqlType, precision);
  if (length < 0) {
    length = numericAttribute(column, qbx::kColLength);
    if (failed()) return nullptr;
  }
  number(3, length);
  description.setCell(i, 9, &serverconst::number(ServerNumber::completionNotCommitted));
  description.setCell(i, 16, &serverconst::text(ServerText::emptyText));
  number(13, numericAttribute(column, qbx::kColSearchable));
  if (failed()) return nullptr;
  if (!names) {
    description.setCell(i, 17, &serverconst::text(ServerText::emptyText));
    // The two limits can add up to more than an int16_t holds, 131068 + 1 + 131068 at the extreme,
    // so the size passed is capped at 32767.
    textAttribute(column, qbx::kColTableName, tableName,
                  static_cast<int16_t>(std::min(limits.qualifierNameMax + 1 + limits.tableNameMax,
                                                32767)));
    if (failed()) return nullptr;
    if (containsSeparator(tableName, limits.qualifierSeparator))
      description.setCell(i, 15, &serverconst::text(ServerText::emptyText));
    else
      text(15, tableName);
  }
  // The empty text stands unless the type table has a row for this SQL type whose first cell is
  // text; a missing table, a missing row or another kind of cell all keep it.
  Datum* typeName = &serverconst::text(ServerText::emptyText);
  Number key(static_cast<int16_t>(sqlType));
  if (typeInfo_) {
    const int32_t row = typeInfo_->find(key);
    if (row >= 0 && typeInfo_->getCell(row, 0)->isKindOf(Text::desc()))
      typeName = typeInfo_->getCell(row, 0);
  }
  description.setCell(i, 14, typeName);
  const std::pair<int32_t, int16_t> late[] = {{8, qbx::kColUnsigned}, {10, qbx::kColUpdatable}};
  for (const auto& [col, attribute] : late) {
    const int32_t value = numericAttribute(column, attribute);
    if (failed()) return nullptr;
    number(col, value);
  }
  return short_ ? &outOfMemoryStatus() : nullptr;
}

// Does nothing when a description is already held, so it can be called before each use. The new
// table is stored only after every row is complete; an early return leaves resultDescription_
// empty and the reason in the pending status.
void QdCursor::describeResultSet() {
  if (resultDescription_) return;
  int16_t count = 0;
  call(qbx::SQLNumResultCols(statementHandle_, &count), "SQLNumResultCols()");
  if (failed()) return;
  // The translator's names of another count were taken from a table that has changed since
  // the translation; once taken for the program, they stay for the columns they still name.
  if (selectListNames_ && namedProgram_.empty() && selectListNames_->getNumRows() != count)
    selectListNames_ = {};
  if (count <= 0) {
    // Statements without result columns share one empty table, which
    // keepDescriptionForNextStatement recognises by its address and does not keep.
    resultDescription_ = Ref<Table>::share(&emptyDescription());
    return;
  }
  // Tried before anything is allocated or any column is asked about, so a match costs no further
  // QBX calls for the columns.
  if (Ref<Table> kept = takeKeptDescription(count)) {
    resultDescription_ = std::move(kept);
    return;
  }
  auto description = Ref<Table>::adopt(new Table(count, kResultColumns));
  // The row count is compared too, so that a table which came out smaller than asked is treated as
  // a shortage of memory.
  if (!description || description->getNumRows() != count ||
      description->getStatus()->severity() >= 4) {
    if (pendingStatus_) pendingStatus_->release();
    pendingStatus_ = &outOfMemoryStatus();
    return;
  }
  learnNameLimits();
  if (failed()) return;

  const NameLimits& limits = nameLimits();
  std::unique_ptr<char[]> name(new (std::nothrow) char[limits.columnNameMax + 1]);
  // Room for qualifier, separator and table name plus the closing zero. With limits of 128 and 256
  // that is 386 bytes, of which describeColumn offers QBX 385.
  std::unique_ptr<char[]> tableName(
      new (std::nothrow) char[limits.qualifierNameMax + 1 + limits.tableNameMax + 1]);
  std::unique_ptr<char[]> owner(new (std::nothrow) char[limits.ownerNameMax + 1]);
  std::unique_ptr<char[]> label(new (std::nothrow) char[limits.labelMax + 1]);
  if (!name || !tableName || !owner || !label) {
    if (pendingStatus_) pendingStatus_->release();
    pendingStatus_ = &outOfMemoryStatus();
    return;
  }
  std::vector<std::string> program;
  if (Status* shortage = allocating([&] { program.reserve(static_cast<size_t>(count)); })) {
    if (pendingStatus_) pendingStatus_->release();
    pendingStatus_ = shortage;
    return;
  }
  // The buffers are reused for each column; what has to last is copied into the cells and the
  // program list.
  for (int32_t i = 0; i < count; ++i) {
    if (Status* shortage = describeColumn(*description, i, name.get(), tableName.get(),
                                          label.get(), program)) {
      if (pendingStatus_) pendingStatus_->release();
      pendingStatus_ = shortage;
      return;
    }
    if (failed()) return;
  }
  // Needs the complete program list, so the translator's names go in after the loop and not row by
  // row.
  if (selectListNames_) {
    const Ref<Table> names = translatorNamesFor(program);
    if (!names) {
      if (pendingStatus_) pendingStatus_->release();
      pendingStatus_ = &outOfMemoryStatus();
      return;
    }
    describeColumnsByName(*description, *names);
  }
  resultDescription_ = description;
}

// A description made again is the one the translation would give now: each column that still
// has the name it had when the translator's names were taken keeps the translator's row, and
// any other column is named as the translator names a column of a table, by its name with no
// table or qualifier.
Ref<Table> QdCursor::translatorNamesFor(const std::vector<std::string>& program) {
  // The first description made with the translator's names fixes the program they belong to. An
  // empty result tells the caller that memory ran out.
  if (namedProgram_.empty() && allocating([&] { namedProgram_ = program; })) return {};
  if (program == namedProgram_) return selectListNames_;
  const auto count = static_cast<int32_t>(program.size());
  auto names = Ref<Table>::adopt(new Table(count, selectListNames_->getNumCols()));
  if (!names || names->getNumRows() != count || names->getNumCols() < 4) return {};
  Datum* empty = &serverconst::text(ServerText::emptyText);
  for (int32_t i = 0; i < count; ++i) {
    const auto row = static_cast<size_t>(i);
    // Names are compared position by position. If A, B, C were recorded and the columns are now A,
    // X, C, rows 0 and 2 keep the translator's cells and row 1 becomes X with an empty table and
    // qualifier; a name that moved to another position is not followed.
    if (row < namedProgram_.size() && i < selectListNames_->getNumRows() &&
        program[row] == namedProgram_[row]) {
      for (int32_t cell = 0; cell < names->getNumCols(); ++cell)
        names->setCell(i, cell, selectListNames_->getCell(i, cell));
      continue;
    }
    auto name = Ref<Text>::adopt(new Text(program[row].c_str()));
    if (!name) return {};
    for (const int32_t cell : {0, 1}) names->setCell(i, cell, empty);
    for (const int32_t cell : {2, 3}) names->setCell(i, cell, name.get());
  }
  return names;
}

// The cells the translator names where it knows the select list: the column's name and label,
// its table and qualifier.
void QdCursor::describeColumnsByName(Table& description, const Table& names) const {
  // Each pair gives the description's cell first and the cell of the names table second.
  constexpr std::pair<int32_t, int32_t> kCellOfName[] = {{1, 2}, {18, 3}, {15, 1}, {17, 0}};
  for (int32_t i = 0; i < description.getNumRows(); ++i)
    for (const auto& [cell, name] : kCellOfName) description.setCell(i, cell, names.getCell(i, name));
}

void QdCursor::keepDescriptionForNextStatement() {
  // The description number must not be 0, since takeKeptDescription reads 0 as nothing kept.
  const bool built = resultDescription_ && resultDescription_.get() != &emptyDescription() &&
                     descriptionNumber_ != 0 && !isNotDmlType(statementType_) &&
                     !isProcedureType();
  if (!built) return;
  keptDescription_ = {descriptionNumber_, std::move(resultDescription_), bool(selectListNames_),
                      std::move(namedProgram_)};
}

// Only the translator's names can differ between two statements of one program: those cells
// are set again from this statement's names.
Ref<Table> QdCursor::takeKeptDescription(int16_t count) {
  // Takes the kept entry out whether or not it fits, so a description that does not match is
  // dropped and not tried again.
  KeptDescription kept = std::exchange(keptDescription_, {});
  // The number is tested first, as an entry with number 0 may have no table to look into. A table
  // kept with the translator's names holds them in its name cells, so it cannot serve a statement
  // that has none.
  if (kept.number == 0 || kept.number != descriptionNumber_ ||
      kept.table->getNumRows() != count || kept.named != bool(selectListNames_)) {
    return {};
  }
  if (selectListNames_) describeColumnsByName(*kept.table, *selectListNames_);
  // The program's names travel with the table, so a later rebuild still compares against the
  // columns the kept table was made for.
  namedProgram_ = std::move(kept.program);
  ++descriptionsTakenBack_;
  return kept.table;
}
