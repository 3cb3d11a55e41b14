// The built-in ZV procedures the dictionary calls: ZV.FINDIT, which matches a name against the
// tables, views and subtables of a scope, ZV.SCHEMA, ZV.FILEINFO, and ZV.SPCOLS and ZV.STAT,
// which read a table's key, indexes and statistics. A file of its own because each answers from
// SQLite's schema as the catalog asks it, apart from how a call is read or run.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/zvtext.h"
#include "platform/qbx/session/connection.h"
#include "platform/qbx/session/diagnostics.h"
#include "platform/qbx/session/enginebackend.h"
#include "platform/qbx/session/procedures/procedureargs.h"
#include "platform/qbx/session/procedures/procedures.h"
#include "platform/qbx/session/statement.h"
#include "platform/qbx/sqlite/schemareads.h"
#include "platform/qbx/sqlite/sqlitehelp.h"
#include "platform/qbx/versions/catalogversion.h"
#include "platform/qbx/versions/procedurecache.h"

namespace qbx::engine {

namespace {

std::string identifierForm(std::string_view name) {
  std::string result(name.substr(0, 120));
  for (char& c : result) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && c != '_') c = '_';
  }
  if (result.empty()) return "Z";
  char first = result.front();
  if (first >= '0' && first <= '9') return "Z_" + result;
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return "Z" + result;
  return result;
}

using Candidate = FindItCandidate;

// The scope's candidates into `result`; SQLITE_DONE when both listings ran to their end, else the
// failure that stopped them.
int listCandidates(Connection& c, const std::string& db, bool files, bool readOnly,
                   std::vector<Candidate>& result) {
  result.clear();
  std::string objects = schemareads::kFindItObjects;
  objects.replace(objects.find("db_is_main"), 10, db == "main" ? "1" : "0");
  SqlStatement list(c.db, objects);
  list.bind({db});
  std::vector<Candidate> bases;
  int rc = SQLITE_ROW;
  while ((rc = list.step()) == SQLITE_ROW) {
    bool isFile = !list.isNull(2);
    if (isFile != files) continue;
    // Views are writable objects like tables (the engine itself refuses their DML), so that
    // the dictionary lets a view be dropped; only a read-only schema's objects answer 1.
    int64_t typeCode = isFile ? list.integer(2) : readOnly ? 1 : 2;
    bases.push_back(Candidate{list.text(0), std::nullopt, list.integer(1) != 0, typeCode});
  }
  if (rc != SQLITE_DONE) return rc;
  result = bases;
  SqlStatement subs(c.db, schemareads::kFindItSubtables);
  subs.bind({db});
  while ((rc = subs.step()) == SQLITE_ROW) {
    std::string table = subs.text(0);
    for (const Candidate& base : bases) {
      if (sameNameIgnoringCase(base.table, table)) {
        result.push_back(Candidate{base.table, subs.text(1), false, base.typeCode});
      }
    }
  }
  return rc;
}

std::string joinedName(const Candidate& candidate) {
  return candidate.sub ? candidate.table + "_" + *candidate.sub : candidate.table;
}

std::string upperCase(std::string text) {
  for (char& c : text) c = asciiUpper(c);
  return text;
}

// The forms of a name in the order a lookup tries them: the name as written, its identifier
// form, and the two again without regard to case.
constexpr size_t kExactName = 0, kExactIdentifier = 1, kCaselessName = 2, kCaselessIdentifier = 3;

void indexCandidates(FindItScope& scope) {
  scope.answers.clear();
  for (auto& forms : scope.firstOfForm) forms.clear();
  for (size_t k = 0; k < scope.candidates.size(); ++k) {
    std::string name = joinedName(scope.candidates[k]);
    std::string identifier = identifierForm(name);
    // The first candidate of a form wins, as it would in a walk of the list.
    scope.firstOfForm[kCaselessName].emplace(upperCase(name), k);
    scope.firstOfForm[kCaselessIdentifier].emplace(upperCase(identifier), k);
    scope.firstOfForm[kExactName].emplace(std::move(name), k);
    scope.firstOfForm[kExactIdentifier].emplace(std::move(identifier), k);
  }
}

