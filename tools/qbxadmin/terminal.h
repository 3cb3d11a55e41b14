#pragma once

// What qbxadmin writes to a terminal. A name read from an account, a message of the engine or of
// SQLite that repeats one, and a word of the command line may hold any byte, and a control byte
// written as it is would work on the terminal (an escape sequence) instead of being read: every
// line shows its control bytes as \xNN, by the rule of the server's log (readableInLog).

#include <streambuf>
#include <string>
#include <string_view>

namespace qbxadmin {

// An outside text inside one line: every control byte, a line end too, as \xNN.
std::string terminalText(std::string_view text);

// The stream buffer that standard output and standard error are written through: the line ends
// stay, and every other control byte shows as \xNN, a line at a time. A backstop behind the texts
// shown by terminalText where they enter a line, which alone keeps a name's line end from
// beginning a line of its own.
class TerminalLines : public std::streambuf {
 public:
  explicit TerminalLines(std::streambuf* target) : target_(target) {}
  ~TerminalLines() override;
  TerminalLines(const TerminalLines&) = delete;
  TerminalLines& operator=(const TerminalLines&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Writes the first `length` bytes of what is pending, shown, and drops them.
  void pass(size_t length);
  // What is pending up to its last line end.
  void passLines();

  std::streambuf* target_;
  std::string pending_;
};

}  // namespace qbxadmin
