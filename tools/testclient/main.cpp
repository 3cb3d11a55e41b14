// qdtestclient: connects to a server, logs in (listening mode) or reads a spawned server's
// start-up lines, and sends the requests typed on standard input, one a line, printing what
// each asked and what came back.
//
//   qdtestclient HOST PORT USER DATABASE [--password-env VAR] [--first-batch N] [SERVER-OPTION...]
//   qdtestclient HOST PORT --spawned [--first-batch N]
//
// A line is a named command ("sql SELECT ...", "fetch 5", "tables"; "help" lists them) or a
// request code with its argument cells ("101 17 0"). Commands that work on a cursor use the
// client's own cursor unless they name one, and allocate it on first use.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "answers.h"
#include "commands.h"
#include "platform/nihcl/nihcl.h"
#include "testclient.h"

namespace {

constexpr int kAnswerTimeoutMs = 60000;
constexpr int32_t kAllocateCursor = 104;
constexpr int32_t kFreeCursor = 106;
constexpr int32_t kFetch = 123;
// The cursor requests that end its result set or make a new one (catalog requests aside): close,
// free, prepare, execute, ExecDirect and MoreResults.
constexpr int32_t kResultSetRequests[] = {105, 106, 119, 121, 122, 124};

struct Options {
  std::string host;
  int port = 0;
  bool spawned = false;
  std::string user;
  std::string database;
  std::optional<std::string> passwordVariable;
  testclient::ParseOptions parse;
  std::vector<std::string> serverOptions;  // sent on the remote command line
  bool help = false;
};

constexpr const char* kUsage =
    "usage: qdtestclient HOST PORT USER DATABASE [--password-env VAR] [--first-batch N] "
    "[SERVER-OPTION...]\n"
    "       qdtestclient HOST PORT --spawned [--first-batch N]\n"
    "Reads one command a line from standard input; \"help\" lists them. The password comes\n"
    "from the variable VAR, else from the terminal (or the first line of standard input).\n"
    "SERVER-OPTION words (-R6, -XIO, ...) go to the server in the login preamble. --first-batch\n"
    "sets the rows that sql and execute ask for first (default 100).\n"
    "Exit code: 0 at the end of the input, 1 when the connection, the start-up or an answer\n"
    "failed or the server ended the connection, 2 for a wrong command line.\n";

// Said where the server closed the connection while the client waited for a command: a server
// ends at its inactivity budget, its shutdown event or a signal, and its log says which.
constexpr const char* kServerEnded =
    "client: the server ended the connection while the client waited for a command (its log "
    "says why)\n";

std::optional<Options> parseArguments(int argc, char** argv, std::string* error) {
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool hasValue = i + 1 < argc;
    if (word == "--help" || word == "-h") {
      options.help = true;
      return options;
    }
    if (word == "--password-env" && hasValue) {
      options.passwordVariable = argv[++i];
    } else if (word == "--first-batch" && hasValue) {
      char* end = nullptr;
      const long rows = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || rows < -2 || rows > 1000000) {
        *error = "--first-batch takes a row count";
        return std::nullopt;
      }
      options.parse.firstBatch = static_cast<int32_t>(rows);
    } else if (word == "--spawned") {
      options.spawned = true;
    } else if (word.rfind("--", 0) == 0) {
      *error = word + " is no option of qdtestclient";
      return std::nullopt;
    } else if (positional.size() < 4 && word.rfind("-", 0) != 0) {
      positional.push_back(word);
    } else {
      options.serverOptions.push_back(word);
    }
  }
  const size_t wanted = options.spawned ? 2 : 4;
  if (positional.size() != wanted) {
    *error = options.spawned ? "a spawned server takes HOST PORT only: it has its user and "
                               "database from its own command line"
                             : "HOST PORT USER DATABASE are needed";
    return std::nullopt;
  }
  if (options.spawned && (!options.serverOptions.empty() || options.passwordVariable)) {
    *error = "a spawned server reads its options from its own command line, not from the client";
    return std::nullopt;
  }
  // An unset variable would log in with an empty password, which is refused as a wrong one.
  if (options.passwordVariable && !std::getenv(options.passwordVariable->c_str())) {
    *error = *options.passwordVariable + " is not set";
    return std::nullopt;
  }
  options.host = positional[0];
  // The socket layer takes a port's low 16 bits: one out of range would reach another port.
  char* end = nullptr;
  const long port = std::strtol(positional[1].c_str(), &end, 10);
  if (end == positional[1].c_str() || *end != '\0' || port < 1 || port > 65535) {
    *error = "PORT must be a port from 1 to 65535, not " + positional[1];
    return std::nullopt;
  }
  options.port = static_cast<int>(port);
  if (!options.spawned) {
    options.user = positional[2];
    options.database = positional[3];
  }
  return options;
}

