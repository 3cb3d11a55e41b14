// The "demo" command: the demo account DEMO, built step by step through the account API from
// the SQL scripts of tools/demo: a table with an association and a view, three files (one of
// them with a multivalued column), a second schema, a saved list that is also a select list, a
// procedure, the administrator demo, and the account's cache file.

#include <functional>
#include <vector>

#include "commands.h"
#include "demosql.h"
#include "password.h"
#include "platform/qbx/accounts/account.h"
#include "terminal.h"

namespace qbxadmin {

namespace {

constexpr const char* kAccount = "DEMO";
constexpr const char* kAdministrator = "demo";

struct Step {
  const char* what;
  std::function<qbx::AdminResult(qbx::Account&)> run;
};

qbx::LoadOptions ownSchema() { return {}; }

qbx::LoadOptions salesSchema() {
  qbx::LoadOptions options;
  options.schema = "SALES";
  return options;
}

std::vector<Step> demoSteps(const Secret& password) {
  using qbx::Account;
  return {
      {"adding the administrator",
       [&](Account& a) { return a.addUser(kAdministrator, password.view(), true); }},
      {"loading the tables", [](Account& a) { return a.load(kDemoTablesSql, ownSchema()); }},
      {"registering the files",
       [](Account& a) {
         // 2 readable and writable, 1 read only, 0 hidden.
         for (const auto& [file, type] : {std::pair{"CUSTOMERS", 2}, {"PRODUCTS", 1}, {"AUDIT", 0}})
           if (auto result = a.addFile(file, type); !result) return result;
         return qbx::AdminResult::success();
       }},
      {"adding the association LINES",
       [](Account& a) {
         return a.addSubtable("", "ORDERS", "LINES", qbx::SubtableKind::Association,
                              "PRODUCT VARCHAR(12), QTY INTEGER, PRICE NUMERIC(10,2)");
       }},
      {"adding the multivalued column PHONES",
       [](Account& a) {
         return a.addSubtable("", "CUSTOMERS", "PHONES", qbx::SubtableKind::Multivalued,
                              "PHONES VARCHAR(20)");
       }},
      {"loading the lines, phones and ORDER_TOTALS",
       [](Account& a) { return a.load(kDemoLinesSql, ownSchema()); }},
      {"creating the schema SALES", [](Account& a) { return a.createSchema("SALES", false); }},
      {"loading SALES", [](Account& a) { return a.load(kDemoSalesSql, salesSchema()); }},
      {"saving the list BIG_ORDERS",
       [](Account& a) {
         if (auto result = a.enableSavedLists(); !result) return result;
         // The orders of 150.00 or more in ORDER_TOTALS.
         return a.setSavedList("BIG_ORDERS", {"101", "104", "106", "107", "113", "115", "119"});
       }},
      {"making BIG_ORDERS a select list of ORDERS",
       [](Account& a) { return a.addSelectList("ORDERS", "BIG_ORDERS"); }},
      {"adding the procedure ORDER_COUNT",
       [](Account& a) {
         return a.addProcedure("ORDER_COUNT", 1,
                               "SELECT COUNT(*) AS ORDER_COUNT FROM ORDERS WHERE CUSTOMER_ID = ?1");
       }},
      {"writing the cache file", [](Account& a) { return a.writeFileInfo(); }},
  };
}

}  // namespace

int runDemo(Context& context) {
  Secret password;
  const std::string error =
      readPassword(context.args, PasswordUse::New, std::string(kAdministrator), &password);
  if (!error.empty()) return context.fail(error);

  qbx::AccountSettings settings;
  settings.schemaName = kAccount;
  settings.login = qbx::LoginMode::Required;
  settings.enforceGrants = true;  // its only user is the administrator
  if (const auto created = qbx::Account::create(context.root, kAccount, settings); !created)
    return context.fail(created.message);
  std::unique_ptr<qbx::Account> account;
  if (const auto opened = qbx::Account::open(context.root, kAccount, &account); !opened)
    return context.fail(opened.message);
  for (const Step& step : demoSteps(password)) {
    const qbx::AdminResult result = step.run(*account);
    if (!result) {
      context.fail(std::string(step.what) + ": " + result.message);
      context.err << "The account " << terminalText(account->directory())
                  << " is incomplete: remove it and try again.\n";
      return kExitFailed;
    }
  }
  password.wipe();
  context.out << "created the demo account " << kAccount << " in "
              << terminalText(account->directory()) << " with the administrator " << kAdministrator
              << "\n";
  return kExitOk;
}

}  // namespace qbxadmin