// The candidate the four passes find, none when no pass does.
std::optional<size_t> matchCandidate(const FindItScope& scope, const std::string& wanted) {
  const std::string caseless = upperCase(wanted);
  const std::pair<size_t, const std::string*> tries[] = {{kExactName, &wanted},
                                                         {kExactIdentifier, &wanted},
                                                         {kCaselessName, &caseless},
                                                         {kCaselessIdentifier, &caseless}};
  for (const auto& [form, key] : tries) {
    auto found = scope.firstOfForm[form].find(*key);
    if (found != scope.firstOfForm[form].end()) return found->second;
  }
  return std::nullopt;
}

// Beyond this many names a scope's answers are forgotten and matched again.
constexpr size_t kMaxKeptAnswers = 4096;

// The answer for `wanted` at the scope's version: the one given before at that version (the
// dictionary asks for the same names statement after statement, most of them no file), else
// the match, which is then kept. The answers go with the candidates they index whenever the
// scope is listed again.
const Candidate* findCandidate(FindItScope& scope, const std::string& wanted) {
  auto kept = scope.answers.find(wanted);
  if (kept == scope.answers.end()) {
    const std::optional<size_t> match = matchCandidate(scope, wanted);
    if (scope.answers.size() >= kMaxKeptAnswers) scope.answers.clear();
    kept = scope.answers.emplace(wanted, match).first;
  }
  return kept->second ? &scope.candidates[*kept->second] : nullptr;
}

// The candidates as last listed at the scope's catalog version: a lookup of every unknown name
// asks again, and each listing walks the whole schema. Null, with SQLite's failure posted, when
// the listing stopped before its end; such a listing is not kept.
FindItScope* findCandidates(Statement& s, const std::string& db, bool files, bool readOnly) {
  Connection& c = *s.conn;
  CatalogVersion::Version now = c.catalog.now(c, db);
  FindItScope& scope = c.procedures.findItScopes[db + (files ? "/files" : "/objects")];
  if (CatalogVersion::same(scope.at, now)) return &scope;
  scope.at.clear();
  const int rc = listCandidates(c, db, files, readOnly, scope.candidates);
  indexCandidates(scope);
  if (rc != SQLITE_DONE) {
    c.catalog.afterStatement(rc, false);
    postSqlite(s.handle, c.db, rc);
    return nullptr;
  }
  scope.at = std::move(now);
  return &scope;
}

RETCODE findIt(Statement& s, const std::vector<ArgValue>& args) {
  Connection& c = *s.conn;
  std::string scope = argText(args[1]);
  std::string wanted = argText(args[2]);
  auto notFound = [&](const char* code) {
    setOutput(s, 1, textCell(code));
    for (int k = 4; k <= 8; ++k) setOutput(s, k, nullCell());
    return kSuccess;
  };
  FindItScope* candidates = nullptr;
  if (scope.empty()) {
    candidates = findCandidates(s, "main", true, false);
  } else if (sameNameIgnoringCase(scope, c.schemaName)) {
    candidates = findCandidates(s, "main", false, false);
  } else if (auto db = c.attachedDatabase(scope)) {
    bool readOnly = false;
    for (const SchemaEntry& entry : c.schemas) {
      if (entry.name == *db) readOnly = entry.readOnly;
    }
    candidates = findCandidates(s, *db, false, readOnly);
  } else {
    return notFound("1");
  }
  if (candidates == nullptr) return kError;
  const Candidate* candidate = findCandidate(*candidates, wanted);
  if (candidate == nullptr) return notFound("2");
  setOutput(s, 1, textCell("0"));
  setOutput(s, 4, textCell(candidate->table));
  setOutput(s, 5, candidate->sub ? textCell(*candidate->sub) : nullCell());
  setOutput(s, 6, nullCell());
  setOutput(s, 7, integerCell(candidate->typeCode));
  setOutput(s, 8, textCell(candidate->view ? "V" : "T"));
  return kSuccess;
}

