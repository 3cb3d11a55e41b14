// processArgument: the option tests in their order, then the positional words by mode; the
// checks of a listening client's own words and the notes for a person at a terminal.
#include "server/commandline.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

enum class Match : uint8_t { kEquals, kPrefix };

// A listening client's own words come after the administrator's, so a word that would widen what
// the administrator set is refused; the reason, or empty when the word may be taken.
using RemoteCheck = std::string (*)(const ServerSettings& settings, const char* word);

struct OptionTest {
  const char* text;
  Match match;
  void (*apply)(ServerSettings& settings, const char* word);
  // For an option that reads a number: what a number that does not parse (read as 0) means.
  const char* zeroMeans = nullptr;
  RemoteCheck remoteCheck = nullptr;
};

// A decimal number as the C runtime's conversion reads one: leading digits with an optional
// sign, 0 without any, clamped to 32 bits; and whether there were digits and nothing after them.
struct ReadNumber {
  int32_t value = 0;
  bool hasDigits = false;
  bool whole = false;  // nothing follows the digits
};

ReadNumber readNumber(const char* at) {
  while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  ReadNumber read;
  int64_t value = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    read.hasDigits = true;
    if (value <= int64_t{std::numeric_limits<int32_t>::max()}) value = value * 10 + (*at - '0');
  }
  if (negative) value = -value;
  read.value = static_cast<int32_t>(std::clamp<int64_t>(
      value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  read.whole = read.hasDigits && *at == '\0';
  return read;
}

// The number after an option's two-character prefix.
ReadNumber readNumberAfterPrefix(const char* word) {
  return readNumber(word + std::min<size_t>(std::strlen(word), 2));
}

int32_t numberAfterPrefix(const char* word) { return readNumberAfterPrefix(word).value; }

Ref<Text> newText(const char* chars) { return Ref<Text>::adopt(new Text(chars)); }

// A wait slice of no length would make the request loop ping without pause.
constexpr int32_t kShortestCheckInterval = 1;

int32_t checkIntervalOf(const char* word) {
  return std::max(numberAfterPrefix(word), kShortestCheckInterval);
}

// No budget at all is the longest one.
int64_t budgetLength(int32_t minutes) {
  return minutes > 0 ? minutes : std::numeric_limits<int64_t>::max();
}

std::string refuseLongerBudget(const ServerSettings& settings, const char* word) {
  const int32_t minutes = numberAfterPrefix(word);
  if (budgetLength(minutes) <= budgetLength(settings.inactivityMinutes)) return {};
  return (minutes > 0 ? "it would lengthen the inactivity budget of "
                      : "it would remove the inactivity budget of ") +
         std::to_string(settings.inactivityMinutes) + " minutes";
}

std::string refuseLongerInterval(const ServerSettings& settings, const char* word) {
  if (checkIntervalOf(word) <= settings.checkInterval) return {};
  return "it would lengthen the check interval of " + std::to_string(settings.checkInterval) +
         " seconds";
}

// The map is looked for in the qd folder; a name that leaves it could be any file.
std::string refuseMapOutsideFolder(const ServerSettings&, const char* word) {
  const std::string_view name(word + 2);
  if (name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos)
    return {};
  return "a character map must be a file of the qd folder (no \"/\", no \"..\")";
}

constexpr OptionTest kOptionTests[] = {
    {"-v", Match::kEquals, [](ServerSettings& s, const char*) { s.versionOnly = true; }},
    {"-version", Match::kEquals, [](ServerSettings& s, const char*) { s.versionOnly = true; }},
    {"-a", Match::kEquals, [](ServerSettings& s, const char*) { s.aFlag = !s.aFlag; }},
    {"-c", Match::kPrefix,
     [](ServerSettings& s, const char* word) {
       s.charMapFile = newText(word[2] == '\0' ? "charmap.zvs" : word + 2);
     },
     nullptr, refuseMapOutsideFolder},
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
     [](ServerSettings& s, const char* word) { s.fNumber = numberAfterPrefix(word); },
     "nothing changes (nothing reads it)"},
    {"-m", Match::kPrefix,
     [](ServerSettings& s, const char* word) { s.mNumber = numberAfterPrefix(word); },
     "nothing changes (nothing reads it)"},
    {"-n", Match::kPrefix, [](ServerSettings& s, const char*) { s.nFlag = !s.nFlag; }},
    {"-pORB", Match::kEquals, [](ServerSettings& s, const char*) { s.orbProtocol = true; }},
    {"-pTCP", Match::kEquals, [](ServerSettings& s, const char*) { s.orbProtocol = false; }},
    {"-P", Match::kPrefix,
     [](ServerSettings& s, const char* word) { s.checkInterval = checkIntervalOf(word); },
     "a check interval of 1 second", refuseLongerInterval},
    {"-p", Match::kPrefix,
     [](ServerSettings& s, const char* word) { s.inactivityMinutes = numberAfterPrefix(word); },
     "no inactivity budget", refuseLongerBudget},
    {"-s", Match::kPrefix,
     [](ServerSettings& s, const char* word) { s.listenPort = numberAfterPrefix(word); },
     "spawned mode"},
    {"-R", Match::kPrefix,
     [](ServerSettings& s, const char* word) {
       s.protocolLevel = minInt(numberAfterPrefix(word), ServerSettings::kHighestProtocol);
     },
     "protocol level 0, which this server does not serve"},
    {"-r", Match::kPrefix,
     [](ServerSettings& s, const char* word) {
       s.clientProtocolCap = minInt(numberAfterPrefix(word), ServerSettings::kHighestProtocol);
     },
     "the client's protocol level 0, which this server does not serve"},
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

const OptionTest* optionTestFor(std::string_view word) {
  const auto* test = std::find_if(std::begin(kOptionTests), std::end(kOptionTests),
                                  [word](const OptionTest& t) { return matches(t, word); });
  return test != std::end(kOptionTests) ? test : nullptr;
}

// What a number that does not parse whole was read as, or empty.
std::string readAsNote(const ReadNumber& read, const char* zeroMeans) {
  if (!read.hasDigits) return std::string("no number, read as 0, so ") + zeroMeans;
  if (!read.whole) return "read as " + std::to_string(read.value) + ", the rest of the word ignored";
  return {};
}

std::string noteLine(const char* word, const std::string& note) {
  return note.empty() ? note : word + (": " + note) + "\n";
}

// The note for one word of the local command line after the socket number, or empty.
std::string optionNote(const char* word) {
  const OptionTest* test = word[0] == '-' ? optionTestFor(word) : nullptr;
  if (!test || !test->zeroMeans) return {};
  return noteLine(word, readAsNote(readNumberAfterPrefix(word), test->zeroMeans));
}

std::string socketWordNote(const char* word) {
  const std::string note = readAsNote(readNumber(word), "standard input");
  if (note.empty()) return note;
  return noteLine(word, "the first word is always the socket number; " + note);
}

bool asksForHelp(std::string_view word) { return word == "--help" || word == "-h"; }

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
  if (const OptionTest* test = optionTestFor(word)) test->apply(settings, word);
  appendOption(settings, word);
}

