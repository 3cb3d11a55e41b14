// Writes the seed corpus of fuzz_qbx_statement: statements of the dialect the translator emits,
// native SQL and the procedure calls, each after the byte that chooses prepare (odd) or
// immediate execution (even).
#include <string>

#include "seedfolder.h"

// Each statement becomes two seeds with the same text, one for either way of running it, so both
// paths start from the same dialect.
int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    // The texts lean on the account the target sets up: ORDERS with its LINES, KEYED, the saved
    // list BIG and the schema SALES. Statements that drop or rename ORDERS can stand beside those
    // that read it, because the target rolls back after each input. The target binds "1" to at
    // most eight markers, which is just what the FINDIT call has; it binds them only on the
    // prepared path.
    const char* statements[] = {
        "SELECT \"ID\", \"NOTE\" FROM \"ORDERS\" WHERE \"ID\" = ?",
        "SELECT SUM ( \"QTY\" ) FROM \"ORDERS\"_\"LINES\" \"c\" WHERE \"c\".@ASSOC_ROW > 0",
        "SELECT \"ID\" FROM \"ORDERS\" MINUS SELECT \"ID\" FROM \"ORDERS\" WHERE \"ID\" < 2",
        "SELECT count(*) FROM \"ORDERS\" WHERE \"ID\" > ANY ( SELECT \"ID\" FROM \"ORDERS\" )",
        "SELECT \"ID\" FROM \"ORDERS\" WHERE \"ID\" >= ALL ( SELECT \"ID\" FROM \"ORDERS\" )",
        "SELECT TRIM ( LEADING FROM \"NOTE\" ), SUBSTRING ( \"NOTE\" FROM 2 FOR 3 ) FROM \"ORDERS\"",
        "SELECT CAST ( \"D\" AS DATE ), CAST ( \"AMOUNT\" AS INTEGER ), ( 1 ) / ( \"ID\" - 1 ) FROM \"ORDERS\"",
        "SELECT count(*) FROM \"ORDERS\" SLIST \"BIG\"",
        "SELECT zv_table_slists ( \"ORDERS\" )",
        "SELECT \"ID\" FROM \"ORDERS\" FOR UPDATE OF \"NOTE\"",
        "UPDATE \"ORDERS\" SET \"NOTE\" = ? WHERE CURRENT OF SQL_CUR_1",
        "INSERT INTO \"ORDERS\" ( \"ID\", \"NOTE\" ) VALUES ( ?, USER )",
        "CREATE TABLE \"N\" ( \"A\" INTEGER NOT NULL, \"B\" VARCHAR ( 10 ) DEFAULT USER )",
        "CALL *ZV.FINDIT(?,?,?,?,?,?,?,?)",
        "CALL *ZV.FILEINFO(?)",
        "CALL *ZV.SCHEMA(?)",
        "SELECT * FROM \"FUZZ\".\"ORDERS\" LEFT OUTER JOIN \"SALES\".\"X\" ON 1 = 1",
        "PRAGMA table_info(\"ORDERS\")",
        "/* c */ DELETE FROM \"ORDERS\" WHERE \"ID\" = 1",
        "CALL *ZV.SPCOLS(?,1,'','ORDERS','LINES',0,1)",
        "CALL *ZV.STAT(?,'FUZZ','ORDERS',1,0)",
        "GRANT SELECT, UPDATE ( \"NOTE\" ) ON \"ORDERS\" TO \"u\", PUBLIC",
        "REVOKE ALL PRIVILEGES ON \"ORDERS\" FROM PUBLIC CASCADE",
        "CREATE VIEW \"V\" ( \"A\" ) AS SELECT \"ID\" FROM \"ORDERS\"",
        "DROP TABLE \"ORDERS\" RESTRICT",
        "DROP VIEW \"V\" CASCADE",
        "CREATE UNIQUE INDEX \"I\" ON \"FUZZ\".\"ORDERS\" ( \"NOTE\" DESC )",
        "DROP INDEX \"ORDERS\".\"I\"",
        "ALTER TABLE \"ORDERS\" ADD ( \"X\" INTEGER, \"Y\" VARCHAR ( 5 ) )",
        "ALTER TABLE \"ORDERS\" DROP \"D\" CASCADE",
        "ALTER TABLE \"ORDERS\" RENAME TO \"ORDERS2\"",
        "INSERT INTO \"KEYED\" VALUES ( ?, 'a' ), ( NULL, 'b' )",
        "INSERT INTO \"KEYED\" ( \"NOTE\" ) SELECT \"NOTE\" FROM \"ORDERS\" ON CONFLICT ( \"ID\" ) "
        "DO UPDATE SET \"ID\" = NULL",
        "INSERT INTO \"KEYED\" DEFAULT VALUES",
        "UPDATE \"KEYED\" SET ( \"NOTE\", \"ID\" ) = ( 'x', ? ), \"ID\" = ( \"ID\" ) + ( 1 )",
        "SELECT \"ID\" FROM \"ORDERS\" WHERE ( ( ( \"ID\" ) = ( 1 ) ) AND ( ( \"NOTE\" ) = ( ? ) ) ) "
        "AND ( NOT ( ( \"ID\" BETWEEN ( 1 ) AND ( 2 ) ) OR ( \"ID\" IN ( 1 ) ) ) )",
        "SELECT CASE WHEN ( ( \"ID\" ) AND ( 1 ) ) AND ( 2 ) THEN ( - ( 1 ) ) END FROM \"ORDERS\"",
    };
    // Numbers the seeds by position, so a statement added in the middle shifts the file names of
    // all that follow, while one added at the end leaves them alone.
    int n = 0;
    for (const char* statement : statements) {
      // The target looks only at the low bit of this byte. n is not advanced here, so that both
      // files of a statement carry the same number.
      folder.write("prepared_" + std::to_string(n), std::string("\x01") + statement);
      // The length 1 is needed: without it the string would end at the NUL and be empty. The
      // target would then take the statement's first letter as the choice, and for SELECT the "S"
      // (0x53, odd) would mean prepare, with "ELECT" left as the text.
      folder.write("direct_" + std::to_string(n++), std::string("\x00", 1) + statement);
    }
  });
}
