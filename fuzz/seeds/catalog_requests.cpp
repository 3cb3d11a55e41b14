// Writes the seed corpus of fuzz_catalog_requests: Tables, Columns, SpecialColumns and
// Statistics requests on the target's account, each cell a tag byte and its bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "seedfolder.h"

namespace {

// The enum values are the tag bytes the target reads, so encode() writes them unchanged;
// renumbering them would change what each seed means.
struct Cell {
  enum Kind : uint8_t { kNull = 0, kText = 1, kNumber = 2, kWrongKind = 3 } kind;
  std::string text;
  int32_t number = 0;
};

// N() and T("") are different cells: a NULL is a lone tag, an empty text is a tag and a zero
// length.
Cell N() { return {Cell::kNull, {}, 0}; }
Cell T(const char* text) { return {Cell::kText, text, 0}; }
Cell I(int32_t number) { return {Cell::kNumber, {}, number}; }
// The target stores the length of this text as a number, so W("x") arrives as the number 1.
Cell W(const char* text) { return {Cell::kWrongKind, text, 0}; }

// Builds the input the target decodes. Code 112 gives the first byte 1, and T("ORD%") then gives
// 1, 4 and the four characters. Codes must lie in 111 to 114, as the target keeps only the low two
// bits.
std::string encode(int32_t code, const std::vector<Cell>& cells) {
  std::string bytes(1, static_cast<char>(code - 111));
  for (const Cell& cell : cells) {
    bytes += static_cast<char>(cell.kind);
    if (cell.kind == Cell::kNumber) {
      // Lowest byte first: I(1) becomes 2, 1, 0, 0, 0. The cast to unsigned keeps the shift free
      // of the sign.
      for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(static_cast<uint32_t>(cell.number) >> (8 * i) & 0xFF);
    } else if (cell.kind != Cell::kNull) {
      // The length has a single byte, so a text must not exceed 255 bytes.
      bytes += static_cast<char>(cell.text.size());
      bytes += cell.text;
    }
  }
  return bytes;
}

struct Seed {
  const char* name;
  int32_t code;
  std::vector<Cell> cells;
};

}  // namespace

// The cells follow the order of the request's arguments, since the target places them from cell 2
// on. It reads at most eight; the longest seeds here have six.
int main(int argc, char** argv) {
  const std::vector<Seed> seeds = {
      {"tables_all", 111, {N(), N(), N(), N()}},
      {"tables_qualifiers", 111, {T("%"), T(""), T("")}},
      {"tables_types", 111, {T(""), T(""), T(""), T("%")}},
      {"tables_type_list", 111, {N(), N(), T("ORD%"), T("'table', \"VIEW\"")}},
      {"tables_bad_owner", 111, {N(), T("bob"), N()}},
      {"tables_bad_escape", 111, {N(), N(), T("A\\B")}},
      {"tables_wrong_kind", 111, {W("x"), N(), N()}},
      {"columns_one", 112, {T("FUZZ"), N(), T("ORDERS"), T("%ID")}},
      {"columns_schema", 112, {T("SALES"), N(), T(""), T("")}},
      {"columns_name_rule", 112, {N(), N(), T("A.B"), N()}},
      {"rowid_columns_schema", 113, {I(1), N(), N(), T("ORDERS"), I(2), I(1)}},
      {"rowid_columns_file", 113, {I(1), T(""), N(), T("CUSTOMERS"), I(2), I(1)}},
      {"rowid_columns_quote", 113, {I(1), T("SALES"), N(), T("O'NEIL"), I(2), I(1)}},
      {"statistics_all", 114, {N(), N(), T("ORDERS"), I(1), I(1)}},
      {"statistics_file", 114, {N(), N(), T("CUSTOMERS"), I(0), I(0)}},
      {"statistics_empty", 114, {N(), N(), T(""), I(1), I(1)}},
      {"statistics_unreadable", 114, {N(), N(), T("AUDIT"), I(1), I(1)}},
  };
  return runSeedWriter(argc, argv, [&](SeedFolder& folder) {
    for (const Seed& seed : seeds) folder.write(seed.name, encode(seed.code, seed.cells));
  });
}
