// Table references: splitting a name as written, refusing the generated-correlation cookie,
// looking the table up in the dictionary, the restricted-capability rules, the read and write
// checks whose refusals wait for the preparation, and the node that writes the table's database
// names with a generated correlation name when asked.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "catalog/qdodict.h"
#include "common/regexp.h"
#include "object/modulestatus.h"
#include "object/status.h"
#include "object/worsestatus.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/tokentext.h"
#include "table/indexedtable.h"
#include "translate/nodecasts.h"
#include "translate/odbcqd.h"
#include "value/number.h"
#include "value/text.h"

namespace {

constexpr std::string_view kCookieWord = "ZVCORL";

// A name ending in a dash, the cookie word in any spelling (the database reads names ignoring
// case) and digits: ".*-[Zz][Vv]...[0-9]+$".
constexpr auto kCookiePattern = [] {
  // Written out, the pattern is ".*-[Zz][Vv][Cc][Oo][Rr][Ll][0-9]+$": 3 characters of head, 6
  // letters at 4 characters each and 7 of tail. The extra element stays zero and ends the string,
  // because correlationCookiePattern passes the array on as plain characters without a length.
  constexpr std::string_view head = ".*-";
  constexpr std::string_view tail = "[0-9]+$";
  std::array<char, head.size() + 4 * kCookieWord.size() + tail.size() + 1> pattern{};
  size_t at = 0;
  for (const char c : head) pattern[at++] = c;
  for (const char letter : kCookieWord) {
    // The small letter is computed from the capital, so the cookie word has to consist of capitals
    // A to Z. mayHoldCookie relies on the same, as it raises the name's characters before
    // comparing.
    for (const char c : {'[', letter, static_cast<char>(letter - 'A' + 'a'), ']'})
      pattern[at++] = c;
  }
  for (const char c : tail) pattern[at++] = c;
  return pattern;
}();
constexpr uint32_t kFoundMatch = 0x170004;
constexpr const char* kNonexistentTableText =
    "SQL statement referenced a nonexistent table or view.";
constexpr const char* kWriteRefusedText =
    "Qd/ODBC's file access control prevents writing to this file.";

// A name that is not a token has no place in the statement. It gets zeros for its numbers but
// keeps its text, so a message can still quote it.
TokenPosition writtenPosition(Text* name) {
  if (const auto* token = nodecast::token(name)) return token->position();
  return TokenPosition{name, 0, 0, 0};
}

Status* positionedStatus(uint32_t code, const char* facility, const char* message,
                         const TokenPosition& position) {
  const auto* token = dynamic_cast<const Text*>(position.value);
  // With both numbers at 11 characters, 28 fixed characters, 32 of the token and 128 of the
  // message, the text needs at most 210 characters and its terminator. The precisions in the
  // format keep it within the buffer, so lengthening them means enlarging it.
  char text[256];
  std::snprintf(text, sizeof text, "Line %d, column %d (around \"%.32s\"): %.128s", position.line,
                position.column, token ? token->chars() : "", message);
  return ErrorStatus::create(code, false, facility, text);
}

// Statuses a text keeps itself get a reference of our own before keepStatus takes one over.
Status* shared(Status* status) {
  if (status) status->addRef();
  return status;
}

// One text serves all the names joined with an underscore. It is built on the first call and lives
// until the program ends, so nodes may go on pointing to it.
Text& underscore() {
  static Text text("_");
  return text;
}

// A dot counts either as the lexer's own symbol, compared by address, or as a text that reads ".",
// so trees built from other texts are split as well.
bool isDot(Datum* value) {
  if (value == &ODBCLexer::dotSym()) return true;
  const Text* text = nodecast::text(value);
  return text && text->compare(".") == 0;
}

// Whether the name holds a dash and the cookie word in any case, which every name the
// reserved pattern matches does: most names never reach the pattern.
bool mayHoldCookie(const Text& name) {
  constexpr std::string_view word = kCookieWord;
  const std::string_view chars(name.chars(), name.getLength());
  // Each dash is tried, not just the first: in "A-B-zvcorl7" the text after the first dash is
  // "B-zvco" and fails, while after the second it is "zvcorl" and matches. A name such as
  // "x-ZVCORLA" also passes here, and the pattern then rejects it for want of digits.
  for (size_t dash = chars.find('-'); dash != std::string_view::npos;
       dash = chars.find('-', dash + 1)) {
    const std::string_view after = chars.substr(dash + 1, word.size());
    if (after.size() == word.size() &&
        std::equal(after.begin(), after.end(), word.begin(),
                   [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
      return true;
  }
  return false;
}

}  // namespace

Regexp& QdODBCParser::correlationCookiePattern() {
  static Regexp pattern(kCookiePattern.data());
  return pattern;
}

// A node with a dot gives qualifier and table from its two sides, another node gives the table
// alone and leaves the qualifier null. After success tbl is set, while qual may be null even for a
// dotted name if its left side holds no text.
bool QdODBCParser::splitTableName(TreeNode* name, ODBCTableName& odbcName) {
  odbcName = ODBCTableName{};
  if (!name) {
    setStatus(&invalidArgumentStatus3());
    return false;
  }
  if (isDot(name->value())) {
    if (!name->left() || !name->right()) return brokenContract(__LINE__);
    odbcName.qual = nodecast::text(name->left()->value());
    odbcName.tbl = nodecast::text(name->right()->value());
  } else {
    odbcName.tbl = nodecast::text(name->value());
  }
  return odbcName.tbl != nullptr || brokenContract(__LINE__);
}

bool QdODBCParser::checkCorrelationCookie(Text* name) {
  if (!name) return brokenContract(__LINE__);
  if (!mayHoldCookie(*name)) return true;
  Datum* matches = nullptr;
  Status* matched = Regexp::match(correlationCookiePattern(), name, &matches);
  // The row count is read before the two releases below, since the match table may go away with
  // its last reference. A name counts as reserved when the status reports a match and the table
  // has at least one row.
  const bool reserved = matched && matched->code() == kFoundMatch && matches &&
                        dynamic_cast<AbsTable*>(matches) &&
                        static_cast<AbsTable*>(matches)->getNumRows() > 0;
  if (matched) matched->release();
  if (matches) matches->release();
  if (!reserved) return true;
  char message[200];
  std::snprintf(message, sizeof message,
                "Table name or correlation name conflicts with Qd/ODBC's correlation name cookie "
                "<%.32s>, so cannot be used.",
                kCookieWord.data());
  errorAtNode(kCorrelationCookie, message, writtenPosition(name));
  return false;
}

// For callers with no interest in the access kind, which is fetched by the full lookup and dropped
// here.
bool QdODBCParser::lookupTable(Text* qualifier, Text* table, bool searchOwnSchema, bool mayBeAbsent,
                               QdTableName& qdName, bool& found) {
  int32_t access = 7;
  return lookupTable(qualifier, table, searchOwnSchema, mayBeAbsent, qdName, found, access);
}

bool QdODBCParser::lookupTable(Text* qualifier, Text* table, bool searchOwnSchema, bool mayBeAbsent,
                               QdTableName& qdName, bool& found, int32_t& access) {
  qdName = QdTableName{};
  found = false;
  if (!qdDictionary_) return brokenContract(__LINE__);
  Text* schema = nullptr;
  Text* name1 = nullptr;
  Text* name2 = nullptr;
  Text* name3 = nullptr;
  IndexedTable* columnMap = nullptr;
  IndexedTable* indexMap = nullptr;
  Number* kind = nullptr;
  Status* looked =
      qdDictionary_->findTable(qualifier, table, searchOwnSchema, false, &found, &schema, nullptr,
                               &name1, &name2, &name3, nullptr, &kind, &columnMap, &indexMap);
  access = kind ? kind->asInt32() : 7;
  if (kind) kind->release();
  // The answers go to the pool before the status is tested, so the returns below need no cleanup
  // and the pointers put into qdName stay usable after this method ends.
  for (Object* answered :
       std::initializer_list<Object*>{schema, name1, name2, name3, columnMap, indexMap})
    keepInPool(answered);
  if (!keepStatus(looked)) return false;
  if (!found && !mayBeAbsent) {
    keepStatus(positionedStatus(kNonexistentTable, "DBCAPERR", kNonexistentTableText,
                                writtenPosition(table)));
    return false;
  }
  // A table still to be made goes into the schema the dictionary resolved (its database name,
  // none for the own schema) under its own name as written.
  qdName.qual = schema;
  // The dictionary's name wins over the written one. The written name serves for a table that is
  // absent but allowed to be, and for one found without a first name.
  qdName.table = found && name1 ? name1 : table;
  qdName.name2 = name2;
  qdName.name3 = name3;
  qdName.columnMap = columnMap;
  qdName.indexMap = indexMap;
  return true;
}

// Asks the dictionary for the access kind alone, passing null for the names and maps it has no use
// for, and leaves the verdict to checkAccessKind.
bool QdODBCParser::checkTableAccess(Text* qualifier, Text* table, bool searchOwnSchema,
                                    int32_t mode) {
  if (!qdDictionary_) return brokenContract(__LINE__);
  bool found = false;
  Number* kind = nullptr;
  Status* looked =
      qdDictionary_->findTable(qualifier, table, searchOwnSchema, false, &found, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, &kind, nullptr, nullptr);
  const int32_t access = kind ? kind->asInt32() : 7;
  if (kind) kind->release();
  if (!keepStatus(looked)) return false;
  return checkAccessKind(table, access, mode);
}

// Returns true even when access is refused, since the refusal is parked in deferredStatus. False
// means that the mode was neither kRead nor kWrite, or that the refusal could not be recorded. A
// caller must therefore not take true as permission.
bool QdODBCParser::checkAccessKind(Text* table, int32_t access, int32_t mode) {
  const bool readable = (access & kRead) != 0;
  const bool writable = (access & kWrite) != 0;
  Status* refusal = nullptr;
  if (mode != kRead && mode != kWrite) return brokenContract(__LINE__);
  // A table that may not be read is reported as nonexistent whatever the mode, so this test comes
  // before the write test. The write refusal is left for tables that can be read but not written.
  if (!readable)
    refusal = positionedStatus(kNonexistentTable, "DBCAPERR", kNonexistentTableText,
                               writtenPosition(table));
  else if (mode == kWrite && !writable)
    refusal =
        positionedStatus(kWriteRefused, "DAZOVUDA", kWriteRefusedText, writtenPosition(table));
  if (!refusal) return true;
  if (!record(refusal)) return false;
  // The statement still translates; only its preparation fails with the first refusal.
  if (!deferredStatus) deferredStatus = refusal;
  return true;
}

// Joins the name parts with dashes and ends with the cookie word and a running number: S, T and X
// at count 3 give "S-T-X-ZVCORL3". Such a name matches the reserved pattern, so a written name
// accepted by checkCorrelationCookie cannot collide with it.
bool QdODBCParser::generatedCorrelationName(const QdTableName& qdName, Text*& name) {
  name = nullptr;
  // Six characters for the cookie word and six for digits. The one added per part pays for the
  // dashes: three parts need two between them and one before the cookie word.
  uint32_t room = 6 + 6;
  for (const Text* part : {qdName.qual, qdName.table, qdName.name2, qdName.name3})
    if (part) room += part->getLength() + 1;
  if (!makeText(name, room, 16)) return false;
  if (qdName.qual) name->append(*qdName.qual).append("-");
  if (qdName.table) name->append(*qdName.table);
  if (qdName.name2) name->append("-").append(*qdName.name2);
  if (qdName.name3) name->append("-").append(*qdName.name3);
  name->append("-").append(kCookieWord.data());
  char digits[12];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), correlationCount);
  // to_chars writes no terminator, so the length has to be passed along.
  name->append(digits, static_cast<uint32_t>(written.ptr - digits));
  ++correlationCount;
  // The appends above are not checked one by one. The text holds their status, and this single
  // test at the end covers the whole chain.
  return keepStatus(shared(name->getStatus()));
}

bool QdODBCParser::makeTableNameElem(Elem*& out, const QdTableName& qdName,
                                     const TokenPosition* qualifierPosition,
                                     const TokenPosition* tablePosition, bool withCorrelation,
                                     Text** correlationOut) {
  out = nullptr;
  if (!qdName.table) return brokenContract(__LINE__);
  // The dictionary may supply a schema that was not written. Its node then takes the table's
  // position, and so does the correlation name's node.
  if (!qualifierPosition) qualifierPosition = tablePosition;
  Elem* schema = nullptr;
  Elem* table = nullptr;
  Elem* name2 = nullptr;
  Elem* name3 = nullptr;
  if (qdName.qual && !dictionaryName(schema, kPlain, qualifierPosition, 1, qdName.qual, nullptr,
                                     nullptr, nullptr, nullptr))
    return false;
  if (!dictionaryName(table, kPlain, tablePosition, 1, qdName.table, nullptr, nullptr, nullptr,
                      nullptr))
    return false;
  // After a dot the table name must follow without a blank. With no schema it keeps the blank that
  // parts it from the word before.
  if (schema) dropLeadingBlank(table);
  if (qdName.name2) {
    if (!dictionaryName(name2, kPlain, tablePosition, 1, qdName.name2, nullptr, nullptr, nullptr,
                        nullptr))
      return false;
    dropLeadingBlank(name2);
  }
  if (qdName.name3 && !dictionaryName(name3, kPlain, tablePosition, 1, qdName.name3, nullptr,
                                      nullptr, nullptr, nullptr))
    return false;

  Elem* result = table;
  // The tree grows outwards from the table name, and a node writes its left side, its own value
  // and then its right side. Schema S, table T and second name X thus come out as "S.T_X". The
  // schema has to be joined after the other parts, or the dot would not stand in front of the
  // whole name.
  if (name2 && !makeElem(result, kPlain, tablePosition, 1, &underscore(), result, name2, nullptr,
                         nullptr, nullptr, nullptr))
    return false;
  if (name3 && !makeKeywordElem(result, tablePosition, 1, &constantSlist(), result, name3))
    return false;
  if (schema && !makeElem(result, kPlain, qualifierPosition, 1, &ODBCLexer::dotSym(), schema,
                          result, nullptr, nullptr, nullptr, nullptr))
    return false;
  if (withCorrelation) {
    Text* correlation = nullptr;
    if (!generatedCorrelationName(qdName, correlation)) return false;
    // The finished table name becomes the left child of the correlation name, which is therefore
    // written after it.
    if (!dictionaryName(result, kPlain, qualifierPosition, 1, correlation, result, nullptr, nullptr,
                        nullptr))
      return false;
    if (correlationOut) *correlationOut = correlation;
  }
  out = result;
  return true;
}

bool QdODBCParser::resolveTableReference(TreeNode* name, bool searchOwnSchema, bool mayBeAbsent,
                                         bool selectListAllowed, bool generateCorrelation,
                                         int32_t mode, ODBCTableName& odbcName, QdTableName& qdName,
                                         Elem*& node) {
  // Results are collected in locals and handed over at the very end, so a failure leaves the
  // caller's odbcName, qdName and node as they were.
  ODBCTableName written;
  if (!splitTableName(name, written)) return false;
  if (!checkCorrelationCookie(written.tbl)) return false;
  const bool restricted = (options() & kRestrictedCapability) != 0;
  if (restricted && written.qual && searchOwnSchema) {
    errorAtNode(kNotCapable, kNotCapableText, writtenPosition(written.qual));
    return false;
  }
  QdTableName found;
  bool known = false;
  int32_t access = 7;
  if (!lookupTable(written.qual, written.tbl, searchOwnSchema, mayBeAbsent, found, known, access))
    return false;
  // This has to wait for the lookup, because the third name comes from the dictionary and not from
  // the statement.
  if (restricted && found.name3 && !selectListAllowed) {
    errorAtNode(kNotCapable, kNotCapableText, writtenPosition(written.tbl));
    return false;
  }
  // The lookup's own access kind: asking the dictionary again, as a check of its own does,
  // doubles the cost of every table reference and answers the same.
  if (!checkAccessKind(written.tbl, access, mode)) return false;
  const TokenPosition tablePosition = writtenPosition(written.tbl);
  const TokenPosition qualifierPosition = writtenPosition(written.qual);
  Elem* built = nullptr;
  Text* correlation = nullptr;
  if (!makeTableNameElem(built, found, written.qual ? &qualifierPosition : nullptr, &tablePosition,
                         generateCorrelation, &correlation))
    return false;
  QdTableName scoped;
  // Column references are qualified from this scoped name. Once a correlation name exists it
  // stands alone in the scope, without schema or further names. The column and index maps are
  // carried over in both cases.
  if (correlation) {
    scoped.table = correlation;
  } else {
    scoped.qual = found.qual;
    scoped.table = found.table;
    scoped.name2 = found.name2;
  }
  scoped.columnMap = found.columnMap;
  scoped.indexMap = found.indexMap;
  odbcName = written;
  qdName = scoped;
  node = built;
  return true;
}