// The database a SPCOLS or STAT qualifier names: '' or the own schema is main.
std::optional<std::string> qualifiedDatabase(const Connection& c, const std::string& qualifier) {
  if (qualifier.empty() || sameNameIgnoringCase(qualifier, c.schemaName)) return "main";
  return c.attachedDatabase(qualifier);
}

// The stored spelling of a table of `db`, unless the name is reserved or absent; `*rc` is
// SQLITE_ROW when it was found, SQLITE_DONE when it is absent, else the failure that kept the
// schema from being read (another connection's lock), which is no answer that it is absent.
std::optional<std::string> storedTableName(const Connection& c, const std::string& db,
                                           const std::string& table, int* rc) {
  SqlStatement find(c.db, schemareads::kStoredTableName);
  find.bind({db, table});
  *rc = find.step();
  if (*rc != SQLITE_ROW) return std::nullopt;
  return find.text(0);
}

// A catalog procedure whose read of the schema failed: SQLite's failure, after which whatever
// the connection keeps is read again (the failure may have rolled back).
RETCODE schemaUnread(Statement& s, int rc) {
  s.conn->catalog.afterStatement(rc, false);
  return postSqlite(s.handle, s.conn->db, rc);
}

// A catalog procedure's answer: its return code and the rows of its result set.
RETCODE answer(Statement& s, const char* code, std::vector<std::string> rows) {
  setOutput(s, 1, textCell(code));
  giveResultSet(s, std::move(rows));
  return kSuccess;
}

RETCODE fileInfo(Statement& s) {
  Connection& c = *s.conn;
  int rc = SQLITE_OK;
  if (!storedTableName(c, "main", "zv_files", &rc)) {
    if (rc != SQLITE_DONE) return schemaUnread(s, rc);
    return answer(s, "10", {});
  }
  std::string entries;
  if (rc = fileInfoEntries(c.db, &entries); rc != SQLITE_OK) return schemaUnread(s, rc);
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end; (end = entries.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(entries.substr(start, end - start));
  }
  return answer(s, "0", std::move(rows));
}

bool userVisibleName(const std::string& name) {
  return !name.empty() && !isReservedName(name) && !sameNameIgnoringCase(name.substr(0, 7), "sqlite_");
}

struct IndexColumn {
  std::string name;
  bool descending = false;
};

struct IndexInfo {
  std::string name;
  bool unique = false;
  bool primary = false;
  bool partial = false;
  bool hasExpression = false;
  std::vector<IndexColumn> columns;
};

// The table's indexes with their key columns into `*indexes`; a rowid alias key is the index
// "PRIMARY". SQLITE_OK, or SQLite's failure to read them, which leaves `*indexes` empty.
int tableIndexes(const Connection& c, const std::string& db, const std::string& table,
                 std::vector<IndexInfo>* indexes) {
  indexes->clear();
  std::vector<IndexInfo> result;
  SqlStatement list(c.db, schemareads::kIndexes);
  list.bind({db, table});
  bool primaryIndexed = false;
  int rc;
  while ((rc = list.step()) == SQLITE_ROW) {
    IndexInfo index{list.text(0), list.integer(1) != 0, list.text(2) == "pk",
                    list.integer(3) != 0, false, {}};
    primaryIndexed = primaryIndexed || index.primary;
    SqlStatement keys(c.db, schemareads::kIndexKeyColumns);
    keys.bind({db, index.name});
    int keyRc;
    while ((keyRc = keys.step()) == SQLITE_ROW) {
      if (keys.integer(0) == -2) index.hasExpression = true;
      index.columns.push_back(IndexColumn{keys.text(1), keys.integer(2) != 0});
    }
    if (keyRc != SQLITE_DONE) return keyRc;
    result.push_back(std::move(index));
  }
  if (rc != SQLITE_DONE) return rc;
  if (!primaryIndexed) {
    std::vector<KeyColumn> key;
    if (int read = keyColumns(c.db, db, table, &key); read != SQLITE_OK) return read;
    if (key.size() == 1) {
      result.push_back(IndexInfo{"", true, true, false, false, {IndexColumn{key[0].name, false}}});
    }
  }
  for (IndexInfo& index : result) {
    if (index.primary) index.name = "PRIMARY";
  }
  std::sort(result.begin(), result.end(),
            [](const IndexInfo& a, const IndexInfo& b) { return a.name < b.name; });
  *indexes = std::move(result);
  return SQLITE_OK;
}

