// A QBX statement of the dictionary's own on the capsule's connection, beside the cursors: the
// version query and the catalog procedure calls allocate one, bind its markers, run it, read its
// rows and its first diagnostic, and drop it. A file of its own so that the dictionary reaches
// the call interface through this layer, as the cursors do. Each call is the one QBX call of its
// name, with the return code handed back as it came: the dictionary's checks of each step are
// its own.
#pragma once

#include <cstdint>

class DictionaryStatement {
 public:
  using Handle = int32_t;
  using ReturnCode = int16_t;

  // The handle that names none, and the answers and indicators the dictionary tells apart.
  static constexpr Handle kNoHandle = -1;
  static constexpr ReturnCode kSuccess = 0;
  static constexpr ReturnCode kSuccessWithInfo = 1;
  static constexpr ReturnCode kNoData = 100;
  static constexpr int32_t kNullData = -1;
  static constexpr int32_t kNoTotal = -2;
  // Success, with or without a word to say.
  static bool succeeded(int32_t rc) { return rc == kSuccess || rc == kSuccessWithInfo; }

  // A statement on the connection `dbc` of the environment `env`; `stmt` is one allocated
  // elsewhere, read through this one and never dropped by it, or none until allocate.
  DictionaryStatement(Handle env, Handle dbc, Handle stmt = kNoHandle)
      : env_(env), dbc_(dbc), stmt_(stmt) {}
  // Drops the statement this one allocated and did not drop yet.
  ~DictionaryStatement() { drop(); }
  DictionaryStatement(const DictionaryStatement&) = delete;
  DictionaryStatement& operator=(const DictionaryStatement&) = delete;

  Handle handle() const { return stmt_; }

  // SQLAllocStmt on the connection; the handle stays none when it fails.
  ReturnCode allocate();
  // SQLBindParameter of one marker: an input of characters (SQL type VARCHAR), an output of
  // characters (VARCHAR) or an output of a 32-bit integer (INTEGER); precision and scale 0.
  ReturnCode bindTextInput(int16_t marker, const char* text, int32_t bufferLength,
                           int32_t* indicator);
  ReturnCode bindTextOutput(int16_t marker, char* area, int32_t areaSize, int32_t* indicator);
  ReturnCode bindLongOutput(int16_t marker, void* area, int32_t areaSize, int32_t* indicator);
  // SQLExecDirect of `length` bytes of `text`.
  ReturnCode execDirect(const char* text, int32_t length);
  ReturnCode fetch();
  // SQLGetData of one column of the current row as characters.
  ReturnCode getText(int16_t column, char* buffer, int32_t bufferSize, int32_t* indicator);
  // SQLError on the environment, connection and statement: their first record waiting.
  ReturnCode firstRecord(char* state, int32_t* native, char* message, int16_t messageMax,
                         int16_t* messageLength);
  // SQLFreeStmt with the drop option, once, of the statement allocate made; nothing else.
  void drop();

 private:
  Handle env_;
  Handle dbc_;
  Handle stmt_;
  bool allocated_ = false;
};
