// processArgument: the option tests in their order, then the positional words by mode.
#include "server/commandline.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

enum class Match : uint8_t { kEquals, kPrefix };

struct OptionTest {
  const char* text;
  Match match;
  void (*apply)(ServerSettings& settings, const char* word);
};

// The decimal number after a two-character prefix: leading digits with an optional sign, 0
// without any, clamped to 32 bits as the C runtime's conversion does.
int32_t numberAfterPrefix(const char* word) {
  const char* at = word + std::min<size_t>(std::strlen(word), 2);
  while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  int64_t value = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    value = value * 10 + (*at - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) break;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

Ref<Text> newText(const char* chars) { return Ref<Text>::adopt(new Text(chars)); }

// A wait slice of no length would make the request loop ping without pause.
constexpr int32_t kShortestCheckInterval = 1;

constexpr OptionTest kOptionTests[] = {
    {"-v", Match::kEquals, [](ServerSettings& s, const char*) { s.versionOnly = true; }},
    {"-version", Match::kEquals, [](ServerSettings& s, const char*) { s.versionOnly = true; }},
    {"-a", Match::kEquals, [](ServerSettings& s, const char*) { s.aFlag = !s.aFlag; }},
    {"-c", Match::kPrefix,
     [](ServerSettings& s, const char* word) {
       s.charMapFile = newText(word[2] == '\0' ? "charmap.zvs" : word + 2);
     }},
    {"-d", Match::kEquals,
     [](ServerSettings& s, const char*) {
       s.debugFlag = true;
       s.debugLevel = 1;
     }},
    {"-D", Match::kEquals,
     [](ServerSettings& s, const char*) {
       s.debugFlag = true;
       s.debugLevel = 2;
     }},
    {"-fast", Match::kPrefix, [](ServerSettings& s, const char*) { s.fastFlag = true; }},
    {"-f", Match::kPrefix,
     [](ServerSettings& s, const char* word) { s.fNumber = numberAfterPrefix(word); }},
    {"-m", Match::kPrefix,
     [](ServerSettings& s, const char* word) { s.mNumber = numberAfterPrefix(word); }},
    {"-n", Match::kPrefix, [](ServerSettings& s, const char*) { s.nFlag = !s.nFlag; }},
    {"-pORB", Match::kEquals, [](ServerSettings& s, const char*) { s.orbProtocol = true; }},
    {"-pTCP", Match::kEquals, [](ServerSettings& s, const char*) { s.orbProtocol = false; }},
    {"-P", Match::kPrefix,
     [](ServerSettings& s, const char* word) {
       s.checkInterval = std::max(numberAfterPrefix(word), kShortestCheckInterval);
     }},
    {"-p", Match::kPrefix,
     [](ServerSettings& s, const char* word) { s.inactivityMinutes = numberAfterPrefix(word); }},
    {"-s", Match::kPrefix,
     [](ServerSettings& s, const char* word) { s.listenPort = numberAfterPrefix(word); }},
    {"-R", Match::kPrefix,
     [](ServerSettings& s, const char* word) {
       s.protocolLevel = minInt(numberAfterPrefix(word), ServerSettings::kHighestProtocol);
     }},
    {"-r", Match::kPrefix,
     [](ServerSettings& s, const char* word) {
       s.clientProtocolCap = minInt(numberAfterPrefix(word), ServerSettings::kHighestProtocol);
     }},
};

bool matches(const OptionTest& test, std::string_view word) {
  return test.match == Match::kEquals ? word == test.text : word.starts_with(test.text);
}

void appendOption(ServerSettings& settings, const char* word) {
  if (!settings.optionsText) {
    settings.optionsText = newText(word);
    return;
  }
  settings.optionsText->append(" ");
  settings.optionsText->append(word);
}

// Takes the word and blanks it where it stood, so that no later listing of the command line
// shows it.
Ref<Text> takeAndBlank(char* word) {
  Ref<Text> taken = newText(word);
  std::memset(word, ' ', std::strlen(word));
  return taken;
}

void processPositional(ServerSettings& settings, char* word) {
  const bool listening = settings.listenPort != 0;
  if (listening) {
    if (settings.positionalCount == 0) {
      settings.databaseName = newText(word);
      settings.positionalCount = 1;
    }
    return;
  }
  switch (settings.positionalCount) {
    case 0:
      settings.userName = takeAndBlank(word);
      break;
    case 1:
      settings.password = takeAndBlank(word);
      break;
    case 2:
      break;
    case 3:
      settings.databaseName = newText(word);
      break;
    default:
      return;
  }
  ++settings.positionalCount;
}

}  // namespace

int32_t minInt(int32_t a, int32_t b) { return a < b ? a : b; }

ServerSettings& serverSettings() {
  static ServerSettings settings;
  return settings;
}

void processArgument(ServerSettings& settings, char* word) {
  if (word[0] != '-') {
    processPositional(settings, word);
    return;
  }
  const std::string_view text(word);
  const auto* test = std::find_if(std::begin(kOptionTests), std::end(kOptionTests),
                                  [text](const OptionTest& t) { return matches(t, text); });
  if (test != std::end(kOptionTests)) test->apply(settings, word);
  appendOption(settings, word);
}

void processArgument(char* word) { processArgument(serverSettings(), word); }
