// The names an account and what it holds may take, and the form a message shows a name in. A
// file of its own because the administration, the engine's open and the server's bus-fault
// handler all ask them before there is an account at hand.

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/qbx/accounts/account.h"
#include "platform/qbx/accounts/accountdb.h"
#include "platform/qbx/accounts/authorizerrules.h"

namespace qbx {

namespace {

bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isAccountName(std::string_view name) {
  if (name.empty() || name.size() > 64 || !isAsciiAlpha(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == '_' || c == '-';
  });
}

bool isSchemaName(std::string_view name) {
  if (name.empty() || name.size() > 128 || !isAsciiAlpha(name[0])) return false;
  if (!std::all_of(name.begin(), name.end(),
                   [](char c) { return isAsciiAlpha(c) || isAsciiDigit(c) || c == '_'; })) {
    return false;
  }
  return !sameNameIgnoringCase(name, "main") && !sameNameIgnoringCase(name, "temp") &&
         !isReservedName(name);
}

std::string defaultSchemaName(std::string_view account) {
  std::string result(account);
  std::replace(result.begin(), result.end(), '-', '_');
  return result;
}

// A storage table's name ("T@SUB") or a meta table's.
bool isReservedName(std::string_view name) {
  return name.find('@') != std::string_view::npos || isMetaTableName(name);
}

std::string shownName(std::string_view name) {
  constexpr size_t kShownCharacters = 64;
  std::string shown;
  size_t characters = 0;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // A character begins at any byte but a UTF-8 continuation byte.
    if ((byte & 0xC0) != 0x80 && characters++ == kShownCharacters) return shown + "...";
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return shown;
}

}  // namespace qbx
