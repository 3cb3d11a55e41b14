// qdtestclient: logs in to a server in listening mode and sends the requests typed on standard
// input, one a line, printing each answer's status and result.
//
//   qdtestclient HOST PORT USER DATABASE [--password-env VAR] [remote options...]
//
// A line is a request code and its argument cells ("101 6 0"); "sql CURSOR TEXT" sends an
// ExecDirect of TEXT on cursor CURSOR (first batch of 100 rows), "prepare CURSOR TEXT" a
// Prepare, "fetch CURSOR COUNT" a Fetch. Cells read as numbers, 'quoted' texts, NULL, or texts.
// Result sets print as tables, whether they come as row packets or (with -XIO) as tables;
// catalog requests (111 to 117) print their description table, then their data table's rows.
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/nihcl/nihcl.h"
#include "testclient.h"
#include "value/nildatum.h"
#include "value/text.h"

namespace {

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

// The argument words of a request line: blank-separated, except that a word opening with a
// single quote runs to its closing quote, blanks included ('' inside stands for one quote), so
// that a statement can be one cell.
std::vector<std::string> cellWords(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) break;
    std::string word;
    if (line[at] == '\'') {
      word = "'";
      for (++at; at < line.size(); ++at) {
        if (line[at] != '\'') {
          word += line[at];
        } else if (at + 1 < line.size() && line[at + 1] == '\'') {
          word += '\'';
          ++at;
        } else {
          ++at;
          break;
        }
      }
      word += "'";
    } else {
      const size_t end = line.find_first_of(" \t", at);
      word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? line.size() : end;
    }
    words.push_back(word);
  }
  return words;
}

Ref<Table> requestFromLine(const std::string& line) {
  std::istringstream words(line);
  std::string first;
  words >> first;
  std::vector<Ref<Datum>> held;
  if (first == "sql" || first == "prepare") {
    std::string cursor, text;
    words >> cursor;
    std::getline(words >> std::ws, text);
    held.push_back(testclient::valueFromText(cursor));
    held.push_back(Ref<Datum>::adopt(new Text(text.c_str())));
    if (first == "sql") {
      held.push_back(Ref<Datum>::share(&nilDatum()));
      held.push_back(testclient::valueFromText("100"));
    }
    first = first == "sql" ? "122" : "119";
  } else {
    if (first == "fetch") first = "123";
    std::string rest;
    std::getline(words, rest);
    for (const std::string& word : cellWords(rest)) held.push_back(testclient::valueFromText(word));
  }
  std::vector<Datum*> cells;
  for (auto& value : held) cells.push_back(value.get());
  return testclient::makeRequest(std::atoi(first.c_str()), cells);
}

constexpr int32_t kFetch = 123;
constexpr int32_t kRowPackets = 10;
constexpr int32_t kRowTable = 2;

// Row packets unless the last -XIO comes after the last -REVU, as the server decides.
bool rowPacketsFor(int argc, char** argv) {
  bool packets = true;
  for (int i = 5; i < argc; ++i) {
    if (std::strcmp(argv[i], "-XIO") == 0) packets = false;
    if (std::strcmp(argv[i], "-REVU") == 0) packets = true;
  }
  return packets;
}

// The number of result columns of an execute-result table, 0 when it announces no rows.
int32_t announcedColumns(const Object* result, int32_t* kind) {
  *kind = 0;
  if (!result || !result->isKindOf(Table::desc())) return 0;
  const Table& table = *static_cast<const Table*>(result);
  if (table.getNumRows() != 1 || table.getNumCols() != 6) return 0;
  *kind = table.getCell(0, 0)->asInt32();
  const Datum* description = table.getCell(0, 2);
  if (!description->isKindOf(Table::desc())) return 0;
  return static_cast<const Table*>(description)->getNumRows();
}

// One batch of rows in the connection's row mode.
bool printRows(testclient::Client& client, bool rowPackets, int32_t columns) {
  if (!rowPackets) {
    Ref<Object> rows = client.readMessage();
    if (!rows) return false;
    std::cout << testclient::formatObject(rows.get()) << std::flush;
    return true;
  }
  testclient::RowBatch batch = client.readRows();
  if (batch.status) {
    std::cout << "status: " << testclient::formatStatus(*batch.status) << '\n' << std::flush;
    return true;
  }
  if (!batch.ok) {
    std::cerr << "bad row packets: " << batch.error << '\n';
    return false;
  }
  std::cout << testclient::formatRows(batch, columns) << std::flush;
  return true;
}

std::string withLineEnd(std::string text) {
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: qdtestclient HOST PORT USER DATABASE [--password-env VAR] [options]\n";
    return 2;
  }
  NIHCL::initialize();
  std::string password;
  std::string remote = "exec qdodbcsrv " + std::string(argv[4]);
  bool passwordGiven = false;
  for (int i = 5; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password-env") == 0 && i + 1 < argc) {
      const char* value = std::getenv(argv[++i]);
      password = value ? value : "";
      passwordGiven = true;
    } else {
      remote += std::string(" ") + argv[i];
    }
  }
  if (!passwordGiven) password = readPasswordNoEcho();

  std::string error;
  auto client = testclient::Client::connectTcp(argv[1], std::atoi(argv[2]), &error);
  if (!client) {
    std::cerr << error << '\n';
    return 1;
  }
  client->sendPreamble(argv[3], password, remote);
  std::fill(password.begin(), password.end(), '\0');
  const std::string start = client->readBytes(10, 10000);
  if (start != std::string("\0START OK\n", 10)) {
    std::cerr << "start-up failed: " << start << client->readUntilClosed(6000) << '\n';
    return 1;
  }
  const std::string capsule = client->readBytes(25, 30000);
  if (capsule.rfind("CAPSULE OK\n", 0) != 0) {
    std::cerr << "start-up failed: " << capsule << client->readUntilClosed(6000) << '\n';
    return 1;
  }
  std::cout << capsule << std::flush;

  const bool rowPackets = rowPacketsFor(argc, argv);
  int32_t columns = 0;  // of the last result set announced
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    const Ref<Table> request = requestFromLine(line);
    if (!client->sendRequest(*request)) {
      std::cerr << "send failed\n";
      return 1;
    }
    if (request->getCell(0, 0)->asInt32() == kFetch) {
      if (!printRows(*client, rowPackets, columns)) return 1;
      continue;
    }
    const int32_t code = request->getCell(0, 0)->asInt32();
    const testclient::Response response = testclient::isCatalogRequest(code)
                                              ? client->readCatalogResponse(60000)
                                              : client->readResponse(60000);
    if (!response.ok) {
      std::cerr << "no answer: " << response.error << '\n';
      return 1;
    }
    std::cout << "status: " << testclient::formatStatus(*response.status) << '\n'
              << withLineEnd(testclient::formatObject(response.result.get()));
    if (response.data)
      std::cout << "rows:\n" << withLineEnd(testclient::formatObject(response.data.get()));
    std::cout << std::flush;
    int32_t kind = 0;
    const int32_t announced = announcedColumns(response.result.get(), &kind);
    if (kind == kRowPackets || kind == kRowTable) {
      columns = announced;
      if (!printRows(*client, rowPackets, columns)) return 1;
    }
  }
  return 0;
}
