#pragma once

// The demo account's SQL scripts (tools/demo/*.sql), built into the program.

namespace qbxadmin {

// ORDERS and the tables that become files, with their rows: the own schema, before the storage
// tables exist.
extern const char* const kDemoTablesSql;
// The rows of the storage tables of LINES and PHONES, and the view ORDER_TOTALS.
extern const char* const kDemoLinesSql;
// The tables of the schema SALES with their rows.
extern const char* const kDemoSalesSql;

}  // namespace qbxadmin
