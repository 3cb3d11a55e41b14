// Describing result columns: SQL types, precisions and attributes from the declared types of
// table columns, and from hints in the select list for expressions, so that a description never
// depends on the data; the engine's description of a statement's program, made again where the
// catalog moved under it; and the calls that answer it (the column count, a column's description
// and attributes, and beside them the rows an execute changed). A file of its own because a
// description is made from the declarations and never from the data, which nothing else of the
// session reads so.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/interface/qbx.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/pipeline/describe.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/keptprogram.h"
#include "platform/qbx/session/lockwait.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/versions/catalogversion.h"
#include "platform/qbx/versions/tablekeys.h"

namespace qbx::engine {

namespace {

struct TypeRow {
  std::string_view name;
  int16_t sqlType;
};

// Declared names (blanks collapsed, upper case) and their SQL types.
constexpr TypeRow kTypes[] = {
    {"CHAR", kSqlChar},          {"CHARACTER", kSqlChar},
    {"VARCHAR", kSqlVarchar},    {"CHARACTER VARYING", kSqlVarchar},
    {"TEXT", kSqlVarchar},       {"CLOB", kSqlVarchar},
    {"LONG VARCHAR", kSqlVarchar}, {"NUMERIC", kSqlNumeric},
    {"DECIMAL", kSqlDecimal},    {"INTEGER", kSqlInteger},
    {"INT", kSqlInteger},        {"SMALLINT", kSqlSmallint},
    {"TINYINT", kSqlSmallint},   {"BIT", kSqlSmallint},
    {"BOOLEAN", kSqlSmallint},   {"BIGINT", kSqlNumeric},
    {"FLOAT", kSqlFloat},        {"REAL", kSqlReal},
    {"DOUBLE", kSqlDouble},      {"DOUBLE PRECISION", kSqlDouble},
    {"DATE", kSqlDate},          {"TIME", kSqlTime},
    {"TIMESTAMP", kSqlTimestamp}, {"DATETIME", kSqlTimestamp},
    {"BLOB", -1},                {"VARBINARY", -1},
};

const char* typeName(int16_t sqlType) {
  switch (sqlType) {
    case kSqlChar: return "CHAR";
    case kSqlNumeric: return "NUMERIC";
    case kSqlDecimal: return "DECIMAL";
    case kSqlInteger: return "INTEGER";
    case kSqlSmallint: return "SMALLINT";
    case kSqlFloat: return "FLOAT";
    case kSqlReal: return "REAL";
    case kSqlDouble: return "DOUBLE";
    case kSqlDate: return "DATE";
    case kSqlTime: return "TIME";
    case kSqlTimestamp: return "TIMESTAMP";
    default: return "VARCHAR";
  }
}

void setShape(ColumnDesc& d, int16_t sqlType, uint32_t precision, int16_t scale, int32_t length,
              int32_t display) {
  d.sqlType = sqlType;
  d.precision = precision;
  d.scale = scale;
  d.length = length;
  d.display = display;
  d.typeName = typeName(sqlType);
}

// Splits "NAME ( p , s )" into the collapsed upper-case name and its numbers.
void splitDeclared(std::string_view declared, std::string* name, int* count, long* p, long* s) {
  size_t open = declared.find('(');
  std::string_view head = declared.substr(0, open);
  // Written in place: collapsing blanks never makes the name longer than the head.
  name->resize(head.size());
  char* out = name->data();
  size_t length = 0;
  bool blank = false;
  for (char c : head) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = length != 0;
      continue;
    }
    if (blank) out[length++] = ' ';
    blank = false;
    out[length++] = asciiUpper(c);
  }
  name->resize(length);
  *count = 0;
  if (open == std::string_view::npos) return;
  std::string args(declared.substr(open + 1));
  char* end = nullptr;
  *p = std::strtol(args.c_str(), &end, 10);
  if (end == args.c_str()) return;
  *count = 1;
  while (*end == ' ') ++end;
  if (*end == ',') {
    *s = std::strtol(end + 1, nullptr, 10);
    *count = 2;
  }
}