// Whether every column of the index is NOT NULL into `*all`; SQLITE_OK or SQLite's failure.
int allNotNull(const Connection& c, const std::string& db, const std::string& table,
               const IndexInfo& index, bool* all) {
  *all = false;
  for (const IndexColumn& column : index.columns) {
    SqlStatement info(c.db, schemareads::kColumnNotNull);
    info.bind({db, table, column.name});
    const int rc = info.step();
    if (rc == SQLITE_DONE) return SQLITE_OK;
    if (rc != SQLITE_ROW) return rc;
    if (info.integer(0) == 0) return SQLITE_OK;
  }
  *all = true;
  return SQLITE_OK;
}

// The columns that identify a row into `*columns`: the key, else the first suitable unique
// index. SQLITE_OK, or SQLite's failure, which leaves `*columns` empty.
int rowIdentifier(const Connection& c, const std::string& db, const std::string& table,
                  bool nullableAllowed, std::vector<std::string>* columns) {
  columns->clear();
  std::vector<KeyColumn> key;
  if (int rc = keyColumns(c.db, db, table, &key); rc != SQLITE_OK) return rc;
  for (KeyColumn& column : key) columns->push_back(std::move(column.name));
  if (!columns->empty()) return SQLITE_OK;
  std::vector<IndexInfo> indexes;
  if (int rc = tableIndexes(c, db, table, &indexes); rc != SQLITE_OK) return rc;
  for (const IndexInfo& index : indexes) {
    if (!index.unique || index.partial || index.hasExpression) continue;
    bool all = true;
    if (!nullableAllowed) {
      if (int rc = allNotNull(c, db, table, index, &all); rc != SQLITE_OK) return rc;
    }
    if (!all) continue;
    for (const IndexColumn& column : index.columns) columns->push_back(column.name);
    return SQLITE_OK;
  }
  return SQLITE_OK;
}

constexpr int64_t kBestRowIdentifier = 1;
constexpr int64_t kScopeSession = 2;
constexpr int64_t kNotPseudoColumn = 1;

RETCODE specialColumns(Statement& s, const std::vector<ArgValue>& args) {
  Connection& c = *s.conn;
  std::string name1 = argText(args[3]);
  std::string name2 = argText(args[4]);
  std::optional<std::string> db = qualifiedDatabase(c, argText(args[2]));
  if (!db) return answer(s, "1", {});
  if (!userVisibleName(name1) || (!name2.empty() && !userVisibleName(name2))) {
    return answer(s, "2", {});
  }
  int rc = SQLITE_OK;
  std::optional<std::string> table = storedTableName(c, *db, name1, &rc);
  if (!table) return rc == SQLITE_DONE ? answer(s, "2", {}) : schemaUnread(s, rc);
  if (!name2.empty()) {
    table = storedTableName(c, *db, *table + "@" + name2, &rc);
    if (!table) return rc == SQLITE_DONE ? answer(s, "17", {}) : schemaUnread(s, rc);
  }
  if (args[1].value.integer != kBestRowIdentifier) return answer(s, "0", {});
  std::vector<std::string> columns;
  rc = rowIdentifier(c, *db, *table, args[6].value.integer == 1, &columns);
  if (rc != SQLITE_OK) return schemaUnread(s, rc);
  if (columns.empty()) return answer(s, "0", {});
  ZvRow record;
  record.text(name1).number(kScopeSession).number(kNotPseudoColumn);
  for (const std::string& column : columns) record.text(column);
  return answer(s, "0", {record.finish()});
}

constexpr int64_t kIndexUniqueOnly = 0;
constexpr int64_t kIndexOther = 3;
constexpr int64_t kTableStatistic = 0;

