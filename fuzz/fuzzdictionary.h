// The small account the dictionary fuzz targets share, made in a temporary directory that
// becomes the working directory: files of each access kind, the own schema with an index, an
// association and a view, a second schema; and the capsule and dictionary connected to it. A
// header of its own so that the targets fuzz the same account and do not each build it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "catalog/qdodict.h"
#include "dbaccess/qdcapsule.h"
#include "platform/qbx/accounts/account.h"
#include "table/tableinitparser.h"
#include "value/text.h"

namespace fuzzdictionary {

inline constexpr const char* kPassword = "fuzz-Secret-1";

struct Session {
  QdCapsule* capsule = nullptr;
  QdODBCDict* dictionary = nullptr;
  Ref<Table>* syntax = nullptr;  // kept for the process's life, as the server keeps it
};

inline bool ok(const qbx::AdminResult& result) { return result.ok; }

inline bool makeAccount(const std::string& root) {
  if (!ok(qbx::Account::create(root, "FUZZ", {}))) return false;
  std::unique_ptr<qbx::Account> account;
  if (!ok(qbx::Account::open(root, "FUZZ", &account))) return false;
  qbx::LoadOptions sales;
  sales.schema = "SALES";
  return ok(account->addUser("fuzz", kPassword, false)) &&
         ok(account->load("CREATE TABLE CUSTOMERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(30));"
                          "CREATE TABLE PRODUCTS(ID INTEGER PRIMARY KEY, TITLE VARCHAR(30));"
                          "CREATE TABLE AUDIT(ID INTEGER PRIMARY KEY, EVENT VARCHAR(30));"
                          "CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER_ID INTEGER,"
                          " NOTE VARCHAR(40));"
                          "CREATE INDEX ORDERS_BY_CUSTOMER ON ORDERS(CUSTOMER_ID);"
                          "CREATE VIEW ORDER_TOTALS AS SELECT CUSTOMER_ID, COUNT(*) AS N"
                          " FROM ORDERS GROUP BY CUSTOMER_ID;",
                          {})) &&
         ok(account->addFile("CUSTOMERS", 2)) && ok(account->addFile("PRODUCTS", 1)) &&
         ok(account->addFile("AUDIT", 0)) &&
         ok(account->addSubtable({}, "ORDERS", "LINES", qbx::SubtableKind::Association,
                                 "PRODUCT VARCHAR(20), QTY INTEGER")) &&
         ok(account->createSchema("SALES", false)) &&
         ok(account->load("CREATE TABLE REGIONS(ID INTEGER PRIMARY KEY, NAME VARCHAR(20));",
                          sales));
}

// `name` tells the temporary directories of the targets apart.
inline bool start(const char* name, Session& session) {
  namespace fs = std::filesystem;
  std::string root = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!mkdtemp(root.data())) return false;
  std::error_code error;
  for (const char* file : {"typeinfo.zvs", "getinfo.zvs", "raduzod.zvs"})
    fs::copy_file(fs::path(QD_DATA) / file, fs::path(root) / file, error);
  if (!makeAccount(root) || chdir(root.c_str()) != 0) return false;

  std::ifstream in("raduzod.zvs");
  std::istringstream text(std::string(std::istreambuf_iterator<char>(in), {}));
  TableInitParser parser(text, true, false, true, false);
  Table* table = nullptr;
  Ref<Status>::adopt(parser.parse(&table));
  session.syntax = new Ref<Table>(Ref<Table>::adopt(table));
  if (!*session.syntax) return false;

  auto account = Ref<Text>::adopt(new Text("FUZZ"));
  auto user = Ref<Text>::adopt(new Text("fuzz"));
  auto password = Ref<Text>::adopt(new Text(kPassword));
  Ref<Status>::adopt(QdCapsule::create(&session.capsule, account.get(), user.get(),
                                       password.get(), nullptr, 0, 0));
  if (!session.capsule) return false;
  session.dictionary = new QdODBCDict(session.syntax->get(), nullptr, 0);
  session.dictionary->setCapsule(session.capsule);
  return true;
}

}  // namespace fuzzdictionary