std::string readPasswordNoEcho() {
  termios saved{};
  const bool terminal = tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(0, TCSANOW, &quiet);
    std::cerr << "Password: ";
  }
  std::string password;
  std::getline(std::cin, password);
  if (terminal) {
    tcsetattr(0, TCSANOW, &saved);
    std::cerr << '\n';
  }
  return password;
}

// Row packets unless the last -XIO comes after the last -REVU, as the server decides; an
// execute answer tells the mode for certain.
bool rowPacketsFor(const std::vector<std::string>& serverOptions) {
  bool packets = true;
  for (const std::string& word : serverOptions) {
    if (word == "-XIO") packets = false;
    if (word == "-REVU") packets = true;
  }
  return packets;
}

// The server's start-up text for a terminal: a control byte (a NUL before START OK) as \xNN,
// the trailing line end dropped.
std::string readable(std::string_view bytes) {
  while (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 || c == '\n') {
      text += c;
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return text;
}

// What a start-up that failed at its first line says about the server's mode.
std::string startUpHint(const Options& options, const std::string& start) {
  if (!options.spawned && start.rfind("START OK\n", 0) == 0)
    return "(START OK without a NUL before it comes from a spawned server: try --spawned)\n";
  if (options.spawned && start.empty())
    return "(no start-up line: a listening server waits for the login preamble; leave out "
           "--spawned)\n";
  return {};
}

// "Protocol: 006\n", after CAPSULE OK.
constexpr size_t kProtocolLineSize = 14;
// The server sends its refusal in one piece: a pause this long after it means it is whole.
constexpr int kRefusalQuietMs = 300;

// The start-up lines: the login preamble first in listening mode; "START OK" (after a NUL in
// listening mode), "CAPSULE OK" and the protocol line. False after printing what came instead.
bool startUp(testclient::Client& client, const Options& options) {
  if (!options.spawned) {
    std::string password;
    if (options.passwordVariable) {
      password = std::getenv(options.passwordVariable->c_str());
    } else {
      password = readPasswordNoEcho();
    }
    std::string remote = "exec qdodbcsrv " + options.database;
    for (const std::string& word : options.serverOptions) remote += " " + word;
    client.sendPreamble(options.user, password, remote);
    std::fill(password.begin(), password.end(), '\0');
  }
  const std::string startOk = options.spawned ? "START OK\n" : std::string("\0START OK\n", 10);
  const std::string start = client.readBytes(startOk.size(), 10000);
  if (start != startOk) {
    std::cerr << "start-up failed: " << readable(start + client.readUntilClosed(6000)) << '\n'
              << startUpHint(options, start);
    return false;
  }
  constexpr std::string_view kCapsuleOk = "CAPSULE OK\n";
  const std::string capsule = client.readBytes(kCapsuleOk.size(), 30000);
  if (capsule != kCapsuleOk) {
    // The server keeps the connection a few seconds for its client to read why: the refusal is
    // said as soon as its text has come, not when the server closes.
    std::cerr << "the server accepted the connection (START OK) and then refused the login: "
              << readable(capsule + client.readUntilQuiet(kRefusalQuietMs)) << '\n';
    return false;
  }
  std::string protocol = client.readBytes(kProtocolLineSize, 30000);
  if (!protocol.empty() && protocol.back() == '\n') protocol.pop_back();
  if (options.spawned)
    std::cout << "Connected to a spawned server";
  else
    std::cout << "Logged in to " << options.database << " as " << options.user;
  std::cout << ": the server answered START OK, CAPSULE OK, " << protocol << '\n' << std::flush;
  return true;
}

class Session {
 public:
  Session(testclient::Client& client, const Options& options)
      : client_(client), rowPackets_(rowPacketsFor(options.serverOptions)) {}

  // False when the connection is lost.
  bool run(const testclient::Command& command) {
    std::optional<int32_t> cursor = 0;
    if (command.cursorCell >= 0) {
      cursor = cursorFor(command);
      if (!cursor) return client_.socket() >= 0;
    }
    return send(command.code, testclient::requestOf(command, *cursor), cursor, command);
  }

 private:
  // The cursor a command works on: the one it names or the client's own. The first command
  // that needs one allocates it; a number that names no cursor of this connection is refused
  // once the connection has cursors. None when no cursor is to be had.
  std::optional<int32_t> cursorFor(const testclient::Command& command) {
    const std::optional<int32_t> wanted = command.namedCursor ? command.namedCursor : own_;
    if (wanted && held_.count(*wanted)) return wanted;
    if (command.namedCursor && !held_.empty()) {
      std::cout << "client: cursor " << *wanted << " is not allocated (this connection holds";
      for (const int32_t cursor : held_) std::cout << ' ' << cursor;
      std::cout << ")" << valuesHint(command, own_.value_or(*held_.begin())) << "; nothing sent\n";
      return std::nullopt;
    }
    std::cout << "(the cursor's first use: allocating one)\n";
    const testclient::Command allocate = testclient::parseLine("allocate");
    if (!send(kAllocateCursor, testclient::requestOf(allocate), std::nullopt, allocate))
      return std::nullopt;
    if (!lastAllocated_) return std::nullopt;
    if (!own_) own_ = lastAllocated_;
    if (wanted && *wanted != *lastAllocated_) {
      std::cout << "client: cursor " << *wanted << " is not allocated; cursor " << *lastAllocated_
                << " is: name it or leave the cursor out" << valuesHint(command, *lastAllocated_)
                << "; nothing sent\n";
      return std::nullopt;
    }
    return lastAllocated_;
  }

  // An execute's words may have been meant as values for the client's own cursor.
  static std::string valuesHint(const testclient::Command& command, int32_t cursor) {
    const std::string hint = testclient::valuesAfterCursor(command, cursor);
    return hint.empty() ? hint : "; " + hint;
  }

  bool send(int32_t code, const Ref<Table>& request, std::optional<int32_t> cursor,
            const testclient::Command& command) {
    if (!client_.sendRequest(*request)) {
      std::cerr << "send failed\n";
      client_.close();
      return false;
    }
    testclient::Heading heading{code, command.cursorCell >= 0 ? cursor : std::nullopt,
                                std::nullopt};
    if (code == kFetch) {
      heading.rowsAsked = request->getCell(0, 2)->asInt32();
      return printBatch(heading, columns_[*cursor]);
    }
    const testclient::Response response = testclient::isCatalogRequest(code)
                                              ? client_.readCatalogResponse(kAnswerTimeoutMs)
                                              : client_.readResponse(kAnswerTimeoutMs);
    if (!response.ok) {
      std::cerr << "no answer: " << response.error << '\n';
      client_.close();
      return false;
    }
    noteCursors(code, request, response);
    const testclient::Answer answer = testclient::describeAnswer(heading, response);
    std::cout << answer.text << std::flush;
    // A later Fetch's rows are the new result set's, or, where none came, no result set's.
    if (command.cursorCell >= 0 && replacesResultSet(code)) columns_[*cursor] = answer.columns;
    if (!answer.rowsFollow) return true;
    rowPackets_ = answer.rowPackets;
    return printBatch(testclient::Heading{}, answer.columns);
  }

  static bool replacesResultSet(int32_t code) {
    return testclient::isCatalogRequest(code) ||
           std::find(std::begin(kResultSetRequests), std::end(kResultSetRequests), code) !=
               std::end(kResultSetRequests);
  }

  void noteCursors(int32_t code, const Ref<Table>& request, const testclient::Response& response) {
    const bool success = response.status->severity() == 0;
    if (code == kAllocateCursor) {
      lastAllocated_.reset();
      if (success && response.result && response.result->isKindOf(Datum::desc())) {
        lastAllocated_ = static_cast<const Datum*>(response.result.get())->asInt32();
        held_.insert(*lastAllocated_);
      }
    } else if (code == kFreeCursor && success) {
      const int32_t freed = request->getCell(0, 1)->asInt32();
      held_.erase(freed);
      if (own_ == freed) own_.reset();
    }
  }

  // One batch of rows in the connection's row mode, under its heading when it answers a Fetch.
  bool printBatch(const testclient::Heading& heading, const std::vector<std::string>& columns) {
    if (!rowPackets_) {
      Ref<Object> rows = client_.readMessage();
      if (!rows) {
        std::cerr << "no rows message\n";
        return false;
      }
      std::cout << testclient::describeRowTable(heading, rows.get(), columns) << std::flush;
      return true;
    }
    const testclient::RowBatch batch = client_.readRows();
    if (!batch.ok && !batch.status && !batch.result) {
      std::cerr << "bad row packets: " << batch.error << '\n';
      return false;
    }
    std::cout << testclient::describeBatch(heading, batch, columns) << std::flush;
    return true;
  }

  testclient::Client& client_;
  bool rowPackets_;
  // Each cursor's result set's column names, which head its fetched rows.
  std::map<int32_t, std::vector<std::string>> columns_;
  std::set<int32_t> held_;            // cursors this connection allocated and did not free
  std::optional<int32_t> own_;        // the cursor of commands that name none
  std::optional<int32_t> lastAllocated_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<Options> options = parseArguments(argc, argv, &error);
  if (!options) {
    // The usage itself only where there were no words at all; otherwise the reason is the line
    // to read, and the usage would bury it.
    std::cerr << "qdtestclient: " << error
              << (argc < 2 ? std::string("\n") + kUsage : " (see --help)\n");
    return 2;
  }
  if (options->help) {
    std::cout << kUsage;
    return 0;
  }
  NIHCL::initialize();
  auto client = testclient::Client::connectTcp(options->host, options->port, &error);
  if (!client) {
    std::cerr << error << '\n';
    return 1;
  }
  if (!startUp(*client, *options)) return 1;

  const bool interactive = isatty(0);
  if (interactive) std::cout << "Type help for the commands.\n";
  Session session(*client, *options);
  bool commenting = false;  // a blank line sets off each run of comment lines
  for (std::string line;;) {
    if (interactive) std::cout << "qd> " << std::flush;
    if (!std::getline(std::cin, line)) {
      if (!client->peerEnded()) break;
      std::cerr << kServerEnded;
      return 1;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const testclient::Command command = testclient::parseLine(line, options->parse);
    using Kind = testclient::Command::Kind;
    if (command.kind == Kind::kNothing) continue;
    if (command.kind == Kind::kComment) {
      std::cout << (commenting ? "" : "\n") << command.text << '\n';
      commenting = true;
      continue;
    }
    commenting = false;
    // Piped commands are echoed, so that a transcript shows what was asked.
    if (!interactive) std::cout << "> " << line << '\n';
    if (command.kind == Kind::kHelp) {
      const std::string help = testclient::helpText(command.text);
      std::cout << (help.empty() ? "client: no command \"" + command.text + "\"\n" : help);
    } else if (command.kind == Kind::kRefused) {
      std::cout << "client: " << command.text << "; nothing sent\n";
    } else if (client->peerEnded()) {
      std::cout << std::flush;
      std::cerr << kServerEnded;
      return 1;
    } else if (!session.run(command)) {
      return 1;
    }
    std::cout << std::flush;
  }
  return 0;
}
