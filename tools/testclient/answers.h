// The test client's account of each answer in words a person reads: which request it was, its
// status, and what the result holds (a cursor number, a translated statement, a result set's
// columns, the rows as a grid). Kept apart from the connection and the command parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testclient.h"

namespace testclient {

// What an answer's first line names: the request, and the cursor and row count it asked for.
struct Heading {
  int32_t code = 0;  // 0: rows that follow an execute answer, no heading of their own
  std::optional<int32_t> cursor;
  std::optional<int32_t> rowsAsked;
};

struct Answer {
  std::string text;
  bool rowsFollow = false;           // a result set's first batch comes next
  bool rowPackets = true;            // ... as a packet stream (else as one table message)
  std::vector<std::string> columns;  // the result set's column names
};

// "SUCCESS" for a plain success, else severity, facility, code word and message.
std::string statusText(const Status& status);
// A standard answer (status and result, catalog data included).
Answer describeAnswer(const Heading& heading, const Response& response);
// A batch of rows in packets, or the status that came instead of it.
std::string describeBatch(const Heading& heading, const RowBatch& batch,
                          const std::vector<std::string>& columns);
// A batch of rows as one table message (the -XIO row mode).
std::string describeRowTable(const Heading& heading, const Object* rows,
                             const std::vector<std::string>& columns);

}  // namespace testclient