ColumnDesc byAffinity(const std::string& name) {
  ColumnDesc d;
  if (name.find("INT") != std::string::npos) {
    setShape(d, kSqlInteger, 10, 0, 4, 11);
  } else if (name.find("CHAR") != std::string::npos || name.find("CLOB") != std::string::npos ||
             name.find("TEXT") != std::string::npos) {
    setShape(d, kSqlVarchar, 65535, 0, 65535, 65535);
  } else if (name.find("REAL") != std::string::npos || name.find("FLOA") != std::string::npos ||
             name.find("DOUB") != std::string::npos) {
    setShape(d, kSqlDouble, 15, 0, 8, 22);
  } else {
    setShape(d, kSqlDecimal, 15, 0, 17, 17);
  }
  return d;
}

}  // namespace

ColumnDesc describeDeclared(std::string_view declared) {
  std::string name;
  int count = 0;
  long p = 0, s = 0;
  splitDeclared(declared, &name, &count, &p, &s);
  if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"')) {
    name = name.substr(1, name.size() - 2);
  }
  ColumnDesc d;
  if (name.empty()) {
    setShape(d, kSqlVarchar, 65535, 0, 65535, 65535);
    return d;
  }
  int16_t sqlType = 0;
  // Each name stands once in the table.
  for (const TypeRow& row : kTypes) {
    if (name == row.name) {
      sqlType = row.sqlType;
      break;
    }
  }
  uint32_t n = count >= 1 && p > 0 ? static_cast<uint32_t>(p) : 0;
  switch (sqlType) {
    case kSqlChar: setShape(d, kSqlChar, n ? n : 1, 0, n ? n : 1, n ? n : 1); break;
    case kSqlVarchar:
      if (name == "VARCHAR" || name == "CHARACTER VARYING") {
        uint32_t len = n ? n : 254;
        setShape(d, kSqlVarchar, len, 0, static_cast<int32_t>(len), static_cast<int32_t>(len));
      } else {
        setShape(d, kSqlVarchar, 65535, 0, 65535, 65535);
      }
      break;
    case kSqlNumeric:
    case kSqlDecimal: {
      if (name == "BIGINT") {
        setShape(d, kSqlNumeric, 19, 0, 21, 21);
        break;
      }
      uint32_t precision = n ? n : 15;
      int16_t scale = count == 2 ? static_cast<int16_t>(s) : 0;
      setShape(d, sqlType, precision, scale, static_cast<int32_t>(precision) + 2,
               static_cast<int32_t>(precision) + 2);
      // Only a declared scale fixes the decimals; a bare NUMERIC keeps every digit.
      d.scaled = count == 2;
      break;
    }
    case kSqlInteger: setShape(d, kSqlInteger, 10, 0, 4, 11); break;
    case kSqlSmallint: setShape(d, kSqlSmallint, 5, 0, 2, 6); break;
    case kSqlFloat: setShape(d, kSqlFloat, 15, 0, 8, 22); break;
    case kSqlReal: setShape(d, kSqlReal, 7, 0, 4, 13); break;
    case kSqlDouble: setShape(d, kSqlDouble, 15, 0, 8, 22); break;
    case kSqlDate: setShape(d, kSqlDate, 10, 0, 6, 10); break;
    case kSqlTime: setShape(d, kSqlTime, 8, 0, 6, 8); break;
    case kSqlTimestamp: setShape(d, kSqlTimestamp, 19, 0, 16, 19); break;
    case -1: {
      uint32_t len = n ? 2 * n : 65535;
      setShape(d, kSqlVarchar, len, 0, static_cast<int32_t>(len), static_cast<int32_t>(len));
      break;
    }
    default: d = byAffinity(name);
  }
  return d;
}

