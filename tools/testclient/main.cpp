// qdtestclient: logs in to a server in listening mode and sends the requests typed on standard
// input, one a line, printing each answer's status and result.
//
//   qdtestclient HOST PORT USER DATABASE [--password-env VAR] [remote options...]
//
// A line is a request code and its argument cells ("101 6 0"); "sql CURSOR TEXT" sends an
// ExecDirect of TEXT on cursor CURSOR. Cells read as numbers, 'quoted' texts, NULL, or texts.
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/nihcl/nihcl.h"
#include "testclient.h"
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

Ref<Table> requestFromLine(const std::string& line) {
  std::istringstream words(line);
  std::string first;
  words >> first;
  std::vector<Ref<Datum>> held;
  if (first == "sql") {
    std::string cursor, text;
    words >> cursor;
    std::getline(words >> std::ws, text);
    held.push_back(testclient::valueFromText(cursor));
    held.push_back(Ref<Datum>::adopt(new Text(text.c_str())));
    first = "122";
  } else {
    for (std::string word; words >> word;) held.push_back(testclient::valueFromText(word));
  }
  std::vector<Datum*> cells;
  for (auto& value : held) cells.push_back(value.get());
  return testclient::makeRequest(std::atoi(first.c_str()), cells);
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

  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    if (!client->sendRequest(*requestFromLine(line))) {
      std::cerr << "send failed\n";
      return 1;
    }
    const testclient::Response response = client->readResponse(60000);
    if (!response.ok) {
      std::cerr << "no answer: " << response.error << '\n';
      return 1;
    }
    std::string result = testclient::formatObject(response.result.get());
    if (result.empty() || result.back() != '\n') result += '\n';
    std::cout << "status: " << testclient::formatStatus(*response.status) << '\n'
              << result << std::flush;
  }
  return 0;
}
