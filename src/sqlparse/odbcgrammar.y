/* The grammar of one ODBC SQL statement, for byacc: the 493 rules in their fixed order (each
   marked with its number; the hooks and statement kinds are tied to the numbers), the operator
   precedences, and every rule's action as a chain of the parser's check and build hooks. The
   tables are generated at build time; grammarcheck.cmake stops the build unless byacc's report
   shows the automaton these rules are meant to give. */

%{
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// The skeleton's own includes, taken here before the renaming below reaches them.
#include <stdlib.h>
#include <string.h>

#include "object/object.h"
#include "sqlparse/odbclexer.h"
#include "sqlparse/odbcparser.h"
#include "sqlparse/parsetree.h"
#include "sqlparse/tokenposition.h"
#include "sqlparse/tokentext.h"

/* The driver stacks one TokenPosition per symbol; its stacks hold 500 entries from the start and
   never grow. */
#define YYSTYPE TokenPosition
#define YYMAXDEPTH 500
#define YYINITSTACKSIZE 500

/* The skeleton asks for each stack once, at its full depth, through realloc and gives it back
   through free. Both answer here with the stacks that the parser running on this thread lends
   for its parse, so that a parse allocates nothing. */
namespace {

// A request of another shape than the skeleton's two is passed on to the C library.
void* lendStack(void* block, size_t size) {
  LalrParser::DriverStacks* stacks = LalrParser::lentStacks();
  if (!block && stacks && size == sizeof stacks->states) return stacks->states;
  if (!block && stacks && size == sizeof stacks->values) return stacks->values;
  return std::realloc(block, size);
}

void returnStack(void* block) {
  const LalrParser::DriverStacks* stacks = LalrParser::lentStacks();
  if (stacks && (block == stacks->states || block == stacks->values)) return;
  std::free(block);
}

}  // namespace

#define realloc lendStack
#define free returnStack

namespace {

// A token text carries its own position: the scanner fills only the value word for it.
const TokenPosition& positionOf(Object* token) {
  static const TokenPosition nowhere{};
  const auto* text = dynamic_cast<const TokenText*>(token);
  return text ? text->position() : nowhere;
}

// The statement rules record trees; a value that is no tree records none.
Tree* treeOf(Object* value) { return dynamic_cast<Tree*>(value); }

// The generator's own messages, in the words the parser base maps to statuses.
void yyerror(ODBCParser& parser, const char* message) {
  static constexpr struct {
    const char* generator;
    const char* parser;
  } kMessages[] = {{"syntax error", "Syntax error"},
                   {"yacc stack overflow", "Parser stack overflow"},
                   {"memory exhausted", "Out of memory"}};
  for (const auto& m : kMessages) {
    if (std::strcmp(message, m.generator) == 0) {
      parser.yyerror(m.parser);
      return;
    }
  }
  parser.yyerror(message);
}

int yylex(TokenPosition* lookahead, ODBCParser& parser) {
  const int code = parser.yylex();
  *lookahead = parser.lookahead();
  return code;
}

}  // namespace
%}

%pure-parser
%parse-param { ODBCParser& parser }
%lex-param { ODBCParser& parser }

/* Keywords 257 to 430. B, D and T are named: a one-letter string would be read as a character. */
%token "ABS" 257  "ACOS" 258  "ADD" 259  "ALL" 260
%token "ALTER" 261  "AND" 262  "ANY" 263  "AS" 264
%token "ASC" 265  "ASCII" 266  "ASIN" 267  "ATAN" 268
%token "ATAN2" 269  "AVG" 270  "BETWEEN" 271  B 272
%token "BY" 273  "CALL" 274  "CASCADE" 275  "CEILING" 276
%token "CHAR" 277  "CHECK" 278  "COLUMN" 279  "CONCAT" 280
%token "TALVERAMONDIS" 281  "CONVERT" 282  "COS" 283  "COT" 284
%token "COUNT" 285  "CREATE" 286  "CURDATE" 287  "CURRENT" 288
%token "CURTIME" 289  "DATABASE" 290  D 291  "DAYNAME" 292
%token "DAYOFMONTH" 293  "DAYOFWEEK" 294  "DAYOFYEAR" 295  "DEFAULT" 296
%token "DEGREES" 297  "DELETE" 298  "DESC" 299  "DIFFERENCE" 300
%token "DISTINCT" 301  "DROP" 302  "ESCAPE" 303  "EXISTS" 304
%token "EXP" 305  "EXPLAIN" 306  "BRISKWAY" 307  "FLOOR" 308
%token "FOR" 309  "FOREIGN" 310  "FROM" 311  "GRANT" 312
%token "GROUP" 313  "HAVING" 314  "HOUR" 315  "ZELTOVANE" 316
%token "IFNULL" 317  "IN" 318  "INDEX" 319  "INSERT" 320
%token "INTERSECT" 321  "INTO" 322  "IS" 323  "JOIN" 324
%token "KEY" 325  "LCASE" 326  "LEFT" 327  "LENGTH" 328
%token "LIKE" 329  "LOCATE" 330  "LOG" 331  "LOG10" 332
%token "LTRIM" 333  "MAX" 334  "MICROSOFT" 335  "MIN" 336
%token "MINUS" 337  "MINUTE" 338  "MOD" 339  "MONTH" 340
%token "MONTHNAME" 341  "NATIVE" 342  "NOT" 343  "NOW" 344
%token "NOWAIT" 345  "NULL" 346  "ODBC" 347  "OF" 348
%token "ON" 349  "OR" 350  "ORDER" 351  "OUTER" 352
%token "OJ" 353  "PASS" 354  "PI" 355  "POWER" 356
%token "PRIMARY" 357  "PRODUCT" 358  "PUBLIC" 359  "QUARTER" 360
%token "RADIANS" 361  "RAND" 362  "REFERENCES" 363  "REPEAT" 364
%token "REPLACE" 365  "RESTRICT" 366  "REVOKE" 367  "RIGHT" 368
%token "ROUND" 369  "RTRIM" 370  "FN" 371  "SECOND" 372
%token "SELECT" 373  "SET" 374  "SIGN" 375  "SIN" 376
%token "SOME" 377  "SOUNDEX" 378  "SPACE" 379  "SQL_BIGINT" 380
%token "SQL_BINARY" 381  "SQL_BIT" 382  "SQL_CHAR" 383  "SQL_DATE" 384
%token "SQL_DECIMAL" 385  "SQL_DOUBLE" 386  "SQL_FLOAT" 387  "SQL_INTEGER" 388
%token "SQL_LONGVARBINARY" 389  "SQL_LONGVARCHAR" 390  "SQL_NUMERIC" 391  "SQL_REAL" 392
%token "SQL_SMALLINT" 393  "SQL_TIME" 394  "SQL_TIMESTAMP" 395  "SQL_TINYINT" 396
%token "SQL_TSI_DAY" 397  "SQL_TSI_FRAC_SECOND" 398  "SQL_TSI_HOUR" 399  "SQL_TSI_MINUTE" 400
%token "SQL_TSI_MONTH" 401  "SQL_TSI_QUARTER" 402  "SQL_TSI_SECOND" 403  "SQL_TSI_WEEK" 404
%token "SQL_TSI_YEAR" 405  "SQL_VARBINARY" 406  "SQL_VARCHAR" 407  "SQRT" 408
%token "SUM" 409  "SUBSTRING" 410  "TABLE" 411  "TAN" 412
%token T 413  "TS" 414  "TIMESTAMPADD" 415  "TIMESTAMPDIFF" 416
%token "TO" 417  "TRUNCATE" 418  "UCASE" 419  "UNION" 420
%token "UNIQUE" 421  "UPDATE" 422  "USER" 423  "VALUES" 424
%token "VENDOR" 425  "VIEW" 426  "PELMARK" 427  "WEEK" 428
%token "WHERE" 429  "YEAR" 430
%token "--(*" 431  "*)--" 432
/* Returned after the scanner kept an error; no rule takes it, so the parse ends there. */
%token LEXICAL_ERROR 433
%token APPROX_LITERAL 434  BINARY_BITS 435  HOST_PARAMETER 436  DATE_LITERAL 437
/* Never produced by the scanner: the precedence of the prefix signs. */
%token UNARY_SIGN 438
%token NATIVE_TEXT 439  DECIMAL_LITERAL 440  BINARY_HEX 441  IDENTIFIER 442  BINARY_OCTAL 443
%token STRING_LITERAL 444  TIME_LITERAL 445  TIMESTAMP_LITERAL 446  INTEGER_LITERAL 447
%token "||" 448  LESS 449  GREATER 450  "<=" 451  ">=" 452  NOT_EQUAL 453

/* Precedences, lowest first; rules 89, 90, 206 and 207 take the prefix-sign level. */
%left "OR"
%left "AND"
%right "NOT"
%left '+' '-' "||"
%left '*' '/'
%right UNARY_SIGN

%start sql_statement

%%

sql_statement
  : alter_table_statement statement_end  /* 1 */
  | create_index_statement statement_end  /* 2 */
  | create_table_statement statement_end  /* 3 */
  | create_view_statement statement_end  /* 4 */
  | delete_positioned_statement statement_end  /* 5 */
  | delete_searched_statement statement_end  /* 6 */
  | drop_index_statement statement_end  /* 7 */
  | drop_table_statement statement_end  /* 8 */
  | drop_view_statement statement_end  /* 9 */
  | grant_statement statement_end  /* 10 */
  | insert_statement statement_end  /* 11 */
  | native_statement statement_end  /* 12 */
  | procedure_call_statement statement_end  /* 13 */
  | pass_statement statement_end  /* 14 */
  | revoke_statement statement_end  /* 15 */
  | select_statement statement_end  /* 16 */
  | update_positioned_statement statement_end  /* 17 */
  | update_searched_statement statement_end  /* 18 */
  ;
alter_table_statement
  : "ALTER" "TABLE" base_table_name alter_table_action  /* 19 */
      { if (!(parser.checkAccept($2)
         && parser.buildAlterTable($$.value, $1, $3.value, $4.value))) YYABORT;
        parser.recordStatement(0, treeOf($$.value), nullptr); }
  ;
create_index_statement
  : "CREATE" unique_option "INDEX" index_name "ON" base_table_name '(' index_column_list ')'  /* 20 */
      { if (!(parser.checkAccept($3)
         && parser.buildCreateIndex($$.value, $1, $2.value, $4.value, $6.value, $8.value))) YYABORT;
        parser.recordStatement(2, treeOf($$.value), nullptr); }
  ;
create_table_statement
  : "CREATE" "TABLE" base_table_name '(' table_element_list ')'  /* 21 */
      { if (!(parser.checkAccept($2)
         && parser.buildCreateTable($$.value, $1, $3.value, $5.value))) YYABORT;
        parser.recordStatement(3, treeOf($$.value), nullptr); }
  ;
create_view_statement
  : "CREATE" "VIEW" view_name view_column_list "AS" query_expression  /* 22 */
      { if (!(parser.checkAccept($2)
         && parser.buildCreateView($$.value, $1, $3.value, $4.value, $6.value))) YYABORT;
        parser.recordStatement(4, treeOf($$.value), nullptr); }
  ;