namespace {

// The items of the outermost select list, as token ranges; empty when `*` makes the positions
// unknown.
std::vector<std::vector<Token>> selectItems(std::string_view sql) {
  std::vector<Token> tokens;
  RewriteError ignored;
  std::vector<std::vector<Token>> items;
  if (!tokenize(sql, &tokens, &ignored) || tokens.empty() || !isKeyword(tokens[0], "SELECT")) {
    return items;
  }
  size_t i = 1;
  if (i < tokens.size() && (isKeyword(tokens[i], "ALL") || isKeyword(tokens[i], "DISTINCT"))) ++i;
  items.emplace_back();
  for (; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.depth == 0 && isKeyword(t, "FROM")) break;
    if (t.depth == 0 && t.kind == Token::Kind::Punct && t.text == ",") {
      items.emplace_back();
      continue;
    }
    if (t.depth == 0 && t.kind == Token::Kind::Punct && t.text == "*") return {};
    items.back().push_back(t);
  }
  return items;
}

bool hintFor(const std::vector<Token>& item, ColumnDesc* d) {
  if (item.size() < 2) return false;
  const Token& head = item[0];
  bool call = item[1].kind == Token::Kind::Punct && item[1].text == "(";
  if (!call) return false;
  if (isKeyword(head, "CAST")) {
    size_t as = 0;
    for (size_t i = 2; i < item.size(); ++i) {
      if (item[i].depth == 1 && isKeyword(item[i], "AS")) as = i;
    }
    if (as == 0) return false;
    std::string declared;
    for (size_t i = as + 1; i < item.size() && item[i].depth >= 1; ++i) {
      if (item[i].depth == 1 && item[i].text == ")") break;
      declared += item[i].text + " ";
    }
    *d = describeDeclared(declared);
    if (d->sqlType == kSqlChar && declared.find('(') == std::string::npos) {
      d->precision = 254;
      d->length = d->display = 254;
    }
    return true;
  }
  if (isKeyword(head, "zv_date")) *d = describeDeclared("DATE");
  else if (isKeyword(head, "zv_time")) *d = describeDeclared("TIME");
  else if (isKeyword(head, "COUNT") || isKeyword(head, "char_length")) *d = describeDeclared("INTEGER");
  else if (isKeyword(head, "AVG") || isKeyword(head, "SUM")) *d = describeDeclared("DOUBLE");
  else if (isKeyword(head, "zv_table_slists")) *d = describeDeclared("TEXT");
  else return false;
  return true;
}

}  // namespace

std::vector<ColumnDesc> describeColumns(Connection& connection, sqlite3_stmt* stmt, int count,
                                        std::string_view sql, const CatalogVersion::Version* at) {
  std::vector<ColumnDesc> columns;
  columns.reserve(static_cast<size_t>(std::max(count, 0)));
  std::vector<std::vector<Token>> items;
  bool itemsRead = false;
  for (int i = 0; i < count; ++i) {
    const char* declared = sqlite3_column_decltype(stmt, i);
    const char* table = sqlite3_column_table_name(stmt, i);
    const char* origin = sqlite3_column_origin_name(stmt, i);
    const char* database = sqlite3_column_database_name(stmt, i);
    // Made in place from the declared type where there is one.
    const bool fromTable = table != nullptr && origin != nullptr;
    ColumnDesc d = fromTable || declared != nullptr
                       ? describeDeclared(declared == nullptr ? "" : declared)
                       : ColumnDesc{};
    if (fromTable) {
      int notNull = 0, primaryKey = 0, autoinc = 0;
      const char* type = nullptr;
      const char* collation = nullptr;
      if (sqlite3_table_column_metadata(connection.db, database, table, origin, &type, &collation,
                                        &notNull, &primaryKey, &autoinc) == SQLITE_OK) {
        d.autoIncrement = primaryKey && type != nullptr && sameNameIgnoringCase(type, "INTEGER") &&
                          connection.tableKeys.singleKeyColumn(connection, database, table, at);
        // A rowid alias is never NULL although SQLite does not mark it so.
        d.nullable = notNull || d.autoIncrement ? 0 : 1;
      }
      d.updatable = true;
      // A storage table "T@A" is known to the client as "T_A".
      if (database != nullptr && std::string_view(database) != "main") {
        d.table = database;
        d.table += '.';
      }
      const size_t tableAt = d.table.size();
      d.table += table;
      if (size_t at = d.table.find('@', tableAt); at != std::string::npos) d.table[at] = '_';
    } else if (declared == nullptr) {
      if (!itemsRead) {
        items = selectItems(sql);
        itemsRead = true;
      }
      if (static_cast<size_t>(i) >= items.size() || !hintFor(items[static_cast<size_t>(i)], &d)) {
        d = describeDeclared("VARCHAR");
      }
    }
    const char* name = sqlite3_column_name(stmt, i);
    d.name = name == nullptr ? "" : name;
    columns.push_back(std::move(d));
  }
  return columns;
}

