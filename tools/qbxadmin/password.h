#pragma once

// Passwords for qbxadmin: read from a prompt that does not echo, from the first line of standard
// input (--password-stdin) or from an environment variable (--password-env VAR), never from the
// command line, and wiped from memory when no longer needed.

#include <string>
#include <string_view>

#include "arguments.h"

namespace qbxadmin {

// A password in memory: its bytes are overwritten when it is dropped.
class Secret {
 public:
  static constexpr size_t kMaxLength = 1024;

  Secret();
  ~Secret();
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  std::string_view view() const { return text_; }
  bool empty() const { return text_.empty(); }
  // Appends one byte; false when the password would grow past kMaxLength.
  bool append(char c);
  // Drops the last byte; the password must not be empty.
  void dropLast();
  void wipe();

 private:
  // Reserved once at its full size, so that appending never leaves a copy behind.
  std::string text_;
};

enum class PasswordUse { Existing, New };

// Reads the password the options choose into *out; a new password typed at the prompt is asked
// twice. Answers an error message, empty on success. `who` names the account or user in the
// prompt.
std::string readPassword(const Arguments& args, PasswordUse use, const std::string& who,
                         Secret* out);

}  // namespace qbxadmin