delete_positioned_statement
  : "DELETE" "FROM" delete_table "WHERE" "CURRENT" "OF" IDENTIFIER  /* 23 */
      { Object* cursor = nullptr;
        Object* t1 = nullptr;
        if (!(parser.buildCopy(cursor, $7.value)
         && parser.checkRestricted($5)
         && parser.buildDeletePositioned($$.value, $1, $3.value, cursor)
         && parser.buildNoSecondTree3(t1, $1, $3.value, cursor))) YYABORT;
        parser.recordStatement(5, treeOf($$.value), treeOf(t1)); }
  ;
delete_searched_statement
  : "DELETE" "FROM" delete_table where_clause statement_options  /* 24 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.buildDeleteSearched($$.value, $1, $3.value, $4.value, $5.value)
         && parser.buildNoSecondTree4(t1, $1, $3.value, $4.value, $5.value))) YYABORT;
        parser.recordStatement(6, treeOf($$.value), treeOf(t1)); }
  ;
drop_index_statement
  : "DROP" "INDEX" index_name  /* 25 */
      { if (!(parser.checkAccept($2)
         && parser.buildDropIndex($$.value, $1, $3.value))) YYABORT;
        parser.recordStatement(7, treeOf($$.value), nullptr); }
  ;
drop_table_statement
  : "DROP" "TABLE" base_table_name drop_table_behavior  /* 26 */
      { if (!(parser.checkAccept($2)
         && parser.buildDropTable($$.value, $1, $3.value, $4.value))) YYABORT;
        parser.recordStatement(8, treeOf($$.value), nullptr); }
  ;
drop_view_statement
  : "DROP" "VIEW" view_name drop_view_behavior  /* 27 */
      { if (!(parser.checkAccept($2)
         && parser.buildDropView($$.value, $1, $3.value, $4.value))) YYABORT;
        parser.recordStatement(9, treeOf($$.value), nullptr); }
  ;
grant_statement
  : "GRANT" grant_privileges "ON" base_table_name "TO" grantee_list  /* 28 */
      { if (!(parser.checkAccept($1)
         && parser.buildGrant($$.value, $1, $2.value, $4.value, $6.value))) YYABORT;
        parser.recordStatement(10, treeOf($$.value), nullptr); }
  ;
insert_statement
  : "INSERT" "INTO" table_name insert_column_list insert_source statement_options  /* 29 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.buildInsert($$.value, $1, $3.value, $4.value, $5.value, $6.value)
         && parser.buildNoSecondTree5(t1, $1, $3.value, $4.value, $5.value, $6.value))) YYABORT;
        parser.recordStatement(11, treeOf($$.value), treeOf(t1)); }
  ;
native_statement
  : vendor_escape_prefix "NATIVE" STRING_LITERAL "*)--"  /* 30 */
      { if (!(parser.checkAccept($2)
         && parser.buildNative($$.value, $1, $3.value))) YYABORT;
        parser.recordStatement(21, treeOf($$.value), nullptr); }
  | vendor_escape_prefix "NATIVE" NATIVE_TEXT "*)--"  /* 31 */
      { if (!(parser.checkAccept($2)
         && parser.buildNative($$.value, $1, $3.value))) YYABORT;
        parser.recordStatement(21, treeOf($$.value), nullptr); }
  | '{' "NATIVE" STRING_LITERAL '}'  /* 32 */
      { if (!(parser.checkAccept($2)
         && parser.buildNative($$.value, $1, $3.value))) YYABORT;
        parser.recordStatement(21, treeOf($$.value), nullptr); }
  | '{' "NATIVE" NATIVE_TEXT '}'  /* 33 */
      { if (!(parser.checkAccept($2)
         && parser.buildNative($$.value, $1, $3.value))) YYABORT;
        parser.recordStatement(21, treeOf($$.value), nullptr); }
  ;
procedure_call_statement
  : "--(*" "VENDOR" '(' "MICROSOFT" ')' ',' "PRODUCT" '(' "ODBC" ')' '?' '=' "CALL" procedure_name "*)--"  /* 34 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($13)
         && parser.buildProcedureCall(t1, $14.value)
         && parser.buildNotCapable3($$.value, $1, $11, t1))) YYABORT;
        parser.recordStatement(12, treeOf($$.value), nullptr); }
  | "--(*" "VENDOR" '(' "MICROSOFT" ')' ',' "PRODUCT" '(' "ODBC" ')' '?' '=' "CALL" procedure_name '(' procedure_argument_list ')' "*)--"  /* 35 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($13)
         && parser.buildProcedureCallWithArguments(t1, $14.value, $16.value)
         && parser.buildNotCapable3($$.value, $1, $11, t1))) YYABORT;
        parser.recordStatement(12, treeOf($$.value), nullptr); }
  | "--(*" "VENDOR" '(' "MICROSOFT" ')' ',' "PRODUCT" '(' "ODBC" ')' "CALL" procedure_name "*)--"  /* 36 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($11)
         && parser.buildProcedureCall(t1, $12.value)
         && parser.buildEscapeStatement($$.value, $1, t1))) YYABORT;
        parser.recordStatement(13, treeOf($$.value), nullptr); }
  | "--(*" "VENDOR" '(' "MICROSOFT" ')' ',' "PRODUCT" '(' "ODBC" ')' "CALL" procedure_name '(' procedure_argument_list ')' "*)--"  /* 37 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($11)
         && parser.buildProcedureCallWithArguments(t1, $12.value, $14.value)
         && parser.buildEscapeStatement($$.value, $1, t1))) YYABORT;
        parser.recordStatement(13, treeOf($$.value), nullptr); }
  | '{' '?' '=' "CALL" procedure_name '}'  /* 38 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($4)
         && parser.buildProcedureCall(t1, $5.value)
         && parser.buildNotCapable3($$.value, $1, $2, t1))) YYABORT;
        parser.recordStatement(12, treeOf($$.value), nullptr); }
  | '{' '?' '=' "CALL" procedure_name '(' procedure_argument_list ')' '}'  /* 39 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($4)
         && parser.buildProcedureCallWithArguments(t1, $5.value, $7.value)
         && parser.buildNotCapable3($$.value, $1, $2, t1))) YYABORT;
        parser.recordStatement(12, treeOf($$.value), nullptr); }
  | '{' "CALL" procedure_name '}'  /* 40 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($2)
         && parser.buildProcedureCall(t1, $3.value)
         && parser.buildEscapeStatement($$.value, $1, t1))) YYABORT;
        parser.recordStatement(13, treeOf($$.value), nullptr); }
  | '{' "CALL" procedure_name '(' procedure_argument_list ')' '}'  /* 41 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($2)
         && parser.buildProcedureCallWithArguments(t1, $3.value, $5.value)
         && parser.buildEscapeStatement($$.value, $1, t1))) YYABORT;
        parser.recordStatement(13, treeOf($$.value), nullptr); }
  ;
pass_statement
  : vendor_escape_prefix "PASS" pass_arguments "*)--"  /* 42 */
      { if (!(parser.checkAccept($2)
         && parser.buildEscapeStatement($$.value, $1, $3.value))) YYABORT;
        parser.recordStatement(20, treeOf($$.value), nullptr); }
  | '{' "PASS" pass_arguments '}'  /* 43 */
      { if (!(parser.checkAccept($2)
         && parser.buildEscapeStatement($$.value, $1, $3.value))) YYABORT;
        parser.recordStatement(20, treeOf($$.value), nullptr); }
  ;
revoke_statement
  : "REVOKE" revoke_privileges "ON" base_table_name "FROM" grantee_list revoke_behavior  /* 44 */
      { if (!(parser.checkAccept($1)
         && parser.buildRevoke($$.value, $1, $2.value, $4.value, $6.value, $7.value))) YYABORT;
        parser.recordStatement(14, treeOf($$.value), nullptr); }
  ;
select_statement
  : select_query_expression order_by_clause for_update_clause statement_options  /* 45 */
      { int32_t kind = -1;
        Object* t2 = nullptr;
        if (!(parser.buildSelect($$.value, kind, $1.value, $2.value, $3.value, $4.value)
         && parser.buildNoSecondTree4(t2, $1.value, $2.value, $3.value, $4.value))) YYABORT;
        parser.recordStatement(kind, treeOf($$.value), treeOf(t2)); }
  ;
update_positioned_statement
  : "UPDATE" update_table "SET" set_clause_list "WHERE" "CURRENT" "OF" IDENTIFIER  /* 46 */
      { Object* cursor = nullptr;
        Object* t1 = nullptr;
        if (!(parser.buildCopy(cursor, $8.value)
         && parser.checkRestricted($6)
         && parser.buildUpdatePositioned($$.value, $1, $2.value, $4.value, cursor)
         && parser.buildNoSecondTree4(t1, $1, $2.value, $4.value, cursor))) YYABORT;
        parser.recordStatement(18, treeOf($$.value), treeOf(t1)); }
  ;
update_searched_statement
  : "UPDATE" update_table "SET" set_clause_list where_clause statement_options  /* 47 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.buildUpdateSearched($$.value, $1, $2.value, $4.value, $5.value, $6.value)
         && parser.buildNoSecondTree5(t1, $1, $2.value, $4.value, $5.value, $6.value))) YYABORT;
        parser.recordStatement(19, treeOf($$.value), treeOf(t1)); }
  ;
argument_list
  : value_expression  /* 48 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | argument_list ',' value_expression  /* 49 */
      { if (!parser.buildArgumentList($$.value, $1.value, $3.value)) YYABORT; }
  ;