void Engine::describeProgram(Statement& s, CatalogVersion::Version at, bool keysAtThatVersion) {
  // A write answers no result set, whatever its RETURNING clause gives SQLite.
  const int count = s.kind.returnsRows ? sqlite3_column_count(s.stmt) - (s.tracksRowid ? 1 : 0) : 0;
  s.columns = describeColumns(*s.conn, s.stmt, count, s.rewrite.sql,
                              keysAtThatVersion ? &at : nullptr);
  s.describedAt = std::move(at);
  s.describedPrograms = s.programs();
  s.describedInRequest = currentRequest();
  s.descriptionNumber = ++descriptionCounter_;
}

RETCODE Engine::describeWhereMoved(Statement& s, const CatalogVersion::Version& now,
                                   bool stepped) {
  if (!descriptionMoved(s, now, stepped)) {
    s.describedInRequest = currentRequest();
    return kSuccess;
  }
  if (!stepped) {
    if (const RETCODE prepared = prepareAgain(s); prepared != kSuccess) return prepared;
  }
  // The version read for the execute serves the description's key questions too: a statement
  // described again reads no version beside the execute's own. Counted as current only now that
  // the program is there to describe.
  const uint64_t number = s.descriptionNumber;
  std::vector<ColumnDesc> before = std::move(s.columns);
  describeProgram(s, now, true);
  // SQLite prepares a program again for a value bound where it reads one (a LIKE pattern, a
  // partial index's term) and after any change of any table: where the columns came out as they
  // were, the description is the one the client holds.
  if (number != 0 && s.columns == before) s.descriptionNumber = number;
  return kSuccess;
}

void Engine::describeWhereLeftMoment(Statement& s, const CatalogVersion::Version& pinned) {
  Connection& c = *s.conn;
  if (!s.kind.returnsRows || !c.catalog.readReleasedInRequest()) return;
  if (c.catalog.schemasStandAt(c, pinned)) return;
  describeProgram(s, pinned);
}

RETCODE Engine::describeCurrent(Statement& s) {
  // A running statement is described as it runs; a statement found current in this request (its
  // prepare, its execute) is current still, the version being the request's.
  if (!s.prepared || s.stmt == nullptr || s.hasResult || s.isCall || s.listing ||
      !s.kind.returnsRows)
    return kSuccess;
  const uint64_t request = currentRequest();
  if (request != 0 && s.describedInRequest == request) return kSuccess;
  Connection& c = *s.conn;
  const CatalogVersion::Version now = c.catalog.now(c);
  if (int read = c.refreshAuthority(now); read != SQLITE_OK) {
    return postSqlite(s.handle, nullptr, read);
  }
  return describeWhereMoved(s, now, false);
}

RETCODE Engine::descriptionNumber(HSTMT stmt, uint64_t* number) {
  Statement& s = *statement(stmt);
  const RETCODE rc = describeCurrent(s);
  *number = s.descriptionNumber;
  return rc;
}


