// The seven result column sets of the catalog answers, the description row of each column and
// the SQL type names. Kept apart from the request flow because it is pure data and its one
// writer of description rows.
#include <array>

#include "catalog/odbcdict.h"
#include "common/servererrors.h"
#include "value/number.h"

namespace {

// Holds the column layout of each catalog answer as constant tables and turns one column at a time
// into a named data column and a filled description row. A request code picks its layout by its
// distance from 111, and an SQL type code picks its name by its distance from -7, so the order of
// both tables carries meaning. Description rows share static numbers where the values are fixed,
// and get new objects only for what varies by column.
constexpr int16_t kChar = 1;
constexpr int16_t kInteger = 4;
constexpr int16_t kSmallint = 5;
constexpr int16_t kVarchar = 12;

// Request 111. An entry's place in the array is both its column in the data table and its row in
// the description table, so reordering entries moves the columns of the answer.
constexpr CatalogColumn kTables[] = {
    {"TABLE_QUALIFIER", kVarchar, 128, true, true}, {"TABLE_OWNER", kVarchar, 128, true, true},
    {"TABLE_NAME", kVarchar, 128, true, true},      {"TABLE_TYPE", kVarchar, 128, true, true},
    {"REMARKS", kVarchar, 254, true, true},
};

// Request 112. DATA_TYPE is the one column here marked signed; the type codes it carries can be
// negative, down to -7.
constexpr CatalogColumn kColumns[] = {
    {"TABLE_QUALIFIER", kVarchar, 128, true, true},
    {"TABLE_OWNER", kVarchar, 128, true, true},
    {"TABLE_NAME", kVarchar, 128, false, true},
    {"COLUMN_NAME", kVarchar, 128, false, true},
    {"DATA_TYPE", kSmallint, 0, false, false},
    {"TYPE_NAME", kVarchar, 128, false, true},
    {"PRECISION", kInteger, 0, true, true},
    {"LENGTH", kInteger, 0, true, true},
    {"SCALE", kSmallint, 0, true, true},
    {"RADIX", kSmallint, 0, true, true},
    {"NULLABLE", kSmallint, 0, false, true},
    {"REMARKS", kVarchar, 254, true, true},
    {"SELECT_ORDER", kInteger, 0, true, true},
};

// Request 113. Integer and smallint entries declare length 0 because describeColumn takes their
// sizes from the fixed numbers instead.
constexpr CatalogColumn kSpecialColumns[] = {
    {"SCOPE", kSmallint, 0, true, true},       {"COLUMN_NAME", kVarchar, 128, false, true},
    {"DATA_TYPE", kSmallint, 0, false, false}, {"TYPE_NAME", kVarchar, 128, false, true},
    {"PRECISION", kInteger, 0, true, true},    {"LENGTH", kInteger, 0, true, true},
    {"SCALE", kSmallint, 0, true, true},       {"PSEUDO_COLUMN", kSmallint, 0, true, true},
};

// Request 114. COLLATION is the only column in these sets with the CHAR type.
constexpr CatalogColumn kStatistics[] = {
    {"TABLE_QUALIFIER", kVarchar, 128, true, true},
    {"TABLE_OWNER", kVarchar, 128, true, true},
    {"TABLE_NAME", kVarchar, 128, false, true},
    {"NON_UNIQUE", kSmallint, 0, true, true},
    {"INDEX_QUALIFIER", kVarchar, 128, true, true},
    {"INDEX_NAME", kVarchar, 128, true, true},
    {"TYPE", kSmallint, 0, false, true},
    {"SEQ_IN_INDEX", kSmallint, 0, true, true},
    {"COLUMN_NAME", kVarchar, 128, true, true},
    {"COLLATION", kChar, 1, true, true},
    {"CARDINALITY", kInteger, 0, true, true},
    {"PAGES", kInteger, 0, true, true},
    {"FILTER_CONDITION", kVarchar, 0, true, true},
};

constexpr CatalogColumn kProcedures[] = {
    {"PROCEDURE_QUALIFIER", kVarchar, 128, true, true},
    {"PROCEDURE_OWNER", kVarchar, 128, true, true},
    {"PROCEDURE_NAME", kVarchar, 128, false, true},
    {"NUM_INPUT_PARAMS", kSmallint, 0, true, true},
    {"NUM_OUTPUT_PARAMS", kSmallint, 0, true, true},
    {"NUM_RESULT_SETS", kSmallint, 0, true, true},
    {"REMARKS", kVarchar, 254, true, true},
    {"PROCEDURE_TYPE", kSmallint, 0, true, true},
};

constexpr CatalogColumn kProcedureColumns[] = {
    {"PROCEDURE_QUALIFIER", kVarchar, 128, true, true},
    {"PROCEDURE_OWNER", kVarchar, 128, true, true},
    {"PROCEDURE_NAME", kVarchar, 128, false, true},
    {"COLUMN_NAME", kVarchar, 128, false, true},
    {"COLUMN_TYPE", kSmallint, 0, false, true},
    {"DATA_TYPE", kSmallint, 0, false, false},
    {"TYPE_NAME", kVarchar, 128, false, true},
    {"PRECISION", kInteger, 0, true, true},
    {"LENGTH", kInteger, 0, true, true},
    {"SCALE", kSmallint, 0, true, true},
    {"RADIX", kSmallint, 0, true, true},
    {"NULLABLE", kSmallint, 0, false, true},
    {"REMARKS", kVarchar, 254, true, true},
};

constexpr CatalogColumn kTypeInfo[] = {
    {"TYPE_NAME", kVarchar, 128, false, true},
    {"DATA_TYPE", kSmallint, 0, false, false},
    {"PRECISION", kInteger, 0, true, true},
    {"LITERAL_PREFIX", kVarchar, 128, true, true},
    {"LITERAL_SUFFIX", kVarchar, 128, true, true},
    {"CREATE_PARAMS", kVarchar, 128, true, true},
    {"NULLABLE", kSmallint, 0, false, true},
    {"CASE_SENSITIVE", kSmallint, 0, false, true},
    {"SEARCHABLE", kSmallint, 0, false, true},
    {"UNSIGNED_ATTRIBUTE", kSmallint, 0, true, true},
    {"MONEY", kSmallint, 0, false, true},
    {"AUTO_INCREMENT", kSmallint, 0, true, true},
    {"LOCAL_TYPE_NAME", kVarchar, 128, true, true},
    {"MINIMUM_SCALE", kSmallint, 0, true, false},
    {"MAXIMUM_SCALE", kSmallint, 0, true, true},
};

// A view of one of the arrays above, which are static, so the pointer stays valid for the whole
// run of the program.
struct ColumnSetEntry {
  const CatalogColumn* columns;
  int32_t count;
};

// The count is deduced from the array's type, so adding a column to a set needs no second edit.
template <size_t N>
constexpr ColumnSetEntry entry(const CatalogColumn (&set)[N]) {
  return {set, static_cast<int32_t>(N)};
}

// Indexed by request code minus 111, in the same order as the run operations: code 113 gives index
// 2, the special columns.
constexpr ColumnSetEntry kSets[] = {
    entry(kTables),     entry(kColumns),          entry(kSpecialColumns), entry(kStatistics),
    entry(kProcedures), entry(kProcedureColumns), entry(kTypeInfo),
};

// Indexed by type code plus 7: BIT is -7 at index 0, INTEGER is 4 at index 11 and VARCHAR is 12 at
// index 19. A name inserted in the middle would shift the ones after it.
constexpr const char* kTypeNames[20] = {
    "BIT",  "TINYINT", "BIGINT",  "LONG VARBINARY", "VARBINARY", "BINARY",   "LONG VARCHAR",
    "NULL", "CHAR",    "NUMERIC", "DECIMAL",        "INTEGER",   "SMALLINT", "FLOAT",
    "REAL", "DOUBLE",  "DATE",    "TIME",           "TIMESTAMP", "VARCHAR",
};

// The process-wide type-name texts: static objects, filled once and read only afterwards.
const std::array<Text, 20>& typeNameTexts() {
  // The language runs this initializer once even when threads arrive together; the ODBCDict
  // constructor triggers it early.
  static const std::array<Text, 20> texts = [] {
    std::array<Text, 20> made;
    for (size_t i = 0; i < made.size(); ++i) made[i].assign(kTypeNames[i]);
    return made;
  }();
  return texts;
}

// The shared fixed values of description rows: static, uncounted numbers.
struct FixedNumbers {
  // Length, precision, scale and display size go to description cells 3, 4, 5 and 6 in that order.
  Number integerLength{int32_t{4}}, integerPrecision{int32_t{10}}, integerScale{int32_t{0}},
      integerDisplay{int32_t{10}};
  Number smallintLength{int32_t{2}}, smallintPrecision{int32_t{5}}, smallintScale{int32_t{0}},
      smallintDisplay{int32_t{5}};
  Number one{int32_t{1}}, zero{int32_t{0}};
};

FixedNumbers& fixed() {
  static FixedNumbers numbers;
  return numbers;
}

// Stores a new value in a cell; the cell stays empty when the value cannot be made.
template <class T>
void putNew(Table& table, int32_t row, int32_t col, T* value) {
  // Lets callers pass the result of a allocation or of sqlTypeName without testing it first.
  if (!value) return;
  // Takes over the caller's reference, which is dropped on return whether or not the cell accepted
  // the value.
  auto owned = Ref<Datum>::adopt(value);
  Ref<Status>::adopt(table.setCell(row, col, owned.get()));
}

// Unlike putNew, this leaves the caller's reference alone, which suits the shared static values.
// The status of the store is dropped, so a cell that could not be set does not fail the
// description.
void put(Table& table, int32_t row, int32_t col, Datum& value) {
  Ref<Status>::adopt(table.setCell(row, col, &value));
}

}  // namespace

