// The test client's printed account of answers, result sets and row batches.
#include "answers.h"

#include <algorithm>
#include <sstream>

#include "commands.h"
#include "object/status.h"
#include "table/table.h"
#include "value/number.h"

namespace testclient {

namespace {

// Puts answers and row batches into printable text. describeAnswer picks a description by the
// request's code and the shape of the result, collects short phrases for the first line and puts a
// grid or longer text after them. When an execute answer announces rows, the Answer also carries
// the column names and the form the rows come in; the names are what describeBatch and
// describeRowTable need to lay out the rows that follow. Both of these build their text from the
// same heading, grid and closing line.
constexpr int32_t kAllocateCursor = 104;
constexpr int32_t kNativeSQL = 118;
constexpr int32_t kPrepare = 119;
constexpr int32_t kDescribe = 120;
constexpr uint32_t kEndOfData = 0x1024000A;

// The result kinds of an execute answer's cell (0,0).
constexpr int32_t kNoResult = 0;
constexpr int32_t kRowCount = 1;
constexpr int32_t kRowTable = 2;
constexpr int32_t kRowPackets = 10;

// Only a count of 1 takes the singular, so 0 gives "0 rows".
std::string plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Gives null for a null object and for one of another class, so callers test the result instead of
// checking first. The cast is reached only after isKindOf has confirmed the class.
const Table* asTable(const Object* object) {
  return object && object->isKindOf(Table::desc()) ? static_cast<const Table*>(object) : nullptr;
}

const Table* tableOfShape(const Object* object, int32_t rows, int32_t columns) {
  const Table* table = asTable(object);
  return table && table->getNumRows() == rows && table->getNumCols() == columns ? table : nullptr;
}

// The optional fields are tested for presence, not for value, so cursor 0 is still named. Code 123
// with cursor 105 and -1 rows gives "Fetch (123) on cursor 105, every row left asked".
std::string headingLine(const Heading& heading) {
  std::ostringstream out;
  if (isRequestCode(heading.code))
    out << requestName(heading.code) << " (" << heading.code << ")";
  else
    out << "(" << heading.code << ", not a request of this server)";
  if (heading.cursor) out << " on cursor " << *heading.cursor;
  if (heading.rowsAsked)
    out << ", "
        << (*heading.rowsAsked == -1 ? std::string("every row left")
                                     : plural(*heading.rowsAsked, "row", "rows"))
        << " asked";
  return out.str();
}

// Rows of cells under a header of column names (none when `names` does not fit the rows).
std::string grid(const std::vector<std::string>& names,
                 const std::vector<std::vector<std::string>>& rows) {
  // The widest of the names and the rows, so that widths has an entry for each cell index that
  // measure and line use.
  size_t width = names.size();
  for (const auto& row : rows) width = std::max(width, row.size());
  // With no rows all_of is true, so an empty result set still shows its column names. A single row
  // of another length drops the header, as the names could stand over the wrong cells.
  const bool header = !names.empty() && std::all_of(rows.begin(), rows.end(), [&](const auto& r) {
    return r.size() == names.size();
  });
  std::vector<size_t> widths(width, 1);
  auto measure = [&](const std::vector<std::string>& row) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  };
  if (header) measure(names);
  for (const auto& row : rows) measure(row);
  std::ostringstream out;
  auto line = [&](const std::vector<std::string>& row) {
    for (size_t c = 0; c < row.size(); ++c)
      out << (c ? " | " : "  ") << row[c] << std::string(widths[c] - row[c].size(), ' ');
    out << '\n';
  };
  // Names id and name over a row 1, Bob have the widths 2 and 4: the header is "  id | name" and
  // the rule below it "  ---+-----", whose plus sign falls under the bar.
  if (header) {
    line(names);
    out << "  ";
    for (size_t c = 0; c < width; ++c) out << (c ? "-+-" : "") << std::string(widths[c], '-');
    out << '\n';
  }
  for (const auto& row : rows) line(row);
  return out.str();
}

std::vector<std::vector<std::string>> tableCells(const Table& table) {
  std::vector<std::vector<std::string>> rows(static_cast<size_t>(table.getNumRows()));
  for (int32_t r = 0; r < table.getNumRows(); ++r)
    for (int32_t c = 0; c < table.getNumCols(); ++c)
      rows[r].push_back(cellText(table.getCell(r, c)));
  return rows;
}

// The column names of a result description: one row per column, the name in column 1.
std::vector<std::string> columnNames(const Object* description) {
  // Stays empty for a null description or one that is no table, which resultShape words as "no
  // result set".
  std::vector<std::string> names;
  if (const Table* table = asTable(description))
    for (int32_t r = 0; r < table->getNumRows(); ++r)
      names.push_back(cellText(table->getCell(r, 1)));
  return names;
}

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

std::string resultShape(const std::vector<std::string>& names) {
  if (names.empty()) return "no result set";
  return "a result set of " + plural(static_cast<int64_t>(names.size()), "column", "columns") +
         " (" + join(names) + ")";
}

// Gives empty text when the cell holds no count, and for a count of 0 unless evenNone is set; add
// then leaves the phrase out. Prepare and describe answers do say "0 parameter markers", execute
// answers do not.
std::string markers(const Datum* description, bool evenNone) {
  if (!description || description->isNil()) return {};
  const int32_t count = description->asInt32();
  return count || evenNone ? plural(count, "parameter marker", "parameter markers") : "";
}

void add(std::vector<std::string>& parts, std::string part) {
  if (!part.empty()) parts.push_back(std::move(part));
}

// The 1 x 6 answer of Execute, ExecDirect and MoreResults.
void describeExecuteResult(const Table& result, Answer* answer, std::vector<std::string>& parts) {
  // The kind decides how cell (0,2) is read: as a number for kRowCount, as the column description
  // for the two row kinds. A kind not listed here adds no phrase of its own.
  const int32_t kind = result.getCell(0, 0)->asInt32();
  if (kind == kRowCount) {
    add(parts, plural(result.getCell(0, 2)->asInt32(), "row affected", "rows affected"));
  } else if (kind == kRowTable || kind == kRowPackets) {
    answer->columns = columnNames(result.getCell(0, 2));
    // Tells the caller that a batch has to be read next; rowPackets then says in which form.
    answer->rowsFollow = true;
    answer->rowPackets = kind == kRowPackets;
    add(parts, resultShape(answer->columns) + ", the first batch follows" +
                   (kind == kRowTable ? " as one table" : ""));
  } else if (kind == kNoResult) {
    add(parts, "no result set");
  }
  add(parts, markers(result.getCell(0, 1), false));
  if (result.getCell(0, 4)->asInt32() == 1) add(parts, "committed");
  const Table* output = asTable(result.getCell(0, 5));
  // front() needs a row, so the count is tested first. Rows after the first are not shown.
  if (output && output->getNumRows() > 0)
    add(parts, "output parameters: " + join(tableCells(*output).front()));
}

// Prepare's 1 x 4 and Describe's 1 x 2 answers: the markers, then the result description
// (which a prepare may leave to the execution).
void describePrepared(const Table& result, bool prepared, std::vector<std::string>& parts) {
  add(parts, markers(result.getCell(0, 0), true));
  const std::vector<std::string> names = columnNames(result.getCell(0, 1));
  // An empty list after a prepare does not prove that there is no result set, so nothing is said;
  // after a describe it is reported.
  if (!prepared || !names.empty()) add(parts, resultShape(names));
}

// The text for a result without a branch of its own in describeAnswer. It starts with "; " because
// it is put straight after the status and phrases, and is empty for a null or nil result.
std::string resultText(const Object* result) {
  if (!result) return {};
  if (const Table* table = asTable(result))
    return "; a table of " + plural(table->getNumRows(), "row", "rows") + " and " +
           plural(table->getNumCols(), "column", "columns") + "\n" + grid({}, tableCells(*table));
  const Datum* datum =
      result->isKindOf(Datum::desc()) ? static_cast<const Datum*>(result) : nullptr;
  if (datum && datum->isNil()) return {};
  return "; " + formatObject(result);
}

std::string batchEnd(size_t rows, bool ended, uint32_t finalCode, const std::string& message) {
  std::string text = "  " + plural(static_cast<int64_t>(rows), "row", "rows");
  // Tested before the general case: end of data is a non-zero code too and would otherwise be
  // printed as a status.
  if (finalCode == kEndOfData)
    text += ", end of data";
  else if (finalCode)
    text += "; status 0x" +
            [&] {
              // A stream of its own keeps std::hex away from the row count.
              std::ostringstream hex;
              hex << std::hex << finalCode;
              return hex.str();
            }() +
            ": " + message;
  else if (!ended)
    text += "; fetch asks for more";
  return text + "\n";
}

// A Fetch's first line names its status like every answer: that of the batch's closing status
// record (end of data is INFO), SUCCESS without one. Rows after an execute answer have none.
std::string batchHeading(const Heading& heading, uint32_t finalCode) {
  if (!heading.code) return {};
  return headingLine(heading) + ": " + kSeverityNames[statuscode::severity(finalCode)] + "\n";
}

}  // namespace