RETCODE Engine::numResultCols(HSTMT stmt, int16_t* count) {
  Statement* s = statement(stmt);
  const RETCODE rc = describeCurrent(*s);
  if (count != nullptr) *count = static_cast<int16_t>(s->prepared ? s->columns.size() : 0);
  return rc;
}

RETCODE Engine::describeCol(HSTMT stmt, int16_t column, char* name, int16_t nameMax,
                            int16_t* nameLength, int16_t* sqlType, uint32_t* precision,
                            int16_t* scale, int16_t* nullable) {
  Statement* s = statement(stmt);
  // Never the columns of a program that no longer prepares: the description as the statement's
  // column count finds it.
  if (const RETCODE current = describeCurrent(*s); current != kSuccess) return current;
  if (column < 1 || static_cast<size_t>(column) > s->columns.size()) {
    return post(stmt, "S1002", 950003, "column number out of range");
  }
  const ColumnDesc& d = s->columns[static_cast<size_t>(column) - 1];
  bool whole = putText16(d.name, name, nameMax, nameLength);
  if (sqlType != nullptr) *sqlType = d.sqlType;
  if (precision != nullptr) *precision = d.precision;
  if (scale != nullptr) *scale = d.scale;
  if (nullable != nullptr) *nullable = d.nullable;
  if (!whole) return post(stmt, "01004", 950070, "data truncated", kSuccessWithInfo);
  return kSuccess;
}

RETCODE Engine::colAttributes(HSTMT stmt, int16_t column, int16_t attribute, char* text,
                              int16_t textMax, int16_t* textLength, int32_t* number) {
  Statement* s = statement(stmt);
  if (attribute < kColCount || attribute > kColLabel) {
    return post(stmt, "S1091", 950012, "invalid column attribute");
  }
  if (attribute == kColCount) {
    if (number != nullptr) *number = static_cast<int32_t>(s->columns.size());
    return kSuccess;
  }
  if (column < 1 || static_cast<size_t>(column) > s->columns.size()) {
    return post(stmt, "S1002", 950003, "column number out of range");
  }
  const ColumnDesc& d = s->columns[static_cast<size_t>(column) - 1];
  std::string_view value;
  bool isText = true;
  int32_t n = 0;
  switch (attribute) {
    case kColName:
    case kColLabel: value = d.name; break;
    case kColTypeName: value = d.typeName; break;
    case kColTableName: value = d.table; break;
    case kColOwnerName:
    case kColQualifierName: value = ""; break;
    default: isText = false;
  }
  if (isText) {
    bool whole = putText16(value, text, textMax, textLength);
    if (!whole) return post(stmt, "01004", 950070, "data truncated", kSuccessWithInfo);
    return kSuccess;
  }
  bool characters = d.sqlType == kSqlChar || d.sqlType == kSqlVarchar;
  switch (attribute) {
    case kColType: n = d.sqlType; break;
    case kColLength: n = d.length; break;
    case kColPrecision: n = static_cast<int32_t>(d.precision); break;
    case kColScale: n = d.scale; break;
    case kColDisplaySize: n = d.display; break;
    case kColNullable: n = d.nullable; break;
    case kColUnsigned:
      n = characters || d.sqlType == kSqlDate || d.sqlType == kSqlTime ||
                  d.sqlType == kSqlTimestamp
              ? 1
              : 0;
      break;
    case kColMoney: n = 0; break;
    case kColUpdatable: n = d.updatable ? 1 : 0; break;
    case kColAutoIncrement: n = d.autoIncrement ? 1 : 0; break;
    case kColCaseSensitive: n = characters ? 1 : 0; break;
    case kColSearchable: n = characters ? 3 : 2; break;
    default: break;
  }
  if (number != nullptr) *number = n;
  return kSuccess;
}

// The rows the execute changed, which SQLRowCount reads beside the result's description.
RETCODE Engine::rowCount(HSTMT stmt, int32_t* count) {
  if (count != nullptr) *count = statement(stmt)->rowCount;
  return kSuccess;
}

}  // namespace qbx::engine
