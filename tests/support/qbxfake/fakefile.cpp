// The fake back end's expectation files: QBX_BACKEND=fake:<file> reads them with the project's
// table-initializer reader, once a test has registered loadFakeBackend. Kept apart from the fake
// itself, which needs no table.

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "object/ref.h"
#include "object/status.h"
#include "qbxfake/fake.h"
#include "table/table.h"
#include "table/tableinitparser.h"
#include "value/text.h"

namespace qbx {

namespace {

// Bounds both the out1 to out32 columns probed for a row and the numbers an unset list may name,
// so both ways of describing an output parameter cover the same range.
constexpr int16_t kMaxOutputParameter = 32;

struct KindName {
  const char* name;
  HandleKind kind;
};
constexpr KindName kKinds[] = {
    {"env", HandleKind::Env}, {"dbc", HandleKind::Dbc}, {"stmt", HandleKind::Stmt}};

// Tries the values 0 to kFunctionCount - 1 in turn, so it relies on the enum being contiguous from
// zero. Names must match in case, unlike column names, which Row looks up without regard to case.
std::optional<Function> functionNamed(const std::string& name) {
  for (int i = 0; i < kFunctionCount; ++i) {
    auto function = static_cast<Function>(i);
    if (name == functionName(function)) return function;
  }
  return std::nullopt;
}

// One row's cells by column name; a missing column or a NULL cell reads as absent.
class Row {
 public:
  Row(const Table& table, int32_t row) : table_(table), row_(row) {}

  const Datum* cell(const char* column) const {
    int32_t index = table_.getColumnIndexNoCase(column);
    if (index < 0) return nullptr;
    const Datum* value = table_.getCell(row_, index);
    return value == nullptr || value->isNull() ? nullptr : value;
  }
  std::optional<std::string> text(const char* column) const {
    const Datum* value = cell(column);
    if (value == nullptr) return std::nullopt;
    if (value->isKindOf(Text::desc())) return std::string(static_cast<const Text*>(value)->chars());
    // A cell that is not a Text goes by its integer value, so one holding the number 42 reads as
    // "42".
    return std::to_string(value->asInt32());
  }
  // A number; `bad` is set when the cell holds something that is none.
  std::optional<int32_t> number(const char* column, bool* bad) const {
    const Datum* value = cell(column);
    if (value == nullptr) return std::nullopt;
    Status* status = nullptr;
    int32_t result = value->asInt32(&status);
    // The conversion hands over a reference to its status; adopting it releases it on return.
    Ref<Status> held = Ref<Status>::adopt(status);
    // The flag is set here and not cleared, so one bool can gather the failures of a whole row of
    // calls. A status below severity 4 does not count as a failure.
    if (held && held->severity() >= 4) *bad = true;
    return result;
  }

 private:
  // Held by reference: a Row must not outlive its table.
  const Table& table_;
  int32_t row_;
};

// Turns a list such as "1,3" into entries 1 and 3 without a value. An empty list, an empty item, a
// blank or a sign makes it return false, and items before the bad one have been stored by then.
bool readUnset(const std::string& list, std::map<int16_t, std::optional<std::string>>* outputs) {
  size_t start = 0;
  // With <= a trailing comma still yields a last, empty item, which is refused: for "1," the
  // second round starts at 2, the size of the list.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos ||
        item.size() > 2) {
      return false;
    }
    // At most two digits get here, so the conversion cannot overflow; 0 and 33 to 99 are refused
    // next.
    int number = std::stoi(item);
    if (number < 1 || number > kMaxOutputParameter) return false;
    (*outputs)[static_cast<int16_t>(number)] = std::nullopt;
    start = end + 1;
  }
  return true;
}

