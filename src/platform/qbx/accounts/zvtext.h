#pragma once

// The table-initializer cells the ZV procedures answer: quoted texts with their escapes,
// decimal integers and empty cells for NULL. A header of its own because the account's file
// information and the ZV procedures write the same cells.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qbx {

// "…" with \\ \" \t \n \r \b escaped, and other control bytes and 0xFF as \xHH.
std::string quoteCell(std::string_view text);

class ZvRow {
 public:
  ZvRow& text(std::string_view value);
  ZvRow& optionalText(const std::optional<std::string>& value);
  ZvRow& number(int64_t value);
  ZvRow& null();
  // The row with its closing ";".
  std::string finish() const { return cells_ + ";"; }

 private:
  void separate();
  std::string cells_;
  bool first_ = true;
};

}  // namespace qbx
