// Password input. A file of its own because of the terminal handling: echo is switched off
// for the prompt and restored on every way out, a signal included.

#include "password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "terminal.h"

namespace qbxadmin {

Secret::Secret() { text_.reserve(kMaxLength); }

Secret::~Secret() { wipe(); }

bool Secret::append(char c) {
  if (text_.size() >= kMaxLength) return false;
  text_.push_back(c);
  return true;
}

void Secret::dropLast() {
  text_.back() = '\0';
  text_.pop_back();
}

void Secret::wipe() {
  explicit_bzero(text_.data(), text_.capacity());
  text_.clear();
}

namespace {

// The terminal whose echo is off, so that a signal can switch it back on.
int gTerminal = -1;
struct termios gSavedTerminal;

void restoreTerminalAndExit(int signal) {
  if (gTerminal >= 0) tcsetattr(gTerminal, TCSANOW, &gSavedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Reads bytes up to a newline or the end; a carriage return before the newline is dropped.
// Answers an error message, empty on success.
template <typename ReadByte>
std::string readLine(ReadByte readByte, Secret* out) {
  out->wipe();
  for (;;) {
    const int c = readByte();
    if (c < 0 || c == '\n') break;
    if (!out->append(static_cast<char>(c))) {
      out->wipe();
      return "the password is longer than " + std::to_string(Secret::kMaxLength) + " bytes";
    }
  }
  if (!out->empty() && out->view().back() == '\r') out->dropLast();
  return {};
}

// Byte by byte and unbuffered: no copy of the password stays in a stream buffer, and what
// follows the line (the statements of "sql") is left for the next reader.
std::string readFromStdin(Secret* out) {
  return readLine(
      [] {
        unsigned char c;
        return read(STDIN_FILENO, &c, 1) == 1 ? static_cast<int>(c) : -1;
      },
      out);
}

std::string readFromEnvironment(const std::string& variable, Secret* out) {
  const char* value = std::getenv(variable.c_str());
  if (!value) return "the environment variable " + variable + " is not set";
  out->wipe();
  for (const char* p = value; *p; ++p)
    if (!out->append(*p))
      return "the password is longer than " + std::to_string(Secret::kMaxLength) + " bytes";
  return {};
}

std::string promptOnTerminal(int terminal, const std::string& prompt, Secret* out) {
  if (write(terminal, prompt.data(), prompt.size()) < 0) return "cannot write to the terminal";
  return readLine(
      [terminal] {
        unsigned char c;
        return read(terminal, &c, 1) == 1 ? static_cast<int>(c) : -1;
      },
      out);
}

// Echo goes off before the first prompt is written and comes back after the last line, so that
// nothing typed after a prompt is shown or discarded by a switch.
std::string promptTwice(int terminal, PasswordUse use, const std::string& who, Secret* out) {
  struct termios quiet = gSavedTerminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  if (tcsetattr(terminal, TCSAFLUSH, &quiet) != 0) return "cannot switch off the terminal's echo";
  const std::string label = use == PasswordUse::New ? "New password for " : "Password for ";
  std::string error = promptOnTerminal(terminal, label + terminalText(who) + ": ", out);
  if (error.empty() && use == PasswordUse::New) {
    Secret again;
    error = promptOnTerminal(terminal, "Retype the password: ", &again);
    if (error.empty() && again.view() != out->view()) error = "the two passwords differ";
  }
  tcsetattr(terminal, TCSANOW, &gSavedTerminal);
  return error;
}

std::string readFromTerminal(PasswordUse use, const std::string& who, Secret* out) {
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || tcgetattr(terminal, &gSavedTerminal) != 0) {
    if (terminal >= 0) close(terminal);
    return "no terminal to read the password from: use --password-stdin or --password-env VAR";
  }
  gTerminal = terminal;
  auto* previousInt = std::signal(SIGINT, restoreTerminalAndExit);
  auto* previousTerm = std::signal(SIGTERM, restoreTerminalAndExit);
  auto* previousQuit = std::signal(SIGQUIT, restoreTerminalAndExit);
  const std::string error = promptTwice(terminal, use, who, out);
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  std::signal(SIGQUIT, previousQuit);
  gTerminal = -1;
  close(terminal);
  return error;
}

}  // namespace

std::string readPassword(const Arguments& args, PasswordUse use, const std::string& who,
                         Secret* out) {
  const auto variable = args.value("password-env");
  if (variable && args.has("password-stdin"))
    return "give either --password-stdin or --password-env, not both";
  std::string error;
  if (variable)
    error = readFromEnvironment(*variable, out);
  else if (args.has("password-stdin"))
    error = readFromStdin(out);
  else
    error = readFromTerminal(use, who, out);
  if (error.empty() && out->empty()) error = "the password is empty";
  if (!error.empty()) out->wipe();
  return error;
}

}  // namespace qbxadmin
