// Matches arbitrary names against arbitrary ODBC search patterns through the catalog, checking
// that every answer is a match, no match or the invalid-pattern status (or the matcher's bound
// on its work), that validity agrees with the check, and that a match answer agrees with a
// plain wildcard matcher. Input: the pattern, a NUL byte, the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/odbcdict.h"
#include "object/ref.h"

namespace {

constexpr size_t kMaxInput = 4096;
constexpr uint32_t kInvalidPattern = 0x40240034;

void check(bool condition) {
  if (!condition) std::abort();
}

class PatternDict : public ODBCDict {
 public:
  PatternDict() : ODBCDict(nullptr, 0) {}
  Status* getTypeInfoTable(Table** table) override {
    *table = nullptr;
    return nullptr;
  }
};

// The pattern's meaning without regular expressions: "%" any run, "_" any byte, a backslash
// before "%", "_" or a backslash that byte itself.
bool wildcardMatch(const std::string& pattern, std::string_view name) {
  struct Item {
    char c;
    bool any;
    bool one;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      items.push_back({pattern[++i], false, false});
    } else {
      items.push_back({pattern[i], pattern[i] == '%', pattern[i] == '_'});
    }
  }
  std::vector<bool> row(name.size() + 1, false), next(name.size() + 1);
  row[0] = true;
  for (const Item& item : items) {
    std::fill(next.begin(), next.end(), false);
    for (size_t j = 0; j <= name.size(); ++j) {
      if (item.any) {
        next[j] = row[j] || (j > 0 && next[j - 1]);
      } else if (j > 0 && row[j - 1]) {
        next[j] = item.one || name[j - 1] == item.c;
      }
    }
    row.swap(next);
  }
  return row[name.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string pattern(input.substr(0, split));
  const std::string_view name = split == std::string_view::npos ? "" : input.substr(split + 1);

  auto patternText = Ref<Text>::adopt(new Text(pattern.c_str()));
  auto nameText = Ref<Text>::adopt(new Text());
  nameText->set(name.data(), static_cast<uint32_t>(name.size()));
  static PatternDict dict;
  bool matches = false;
  Ref<Status> status =
      Ref<Status>::adopt(dict.matchesPattern(nameText.get(), patternText.get(), &matches));
  const bool valid = ODBCDict::isValidPattern(patternText.get());
  if (!valid) {
    check(status && status->code() == kInvalidPattern);
    return 0;
  }
  if (status) {
    check(status->severity() >= 4 && std::string_view(status->facilityName()) == "REXPERR");
    return 0;
  }
  check(matches == wildcardMatch(pattern, name));
  return 0;
}
