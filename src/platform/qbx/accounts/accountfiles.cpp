// The files of the account (tables registered in zv_files with a type code), the storage tables
// of their association and multivalued columns (zv_subtables) and their select lists
// (zv_select_lists). A file of its own because these are what the dictionary lists of a table
// beyond SQLite's own description of it.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/accountsteps.h"
#include "platform/qbx/sqlite/sqlitehelp.h"

namespace qbx {

using namespace accountsteps;

// Registers a table of main as a file. zv_files has no column for a database, so a table of an
// attached schema cannot be named here.
AdminResult Account::addFile(const std::string& table, int32_t typeCode,
                             std::string_view remarks) {
  // The same range as the CHECK on zv_files.type_code. Testing it first gives the caller a plain
  // message in place of a constraint error.
  if (typeCode < 0 || typeCode > 2) return AdminResult::failure("type code must be 0, 1 or 2");
  if (!tableExists(db_, "main", table)) return AdminResult::failure("no such table: " + table);
  if (isReservedName(table)) return AdminResult::failure("reserved name: " + table);
  // Adding a file again replaces its row, type code and remarks together. The key ignores case, so
  // "cust" takes the place of "CUST" and there is still one row.
  SqlStatement insert(db_,
                      "INSERT OR REPLACE INTO main.zv_files(file_name, type_code, remarks) "
                      "VALUES (?1, ?2, ?3)");
  insert.bind({table, int64_t{typeCode}, remarks});
  return runOrFail(insert, db_, "zv_files");
}

// Takes the table off the file list only; the table itself and its rows stay.
AdminResult Account::removeFile(const std::string& table) {
  SqlStatement remove(db_, "DELETE FROM main.zv_files WHERE file_name = ?1");
  remove.bind({table});
  AdminResult result = runOrFail(remove, db_, "zv_files");
  // The count belongs to the latest statement of the connection, so it is read right after the
  // delete, and only when that succeeded. SQLite leaves out rows changed by triggers, so the
  // change counter's triggers cannot make an unknown name look removed.
  if (result && sqlite3_changes(db_) == 0) return AdminResult::failure("no such file: " + table);
  return result;
}

std::vector<FileInfo> Account::files() const {
  std::vector<FileInfo> result;
  // The order follows the column's NOCASE collation, so "abc" and "ABD" sort next to each other.
  // Remarks may be NULL in the table and come out as an empty string.
  SqlStatement stmt(db_,
                    "SELECT file_name, type_code, ifnull(remarks, '') FROM main.zv_files "
                    "ORDER BY file_name");
  while (stmt.step() == SQLITE_ROW) {
    result.push_back(FileInfo{stmt.text(0), static_cast<int32_t>(stmt.integer(1)), stmt.text(2)});
  }
  return result;
}

// Makes the storage table "T@SUB" beside its table and records it in zv_subtables. For a table T
// with the key ID INTEGER, the sub name S and the columns "QTY INTEGER", T@S gets ID, @ASSOC_ROW
// and QTY, with the primary key (ID, @ASSOC_ROW).
AdminResult Account::addSubtable(const std::string& schema, const std::string& table,
                                 const std::string& sub, SubtableKind kind,
                                 std::string_view columns) {
  AdminResult result;
  std::string db = databaseOf(schema, &result);
  if (!result) return result;
  if (sub.empty() || isReservedName(sub)) return AdminResult::failure("not a valid sub name");
  if (!tableExists(db_, db, table)) return AdminResult::failure("no such table: " + table);
  std::vector<KeyColumn> key;
  // A failed read also leaves the key empty, so it is told apart here from a table that has none.
  if (keyColumns(db_, db, table, &key) != SQLITE_OK) return sqlFailure(db_, "cannot read the key");
  if (key.empty()) return AdminResult::failure("a table without a key gets no storage table");
  std::string keyList;
  std::string definition;
  // keyList takes commas between the names, for the key clauses. Each column of definition ends in
  // a comma, since @ASSOC_ROW always follows. NOT NULL is spelled out because SQLite otherwise
  // lets NULL into such a primary key, and a NULL would also escape the foreign key.
  for (const KeyColumn& column : key) {
    if (!keyList.empty()) keyList += ", ";
    keyList += quoteIdentifier(column.name);
    definition += quoteIdentifier(column.name) + " " + column.declaredType + " NOT NULL, ";
  }
  definition += "\"@ASSOC_ROW\" INTEGER NOT NULL CHECK (\"@ASSOC_ROW\" >= 1)";
  if (!columns.empty()) definition += ", " + std::string(columns);
  // The parent is named without its database, because SQLite looks for it in the database of the
  // child table. The cascade works only on a connection with foreign_keys on, which Account::open
  // sets.
  std::string sql = "CREATE TABLE " + quoteIdentifier(db) + "." +
                    quoteIdentifier(table + "@" + sub) + " (" + definition + ", PRIMARY KEY (" +
                    keyList + ", \"@ASSOC_ROW\"), FOREIGN KEY (" + keyList + ") REFERENCES " +
                    quoteIdentifier(table) + " (" + keyList + ") ON DELETE CASCADE)";
  // The storage table and its zv_subtables row belong together, so the commit is reached only when
  // both were made.
  Transaction txn(db_);
  // One statement only: the column list is the administrator's, but it may not smuggle another.
  sqlite3_stmt* create = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &create, &tail);
  // The tail must be at the end of the text before anything is stepped, so a text holding a second
  // statement is refused before its first one runs.
  bool single = rc == SQLITE_OK && tail != nullptr && *tail == '\0';
  if (single) rc = sqlite3_step(create);
  // Finalized ahead of the check so that both outcomes release the statement; finalizing null does
  // nothing.
  sqlite3_finalize(create);
  if (!single || rc != SQLITE_DONE) return sqlFailure(db_, "create storage table");
  SqlStatement insert(db_,
                      "INSERT INTO main.zv_subtables(db, table_name, sub_name, kind) "
                      "VALUES (?1, ?2, ?3, ?4)");
  // A and M are the two letters the CHECK on zv_subtables.kind admits.
  insert.bind({db, table, sub, kind == SubtableKind::Association ? "A" : "M"});
  result = runOrFail(insert, db_, "zv_subtables");
  if (!result) return result;
  return txn.commit();
}