std::string statusText(const Status& status) {
  // With code 0 there is just the severity name, and the message in parentheses if there is one.
  if (status.code() != 0) return formatStatus(status);
  const std::string message = status.message();
  return std::string(status.severityName()) + (message.empty() ? "" : " (" + message + ")");
}

Answer describeAnswer(const Heading& heading, const Response& response) {
  Answer answer;
  std::vector<std::string> parts;
  const Object* result = response.result.get();
  const bool failed = response.status->severity() >= 4;
  // Kept apart from the phrases because it may run over several lines, while the phrases belong on
  // the first.
  std::string more;
  // The order of the branches matters. A catalog answer's result has one row per column it
  // describes and so could happen to be 1 x 6, which is why the execute branch excludes catalog
  // requests.
  if (failed) {
    // The status says it all; the result is the NilDatum.
  } else if (const Table* run = tableOfShape(result, 1, 6);
             run && !isCatalogRequest(heading.code)) {
    describeExecuteResult(*run, &answer, parts);
  } else if (heading.code == kPrepare && tableOfShape(result, 1, 4)) {
    describePrepared(*asTable(result), true, parts);
    parts.push_back("execute runs it");
  } else if (heading.code == kDescribe && tableOfShape(result, 1, 2)) {
    describePrepared(*asTable(result), false, parts);
  } else if (heading.code == kAllocateCursor) {
    add(parts, "cursor " + formatObject(result));
  } else if (heading.code == kNativeSQL && result) {
    parts.push_back("in the database's dialect:");
    more = "\n  " + formatObject(result);
  } else if (isCatalogRequest(heading.code)) {
    // A catalog answer has its column descriptions in the result and its rows in data. Without
    // data it says "0 rows" and shows no grid.
    const std::vector<std::string> names = columnNames(result);
    const Table* data = asTable(response.data.get());
    add(parts, plural(data ? data->getNumRows() : 0, "row", "rows"));
    if (data) more = "\n" + grid(names, tableCells(*data));
  } else {
    more = resultText(result);
  }
  answer.text = headingLine(heading) + ": " + statusText(*response.status);
  for (const std::string& part : parts) answer.text += "; " + part;
  answer.text += more;
  // A grid brings its own line end, so one is added only where it is missing. The text cannot be
  // empty here, as headingLine gives at least the code.
  if (answer.text.back() != '\n') answer.text += '\n';
  return answer;
}

