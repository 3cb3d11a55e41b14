// Quoting of the ZV procedures' table-initializer cells, beside its header.

#include "platform/qbx/accounts/zvtext.h"

namespace qbx {

std::string quoteCell(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result = "\"";
  // Taken as unsigned because a signed char would make bytes from 0x80 up negative: they would
  // pass the test below 0x20 and index kHex out of range.
  for (unsigned char c : text) {
    switch (c) {
      case '\\': result += "\\\\"; break;
      case '"': result += "\\\""; break;
      case '\t': result += "\\t"; break;
      case '\n': result += "\\n"; break;
      case '\r': result += "\\r"; break;
      case '\b': result += "\\b"; break;
      default:
        if (c < 0x20 || c == 0x7F || c == 0xFF) {
          result += "\\x";
          // High digit first: 0x1F gives kHex[1] and kHex[15], so \x1F.
          result += kHex[c >> 4];
          result += kHex[c & 15];
        } else {
          result += static_cast<char>(c);
        }
    }
  }
  return result + "\"";
}

void ZvRow::separate() {
  if (!first_) cells_ += ',';
  first_ = false;
}

ZvRow& ZvRow::text(std::string_view value) {
  separate();
  cells_ += quoteCell(value);
  return *this;
}

ZvRow& ZvRow::optionalText(const std::optional<std::string>& value) {
  return value ? text(*value) : null();
}

ZvRow& ZvRow::number(int64_t value) {
  separate();
  cells_ += std::to_string(value);
  return *this;
}

// An empty cell is nothing but its separator: text("a"), null(), number(5) finish as "a",,5; with
// nothing between the commas.
ZvRow& ZvRow::null() {
  separate();
  return *this;
}

}  // namespace qbx