AdminResult Account::removeSubtable(const std::string& schema, const std::string& table,
                                    const std::string& sub) {
  AdminResult result;
  std::string db = databaseOf(schema, &result);
  if (!result) return result;
  Transaction txn(db_);
  execSql(db_, "DROP TABLE IF EXISTS " + quoteIdentifier(db) + "." +
                   quoteIdentifier(table + "@" + sub));
  // The row is matched by the database name from databaseOf, the same form addSubtable stored, not
  // by the schema name as the caller gave it.
  SqlStatement remove(db_,
                      "DELETE FROM main.zv_subtables WHERE db = ?1 AND table_name = ?2 AND "
                      "sub_name = ?3");
  remove.bind({db, table, sub});
  result = runOrFail(remove, db_, "zv_subtables");
  if (!result) return result;
  return txn.commit();
}

// Records only the name of a list for an existing table. Adding the same name twice succeeds and
// keeps the first row with its spelling, since the key ignores case.
AdminResult Account::addSelectList(const std::string& table, const std::string& list,
                                   const std::string& schema) {
  AdminResult result;
  std::string db = databaseOf(schema, &result);
  if (!result) return result;
  if (!tableExists(db_, db, table)) return AdminResult::failure("no such table: " + table);
  if (list.empty()) return AdminResult::failure("not a valid list name");
  SqlStatement insert(db_,
                      "INSERT OR IGNORE INTO main.zv_select_lists(db, table_name, list_name) "
                      "VALUES (?1, ?2, ?3)");
  insert.bind({db, table, list});
  return runOrFail(insert, db_, "zv_select_lists");
}

// Unlike removeFile, a name that matches nothing is a success. The table is not looked up either,
// so the entries of a table since dropped can still be removed.
AdminResult Account::removeSelectList(const std::string& table, const std::string& list,
                                      const std::string& schema) {
  AdminResult result;
  std::string db = databaseOf(schema, &result);
  if (!result) return result;
  SqlStatement remove(db_,
                      "DELETE FROM main.zv_select_lists WHERE db = ?1 AND table_name = ?2 AND "
                      "list_name = ?3");
  remove.bind({db, table, list});
  return runOrFail(remove, db_, "zv_select_lists");
}

}  // namespace qbx