std::string describeBatch(const Heading& heading, const RowBatch& batch,
                          const std::vector<std::string>& columns) {
  if (batch.status) return headingLine(heading) + ": " + statusText(*batch.status) + "\n";
  if (batch.result) return describeRowTable(heading, batch.result.get(), columns);
  // At least 1, or the modulo below would divide by zero. Without known columns each value gets a
  // row of its own.
  const size_t width = std::max<size_t>(columns.size(), 1);
  std::vector<std::vector<std::string>> rows;
  // The values come as one flat list and are cut by the column count. With 2 columns, 5 values
  // make rows of 2, 2 and 1, and the short last row makes grid leave the header out.
  for (size_t i = 0; i < batch.values.size(); ++i) {
    if (i % width == 0) rows.emplace_back();
    const RowValue& value = batch.values[i];
    // The error mark is tested first, so a value with both marks shows as <error>.
    rows.back().push_back(value.inError ? "<error>" : value.isNull ? "NULL" : value.text);
  }
  return batchHeading(heading, batch.finalCode) + grid(columns, rows) +
         batchEnd(rows.size(), batch.callerEnd, batch.finalCode, batch.finalMessage);
}

std::string describeRowTable(const Heading& heading, const Object* rows,
                             const std::vector<std::string>& columns) {
  const Table* table = asTable(rows);
  if (!table) return batchHeading(heading, 0) + "  " + formatObject(rows) + "\n";
  // A table may carry no status. Code 0 then makes the closing line say that fetch asks for more.
  const Status* status = table->getStatus();
  const uint32_t code = status ? status->code() : 0;
  return batchHeading(heading, code) + grid(columns, tableCells(*table)) +
         batchEnd(static_cast<size_t>(table->getNumRows()), code == kEndOfData, code,
                  status ? status->message() : "");
}

}  // namespace testclient