// Reads one expectation row; false with the reason when the row cannot be used.
bool readExpectation(const Row& row, Expectation* out, std::string* why) {
  // Collects bad numbers from the whole row and is looked at only at the end, so an unknown kind,
  // a bad state or a bad unset list is reported first.
  bool bad = false;
  if (auto kind = row.text("kind")) {
    bool known = false;
    for (const KindName& entry : kKinds) {
      if (*kind == entry.name) {
        out->kind = entry.kind;
        known = true;
      }
    }
    if (!known) return (*why = "unknown handle kind " + *kind), false;
  }
  auto small = [&](const char* column) -> std::optional<int16_t> {
    auto value = row.number(column, &bad);
    if (!value) return std::nullopt;
    // A value such as 40000 does not fit 16 bits; the narrowed result is still stored, but the row
    // is refused at the end.
    if (*value < INT16_MIN || *value > INT16_MAX) bad = true;
    return static_cast<int16_t>(*value);
  };
  out->option = small("option");
  out->infoType = small("info");
  out->column = small("column");
  out->cType = small("ctype");
  out->sqlContains = row.text("sql").value_or("");
  out->occurrence = row.number("occurrence", &bad).value_or(0);
  out->rc = small("rc").value_or(kSuccess);
  // Without a state no diagnostic record is made, and the native and message cells are not read.
  if (auto state = row.text("state")) {
    if (state->size() != 5) return (*why = "a state has five characters: " + *state), false;
    out->records.push_back(DiagRecord{*state, row.number("native", &bad).value_or(0),
                                      row.text("message").value_or("")});
  }
  out->leaveOutputs = row.number("leave", &bad).value_or(0) != 0;
  out->text = row.text("text");
  out->number = row.number("number", &bad);
  for (int16_t k = 1; k <= kMaxOutputParameter; ++k) {
    std::string column = "out" + std::to_string(k);
    if (auto value = row.text(column.c_str())) out->outputs[k] = *value;
  }
  // Read after the out columns, so a parameter named in both places ends up without a value.
  if (auto unset = row.text("unset")) {
    if (!readUnset(*unset, &out->outputs)) return (*why = "bad unset list " + *unset), false;
  }
  if (bad) return (*why = "a number cell holds no number"), false;
  return true;
}

}  // namespace

// Returns null with the reason in *why on the first failure. The rows are gathered before the back
// end is built, because a strict row may stand anywhere in the file.
std::unique_ptr<Backend> loadFakeBackend(const std::string& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot open the expectation file " + path;
    return nullptr;
  }
  TableInitParser parser(in, false, false, true, false);
  Table* read = nullptr;
  Ref<Status> status = Ref<Status>::adopt(parser.parse(&read));
  // Status and table are both adopted before the first check, so each early return below releases
  // them.
  Ref<Table> table = Ref<Table>::adopt(read);
  if (!table) {
    *why = "out of memory reading " + path;
    return nullptr;
  }
  if (status && status->severity() >= 4) {
    *why = path + ": " + status->message();
    return nullptr;
  }
  // Checked once up front; otherwise each row would be refused for an unknown function with an
  // empty name, and a file without rows would pass.
  if (table->getColumnIndexNoCase("function") < 0) {
    *why = path + ": the first row names no column \"function\"";
    return nullptr;
  }
  bool strict = false;
  std::vector<Expectation> expectations;
  for (int32_t r = 0; r < table->getNumRows(); ++r) {
    Row row(*table, r);
    std::string name = row.text("function").value_or("");
    // A strict row is a switch, not an expectation; its other cells are ignored.
    if (name == "strict") {
      strict = true;
      continue;
    }
    std::optional<Function> function = functionNamed(name);
    if (!function) {
      *why = path + ": row " + std::to_string(r + 1) + ": unknown function \"" + name + "\"";
      return nullptr;
    }
    Expectation expectation(*function);
    std::string reason;
    if (!readExpectation(row, &expectation, &reason)) {
      *why = path + ": row " + std::to_string(r + 1) + ": " + reason;
      return nullptr;
    }
    expectations.push_back(std::move(expectation));
  }
  auto fake = std::make_unique<FakeBackend>(strict);
  // Expectations are handed over in file order.
  for (Expectation& expectation : expectations) fake->expect(std::move(expectation));
  return fake;
}

}  // namespace qbx
