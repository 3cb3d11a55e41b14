#pragma once

// One QBX connection of qbxadmin to an account of the working directory, as a client of the
// engine sees it: statements pass the engine's rewriter and authorizer, and every failure comes
// back as the QBX diagnostics' text. Used by "sql" and "check".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qbx/interface/qbx.h"

namespace qbxadmin {

// A bound parameter: character input or output, or a 32-bit integer output.
struct Parameter {
  static Parameter input(std::string text);
  static Parameter output(int32_t bytes);
  static Parameter outputInteger();

  int16_t direction = qbx::kParamInput;
  int16_t cType = qbx::kCChar;
  std::vector<char> buffer;
  int32_t indicator = 0;

  // The received value: NULL (nullopt) or the text, the integer in decimal.
  std::optional<std::string> value() const;
};

using Cell = std::optional<std::string>;  // nullopt for NULL

struct StatementResult {
  bool ok = false;
  std::string error;                  // the diagnostics when !ok
  int32_t native = 0;                 // the native code of the first diagnostic when !ok
  std::vector<std::string> columns;   // empty when the statement gave no result set
  std::vector<std::vector<Cell>> rows;
  int32_t rowCount = -1;              // SQLRowCount
  std::vector<std::string> warnings;  // diagnostics of calls that answered with information
};

class QbxSession {
 public:
  QbxSession() = default;
  ~QbxSession();
  QbxSession(const QbxSession&) = delete;
  QbxSession& operator=(const QbxSession&) = delete;

  // Connects to `account` in the working directory: as `user` with `password`, or without a
  // login when `user` is empty. Answers an error message, empty on success.
  std::string connect(const std::string& account, const std::string& user,
                      std::string_view password);

  // Runs one statement with SQLExecDirect and fetches all its rows as text.
  StatementResult run(const std::string& sql, std::vector<Parameter>* parameters = nullptr);

 private:
  // "[STATE] message" of every record the handles hold, joined by newlines; the first record's
  // native code goes to *native when given.
  std::string diagnostics(qbx::HSTMT stmt, int32_t* native = nullptr) const;
  bool fetchCell(qbx::HSTMT stmt, int16_t column, Cell* cell, StatementResult* result);

  qbx::HENV env_ = qbx::kNullHandle;
  qbx::HDBC dbc_ = qbx::kNullHandle;
  bool connected_ = false;
};

}  // namespace qbxadmin
