// The login preamble of listening mode as a parser fed one read at a time, apart from start-up
// so that the reading over the socket and the fuzz target share one set of rules.
#pragma once

#include <cstddef>
#include <cstdint>

// The two initial bytes, then the user name, the password and the remote command line, each up
// to and including a NUL. A field keeps its first 1022 characters: once they are stored, every
// further byte overwrites the last place, so a field always ends in a NUL.
class LoginPreamble {
 public:
  static constexpr size_t kFieldSize = 1024;
  static constexpr size_t kKept = 1022;
  static constexpr int32_t kInitialBytes = 2;
  // The whole preamble must arrive within this long after the client connected: an honest client
  // sends it at once, and the one listener is held by nobody else meanwhile.
  static constexpr int32_t kTimeLimitSeconds = 10;

  LoginPreamble() = default;
  LoginPreamble(const LoginPreamble&) = delete;
  LoginPreamble& operator=(const LoginPreamble&) = delete;
  // Wipes the password.
  ~LoginPreamble();

  bool complete() const { return field_ == kDone; }
  // How many bytes the next read may take without reading past the preamble.
  int32_t wanted() const;
  // The label of the read that is due, for a failure report.
  const char* label() const;
  void take(const uint8_t* bytes, int32_t count);

  const char* user() const { return fields_[kUser]; }
  const char* password() const { return fields_[kPassword]; }
  const char* commandLine() const { return fields_[kCommandLine]; }

 private:
  enum Field { kInitial, kUser, kPassword, kCommandLine, kDone };
  void takeByte(uint8_t byte);

  int32_t field_ = kInitial;
  int32_t initialTaken_ = 0;
  size_t stored_ = 0;
  // Indexed by Field; the initial field keeps nothing.
  char fields_[kDone][kFieldSize] = {};
};