base_table_name
  : IDENTIFIER  /* 50 */
      { if (!parser.buildSimpleName($$.value, $1.value)) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER  /* 51 */
      { if (!parser.buildBaseTableNameWithOwner($$.value, $1.value, $3.value)) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER  /* 52 */
      { if (!parser.buildNameWithQualifier($$.value, $1.value, $3.value)) YYABORT; }
  | IDENTIFIER '^' '.' IDENTIFIER  /* 53 */
      { if (!parser.buildNameWithQualifier($$.value, $1.value, $4.value)) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' IDENTIFIER  /* 54 */
      { if (!parser.buildNameWithQualifierAndOwner($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  ;
begin_column_type
  : /* empty */  /* 55 */
      { if (!parser.scanner().beginConstraintState()) YYABORT; }
  ;
table_element
  : IDENTIFIER begin_column_type data_type default_clause column_constraint_list  /* 56 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $1.value)
         && parser.buildColumnDefinition($$.value, t1, $3.value, $4.value, $5.value))) YYABORT; }
  | "UNIQUE" '(' column_name_list ')'  /* 57 */
      { if (!(parser.checkAccept($1)
         && parser.buildUniqueConstraint($$.value, $1, $3.value))) YYABORT; }
  | "PRIMARY" "KEY" '(' column_name_list ')'  /* 58 */
      { if (!(parser.checkAccept($1)
         && parser.buildPrimaryKeyConstraint($$.value, $1, $4.value))) YYABORT; }
  | "CHECK" '(' search_condition ')'  /* 59 */
      { if (!(parser.checkAccept($1)
         && parser.buildCheckConstraint($$.value, $1, $3.value))) YYABORT; }
  | "FOREIGN" "KEY" '(' column_name_list ')' "REFERENCES" referenced_table_name '(' column_name_list ')'  /* 60 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.buildParenthesized(t1, $3, $4.value)
         && parser.buildParenthesized(t2, $8, $9.value)
         && parser.buildForeignKeyConstraint($$.value, $1, t1, $7.value, t2))) YYABORT; }
  ;
column_name
  : IDENTIFIER  /* 61 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $1.value)
         && parser.buildColumnName($$.value, t1))) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER  /* 62 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.buildSimpleName(t1, $1.value)
         && parser.buildUserDefinedName(t2, $3.value)
         && parser.buildQualifiedColumnName($$.value, t1, t2))) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER '.' IDENTIFIER  /* 63 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.buildNameWithOwner(t1, $1.value, $3.value)
         && parser.buildUserDefinedName(t2, $5.value)
         && parser.buildQualifiedColumnName($$.value, t1, t2))) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' IDENTIFIER  /* 64 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.buildNameWithQualifier(t1, $1.value, $3.value)
         && parser.buildUserDefinedName(t2, $5.value)
         && parser.buildQualifiedColumnName($$.value, t1, t2))) YYABORT; }
  | IDENTIFIER '^' '.' IDENTIFIER '.' IDENTIFIER  /* 65 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.buildNameWithQualifier(t1, $1.value, $4.value)
         && parser.buildUserDefinedName(t2, $6.value)
         && parser.buildQualifiedColumnName($$.value, t1, t2))) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' IDENTIFIER '.' IDENTIFIER  /* 66 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.buildNameWithQualifierAndOwner(t1, $1.value, $3.value, $5.value)
         && parser.buildUserDefinedName(t2, $7.value)
         && parser.buildQualifiedColumnName($$.value, t1, t2))) YYABORT; }
  ;
data_type
  : data_type_words  /* 67 */
      { if (!(parser.scanner().endConstraintState()
         && parser.buildCopy($$.value, $1.value))) YYABORT; }
  ;
value_expression
  : IDENTIFIER column_suffix  /* 68 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $1.value)
         && parser.buildColumnName(t2, t1)
         && parser.buildColumnWithSuffix($$.value, t2, $2.value))) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER column_suffix  /* 69 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        Object* t3 = nullptr;
        if (!(parser.buildSimpleName(t1, $1.value)
         && parser.buildUserDefinedName(t2, $3.value)
         && parser.buildQualifiedColumnName(t3, t1, t2)
         && parser.buildColumnWithSuffix($$.value, t3, $4.value))) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER '.' IDENTIFIER column_suffix  /* 70 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        Object* t3 = nullptr;
        if (!(parser.buildNameWithOwner(t1, $1.value, $3.value)
         && parser.buildUserDefinedName(t2, $5.value)
         && parser.buildQualifiedColumnName(t3, t1, t2)
         && parser.buildColumnWithSuffix($$.value, t3, $6.value))) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' IDENTIFIER column_suffix  /* 71 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        Object* t3 = nullptr;
        if (!(parser.buildNameWithQualifier(t1, $1.value, $3.value)
         && parser.buildUserDefinedName(t2, $5.value)
         && parser.buildQualifiedColumnName(t3, t1, t2)
         && parser.buildColumnWithSuffix($$.value, t3, $6.value))) YYABORT; }
  | IDENTIFIER '^' '.' IDENTIFIER '.' IDENTIFIER column_suffix  /* 72 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        Object* t3 = nullptr;
        if (!(parser.buildNameWithQualifier(t1, $1.value, $4.value)
         && parser.buildUserDefinedName(t2, $6.value)
         && parser.buildQualifiedColumnName(t3, t1, t2)
         && parser.buildColumnWithSuffix($$.value, t3, $7.value))) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' IDENTIFIER '.' IDENTIFIER column_suffix  /* 73 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        Object* t3 = nullptr;
        if (!(parser.buildNameWithQualifierAndOwner(t1, $1.value, $3.value, $5.value)
         && parser.buildUserDefinedName(t2, $7.value)
         && parser.buildQualifiedColumnName(t3, t1, t2)
         && parser.buildColumnWithSuffix($$.value, t3, $8.value))) YYABORT; }
  | '?'  /* 74 */
      { if (!(parser.checkAccept($1)
         && parser.buildDynamicParameter($$.value, $1))) YYABORT; }
  | HOST_PARAMETER  /* 75 */
      { if (!(parser.checkAccept(positionOf($1.value))
         && parser.buildHostParameter($$.value, $1.value))) YYABORT; }
  | literal  /* 76 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | function_escape  /* 77 */
      { $$.value = $1.value; }
  | IDENTIFIER '(' argument_list ')'  /* 78 */
      { if (!parser.buildFunctionCall($$.value, $1.value, $3.value)) YYABORT; }
  | IDENTIFIER '(' "ALL" argument_list ')'  /* 79 */
      { if (!parser.buildFunctionCallAll($$.value, $1.value, $4.value)) YYABORT; }
  | IDENTIFIER '(' "DISTINCT" argument_list ')'  /* 80 */
      { if (!parser.buildFunctionCallDistinct($$.value, $1.value, $4.value)) YYABORT; }
  | set_function  /* 81 */
      { $$.value = $1.value; }
  | "USER"  /* 82 */
      { if (!(parser.checkAccept($1)
         && parser.buildUser($$.value, $1))) YYABORT; }
  | '(' value_expression ')'  /* 83 */
      { if (!parser.buildParenthesized($$.value, $1, $2.value)) YYABORT; }
  | value_expression '+' value_expression  /* 84 */
      { if (!(parser.checkAccept($2)
         && parser.buildAdd($$.value, $1.value, $3.value))) YYABORT; }
  | value_expression '-' value_expression  /* 85 */
      { if (!(parser.checkAccept($2)
         && parser.buildSubtract($$.value, $1.value, $3.value))) YYABORT; }
  | value_expression "||" value_expression  /* 86 */
      { if (!(parser.checkExtensionSyntax($2)
         && parser.buildConcatenation($$.value, $1.value, $3.value))) YYABORT; }
  | value_expression '*' value_expression  /* 87 */
      { if (!(parser.checkAccept($2)
         && parser.buildMultiply($$.value, $1.value, $3.value))) YYABORT; }
  | value_expression '/' value_expression  /* 88 */
      { if (!(parser.checkAccept($2)
         && parser.buildDivide($$.value, $1.value, $3.value))) YYABORT; }
  | '+' value_expression %prec UNARY_SIGN  /* 89 */
      { if (!(parser.checkAccept($1)
         && parser.buildUnaryPlus($$.value, $1, $2.value))) YYABORT; }
  | '-' value_expression %prec UNARY_SIGN  /* 90 */
      { if (!(parser.checkAccept($1)
         && parser.buildUnaryMinus($$.value, $1, $2.value))) YYABORT; }
  ;
scalar_function
  : "ASCII" '(' value_expression ')'  /* 91 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "CHAR" '(' value_expression ')'  /* 92 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgInteger(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "CONCAT" '(' value_expression ',' value_expression ')'  /* 93 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.checkFnArgString(t2, $5.value)
         && parser.buildFnConcat($$.value, $1, t1, t2))) YYABORT; }
  | "DIFFERENCE" '(' value_expression ',' value_expression ')'  /* 94 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.checkFnArgString(t2, $5.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "INSERT" '(' value_expression ',' value_expression ',' value_expression ',' value_expression ')'  /* 95 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        Object* t3 = nullptr;
        Object* t4 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.checkFnArgInteger(t2, $5.value)
         && parser.checkFnArgInteger(t3, $7.value)
         && parser.checkFnArgString(t4, $9.value)
         && parser.buildFnInsert($$.value, $1, t1, t2, t3, t4))) YYABORT; }
  | "LCASE" '(' value_expression ')'  /* 96 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.buildFnLcase($$.value, $1, t1))) YYABORT; }
  | "LEFT" '(' value_expression ',' value_expression ')'  /* 97 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.checkFnArgInteger(t2, $5.value)
         && parser.buildFnLeft($$.value, $1, t1, t2))) YYABORT; }
  | "LENGTH" '(' value_expression ')'  /* 98 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.buildFnLength($$.value, $1, t1))) YYABORT; }
  | "LOCATE" '(' value_expression ',' value_expression ')'  /* 99 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.checkFnArgString(t2, $5.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "LOCATE" '(' value_expression ',' value_expression ',' value_expression ')'  /* 100 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        Object* t3 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.checkFnArgString(t2, $5.value)
         && parser.checkFnArgInteger(t3, $7.value)
         && parser.buildNothing4($$.value, $1, t1, t2, t3))) YYABORT; }
  | "LTRIM" '(' value_expression ')'  /* 101 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.buildFnLtrim($$.value, $1, t1))) YYABORT; }
  | "REPEAT" '(' value_expression ',' value_expression ')'  /* 102 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.checkFnArgInteger(t2, $5.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "REPLACE" '(' value_expression ',' value_expression ',' value_expression ')'  /* 103 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        Object* t3 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.checkFnArgString(t2, $5.value)
         && parser.checkFnArgString(t3, $7.value)
         && parser.buildNothing4($$.value, $1, t1, t2, t3))) YYABORT; }
  | "RIGHT" '(' value_expression ',' value_expression ')'  /* 104 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.checkFnArgInteger(t2, $5.value)
         && parser.buildFnRight($$.value, $1, t1, t2))) YYABORT; }
  | "RTRIM" '(' value_expression ')'  /* 105 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.buildFnRtrim($$.value, $1, t1))) YYABORT; }
  | "SOUNDEX" '(' value_expression ')'  /* 106 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "SPACE" '(' value_expression ')'  /* 107 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgInteger(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "SUBSTRING" '(' value_expression ',' value_expression ',' value_expression ')'  /* 108 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        Object* t3 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.checkFnArgInteger(t2, $5.value)
         && parser.checkFnArgInteger(t3, $7.value)
         && parser.buildFnSubstring($$.value, $1, t1, t2, t3))) YYABORT; }
  | "UCASE" '(' value_expression ')'  /* 109 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgString(t1, $3.value)
         && parser.buildFnUcase($$.value, $1, t1))) YYABORT; }
  | "ABS" '(' value_expression ')'  /* 110 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "ACOS" '(' value_expression ')'  /* 111 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "ASIN" '(' value_expression ')'  /* 112 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "ATAN" '(' value_expression ')'  /* 113 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "ATAN2" '(' value_expression ',' value_expression ')'  /* 114 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.checkFnArgNumeric(t2, $5.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "CEILING" '(' value_expression ')'  /* 115 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "COS" '(' value_expression ')'  /* 116 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "COT" '(' value_expression ')'  /* 117 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "DEGREES" '(' value_expression ')'  /* 118 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildFnDegrees($$.value, $1, t1))) YYABORT; }
  | "EXP" '(' value_expression ')'  /* 119 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "FLOOR" '(' value_expression ')'  /* 120 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "LOG" '(' value_expression ')'  /* 121 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "LOG10" '(' value_expression ')'  /* 122 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "MOD" '(' value_expression ',' value_expression ')'  /* 123 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgInteger(t1, $3.value)
         && parser.checkFnArgInteger(t2, $5.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "PI" '(' ')'  /* 124 */
      { if (!(parser.checkAccept($1)
         && parser.buildFnPi($$.value, $1))) YYABORT; }
  | "POWER" '(' value_expression ',' value_expression ')'  /* 125 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.checkFnArgInteger(t2, $5.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "RADIANS" '(' value_expression ')'  /* 126 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildFnRadians($$.value, $1, t1))) YYABORT; }
  | "RAND" '(' ')'  /* 127 */
      { if (!(parser.checkNotCapable($1)
         && parser.buildNothing1($$.value, $1))) YYABORT; }
  | "RAND" '(' value_expression ')'  /* 128 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgInteger(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "ROUND" '(' value_expression ',' value_expression ')'  /* 129 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.checkFnArgInteger(t2, $5.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "SIGN" '(' value_expression ')'  /* 130 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "SIN" '(' value_expression ')'  /* 131 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "SQRT" '(' value_expression ')'  /* 132 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "TAN" '(' value_expression ')'  /* 133 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "TRUNCATE" '(' value_expression ',' value_expression ')'  /* 134 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgNumeric(t1, $3.value)
         && parser.checkFnArgInteger(t2, $5.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "CURDATE" '(' ')'  /* 135 */
      { if (!(parser.checkNotCapable($1)
         && parser.buildNothing1($$.value, $1))) YYABORT; }
  | "CURTIME" '(' ')'  /* 136 */
      { if (!(parser.checkNotCapable($1)
         && parser.buildNothing1($$.value, $1))) YYABORT; }
  | "DAYNAME" '(' value_expression ')'  /* 137 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgDate(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "DAYOFMONTH" '(' value_expression ')'  /* 138 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgDate(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "DAYOFWEEK" '(' value_expression ')'  /* 139 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgDate(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "DAYOFYEAR" '(' value_expression ')'  /* 140 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgDate(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "HOUR" '(' value_expression ')'  /* 141 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgTime(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "MINUTE" '(' value_expression ')'  /* 142 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgTime(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "MONTH" '(' value_expression ')'  /* 143 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgDate(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "MONTHNAME" '(' value_expression ')'  /* 144 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgDate(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "NOW" '(' ')'  /* 145 */
      { if (!(parser.checkNotCapable($1)
         && parser.buildNothing1($$.value, $1))) YYABORT; }
  | "QUARTER" '(' value_expression ')'  /* 146 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgDate(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "SECOND" '(' value_expression ')'  /* 147 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgTime(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "TIMESTAMPADD" '(' "SQL_TSI_FRAC_SECOND" ',' value_expression ',' value_expression ')'  /* 148 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgInteger(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPADD" '(' "SQL_TSI_SECOND" ',' value_expression ',' value_expression ')'  /* 149 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgInteger(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPADD" '(' "SQL_TSI_MINUTE" ',' value_expression ',' value_expression ')'  /* 150 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgInteger(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPADD" '(' "SQL_TSI_HOUR" ',' value_expression ',' value_expression ')'  /* 151 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgInteger(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPADD" '(' "SQL_TSI_DAY" ',' value_expression ',' value_expression ')'  /* 152 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgInteger(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPADD" '(' "SQL_TSI_WEEK" ',' value_expression ',' value_expression ')'  /* 153 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgInteger(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPADD" '(' "SQL_TSI_MONTH" ',' value_expression ',' value_expression ')'  /* 154 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgInteger(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPADD" '(' "SQL_TSI_QUARTER" ',' value_expression ',' value_expression ')'  /* 155 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgInteger(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPADD" '(' "SQL_TSI_YEAR" ',' value_expression ',' value_expression ')'  /* 156 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgInteger(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPDIFF" '(' "SQL_TSI_FRAC_SECOND" ',' value_expression ',' value_expression ')'  /* 157 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgTimestamp(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPDIFF" '(' "SQL_TSI_SECOND" ',' value_expression ',' value_expression ')'  /* 158 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgTimestamp(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPDIFF" '(' "SQL_TSI_MINUTE" ',' value_expression ',' value_expression ')'  /* 159 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgTimestamp(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPDIFF" '(' "SQL_TSI_HOUR" ',' value_expression ',' value_expression ')'  /* 160 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgTimestamp(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPDIFF" '(' "SQL_TSI_DAY" ',' value_expression ',' value_expression ')'  /* 161 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgTimestamp(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPDIFF" '(' "SQL_TSI_WEEK" ',' value_expression ',' value_expression ')'  /* 162 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgTimestamp(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPDIFF" '(' "SQL_TSI_MONTH" ',' value_expression ',' value_expression ')'  /* 163 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgTimestamp(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPDIFF" '(' "SQL_TSI_QUARTER" ',' value_expression ',' value_expression ')'  /* 164 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgTimestamp(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "TIMESTAMPDIFF" '(' "SQL_TSI_YEAR" ',' value_expression ',' value_expression ')'  /* 165 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkNotCapable($3)
         && parser.checkFnArgTimestamp(t1, $5.value)
         && parser.checkFnArgTimestamp(t2, $7.value)
         && parser.buildNothing3($$.value, $1, t1, t2))) YYABORT; }
  | "WEEK" '(' value_expression ')'  /* 166 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgDate(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "YEAR" '(' value_expression ')'  /* 167 */
      { Object* t1 = nullptr;
        if (!(parser.checkNotCapable($1)
         && parser.checkFnArgDate(t1, $3.value)
         && parser.buildNothing2($$.value, $1, t1))) YYABORT; }
  | "DATABASE" '(' ')'  /* 168 */
      { if (!(parser.checkAccept($1)
         && parser.buildFnDatabase($$.value, $1))) YYABORT; }
  | "IFNULL" '(' value_expression ',' value_expression ')'  /* 169 */
      { if (!(parser.checkNotCapable($1)
         && parser.buildNothing3($$.value, $1, $3.value, $5.value))) YYABORT; }
  | "USER" '(' ')'  /* 170 */
      { if (!(parser.checkAccept($1)
         && parser.buildUser($$.value, $1))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_BIGINT" ')'  /* 171 */
      { if (!(parser.checkNotCapable($5)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_BINARY" ')'  /* 172 */
      { if (!(parser.checkNotCapable($5)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_BIT" ')'  /* 173 */
      { if (!(parser.checkNotCapable($5)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_CHAR" ')'  /* 174 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertChar($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_DATE" ')'  /* 175 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertDate($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_DECIMAL" ')'  /* 176 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertDecimal($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_DOUBLE" ')'  /* 177 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertDouble($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_FLOAT" ')'  /* 178 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertFloat($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_INTEGER" ')'  /* 179 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertInteger($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_LONGVARBINARY" ')'  /* 180 */
      { if (!(parser.checkNotCapable($5)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_LONGVARCHAR" ')'  /* 181 */
      { if (!(parser.checkNotCapable($5)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_NUMERIC" ')'  /* 182 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertNumeric($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_REAL" ')'  /* 183 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertReal($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_SMALLINT" ')'  /* 184 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertInteger($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_TIME" ')'  /* 185 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertTime($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_TIMESTAMP" ')'  /* 186 */
      { if (!(parser.checkNotCapable($5)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_TINYINT" ')'  /* 187 */
      { if (!(parser.checkNotCapable($5)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_VARBINARY" ')'  /* 188 */
      { if (!(parser.checkNotCapable($5)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  | "CONVERT" '(' value_expression ',' "SQL_VARCHAR" ')'  /* 189 */
      { if (!(parser.checkAccept($5)
         && parser.buildFnConvertVarchar($$.value, $1, $3.value))) YYABORT; }
  ;
index_name
  : IDENTIFIER  /* 190 */
      { if (!parser.buildSimpleName($$.value, $1.value)) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER  /* 191 */
      { if (!parser.buildNameWithOwner($$.value, $1.value, $3.value)) YYABORT; }
  ;
insert_value
  : '?'  /* 192 */
      { if (!(parser.checkAccept($1)
         && parser.buildDynamicParameter($$.value, $1))) YYABORT; }
  | HOST_PARAMETER  /* 193 */
      { if (!(parser.checkAccept(positionOf($1.value))
         && parser.buildHostParameter($$.value, $1.value))) YYABORT; }
  | literal  /* 194 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | "NULL"  /* 195 */
      { if (!(parser.checkAccept($1)
         && parser.buildNullValue($$.value, $1))) YYABORT; }
  | "USER"  /* 196 */
      { if (!(parser.checkAccept($1)
         && parser.buildUser($$.value, $1))) YYABORT; }
  | IDENTIFIER  /* 197 */
      { if (!parser.buildIdentifierInsertValue($$.value, $1.value)) YYABORT; }
  | function_escape  /* 198 */
      { if (!parser.buildFunctionInsertValue($$.value, $1.value)) YYABORT; }
  | IDENTIFIER '(' argument_list ')'  /* 199 */
      { Object* t1 = nullptr;
        if (!(parser.buildFunctionCall(t1, $1.value, $3.value)
         && parser.buildFunctionInsertValue($$.value, t1))) YYABORT; }
  | '(' insert_value ')'  /* 200 */
      { if (!parser.buildParenthesizedInsertValue($$.value, $1, $2.value)) YYABORT; }
  | insert_value '+' insert_value  /* 201 */
      { if (!(parser.checkOdbcCompliance($2)
         && parser.buildAdd($$.value, $1.value, $3.value))) YYABORT; }
  | insert_value '-' insert_value  /* 202 */
      { if (!(parser.checkOdbcCompliance($2)
         && parser.buildSubtract($$.value, $1.value, $3.value))) YYABORT; }
  | insert_value "||" insert_value  /* 203 */
      { if (!(parser.checkOdbcCompliance($2)
         && parser.buildInsertValueConcatenation($$.value, $1.value, $3.value))) YYABORT; }
  | insert_value '*' insert_value  /* 204 */
      { if (!(parser.checkOdbcCompliance($2)
         && parser.buildMultiply($$.value, $1.value, $3.value))) YYABORT; }
  | insert_value '/' insert_value  /* 205 */
      { if (!(parser.checkOdbcCompliance($2)
         && parser.buildDivide($$.value, $1.value, $3.value))) YYABORT; }
  | '+' insert_value %prec UNARY_SIGN  /* 206 */
      { if (!(parser.checkAccept($1)
         && parser.buildUnaryPlus($$.value, $1, $2.value))) YYABORT; }
  | '-' insert_value %prec UNARY_SIGN  /* 207 */
      { if (!(parser.checkAccept($1)
         && parser.buildUnaryMinus($$.value, $1, $2.value))) YYABORT; }
  ;
signed_literal
  : literal  /* 208 */
      { $$.value = $1.value; }
  | '+' INTEGER_LITERAL  /* 209 */
      { Object* t1 = nullptr;
        if (!(parser.buildSignedNumber(t1, '+', $2.value)
         && parser.buildLiteral($$.value, t1))) YYABORT; }
  | '-' INTEGER_LITERAL  /* 210 */
      { Object* t1 = nullptr;
        if (!(parser.buildSignedNumber(t1, '-', $2.value)
         && parser.buildLiteral($$.value, t1))) YYABORT; }
  | '+' DECIMAL_LITERAL  /* 211 */
      { Object* t1 = nullptr;
        if (!(parser.buildSignedNumber(t1, '+', $2.value)
         && parser.buildLiteral($$.value, t1))) YYABORT; }
  | '-' DECIMAL_LITERAL  /* 212 */
      { Object* t1 = nullptr;
        if (!(parser.buildSignedNumber(t1, '-', $2.value)
         && parser.buildLiteral($$.value, t1))) YYABORT; }
  | '+' APPROX_LITERAL  /* 213 */
      { Object* t1 = nullptr;
        if (!(parser.buildSignedNumber(t1, '+', $2.value)
         && parser.buildLiteral($$.value, t1))) YYABORT; }
  | '-' APPROX_LITERAL  /* 214 */
      { Object* t1 = nullptr;
        if (!(parser.buildSignedNumber(t1, '-', $2.value)
         && parser.buildLiteral($$.value, t1))) YYABORT; }
  ;
function_escape
  : "--(*" "VENDOR" '(' "MICROSOFT" ')' ',' "PRODUCT" '(' "ODBC" ')' "FN" scalar_function "*)--"  /* 215 */
      { if (!(parser.checkAccept($11)
         && parser.buildEscapeClause($$.value, $1, $12.value))) YYABORT; }
  | '{' "FN" scalar_function '}'  /* 216 */
      { if (!(parser.checkAccept($2)
         && parser.buildEscapeClause($$.value, $1, $3.value))) YYABORT; }
  ;
outer_join
  : correlated_table "LEFT" "OUTER" "JOIN" correlated_table "ON" search_condition  /* 217 */
      { if (!(parser.checkAccept($2)
         && parser.buildOuterJoin($$.value, $1.value, $5.value, $7.value))) YYABORT; }
  | correlated_table "LEFT" "OUTER" "JOIN" outer_join "ON" search_condition  /* 218 */
      { if (!(parser.checkRestricted($2)
         && parser.buildNestedOuterJoin($$.value, $1.value, $5.value, $7.value))) YYABORT; }
  | outer_join "LEFT" "OUTER" "JOIN" outer_join "ON" search_condition  /* 219 */
      { if (!(parser.checkRestricted($2)
         && parser.buildNestedOuterJoin($$.value, $1.value, $5.value, $7.value))) YYABORT; }
  ;
procedure_name
  : IDENTIFIER  /* 220 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $1.value)
         && parser.buildProcedureName($$.value, t1))) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER  /* 221 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $3.value)
         && parser.buildProcedureNameWithPrefix($$.value, $1.value, t1))) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER  /* 222 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $3.value)
         && parser.buildProcedureNameWithPrefix($$.value, $1.value, t1))) YYABORT; }
  | IDENTIFIER '^' '.' IDENTIFIER  /* 223 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $4.value)
         && parser.buildProcedureNameWithPrefix($$.value, $1.value, t1))) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' IDENTIFIER  /* 224 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $5.value)
         && parser.buildProcedureNameWithQualifierAndOwner($$.value, $1.value, $3.value, t1))) YYABORT; }
  ;
procedure_argument
  : '?'  /* 225 */
      { if (!parser.buildDynamicParameter($$.value, $1)) YYABORT; }
  | HOST_PARAMETER  /* 226 */
      { if (!parser.buildHostParameter($$.value, $1.value)) YYABORT; }
  | signed_literal  /* 227 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | /* empty */  /* 228 */
      { if (!parser.checkEmptyProcedureArgument($$.value)) YYABORT; }
  ;
procedure_argument_list
  : procedure_argument  /* 229 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | procedure_argument_list ',' procedure_argument  /* 230 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
begin_query_scope
  : /* empty */  /* 231 */
      { if (!parser.beginQueryScope($0)) YYABORT; }
  ;
query_specification
  : "SELECT" begin_query_scope set_quantifier select_list "FROM" table_reference_list where_clause group_by_clause having_clause  /* 232 */
      { if (!parser.buildQuerySpecification($$.value, $1, $3.value, $4.value, $6.value, $7.value, $8.value, $9.value)) YYABORT; }
  ;
referenced_table_name
  : IDENTIFIER  /* 233 */
      { if (!parser.buildSimpleName($$.value, $1.value)) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER  /* 234 */
      { if (!parser.buildBaseTableNameWithOwner($$.value, $1.value, $3.value)) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER  /* 235 */
      { if (!parser.buildNameWithQualifier($$.value, $1.value, $3.value)) YYABORT; }
  | IDENTIFIER '^' '.' IDENTIFIER  /* 236 */
      { if (!parser.buildNameWithQualifier($$.value, $1.value, $4.value)) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' IDENTIFIER  /* 237 */
      { if (!parser.buildNameWithQualifierAndOwner($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  ;
select_list
  : '*'  /* 238 */
      { if (!(parser.checkAccept($1)
         && parser.buildSelectListStar($$.value, $1))) YYABORT; }
  | select_item_list  /* 239 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  ;
select_item
  : value_expression  /* 240 */
      { if (!parser.buildSelectItem($$.value, $1.value)) YYABORT; }
  | value_expression IDENTIFIER  /* 241 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $2.value)
         && parser.buildAliasedSelectItem($$.value, $1.value, t1))) YYABORT; }
  | value_expression "AS" IDENTIFIER  /* 242 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $3.value)
         && parser.buildAliasedSelectItem($$.value, $1.value, t1))) YYABORT; }
  | IDENTIFIER '.' '*'  /* 243 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($3)
         && parser.buildSimpleName(t1, $1.value)
         && parser.buildTableStarSelectItem($$.value, t1, $3))) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER '.' '*'  /* 244 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($5)
         && parser.buildNameWithOwner(t1, $1.value, $3.value)
         && parser.buildTableStarSelectItem($$.value, t1, $5))) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' '*'  /* 245 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($5)
         && parser.buildNameWithQualifier(t1, $1.value, $3.value)
         && parser.buildTableStarSelectItem($$.value, t1, $5))) YYABORT; }
  | IDENTIFIER '^' '.' IDENTIFIER '.' '*'  /* 246 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($6)
         && parser.buildNameWithQualifier(t1, $1.value, $4.value)
         && parser.buildTableStarSelectItem($$.value, t1, $6))) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' IDENTIFIER '.' '*'  /* 247 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($7)
         && parser.buildNameWithQualifierAndOwner(t1, $1.value, $3.value, $5.value)
         && parser.buildTableStarSelectItem($$.value, t1, $7))) YYABORT; }
  ;
set_function
  : "COUNT" '(' '*' ')'  /* 248 */
      { if (!(parser.checkAccept($1)
         && parser.buildCountAll($$.value, $1))) YYABORT; }
  | "AVG" '(' "DISTINCT" column_name ')'  /* 249 */
      { if (!(parser.checkAccept($1)
         && parser.buildAvgDistinct($$.value, $1, $4.value))) YYABORT; }
  | "COUNT" '(' "DISTINCT" column_name ')'  /* 250 */
      { if (!(parser.checkAccept($1)
         && parser.buildCountDistinct($$.value, $1, $4.value))) YYABORT; }
  | "MAX" '(' "DISTINCT" column_name ')'  /* 251 */
      { if (!(parser.checkAccept($1)
         && parser.buildMaxDistinct($$.value, $1, $4.value))) YYABORT; }
  | "MIN" '(' "DISTINCT" column_name ')'  /* 252 */
      { if (!(parser.checkAccept($1)
         && parser.buildMinDistinct($$.value, $1, $4.value))) YYABORT; }
  | "SUM" '(' "DISTINCT" column_name ')'  /* 253 */
      { if (!(parser.checkAccept($1)
         && parser.buildSumDistinct($$.value, $1, $4.value))) YYABORT; }
  | "AVG" '(' value_expression ')'  /* 254 */
      { if (!(parser.checkAccept($1)
         && parser.buildAvg($$.value, $1, $3.value))) YYABORT; }
  | "COUNT" '(' value_expression ')'  /* 255 */
      { if (!(parser.checkAccept($1)
         && parser.buildCount($$.value, $1, $3.value))) YYABORT; }
  | "MAX" '(' value_expression ')'  /* 256 */
      { if (!(parser.checkAccept($1)
         && parser.buildMax($$.value, $1, $3.value))) YYABORT; }
  | "MIN" '(' value_expression ')'  /* 257 */
      { if (!(parser.checkAccept($1)
         && parser.buildMin($$.value, $1, $3.value))) YYABORT; }
  | "SUM" '(' value_expression ')'  /* 258 */
      { if (!(parser.checkAccept($1)
         && parser.buildSum($$.value, $1, $3.value))) YYABORT; }
  ;
search_condition
  : value_expression not_option "BETWEEN" value_expression "AND" value_expression  /* 259 */
      { if (!(parser.checkAccept($3)
         && parser.buildBetween($$.value, $1.value, ($2.flag != 0), $4.value, $6.value))) YYABORT; }
  | value_expression LESS comparison_operand  /* 260 */
      { if (!(parser.checkAccept($2)
         && parser.buildComparisonLt($$.value, $1.value, $3.value))) YYABORT; }
  | value_expression GREATER comparison_operand  /* 261 */
      { if (!(parser.checkAccept($2)
         && parser.buildComparisonGt($$.value, $1.value, $3.value))) YYABORT; }
  | value_expression "<=" comparison_operand  /* 262 */
      { if (!(parser.checkAccept($2)
         && parser.buildComparisonLe($$.value, $1.value, $3.value))) YYABORT; }
  | value_expression ">=" comparison_operand  /* 263 */
      { if (!(parser.checkAccept($2)
         && parser.buildComparisonGe($$.value, $1.value, $3.value))) YYABORT; }
  | value_expression '=' comparison_operand  /* 264 */
      { if (!(parser.checkAccept($2)
         && parser.buildComparisonEq($$.value, $1.value, $3.value))) YYABORT; }
  | value_expression NOT_EQUAL comparison_operand  /* 265 */
      { if (!(parser.checkAccept($2)
         && parser.buildComparisonNe($$.value, $1.value, $3.value))) YYABORT; }
  | "EXISTS" '(' subquery_expression ')'  /* 266 */
      { if (!(parser.checkAccept($1)
         && parser.buildExists($$.value, $1, $3.value))) YYABORT; }
  | value_expression not_option "IN" '(' in_value_list ')'  /* 267 */
      { if (!(parser.checkAccept($3)
         && parser.buildIn($$.value, $1.value, ($2.flag != 0), $5.value))) YYABORT; }
  | value_expression not_option "IN" '(' subquery_expression ')'  /* 268 */
      { if (!(parser.checkAccept($3)
         && parser.buildIn($$.value, $1.value, ($2.flag != 0), $5.value))) YYABORT; }
  | value_expression not_option "LIKE" STRING_LITERAL like_escape  /* 269 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($3)
         && parser.buildLikePattern(t1, $4.value)
         && parser.buildLike($$.value, $1.value, ($2.flag != 0), t1, $5.value))) YYABORT; }
  | value_expression not_option "LIKE" '?' like_escape  /* 270 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($3)
         && parser.checkAccept($4)
         && parser.buildDynamicParameter(t1, $4)
         && parser.buildLike($$.value, $1.value, ($2.flag != 0), t1, $5.value))) YYABORT; }
  | value_expression not_option "LIKE" HOST_PARAMETER like_escape  /* 271 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($3)
         && parser.checkAccept(positionOf($4.value))
         && parser.buildHostParameter(t1, $4.value)
         && parser.buildLike($$.value, $1.value, ($2.flag != 0), t1, $5.value))) YYABORT; }
  | value_expression not_option "LIKE" "USER" like_escape  /* 272 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($3)
         && parser.checkRestricted($4)
         && parser.buildLikeUserPattern(t1, $4)
         && parser.buildLike($$.value, $1.value, ($2.flag != 0), t1, $5.value))) YYABORT; }
  | column_name "IS" not_option "NULL"  /* 273 */
      { if (!(parser.checkAccept($2)
         && parser.buildIsNull($$.value, $1.value, ($3.flag != 0)))) YYABORT; }
  | value_expression LESS quantifier '(' subquery_expression ')'  /* 274 */
      { if (!parser.buildQuantifiedComparisonLt($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  | value_expression GREATER quantifier '(' subquery_expression ')'  /* 275 */
      { if (!parser.buildQuantifiedComparisonGt($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  | value_expression "<=" quantifier '(' subquery_expression ')'  /* 276 */
      { if (!parser.buildQuantifiedComparisonLe($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  | value_expression ">=" quantifier '(' subquery_expression ')'  /* 277 */
      { if (!parser.buildQuantifiedComparisonGe($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  | value_expression '=' quantifier '(' subquery_expression ')'  /* 278 */
      { if (!parser.buildQuantifiedComparisonEq($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  | value_expression NOT_EQUAL quantifier '(' subquery_expression ')'  /* 279 */
      { if (!parser.buildQuantifiedComparisonNe($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  | search_condition "OR" search_condition  /* 280 */
      { if (!(parser.checkAccept($2)
         && parser.buildOr($$.value, $1.value, $3.value))) YYABORT; }
  | search_condition "AND" search_condition  /* 281 */
      { if (!(parser.checkAccept($2)
         && parser.buildAnd($$.value, $1.value, $3.value))) YYABORT; }
  | "NOT" search_condition  /* 282 */
      { if (!(parser.checkAccept($1)
         && parser.buildNot($$.value, $1, $2.value))) YYABORT; }
  | '(' search_condition ')'  /* 283 */
      { if (!parser.buildParenthesized($$.value, $1, $2.value)) YYABORT; }
  ;
begin_subquery_scope
  : /* empty */  /* 284 */
      { if (!parser.beginQueryScope($0)) YYABORT; }
  ;
subquery_specification
  : "SELECT" begin_subquery_scope set_quantifier select_list "FROM" table_reference_list where_clause group_by_clause having_clause  /* 285 */
      { if (!parser.buildSubquerySpecification($$.value, $1, $3.value, $4.value, $6.value, $7.value, $8.value, $9.value)) YYABORT; }
  ;
table_name
  : IDENTIFIER  /* 286 */
      { if (!parser.buildSimpleName($$.value, $1.value)) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER  /* 287 */
      { if (!parser.buildNameWithOwner($$.value, $1.value, $3.value)) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER  /* 288 */
      { if (!parser.buildNameWithQualifier($$.value, $1.value, $3.value)) YYABORT; }
  | IDENTIFIER '^' '.' IDENTIFIER  /* 289 */
      { if (!parser.buildNameWithQualifier($$.value, $1.value, $4.value)) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' IDENTIFIER  /* 290 */
      { if (!parser.buildNameWithQualifierAndOwner($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  ;
table_reference
  : correlated_table  /* 291 */
      { $$.value = $1.value; }
  | "--(*" "VENDOR" '(' "MICROSOFT" ')' ',' "PRODUCT" '(' "ODBC" ')' "OJ" outer_join "*)--"  /* 292 */
      { if (!(parser.checkAccept($11)
         && parser.buildEscapeClause($$.value, $1, $12.value))) YYABORT; }
  | '{' "OJ" outer_join '}'  /* 293 */
      { if (!(parser.checkAccept($2)
         && parser.buildEscapeClause($$.value, $1, $3.value))) YYABORT; }
  ;
table_reference_list
  : table_reference  /* 294 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | table_reference_list ',' table_reference  /* 295 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
in_value
  : signed_literal  /* 296 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | "USER"  /* 297 */
      { if (!(parser.checkAccept($1)
         && parser.buildUser($$.value, $1))) YYABORT; }
  | '?'  /* 298 */
      { if (!(parser.checkAccept($1)
         && parser.buildDynamicParameter($$.value, $1))) YYABORT; }
  | HOST_PARAMETER  /* 299 */
      { if (!(parser.checkAccept(positionOf($1.value))
         && parser.buildHostParameter($$.value, $1.value))) YYABORT; }
  ;
view_name
  : IDENTIFIER  /* 300 */
      { if (!parser.buildSimpleName($$.value, $1.value)) YYABORT; }
  | IDENTIFIER '.' IDENTIFIER  /* 301 */
      { if (!parser.buildBaseTableNameWithOwner($$.value, $1.value, $3.value)) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER  /* 302 */
      { if (!parser.buildNameWithQualifier($$.value, $1.value, $3.value)) YYABORT; }
  | IDENTIFIER '^' '.' IDENTIFIER  /* 303 */
      { if (!parser.buildNameWithQualifier($$.value, $1.value, $4.value)) YYABORT; }
  | IDENTIFIER '^' IDENTIFIER '.' IDENTIFIER  /* 304 */
      { if (!parser.buildNameWithQualifierAndOwner($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  ;
begin_added_column_type
  : /* empty */  /* 305 */
      { if (!parser.scanner().beginConstraintState()) YYABORT; }
  ;
added_column_list
  : IDENTIFIER begin_added_column_type data_type  /* 306 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $1.value)
         && parser.buildAddedColumn($$.value, t1, $3.value))) YYABORT; }
  ;
begin_next_added_column_type
  : /* empty */  /* 307 */
      { if (!parser.scanner().beginConstraintState()) YYABORT; }
  ;
added_column_list
  : added_column_list ',' IDENTIFIER begin_next_added_column_type data_type  /* 308 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $3.value)
         && parser.buildAddedColumnList($$.value, $1.value, $2, t1, $5.value))) YYABORT; }
  ;
begin_alter_column_type
  : /* empty */  /* 309 */
      { if (!parser.scanner().beginConstraintState()) YYABORT; }
  ;
alter_table_action
  : "ADD" IDENTIFIER begin_alter_column_type data_type  /* 310 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($1)
         && parser.buildUserDefinedName(t1, $2.value)
         && parser.buildAddColumn($$.value, $1, t1, $4.value))) YYABORT; }
  | "ADD" '(' added_column_list ')'  /* 311 */
      { if (!(parser.checkAccept($1)
         && parser.buildAddColumns($$.value, $1, $3.value))) YYABORT; }
  | "DROP" IDENTIFIER drop_column_behavior  /* 312 */
      { Object* t1 = nullptr;
        if (!(parser.checkRestricted($1)
         && parser.buildUserDefinedName(t1, $2.value)
         && parser.buildDropColumn($$.value, $1, t1, $3.value))) YYABORT; }
  | "DROP" "COLUMN" IDENTIFIER drop_column_behavior  /* 313 */
      { Object* t1 = nullptr;
        if (!(parser.checkRestricted($1)
         && parser.buildUserDefinedName(t1, $3.value)
         && parser.buildDropColumn($$.value, $1, t1, $4.value))) YYABORT; }
  ;
drop_column_behavior
  : "CASCADE"  /* 314 */
      { if (!parser.buildCascade($$.value, $1)) YYABORT; }
  | "RESTRICT"  /* 315 */
      { if (!parser.buildRestrict($$.value, $1)) YYABORT; }
  | /* empty */  /* 316 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
binary_literal_body
  : BINARY_BITS  /* 317 */
      { if (!parser.buildBinaryLiteralBits($$.value, $1.value, "'", "'")) YYABORT; }
  | BINARY_OCTAL  /* 318 */
      { if (!parser.buildBinaryLiteralOctal($$.value, $1.value, "'", "'")) YYABORT; }
  | BINARY_HEX  /* 319 */
      { if (!parser.buildBinaryLiteralHex($$.value, $1.value, "'", "'")) YYABORT; }
  ;
comparison_operand
  : value_expression  /* 320 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | '(' subquery_expression ')'  /* 321 */
      { if (!parser.buildParenthesized($$.value, $1, $2.value)) YYABORT; }
  ;
column_constraint_list
  : column_constraint_list "NOT" "NULL"  /* 322 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($2)
         && parser.buildColumnNotNull(t1, $2)
         && parser.buildColumnConstraintList($$.value, $1.value, t1))) YYABORT; }
  | column_constraint_list "UNIQUE"  /* 323 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($2)
         && parser.buildColumnUnique(t1, $2)
         && parser.buildColumnConstraintList($$.value, $1.value, t1))) YYABORT; }
  | column_constraint_list "PRIMARY" "KEY"  /* 324 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($2)
         && parser.buildColumnPrimaryKey(t1, $2)
         && parser.buildColumnConstraintList($$.value, $1.value, t1))) YYABORT; }
  | column_constraint_list "REFERENCES" referenced_table_name '(' column_name_list ')'  /* 325 */
      { Object* t1 = nullptr;
        Object* t2 = nullptr;
        if (!(parser.checkAccept($2)
         && parser.buildParenthesized(t1, $4, $5.value)
         && parser.buildColumnReferences(t2, $2, $3.value, t1)
         && parser.buildColumnConstraintList($$.value, $1.value, t2))) YYABORT; }
  | column_constraint_list "CHECK" '(' search_condition ')'  /* 326 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($2)
         && parser.buildCheckConstraint(t1, $2, $4.value)
         && parser.buildColumnConstraintList($$.value, $1.value, t1))) YYABORT; }
  | /* empty */  /* 327 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
default_clause
  : "DEFAULT" signed_literal  /* 328 */
      { if (!(parser.checkAccept($1)
         && parser.buildDefaultLiteral($$.value, $1, $2.value))) YYABORT; }
  | "DEFAULT" "NULL"  /* 329 */
      { if (!(parser.checkAccept($1)
         && parser.buildDefaultNull($$.value, $1))) YYABORT; }
  | "DEFAULT" "USER"  /* 330 */
      { if (!(parser.checkAccept($1)
         && parser.buildDefaultUser($$.value, $1))) YYABORT; }
  | /* empty */  /* 331 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
table_element_list
  : table_element  /* 332 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | table_element_list ',' table_element  /* 333 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
column_name_list
  : IDENTIFIER  /* 334 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $1.value)
         && parser.buildColumnNameListHead($$.value, t1))) YYABORT; }
  | column_name_list ',' IDENTIFIER  /* 335 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $3.value)
         && parser.buildColumnNameList($$.value, $1.value, t1))) YYABORT; }
  ;
column_suffix
  : /* empty */  /* 336 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  | '(' '+' ')'  /* 337 */
      { if (!parser.buildColumnSuffixOuterJoin($$.value, $1)) YYABORT; }
  | STRING_LITERAL  /* 338 */
      { if (!parser.buildColumnSuffixLiteral($$.value, $1.value)) YYABORT; }
  ;
column_reference_list
  : column_name  /* 339 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | column_reference_list ',' column_name  /* 340 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
index_column_list
  : IDENTIFIER index_column_order  /* 341 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $1.value)
         && parser.buildIndexColumn($$.value, t1, $2.value))) YYABORT; }
  | index_column_list ',' IDENTIFIER index_column_order  /* 342 */
      { Object* t1 = nullptr;
        if (!(parser.buildUserDefinedName(t1, $3.value)
         && parser.buildIndexColumnList($$.value, $1.value, t1, $4.value))) YYABORT; }
  ;
index_column_order
  : "ASC"  /* 343 */
      { if (!parser.buildAscending($$.value, &$1)) YYABORT; }
  | "DESC"  /* 344 */
      { if (!parser.buildDescending($$.value, $1)) YYABORT; }
  | /* empty */  /* 345 */
      { if (!parser.buildAscending($$.value, nullptr)) YYABORT; }
  ;
unique_option
  : "UNIQUE"  /* 346 */
      { if (!parser.buildUniqueOption($$.value, $1)) YYABORT; }
  | /* empty */  /* 347 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
view_column_list
  : '(' column_name_list ')'  /* 348 */
      { if (!(parser.checkAccept($1)
         && parser.buildParenthesized($$.value, $1, $2.value))) YYABORT; }
  | /* empty */  /* 349 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
data_type_word
  : STRING_LITERAL  /* 350 */
      { if (!parser.buildDataTypeWord($$.value, $1.value)) YYABORT; }
  | IDENTIFIER  /* 351 */
      { if (!parser.buildDataTypeWord($$.value, $1.value)) YYABORT; }
  | IDENTIFIER '(' ')'  /* 352 */
      { if (!parser.buildDataTypeWord($$.value, $1.value)) YYABORT; }
  | IDENTIFIER '(' INTEGER_LITERAL ')'  /* 353 */
      { if (!parser.buildDataTypeWordWithLength($$.value, $1.value, $3.value)) YYABORT; }
  | IDENTIFIER '(' INTEGER_LITERAL ',' INTEGER_LITERAL ')'  /* 354 */
      { if (!parser.buildDataTypeWordWithScale($$.value, $1.value, $3.value, $5.value)) YYABORT; }
  | IDENTIFIER '(' INTEGER_LITERAL ',' '+' INTEGER_LITERAL ')'  /* 355 */
      { Object* t1 = nullptr;
        if (!(parser.buildSignedNumber(t1, '+', $6.value)
         && parser.buildDataTypeWordWithScale($$.value, $1.value, $3.value, t1))) YYABORT; }
  | IDENTIFIER '(' INTEGER_LITERAL ',' '-' INTEGER_LITERAL ')'  /* 356 */
      { Object* t1 = nullptr;
        if (!(parser.buildSignedNumber(t1, '-', $6.value)
         && parser.buildDataTypeWordWithScale($$.value, $1.value, $3.value, t1))) YYABORT; }
  ;
data_type_words
  : data_type_word  /* 357 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | data_type_words data_type_word  /* 358 */
      { if (!parser.buildDataTypeWords($$.value, $1.value, $2.value)) YYABORT; }
  ;
delete_table
  : table_name  /* 359 */
      { if (!parser.buildTargetTable($$.value, $1.value)) YYABORT; }
  ;
drop_table_behavior
  : "CASCADE"  /* 360 */
      { if (!parser.buildCascade($$.value, $1)) YYABORT; }
  | "RESTRICT"  /* 361 */
      { if (!parser.buildRestrict($$.value, $1)) YYABORT; }
  | /* empty */  /* 362 */
      { if (!parser.buildDefaultDropBehavior($$.value)) YYABORT; }
  ;
drop_view_behavior
  : "CASCADE"  /* 363 */
      { if (!parser.buildCascade($$.value, $1)) YYABORT; }
  | "RESTRICT"  /* 364 */
      { if (!parser.buildRestrict($$.value, $1)) YYABORT; }
  | /* empty */  /* 365 */
      { if (!parser.buildDefaultDropBehavior($$.value)) YYABORT; }
  ;
statement_options
  : statement_options "EXPLAIN"  /* 366 */
      { Object* t1 = nullptr;
        if (!(parser.checkExtensionSyntax($2)
         && parser.buildExplainOption(t1, $2)
         && parser.buildStatementOptionList($$.value, $1.value, t1))) YYABORT; }
  | statement_options "NOWAIT"  /* 367 */
      { Object* t1 = nullptr;
        if (!(parser.checkExtensionSyntax($2)
         && parser.buildNowaitOption(t1, $2)
         && parser.buildStatementOptionList($$.value, $1.value, t1))) YYABORT; }
  | /* empty */  /* 368 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
vendor_escape_prefix
  : "--(*" "VENDOR" '(' "PELMARK" ')' ',' "PRODUCT" '(' "ODBC" ')'  /* 369 */
      { $$ = $1; }
  | "--(*" "VENDOR" '(' "TALVERAMONDIS" ')' ',' "PRODUCT" '(' "ODBC" ')'  /* 370 */
      { $$ = $1; }
  | "--(*" "VENDOR" '(' "PELMARK" ')' ',' "PRODUCT" '(' "BRISKWAY" ')'  /* 371 */
      { $$ = $1; }
  | "--(*" "VENDOR" '(' "TALVERAMONDIS" ')' ',' "PRODUCT" '(' "BRISKWAY" ')'  /* 372 */
      { $$ = $1; }
  | "--(*" "VENDOR" '(' "PELMARK" ')' ',' "PRODUCT" '(' "ZELTOVANE" ')'  /* 373 */
      { $$ = $1; }
  | "--(*" "VENDOR" '(' "TALVERAMONDIS" ')' ',' "PRODUCT" '(' "ZELTOVANE" ')'  /* 374 */
      { $$ = $1; }
  ;
for_update_clause
  : "FOR" "UPDATE" "OF" column_reference_list  /* 375 */
      { if (!parser.buildForUpdateClause($$.value, $1, $2, &$3, $4.value)) YYABORT; }
  | "FOR" "UPDATE" "OF"  /* 376 */
      { if (!parser.buildForUpdateClause($$.value, $1, $2, &$3, nullptr)) YYABORT; }
  | "FOR" "UPDATE"  /* 377 */
      { if (!parser.buildForUpdateClause($$.value, $1, $2, nullptr, nullptr)) YYABORT; }
  | /* empty */  /* 378 */
      { if (!parser.buildEmptyForUpdateClause($$.value)) YYABORT; }
  ;
grant_privilege
  : "DELETE"  /* 379 */
      { if (!(parser.checkAccept($1)
         && parser.buildDeletePrivilege($$.value, $1))) YYABORT; }
  | "INSERT"  /* 380 */
      { if (!(parser.checkAccept($1)
         && parser.buildInsertPrivilege($$.value, $1))) YYABORT; }
  | "SELECT"  /* 381 */
      { if (!(parser.checkAccept($1)
         && parser.buildSelectPrivilege($$.value, $1))) YYABORT; }
  | "UPDATE" update_column_list  /* 382 */
      { if (!(parser.checkAccept($1)
         && parser.buildUpdatePrivilege($$.value, $1, $2.value))) YYABORT; }
  | "REFERENCES" references_column_list  /* 383 */
      { if (!(parser.checkAccept($1)
         && parser.buildReferencesPrivilege($$.value, $1, $2.value))) YYABORT; }
  ;
grant_privileges
  : "ALL"  /* 384 */
      { if (!parser.buildAllPrivileges($$.value, $1)) YYABORT; }
  | grant_privilege_list  /* 385 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  ;
references_column_list
  : '(' column_name_list ')'  /* 386 */
      { if (!(parser.checkAccept($1)
         && parser.buildParenthesized($$.value, $1, $2.value))) YYABORT; }
  | /* empty */  /* 387 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
grant_privilege_list
  : grant_privilege  /* 388 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | grant_privilege_list ',' grant_privilege  /* 389 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
update_column_list
  : '(' column_name_list ')'  /* 390 */
      { if (!parser.buildParenthesized($$.value, $1, $2.value)) YYABORT; }
  | /* empty */  /* 391 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
group_by_clause
  : "GROUP" "BY" column_reference_list  /* 392 */
      { if (!(parser.checkGroupByClause($1)
         && parser.buildGroupByClause($$.value, $1, $3.value))) YYABORT; }
  | /* empty */  /* 393 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
having_clause
  : "HAVING" search_condition  /* 394 */
      { if (!(parser.checkHavingClause($1)
         && parser.buildHavingClause($$.value, $1, $2.value))) YYABORT; }
  | /* empty */  /* 395 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
insert_column_list
  : '(' column_name_list ')'  /* 396 */
      { if (!(parser.checkAccept($1)
         && parser.buildParenthesized($$.value, $1, $2.value))) YYABORT; }
  | /* empty */  /* 397 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
insert_value_list
  : insert_value  /* 398 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | insert_value_list ',' insert_value  /* 399 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
not_option
  : "NOT"  /* 400 */
      { $$.flag = 1; }
  | /* empty */  /* 401 */
      { $$.flag = 0; }
  ;
like_escape
  : "--(*" "VENDOR" '(' "MICROSOFT" ')' ',' "PRODUCT" '(' "ODBC" ')' "ESCAPE" STRING_LITERAL "*)--"  /* 402 */
      { if (!(parser.checkAccept($11)
         && parser.buildLikeEscape($$.value, $1, $12.value))) YYABORT; }
  | '{' "ESCAPE" STRING_LITERAL '}'  /* 403 */
      { if (!(parser.checkAccept($2)
         && parser.buildLikeEscape($$.value, $1, $3.value))) YYABORT; }
  | /* empty */  /* 404 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
order_by_clause
  : "ORDER" "BY" sort_specification_list  /* 405 */
      { if (!(parser.checkOrderByClause($1)
         && parser.buildOrderByClause($$.value, $1, $3.value))) YYABORT; }
  | /* empty */  /* 406 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
pass_arguments
  : pass_statement_text  /* 407 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | pass_statement_text ',' pass_option_text  /* 408 */
      { if (!parser.buildNotCapable3($$.value, $1.value, $2, $3.value)) YYABORT; }
  | pass_statement_text ',' pass_option_text ',' pass_parameter_list  /* 409 */
      { if (!parser.buildNotCapable5($$.value, $1.value, $2, $3.value, $4, $5.value)) YYABORT; }
  ;
pass_option_text
  : STRING_LITERAL  /* 410 */
      { if (!parser.buildTokenText($$.value, $1.value)) YYABORT; }
  | NATIVE_TEXT  /* 411 */
      { if (!parser.buildTokenText($$.value, $1.value)) YYABORT; }
  ;
pass_statement_text
  : STRING_LITERAL  /* 412 */
      { if (!parser.buildTokenText($$.value, $1.value)) YYABORT; }
  | NATIVE_TEXT  /* 413 */
      { if (!parser.buildTokenText($$.value, $1.value)) YYABORT; }
  ;
pass_parameter
  : '?'  /* 414 */
      { if (!(parser.checkAccept($1)
         && parser.buildDynamicParameter($$.value, $1))) YYABORT; }
  | HOST_PARAMETER  /* 415 */
      { if (!(parser.checkAccept(positionOf($1.value))
         && parser.buildHostParameter($$.value, $1.value))) YYABORT; }
  | signed_literal  /* 416 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | "NULL"  /* 417 */
      { if (!(parser.checkAccept($1)
         && parser.buildNullValue($$.value, $1))) YYABORT; }
  ;
pass_parameter_list
  : pass_parameter  /* 418 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | pass_parameter_list ',' pass_parameter  /* 419 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
quantifier
  : "ALL"  /* 420 */
      { if (!parser.buildAll($$.value, &$1)) YYABORT; }
  | "ANY"  /* 421 */
      { if (!parser.buildAny($$.value, $1)) YYABORT; }
  | "SOME"  /* 422 */
      { if (!parser.buildSome($$.value, $1)) YYABORT; }
  ;
query_expression
  : query_specification  /* 423 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | query_expression "INTERSECT" query_specification  /* 424 */
      { if (!parser.buildQueryIntersect($$.value, $2, $1.value, $3.value)) YYABORT; }
  | query_expression "MINUS" query_specification  /* 425 */
      { if (!parser.buildQueryMinus($$.value, $2, $1.value, $3.value)) YYABORT; }
  | query_expression "UNION" query_specification  /* 426 */
      { if (!parser.buildQueryUnion($$.value, $2, $1.value, $3.value)) YYABORT; }
  | query_expression "UNION" "ALL" query_specification  /* 427 */
      { if (!parser.buildQueryUnionAll($$.value, $2, $3, $1.value, $4.value)) YYABORT; }
  ;
revoke_privilege
  : "DELETE"  /* 428 */
      { if (!parser.buildDeletePrivilege($$.value, $1)) YYABORT; }
  | "INSERT"  /* 429 */
      { if (!parser.buildInsertPrivilege($$.value, $1)) YYABORT; }
  | "SELECT"  /* 430 */
      { if (!parser.buildSelectPrivilege($$.value, $1)) YYABORT; }
  | "UPDATE"  /* 431 */
      { if (!parser.buildRevokeUpdatePrivilege($$.value, $1)) YYABORT; }
  | "REFERENCES"  /* 432 */
      { if (!parser.buildRevokeReferencesPrivilege($$.value, $1)) YYABORT; }
  ;
revoke_privileges
  : "ALL"  /* 433 */
      { if (!parser.buildAllPrivileges($$.value, $1)) YYABORT; }
  | revoke_privilege_list  /* 434 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  ;
revoke_privilege_list
  : revoke_privilege  /* 435 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | revoke_privilege_list ',' revoke_privilege  /* 436 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
revoke_behavior
  : "CASCADE"  /* 437 */
      { if (!parser.buildRevokeCascade($$.value, $1)) YYABORT; }
  | "RESTRICT"  /* 438 */
      { if (!parser.buildRevokeRestrict($$.value, $1)) YYABORT; }
  | /* empty */  /* 439 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
select_query_specification
  : "SELECT" set_quantifier select_list "FROM" table_reference_list where_clause group_by_clause having_clause  /* 440 */
      { if (!(parser.checkAccept($1)
         && parser.buildSelectQuerySpecification($$.value, $1, $2.value, $3.value, $5.value, $6.value, $7.value, $8.value))) YYABORT; }
  ;
select_query_expression
  : select_query_specification  /* 441 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | select_query_expression "UNION" select_query_specification  /* 442 */
      { if (!parser.buildSelectUnion($$.value, $2, $1.value, $3.value)) YYABORT; }
  | select_query_expression "UNION" "ALL" select_query_specification  /* 443 */
      { if (!parser.buildSelectUnionAll($$.value, $2, $3, $1.value, $4.value)) YYABORT; }
  | select_query_expression "INTERSECT" select_query_specification  /* 444 */
      { if (!parser.buildSelectIntersect($$.value, $2, $1.value, $3.value)) YYABORT; }
  | select_query_expression "MINUS" select_query_specification  /* 445 */
      { if (!parser.buildSelectMinus($$.value, $2, $1.value, $3.value)) YYABORT; }
  ;
set_quantifier
  : "ALL"  /* 446 */
      { if (!parser.buildAll($$.value, &$1)) YYABORT; }
  | "DISTINCT"  /* 447 */
      { if (!parser.buildDistinct($$.value, $1)) YYABORT; }
  | /* empty */  /* 448 */
      { if (!parser.buildAll($$.value, nullptr)) YYABORT; }
  ;
select_item_list
  : select_item  /* 449 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | select_item_list ',' select_item  /* 450 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
sort_key
  : INTEGER_LITERAL  /* 451 */
      { if (!parser.buildTokenText($$.value, $1.value)) YYABORT; }
  | column_name  /* 452 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  ;
sort_specification_list
  : sort_key sort_order  /* 453 */
      { if (!parser.buildSortSpecification($$.value, $1.value, $2.value)) YYABORT; }
  | sort_specification_list ',' sort_key sort_order  /* 454 */
      { Object* t1 = nullptr;
        if (!(parser.buildSortSpecification(t1, $3.value, $4.value)
         && parser.buildCommaList($$.value, $1.value, t1))) YYABORT; }
  ;
sort_order
  : "ASC"  /* 455 */
      { if (!parser.buildAscending($$.value, &$1)) YYABORT; }
  | "DESC"  /* 456 */
      { if (!parser.buildDescending($$.value, $1)) YYABORT; }
  | /* empty */  /* 457 */
      { if (!parser.buildAscending($$.value, nullptr)) YYABORT; }
  ;
subquery_expression
  : subquery_specification  /* 458 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | subquery_expression "INTERSECT" subquery_specification  /* 459 */
      { if (!parser.buildSubqueryIntersect($$.value, $2, $1.value, $3.value)) YYABORT; }
  | subquery_expression "MINUS" subquery_specification  /* 460 */
      { if (!parser.buildSubqueryMinus($$.value, $2, $1.value, $3.value)) YYABORT; }
  | subquery_expression "UNION" subquery_specification  /* 461 */
      { if (!parser.buildSubqueryUnion($$.value, $2, $1.value, $3.value)) YYABORT; }
  | subquery_expression "UNION" "ALL" subquery_specification  /* 462 */
      { if (!parser.buildSubqueryUnionAll($$.value, $2, $3, $1.value, $4.value)) YYABORT; }
  ;
correlated_table
  : table_name  /* 463 */
      { if (!parser.buildTableReference($$.value, $1.value)) YYABORT; }
  | table_name IDENTIFIER  /* 464 */
      { if (!parser.buildCorrelatedTableReference($$.value, $1.value, $2.value)) YYABORT; }
  ;
literal
  : STRING_LITERAL  /* 465 */
      { if (!parser.buildLiteral($$.value, $1.value)) YYABORT; }
  | INTEGER_LITERAL  /* 466 */
      { if (!parser.buildLiteral($$.value, $1.value)) YYABORT; }
  | DECIMAL_LITERAL  /* 467 */
      { if (!parser.buildLiteral($$.value, $1.value)) YYABORT; }
  | APPROX_LITERAL  /* 468 */
      { if (!parser.buildLiteral($$.value, $1.value)) YYABORT; }
  | vendor_escape_prefix B binary_literal_body "*)--"  /* 469 */
      { if (!(parser.checkNotCapable($2)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  | '{' B binary_literal_body '}'  /* 470 */
      { if (!(parser.checkNotCapable($2)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  | "--(*" "VENDOR" '(' "MICROSOFT" ')' ',' "PRODUCT" '(' "ODBC" ')' D DATE_LITERAL "*)--"  /* 471 */
      { if (!(parser.checkAccept($11)
         && parser.buildDateLiteral($$.value, $1, $12.value))) YYABORT; }
  | '{' D DATE_LITERAL '}'  /* 472 */
      { if (!(parser.checkAccept($2)
         && parser.buildDateLiteral($$.value, $1, $3.value))) YYABORT; }
  | "--(*" "VENDOR" '(' "MICROSOFT" ')' ',' "PRODUCT" '(' "ODBC" ')' T TIME_LITERAL "*)--"  /* 473 */
      { if (!(parser.checkAccept($11)
         && parser.buildTimeLiteral($$.value, $1, $12.value))) YYABORT; }
  | '{' T TIME_LITERAL '}'  /* 474 */
      { if (!(parser.checkAccept($2)
         && parser.buildTimeLiteral($$.value, $1, $3.value))) YYABORT; }
  | "--(*" "VENDOR" '(' "MICROSOFT" ')' ',' "PRODUCT" '(' "ODBC" ')' "TS" TIMESTAMP_LITERAL "*)--"  /* 475 */
      { if (!(parser.checkNotCapable($11)
         && parser.buildNothing2($$.value, $1, $12.value))) YYABORT; }
  | '{' "TS" TIMESTAMP_LITERAL '}'  /* 476 */
      { if (!(parser.checkNotCapable($2)
         && parser.buildNothing2($$.value, $1, $3.value))) YYABORT; }
  ;
update_table
  : table_name  /* 477 */
      { if (!parser.buildTargetTable($$.value, $1.value)) YYABORT; }
  ;
set_clause
  : IDENTIFIER '=' value_expression  /* 478 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($2)
         && parser.buildUserDefinedName(t1, $1.value)
         && parser.buildSetClause($$.value, t1, $3.value))) YYABORT; }
  | IDENTIFIER '=' "NULL"  /* 479 */
      { Object* t1 = nullptr;
        if (!(parser.checkAccept($3)
         && parser.buildUserDefinedName(t1, $1.value)
         && parser.buildSetClauseNull($$.value, t1))) YYABORT; }
  ;
set_clause_list
  : set_clause  /* 480 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | set_clause_list ',' set_clause  /* 481 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
grantee_list
  : "PUBLIC"  /* 482 */
      { if (!parser.buildPublic($$.value, $1)) YYABORT; }
  | user_name_list  /* 483 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  ;
user_name_list
  : IDENTIFIER  /* 484 */
      { if (!parser.buildSimpleName($$.value, $1.value)) YYABORT; }
  | user_name_list ',' IDENTIFIER  /* 485 */
      { if (!parser.buildUserNameList($$.value, $1.value, $3.value)) YYABORT; }
  ;
in_value_list
  : in_value  /* 486 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  | in_value_list ',' in_value  /* 487 */
      { if (!parser.buildCommaList($$.value, $1.value, $3.value)) YYABORT; }
  ;
insert_source
  : "VALUES" '(' insert_value_list ')'  /* 488 */
      { if (!(parser.checkAccept($1)
         && parser.buildValuesClause($$.value, $1, $3.value))) YYABORT; }
  | query_expression  /* 489 */
      { if (!parser.buildCopy($$.value, $1.value)) YYABORT; }
  ;
where_clause
  : "WHERE" search_condition  /* 490 */
      { if (!(parser.checkAccept($1)
         && parser.buildWhereClause($$.value, $1, $2.value))) YYABORT; }
  | /* empty */  /* 491 */
      { if (!parser.buildEmpty($$.value)) YYABORT; }
  ;
statement_end
  : ';'  /* 492 */
  | /* empty */  /* 493 */
  ;

%%

// The skeleton's first request is for YYINITSTACKSIZE entries, which the loan answers only at the
// lent stacks' depth, and it would grow a stack by realloc of the lent block up to YYMAXDEPTH:
// both must be that one depth.
static_assert(sizeof(YYINT) == sizeof(int32_t) && YYINITSTACKSIZE == LalrParser::kStackDepth &&
                  YYMAXDEPTH == LalrParser::kStackDepth,
              "the parser's stacks are the driver's at its fixed depth");
