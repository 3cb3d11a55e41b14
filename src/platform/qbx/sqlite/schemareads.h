#pragma once

// The engine's own reads of a schema through SQLite's pragma functions, in one table: the
// account administration, the session, the authority, the rewrite's handlers and the catalog
// procedures all ask SQLite what a schema holds, and each such text is written once here. Every
// one names the function in the form `temp.pragma_…`, which no table of a schema can hide, and
// binds the schema and the table it asks of as parameters (a schema's own table list alone is
// named by the schema's quoted name).

#include <string>
#include <string_view>

namespace qbx::schemareads {

// The account file's header: its application id and user version.
inline constexpr const char* kAccountHeader =
    "SELECT (SELECT application_id FROM temp.pragma_application_id), "
    "(SELECT user_version FROM temp.pragma_user_version)";

// The stored spelling of a table or view: ?1 the schema, ?2 the name (any case); no row where
// there is none.
inline constexpr const char* kStoredTableName =
    "SELECT name FROM temp.pragma_table_list WHERE schema = ?1 AND name = ?2 "
    "COLLATE NOCASE AND type IN ('table', 'view')";
// The same of the kinds `types` lists ("'table'", "'view'", "'table', 'view'").
inline std::string storedNameOfTypes(std::string_view types) {
  return std::string("SELECT name FROM temp.pragma_table_list WHERE schema = ?1 AND "
                     "name = ?2 COLLATE NOCASE AND type IN (") +
         std::string(types) + ")";
}
// Whether table ?2 (any case) of schema ?1 is a virtual one: 1 or 0, no row where there is none.
inline constexpr const char* kVirtualTable =
    "SELECT type = 'virtual' FROM temp.pragma_table_list WHERE schema = ?1 AND name = ?2 "
    "COLLATE NOCASE";
// Every table and view of main.
inline constexpr const char* kMainTableNames =
    "SELECT name FROM temp.pragma_table_list WHERE schema = 'main'";
// The views of ?1.
inline constexpr const char* kViewNames =
    "SELECT name FROM temp.pragma_table_list WHERE schema = ?1 AND type = 'view'";
// The storage tables "T@..." of table ?2 of ?1.
inline constexpr const char* kStorageTableNames =
    "SELECT name FROM temp.pragma_table_list WHERE schema = ?1 AND type = 'table' AND "
    "length(name) > length(?2) + 1 AND "
    "lower(substr(name, 1, length(?2) + 1)) = lower(?2 || '@') ORDER BY name";
// ZV.FINDIT's objects of ?1 with their file type; "db_is_main" stands for 1 or 0.
inline constexpr const char* kFindItObjects =
    "SELECT t.name, t.type = 'view', f.type_code FROM temp.pragma_table_list t "
    "LEFT JOIN main.zv_files f ON db_is_main AND f.file_name = t.name COLLATE NOCASE "
    "WHERE t.schema = ?1 AND t.type IN ('table', 'view') AND t.name NOT LIKE 'sqlite^_%' "
    "ESCAPE '^' AND lower(substr(t.name, 1, 3)) <> 'zv_' AND instr(t.name, '@') = 0 "
    "ORDER BY t.name";
// ZV.FINDIT's subtables of ?1 whose storage table exists.
inline constexpr const char* kFindItSubtables =
    "SELECT s.table_name, s.sub_name FROM main.zv_subtables s WHERE s.db = ?1 "
    "AND EXISTS (SELECT 1 FROM temp.pragma_table_list t WHERE t.schema = ?1 AND "
    "t.name = s.table_name || '@' || s.sub_name COLLATE NOCASE) "
    "ORDER BY s.table_name, s.sub_name";
// The account's files whose table exists, and a file's (?1) subtables whose storage table does.
inline constexpr const char* kExistingFiles =
    "SELECT f.file_name, f.type_code FROM main.zv_files f WHERE EXISTS "
    "(SELECT 1 FROM temp.pragma_table_list t WHERE t.schema = 'main' AND "
    "t.name = f.file_name COLLATE NOCASE) ORDER BY f.file_name";
inline constexpr const char* kExistingSubtables =
    "SELECT s.sub_name, s.kind FROM main.zv_subtables s WHERE s.db = 'main' "
    "AND s.table_name = ?1 AND EXISTS (SELECT 1 FROM temp.pragma_table_list t "
    "WHERE t.schema = 'main' AND t.name = s.table_name || '@' || s.sub_name "
    "COLLATE NOCASE) ORDER BY s.sub_name";

// Columns. ?1 the schema, ?2 the table, unless said otherwise.
inline constexpr const char* kTableColumns =
    "SELECT name, type, \"notnull\", dflt_value IS NOT NULL, pk "
    "FROM temp.pragma_table_info(?2, ?1)";
inline constexpr const char* kKeyColumns =
    "SELECT name, type, pk FROM temp.pragma_table_info(?2, ?1) WHERE pk > 0";
inline constexpr const char* kKeyColumnCount =
    "SELECT count(*) FROM temp.pragma_table_info(?2, ?1) WHERE pk > 0";
// Whether column ?3 is declared NOT NULL.
inline constexpr const char* kColumnNotNull =
    "SELECT \"notnull\" FROM temp.pragma_table_info(?2, ?1) WHERE name = ?3";
// The names of the rowid that the table's columns take, generated ones included (SQLite
// compares names in ASCII case only, as lower() folds them).
inline constexpr const char* kRowidNamesTaken =
    "SELECT lower(name) FROM temp.pragma_table_xinfo(?2, ?1) "
    "WHERE lower(name) IN ('rowid', '_rowid_', 'oid')";
// The stored spelling of column ?3 (any case) of table ?1 of schema ?2.
inline constexpr const char* kStoredColumnName =
    "SELECT name FROM temp.pragma_table_info(?1, ?2) WHERE name = ?3 "
    "COLLATE NOCASE";

// Indexes. ?1 the schema, ?2 the table (or, for the key columns, the index).
inline constexpr const char* kKeyIndex =
    "SELECT 1 FROM temp.pragma_index_list(?2, ?1) WHERE origin = 'pk'";
inline constexpr const char* kIndexes =
    "SELECT name, \"unique\", origin, partial FROM temp.pragma_index_list(?2, ?1) "
    "ORDER BY name";
inline constexpr const char* kIndexKeyColumns =
    "SELECT cid, name, \"desc\" FROM temp.pragma_index_xinfo(?2, ?1) WHERE key = 1 "
    "ORDER BY seqno";
// Whether index ?3 (any case) belongs to the table.
inline constexpr const char* kIndexOfTable =
    "SELECT 1 FROM temp.pragma_index_list(?2, ?1) WHERE name = ?3 "
    "COLLATE NOCASE";
// The tables of a schema with an index that SQLite matches against a literal as written: one on
// an expression, or a partial index, found by the WHERE of its text (a name holding the word
// only keeps a table's literals as written). The schema is named by its quoted name and bound
// as ?1.
inline std::string literalIndexedTables(std::string_view quotedSchema) {
  return "SELECT DISTINCT s.tbl_name FROM " + std::string(quotedSchema) +
         ".sqlite_schema s WHERE s.type = 'index' AND (s.sql LIKE '%WHERE%' OR EXISTS (SELECT 1 "
         "FROM temp.pragma_index_xinfo(s.name, ?1) x WHERE x.cid = -2))";
}

}  // namespace qbx::schemareads
