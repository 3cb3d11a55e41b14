// The file information: the ZV.FILEINFO entries of the account as text, and written to
// <account>/.zv_fileinfo whole or not at all. A file of its own because it is the one file of
// the account that is not a database.

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/accountsteps.h"

namespace qbx {

using namespace accountsteps;

std::string Account::fileInfoText() const {
  std::string entries;
  fileInfoEntries(db_, &entries);
  return entries;
}

AdminResult Account::writeFileInfo() {
  std::string path = directory_ + "/.zv_fileinfo";
  std::string entries;
  // A list read in part is never written.
  if (fileInfoEntries(db_, &entries) != SQLITE_OK) return sqlFailure(db_, "cannot read the files");
  std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  if (!createPrivateFile(temporary)) return AdminResult::failure("cannot write " + path);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << entries;
    if (!out) return AdminResult::failure("cannot write " + path);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return AdminResult::failure("cannot write " + path);
  }
  return AdminResult::success();
}

}  // namespace qbx