RETCODE statistics(Statement& s, const std::vector<ArgValue>& args) {
  Connection& c = *s.conn;
  std::string qualifier = argText(args[1]);
  std::string name1 = argText(args[2]);
  std::optional<std::string> db = qualifiedDatabase(c, qualifier);
  if (!db) return answer(s, "1", {});
  if (!userVisibleName(name1)) return answer(s, "2", {});
  int rc = SQLITE_OK;
  std::optional<std::string> table = storedTableName(c, *db, name1, &rc);
  if (!table) return rc == SQLITE_DONE ? answer(s, "2", {}) : schemaUnread(s, rc);
  bool uniqueOnly = args[3].value.integer == kIndexUniqueOnly;
  std::vector<IndexInfo> indexes;
  rc = tableIndexes(c, *db, *table, &indexes);
  if (rc != SQLITE_OK) return schemaUnread(s, rc);
  std::vector<std::string> rows;
  for (const IndexInfo& index : indexes) {
    if ((uniqueOnly && !index.unique) || index.hasExpression) continue;
    int64_t position = 0;
    for (const IndexColumn& column : index.columns) {
      rows.push_back(ZvRow()
                         .text(qualifier)
                         .null()
                         .text(name1)
                         .number(index.unique ? 0 : 1)
                         .text(name1)
                         .text(index.name)
                         .number(kIndexOther)
                         .number(++position)
                         .text(column.name)
                         .text(column.descending ? "D" : "A")
                         .null()
                         .null()
                         .null()
                         .finish());
    }
  }
  ZvRow tableRow;
  tableRow.text(qualifier).null().text(name1).null().null().null().number(kTableStatistic);
  tableRow.null().null().null();
  // A count of rows is data: given only to a user who may count them, as of the account now.
  // An authority that could not be read is the statement's failure, not a count withheld.
  if (int read = c.refreshAuthority(); read != SQLITE_OK) {
    return postSqlite(s.handle, nullptr, read);
  }
  if (c.granted(db->c_str(), table->c_str(), "SELECT")) {
    // The table is known to exist; its name enters the count as a quoted identifier.
    SqlStatement count(c.db, "SELECT count(*) FROM " + quoteIdentifier(*db) + "." +
                                 quoteIdentifier(*table));
    // A count that could not be read is the statement's failure, not a table of no rows.
    if (rc = count.step(); rc != SQLITE_ROW) return schemaUnread(s, rc);
    tableRow.number(count.integer(0));
  } else {
    tableRow.null();
  }
  tableRow.null().null();
  rows.push_back(tableRow.finish());
  return answer(s, "0", std::move(rows));
}

struct Builtin {
  std::string_view name;
  size_t argCount;
  bool textsOnly;  // reads nothing of its arguments but their texts
};

// ZV.FINDIT first: the dictionary calls it for every table it looks up. The names differ, so
// that the order decides nothing but how soon a name is found.
constexpr Builtin kBuiltins[] = {
    {"ZV.FINDIT", 8, true},  {"ZV.SCHEMA", 1, false}, {"ZV.FILEINFO", 1, false},
    {"ZV.SPCOLS", 7, false}, {"ZV.STAT", 5, false},
};

}  // namespace

bool runBuiltin(Statement& s, const std::string& name, const std::vector<std::string>& args,
                RETCODE* rc) {
  const Builtin* builtin = nullptr;
  for (const Builtin& entry : kBuiltins) {
    if (sameNameIgnoringCase(name, entry.name)) {
      builtin = &entry;
      break;
    }
  }
  if (builtin == nullptr) return false;
  if (args.size() != builtin->argCount) {
    *rc = post(s.handle, "07001", 950021, "wrong number of procedure arguments");
    return true;
  }
  std::vector<ArgValue> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (!readArg(s, args[i], &values[i], builtin->textsOnly)) {
      *rc = kError;
      return true;
    }
  }
  const std::string_view which = builtin->name;
  if (which == "ZV.FINDIT") {
    *rc = findIt(s, values);
  } else if (which == "ZV.SCHEMA") {
    setOutput(s, 1, textCell(s.conn->schemaName));
    *rc = kSuccess;
  } else if (which == "ZV.FILEINFO") {
    *rc = fileInfo(s);
  } else if (which == "ZV.SPCOLS") {
    *rc = specialColumns(s, values);
  } else {
    *rc = statistics(s, values);
  }
  return true;
}

}  // namespace qbx::engine
