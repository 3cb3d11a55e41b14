// The database dictionary's fields and lifecycle, and the two text helpers that quote and trim
// the names it writes and reads.
#include "catalog/qdodict.h"

#include <cstring>
#include <new>

#include "common/servererrors.h"
#include "object/modulestatus.h"
#include "value/number.h"

namespace {

// Builds the database dictionary in two steps and prepares names for use in statements. The
// constructor allocates the maps, key rows, buffer and substituter without reporting failure, and
// create then checks them all and deletes an incomplete object. Statement building takes a
// template from the syntax table and puts a quoted name in place of its mark, with quotes inside
// the name doubled first.
Ref<IndexedTable> newMap(int32_t columns, int32_t threshold, const char* title) {
  auto map = Ref<IndexedTable>::adopt(new IndexedTable(0, columns, 0, threshold, true));
  if (map && title) Ref<Status>::adopt(map->setTitle(title));
  return map;
}

Ref<Table> newKeyRow(int32_t columns) { return Ref<Table>::adopt(new Table(1, columns)); }

}  // namespace

// Members are initialized in the order the class declares them, so workBuffer_ must be declared
// before workCapacity_, which reads it.
QdODBCDict::QdODBCDict(Table* syntax, Text*, int32_t traceLevel)
    : ODBCDict(syntax, traceLevel),
      schemaMap_(newMap(kSchemaMapColumns, 10, "QD_SCHEMAS")),
      localTableMap_(newMap(kTableMapColumns, 20, nullptr)),
      workBuffer_(new (std::nothrow) char[kWorkBufferSize]),
      workCapacity_(workBuffer_ ? kWorkBufferSize : 0),
      schemaKey_(newKeyRow(kSchemaMapColumns)),
      tableKey_(newKeyRow(kTableMapColumns)),
      columnKey_(newKeyRow(kColumnMapColumns)),
      indexKey_(newKeyRow(kIndexMapColumns)),
      oneRowParameters_(newKeyRow(4)),
      oneCellInformation_(newKeyRow(1)),
      substituter_(new (std::nothrow) TextSubstituter) {
  // The row may be null at this point, as complete() is asked only after construction.
  if (oneRowParameters_) {
    Ref<Status>::adopt(oneRowParameters_->setCell(0, 0, int32_t{1}));
    Ref<Status>::adopt(oneRowParameters_->setCell(0, 1, int32_t{12}));
  }
  if (oneCellInformation_) Ref<Status>::adopt(oneCellInformation_->setCell(0, 0, int32_t{1}));
}

// Members go in the documented order; the base releases the syntax table last.
QdODBCDict::~QdODBCDict() {
  // Explicit clearing replaces the reverse declaration order that C++ would otherwise use.
  typeInfo_ = {};
  version_ = {};
  schemaMap_ = {};
  localTableMap_ = {};
  localSchemaTableMap_ = {};
  localSchemaName_ = {};
  workBuffer_.reset();
  workCapacity_ = 0;
  schemaKey_ = {};
  tableKey_ = {};
  columnKey_ = {};
  indexKey_ = {};
  oneRowParameters_ = {};
  oneCellInformation_ = {};
  substituter_.reset();
}

// The syntax table is included, so create also refuses a dictionary built without one.
bool QdODBCDict::complete() const {
  return schemaMap_ && localTableMap_ && workBuffer_ && schemaKey_ && tableKey_ && columnKey_ &&
         indexKey_ && oneRowParameters_ && oneCellInformation_ && substituter_ && syntax_;
}

Status* QdODBCDict::create(Table* syntax, Text* options, int32_t traceLevel, QdODBCDict** out) {
  *out = nullptr;
  auto* dictionary = new (std::nothrow) QdODBCDict(syntax, options, traceLevel);
  if (!dictionary) return &outOfMemoryStatus();
  if (!dictionary->complete()) {
    delete dictionary;
    return &outOfMemoryStatus();
  }
  *out = dictionary;
  return nullptr;
}

Status* QdODBCDict::doubleDoubleQuotes(Text* input, Text** output) {
  *output = nullptr;
  if (!input) return assertFailed("pInput != 0", __FILE__, __LINE__);
  // A name without quotes comes back as the same object with a reference added, so the caller
  // releases the result in both cases but must not modify it.
  if (!std::memchr(input->chars(), '"', input->getLength())) {
    *output = static_cast<Text*>(input->ref());
    return nullptr;
  }
  if (!substituter_) return &outOfMemoryStatus();
  Text* doubled = nullptr;
  substituter_->replaceAll(input, &serverconst::text(ServerText::nameQuote),
                           &serverconst::text(ServerText::doubledNameQuote), &doubled);
  if (!doubled) return &outOfMemoryStatus();
  *output = doubled;
  return nullptr;
}

void QdODBCDict::trimBlanks(char* buffer) {
  size_t length = std::strlen(buffer);
  while (length > 0 && buffer[length - 1] == ' ') --length;
  buffer[length] = '\0';
  // This scan cannot run past the text, because it stops at the terminator just written.
  size_t first = 0;
  while (buffer[first] == ' ') ++first;
  // The ranges may overlap, hence memmove. For two blanks, "ab" and two blanks, length is 4 and
  // first is 2, so 3 bytes move, terminator included. A text of blanks alone becomes empty.
  std::memmove(buffer, buffer + first, length - first + 1);
}

Status* QdODBCDict::tableSListsStatement(Text* tableName, Text** statement) {
  *statement = nullptr;
  Text* found = nullptr;
  if (Status* missing = getTemplate(&templatetype::tableSLists(), &found)) return missing;
  auto text = Ref<Text>::adopt(found);
  Text* doubled = nullptr;
  if (Status* failed = doubleDoubleQuotes(tableName, &doubled)) return failed;
  auto name = Ref<Text>::adopt(doubled);

  const char* chars = text->chars();
  const char* mark = text->index('?');
  // Accepts a search that answers null as well as one that answers a pointer to some other
  // character.
  const bool hasMark = mark && *mark == '?';
  auto result = Ref<Text>::adopt(new Text());
  if (!result) return &outOfMemoryStatus();
  // Only the first mark is replaced: the template a ? b with the name x"y gives a "x""y" b.
  if (hasMark) result->append(chars, static_cast<uint32_t>(mark - chars));
  result->append("\"");
  result->append(*name);
  result->append("\"");
  if (hasMark) result->append(mark + 1);
  *statement = result.leak();
  return nullptr;
}