void processArgument(char* word) { processArgument(serverSettings(), word); }

std::string processRemoteArgument(ServerSettings& settings, char* word) {
  const OptionTest* test = word[0] == '-' ? optionTestFor(word) : nullptr;
  if (test && test->remoteCheck) {
    std::string refusal = test->remoteCheck(settings, word);
    if (!refusal.empty()) return refusal;
  }
  processArgument(settings, word);
  return {};
}

std::string commandLineUsage() {
  const ServerSettings defaults;
  return "usage: qdodbcsrv SOCKET [OPTION...] USER PASSWORD IGNORED DATABASE\n"
         "         spawned mode: serves the client connected on descriptor SOCKET, in the\n"
         "         folder ZELTODIR names (an empty PASSWORD: the file QD_PASSWORD_FILE names)\n"
         "       qdodbcsrv 0 -sPORT [OPTION...] [DATABASE]\n"
         "         listening mode: waits on PORT for one client, which logs in with its\n"
         "         preamble (user, password, database and options)\n"
         "The first word is always the socket number; a number is part of its option's word.\n"
         "  -sPORT     listen on PORT (default " + std::to_string(defaults.listenPort) +
         ": spawned mode)\n"
         "  -R6        the protocol level (only 6 is served); -rLEVEL caps it\n"
         "  -pMINUTES  end a session idle this long (default " +
         std::to_string(defaults.inactivityMinutes) + " minutes; 0: never)\n"
         "  -PSECONDS  check an idle client this often (default " +
         std::to_string(defaults.checkInterval) + " seconds, at least 1)\n"
         "  -c[FILE]   a character map, in the qd folder unless FILE begins with / or ./\n"
         "             (-c alone: charmap.zvs; default: none)\n"
         "  -d, -D     keep the log (in TEMP) after exit; -D adds request dumps\n"
         "  -nativeSQL run statements untranslated; -XIO\n"
         "  -v         write the version into the log and end\n";
}

std::string commandLineNotes(int count, char* const* words) {
  const bool help = count < 2 || std::any_of(words + 1, words + count, asksForHelp);
  std::string notes = count > 1 && !asksForHelp(words[1]) ? socketWordNote(words[1]) : "";
  for (int i = 2; i < count; ++i) notes += optionNote(words[i]);
  if (help || !notes.empty()) notes += commandLineUsage();
  return notes;
}
