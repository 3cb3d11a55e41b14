// Password hashing with the C library's crypt: a fresh $y$ salt for each new hash, a comparison
// in constant time, and every copy of a secret wiped. A file of its own because the engine's
// login check and the account's users share it, and nothing else touches a password.

#include <crypt.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/qbx/accounts/account.h"

namespace qbx {

std::string hashPassword(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) == nullptr) return {};
  std::string secret(password);
  crypt_data data{};
  const char* hash = crypt_r(secret.c_str(), salt, &data);
  std::string result = hash == nullptr || hash[0] == '*' ? std::string() : std::string(hash);
  std::fill(secret.begin(), secret.end(), '\0');
  explicit_bzero(&data, sizeof data);
  return result;
}

bool verifyPassword(std::string_view password, const std::string& hash) {
  std::string secret(password);
  crypt_data data{};
  const char* computed = crypt_r(secret.c_str(), hash.c_str(), &data);
  bool match = false;
  if (computed != nullptr && computed[0] != '*') {
    size_t n = std::strlen(computed);
    unsigned char difference = n == hash.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
      difference |= static_cast<unsigned char>(computed[i] ^ (i < hash.size() ? hash[i] : 0));
    }
    match = difference == 0;
  }
  std::fill(secret.begin(), secret.end(), '\0');
  explicit_bzero(&data, sizeof data);
  return match;
}

void verifyDummyPassword(std::string_view password) {
  static const std::string dummy = hashPassword("dummy password for unknown users");
  verifyPassword(password, dummy);
}

}  // namespace qbx