std::pair<const CatalogColumn*, int32_t> ODBCDict::columnSet(int16_t requestCode) {
  // The null set is how catalogRequest learns that a code is unknown.
  if (requestCode < 111 || requestCode > 117) return {nullptr, 0};
  const ColumnSetEntry& set = kSets[requestCode - 111];
  return {set.columns, set.count};
}

Text* ODBCDict::sqlTypeName(int16_t type) {
  if (type < -7 || type > 12) return nullptr;
  // Hands out a copy, so the caller can own and release it while the shared text stays untouched.
  return new Text(typeNameTexts()[static_cast<size_t>(type + 7)]);
}

Status* ODBCDict::describeColumn(int16_t position, const char* name, int16_t type, int16_t length,
                                 bool nullable, bool isUnsigned) {
  // Needs the data and description tables that catalogRequest creates; the position serves as
  // column number in the first and row number in the second.
  Status* named = dataTable_->setColumnName(position, name);
  if (named && named->severity() >= 1) return named;
  if (named) named->release();

  Table& row = *descriptionTable_;
  const int32_t c = position;
  // One text object serves both name cells.
  if (auto nameText = Ref<Text>::adopt(new Text(name))) {
    put(row, c, 1, *nameText);
    put(row, c, 18, *nameText);
  }
  putNew(row, c, 2, new Number(int32_t{type}));

  FixedNumbers& n = fixed();
  switch (type) {
    case kChar:
    case kVarchar:
      // The declared length fills three cells: a VARCHAR of 128 puts 128 in cells 3, 4 and 6. Cell
      // 5, the scale, stays empty for character types.
      if (auto declared = Ref<Number>::adopt(new Number(int32_t{length}))) {
        put(row, c, 3, *declared);
        put(row, c, 4, *declared);
        put(row, c, 6, *declared);
      }
      break;
    case kInteger:
      put(row, c, 3, n.integerLength);
      put(row, c, 4, n.integerPrecision);
      put(row, c, 5, n.integerScale);
      put(row, c, 6, n.integerDisplay);
      break;
    case kSmallint:
      put(row, c, 3, n.smallintLength);
      put(row, c, 4, n.smallintPrecision);
      put(row, c, 5, n.smallintScale);
      put(row, c, 6, n.smallintDisplay);
      break;
    // Only the four types used by the column sets are known. A set that gains another type needs a
    // case here, or the whole request fails with this status.
    default:
      return &serverError(ServerError::unknownDataType);
  }

  put(row, c, 7, nullable ? n.one : n.zero);
  put(row, c, 8, isUnsigned ? n.one : n.zero);
  for (int32_t col : {9, 10, 11, 13}) put(row, c, col, n.zero);
  put(row, c, 12, n.one);
  // putNew takes over the new text, so nothing is left to release here.
  putNew(row, c, 14, sqlTypeName(type));
  for (int32_t col : {15, 16, 17}) put(row, c, col, serverconst::text(ServerText::emptyText));
  return nullptr;
}
