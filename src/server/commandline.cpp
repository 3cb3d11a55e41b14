// processArgument: the option tests in their order, then the positional words by mode; the
// checks of a listening client's own words and the notes for a person at a terminal.
#include "server/commandline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "common/logtext.h"

namespace {

// kNumber: the prefix alone, or followed by a number; a word that only begins like the option
// ("-REVU" after "-R", "-pORBX" after "-p") is some other word.
enum class Match : uint8_t { kEquals, kPrefix, kNumber };

// A listening client's own words come after the administrator's, so a word that would widen what
// the administrator set is refused; the reason, or empty when the word may be taken.
using RemoteCheck = std::string (*)(const ServerSettings& settings, const char* word);

// What an option that reads a number does with it: the setting it fills, how the number read
// becomes its value, and what a person is told when that is not the number written.
struct NumberRule {
  int32_t ServerSettings::*setting;
  const char* zeroMeans;  // what the prefix alone (read as 0) means
  int32_t (*settle)(int32_t read) = nullptr;  // none: the number as read
  const char* settledMeans = nullptr;         // why settle gave another value
};

struct OptionTest {
  const char* text;
  Match match;
  void (*apply)(ServerSettings& settings, const char* word) = nullptr;
  const NumberRule* number = nullptr;  // instead of apply
  RemoteCheck remoteCheck = nullptr;
};

// A decimal number as the C runtime's conversion reads one: leading digits with an optional
// sign, 0 without any, clamped to 32 bits; and whether there were digits and nothing after them.
struct ReadNumber {
  int32_t value = 0;
  bool hasDigits = false;
  bool whole = false;    // nothing follows the digits
  bool clamped = false;  // the digits are past what 32 bits hold
};

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

ReadNumber readNumber(const char* at) {
  while (isSpace(*at)) ++at;
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  ReadNumber read;
  int64_t value = 0;
  for (; isDigit(*at); ++at) {
    read.hasDigits = true;
    if (value <= int64_t{std::numeric_limits<int32_t>::max()}) value = value * 10 + (*at - '0');
  }
  if (negative) value = -value;
  read.value = static_cast<int32_t>(std::clamp<int64_t>(
      value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  read.clamped = read.value != value;
  read.whole = read.hasDigits && *at == '\0';
  return read;
}

// The rest of the word after an option's two-character prefix.
const char* afterPrefix(const char* word) { return word + std::min<size_t>(std::strlen(word), 2); }

Ref<Text> newText(const char* chars) { return Ref<Text>::adopt(new Text(chars)); }

// A wait slice of no length would make the request loop ping without pause.
constexpr int32_t kShortestCheckInterval = 1;

int32_t atLeastShortestInterval(int32_t seconds) {
  return std::max(seconds, kShortestCheckInterval);
}
int32_t atMostHighestProtocol(int32_t level) {
  return minInt(level, ServerSettings::kHighestProtocol);
}

constexpr NumberRule kCheckInterval{&ServerSettings::checkInterval, "a check interval of 1 second",
                                    atLeastShortestInterval, "the shortest check interval"};
constexpr NumberRule kInactivity{&ServerSettings::inactivityMinutes, "no inactivity budget"};
constexpr NumberRule kListenPort{&ServerSettings::listenPort, "spawned mode"};
constexpr NumberRule kProtocol{&ServerSettings::protocolLevel,
                               "protocol level 0, which this server does not serve",
                               atMostHighestProtocol, "the highest protocol level"};
constexpr NumberRule kClientProtocol{
    &ServerSettings::clientProtocolCap,
    "the client's protocol level 0, which this server does not serve", atMostHighestProtocol,
    "the highest protocol level"};
constexpr NumberRule kUnreadF{&ServerSettings::fNumber, "nothing changes (nothing reads it)"};
constexpr NumberRule kUnreadM{&ServerSettings::mNumber, "nothing changes (nothing reads it)"};

int32_t settledValue(const NumberRule& rule, int32_t read) {
  return rule.settle ? rule.settle(read) : read;
}

int32_t numberOf(const NumberRule& rule, const char* word) {
  return settledValue(rule, readNumber(afterPrefix(word)).value);
}

// No budget at all is the longest one.
int64_t budgetLength(int32_t minutes) {
  return minutes > 0 ? minutes : std::numeric_limits<int64_t>::max();
}

std::string refuseLongerBudget(const ServerSettings& settings, const char* word) {
  const int32_t minutes = numberOf(kInactivity, word);
  if (budgetLength(minutes) <= budgetLength(settings.inactivityMinutes)) return {};
  return (minutes > 0 ? "it would lengthen the inactivity budget of "
                      : "it would remove the inactivity budget of ") +
         std::to_string(settings.inactivityMinutes) + " minutes";
}

std::string refuseLongerInterval(const ServerSettings& settings, const char* word) {
  if (numberOf(kCheckInterval, word) <= settings.checkInterval) return {};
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

// The mode decides what the positional words mean (in spawned mode the user name, password and
// account): a client that could choose it could choose the account a listener was started for.
std::string refuseModeChange(const ServerSettings&, const char*) {
  return "the server's own command line sets its mode and port";
}

void setVersionOnly(ServerSettings& s, const char*) { s.versionOnly = true; }

constexpr OptionTest kOptionTests[] = {
    {"-v", Match::kEquals, setVersionOnly},
    {"-version", Match::kEquals, setVersionOnly},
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
    {"-f", Match::kNumber, nullptr, &kUnreadF},
    {"-m", Match::kNumber, nullptr, &kUnreadM},
    {"-n", Match::kPrefix, [](ServerSettings& s, const char*) { s.nFlag = !s.nFlag; }},
    {"-pORB", Match::kEquals, [](ServerSettings& s, const char*) { s.orbProtocol = true; }},
    {"-pTCP", Match::kEquals, [](ServerSettings& s, const char*) { s.orbProtocol = false; }},
    {"-P", Match::kNumber, nullptr, &kCheckInterval, refuseLongerInterval},
    {"-p", Match::kNumber, nullptr, &kInactivity, refuseLongerBudget},
    {"-s", Match::kNumber, nullptr, &kListenPort, refuseModeChange},
    // The row mode, which the request service reads from the options text: row packets, as
    // without it, unless a later -XIO asks for result tables.
    {"-REVU", Match::kEquals, [](ServerSettings&, const char*) {}},
    // Result tables instead of row packets, read by the request service from the options text.
    {"-XIO", Match::kEquals, [](ServerSettings&, const char*) {}},
    {"-R", Match::kNumber, nullptr, &kProtocol},
    {"-r", Match::kNumber, nullptr, &kClientProtocol},
};

// A number option's word: its prefix alone, or followed by the digits that numberOf reads.
bool prefixAloneOrNumber(const char* word) {
  const char* rest = afterPrefix(word);
  return *rest == '\0' || readNumber(rest).hasDigits;
}

bool matches(const OptionTest& test, const char* word) {
  const std::string_view chars(word);
  switch (test.match) {
    case Match::kEquals:
      return chars == test.text;
    case Match::kPrefix:
      return chars.starts_with(test.text);
    case Match::kNumber:
      return chars.starts_with(test.text) && prefixAloneOrNumber(word);
  }
  return false;
}

void apply(const OptionTest& test, ServerSettings& settings, const char* word) {
  if (test.number)
    settings.*test.number->setting = numberOf(*test.number, word);
  else
    test.apply(settings, word);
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

const OptionTest* optionTestFor(const char* word) {
  const auto* test = std::find_if(std::begin(kOptionTests), std::end(kOptionTests),
                                  [word](const OptionTest& t) { return matches(t, word); });
  return test != std::end(kOptionTests) ? test : nullptr;
}

// For a word no test took: the number option whose prefix it begins with, no number after it.
const OptionTest* numberOptionOnlyBegun(std::string_view word) {
  const auto* test = std::find_if(std::begin(kOptionTests), std::end(kOptionTests),
                                  [word](const OptionTest& t) {
                                    return t.match == Match::kNumber && word.starts_with(t.text);
                                  });
  return test != std::end(kOptionTests) ? test : nullptr;
}

std::string joined(const std::string& first, const std::string& second) {
  return first.empty() || second.empty() ? first + second : first + "; " + second;
}

// What a number option's word was read as, where that is not what it says, or empty.
std::string readAsNote(const NumberRule& rule, const char* word) {
  const ReadNumber read = readNumber(afterPrefix(word));
  if (!read.hasDigits) return std::string("no number, read as 0, so ") + rule.zeroMeans;
  std::string note;
  if (!read.whole)
    note = "read as " + std::to_string(read.value) + ", the rest of the word ignored";
  if (read.clamped)
    note = joined(note, "read as " + std::to_string(read.value) + ", the nearest 32-bit number");
  const int32_t settled = settledValue(rule, read.value);
  if (settled != read.value)
    note = joined(note, std::to_string(read.value) + " is taken as " + std::to_string(settled) +
                            ", " + rule.settledMeans);
  return note;
}

std::string noteLine(const char* word, const std::string& note) {
  return note.empty() ? note : word + (": " + note) + "\n";
}

bool isHelpWord(std::string_view word) { return word == "--help" || word == "-h"; }

// What the server goes on to do with the words it took, said after a word it ignored; nothing
// where the port is refused, which its own line says.
std::string whatTheServerDoes(const ServerSettings& settings) {
  if (settings.versionOnly) return "; writing the version only";
  if (settings.listenPort == 0) return "; serving in spawned mode";
  if (!listenPortRefusal(settings).empty()) return {};
  return "; listening on port " + std::to_string(settings.listenPort);
}

// The options whose earlier words a later one replaces without a trace: -s decides the mode
// and the port, the first thing a person reads the server's words for.
constexpr const NumberRule* kSaidWhenReplaced[] = {&kListenPort};

bool saidWhenReplaced(const OptionTest& test) {
  return std::find(std::begin(kSaidWhenReplaced), std::end(kSaidWhenReplaced), test.number) !=
         std::end(kSaidWhenReplaced);
}

// The last of the later words that the same option takes, which is the one that wins; none.
const char* winningLaterWord(const OptionTest& test, const std::vector<const char*>& later) {
  const auto last = std::find_if(later.rbegin(), later.rend(), [&test](const char* word) {
    return optionTestFor(word) == &test;
  });
  return last != later.rend() ? *last : nullptr;
}

// The note for one word of the local command line after the socket number, or empty; `later`
// holds the words after it. A word that is ignored only joins the options text, where the
// request service looks for none but its own whole words.
std::string optionNote(const ServerSettings& settings, const char* word,
                       const std::vector<const char*>& later) {
  if (word[0] != '-' || isHelpWord(word)) return {};
  const OptionTest* test = optionTestFor(word);
  if (test && saidWhenReplaced(*test))
    if (const char* winner = winningLaterWord(*test, later))
      return std::string(word) + " is ignored, for a later " + winner + " wins" +
             whatTheServerDoes(settings) + "\n";
  if (test && test->number) return noteLine(word, readAsNote(*test->number, word));
  if (test) return {};
  if (const OptionTest* begun = numberOptionOnlyBegun(word))
    return std::string(word) + " is not read as " + begun->text +
           ", for no number follows it, and is ignored" + whatTheServerDoes(settings) + "\n";
  return std::string(word) + " is no option of qdodbcsrv and is ignored" +
         whatTheServerDoes(settings) + " (see --help)\n";
}

std::string socketWordNote(const char* word) {
  const ReadNumber read = readNumber(word);
  std::string note;
  if (!read.hasDigits)
    note = "no number, read as 0, so standard input";
  else if (!read.whole)
    note = "read as " + std::to_string(read.value) + ", the rest of the word ignored";
  if (note.empty()) return note;
  return noteLine(word, "the first word is always the socket number; " + note);
}

}  // namespace

bool asksForHelp(int count, char* const* words) {
  return std::any_of(words + 1, words + count, isHelpWord);
}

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
  if (const OptionTest* test = optionTestFor(word)) apply(*test, settings, word);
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

std::string processRemoteArguments(ServerSettings& settings, std::vector<std::string>& words) {
  std::string log = settings.debugFlag ? "Remote command line arguments:\n" : "";
  for (std::string& word : words) {
    const bool debug = settings.debugFlag;
    const std::string refusal = processRemoteArgument(settings, word.data());
    // As the client sent it: a listener's positional words are never secrets (the password
    // comes in the preamble of its own), and a client's word cannot change the mode.
    const std::string shown = readableInLog(word);
    if (debug) log += "    Remote Arg = " + shown + '\n';
    if (!refusal.empty()) log += "Remote argument " + shown + " refused: " + refusal + ".\n";
  }
  if (settings.debugFlag) log += "Done scanning remote command line.\n";
  return log;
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
         "  -sPORT     listen on PORT, " + std::to_string(kLowestPort) + " to " +
         std::to_string(kHighestPort) + " (default " + std::to_string(defaults.listenPort) +
         ": spawned mode)\n"
         "  -R6        the protocol level (only 6 is served); -rLEVEL caps it\n"
         "  -pMINUTES  end a session idle this long (default " +
         std::to_string(defaults.inactivityMinutes) + " minutes; 0: never)\n"
         "  -PSECONDS  check an idle client this often (default " +
         std::to_string(defaults.checkInterval) + " seconds, at least 1)\n"
         "  -c[FILE]   a character map, in the qd folder unless FILE begins with / or ./\n"
         "             (-c alone: charmap.zvs; default: none)\n"
         "  -d, -D     keep the log (in TEMP) after exit; -D adds request dumps\n"
         "  -nativeSQL run statements untranslated\n"
         "  -XIO, -REVU  rows as result tables (-XIO) or as row packets (-REVU, the default);\n"
         "             the last of the two wins\n"
         "  -v         write the version into the log (and to a terminal) and end\n"
         "  -h, --help print this and end\n";
}

std::string listenPortRefusal(const ServerSettings& settings) {
  const int32_t port = settings.listenPort;
  if (port == 0 || (port >= kLowestPort && port <= kHighestPort)) return {};
  return "Port " + std::to_string(port) + " is out of range: -sPORT listens on a port from " +
         std::to_string(kLowestPort) + " to " + std::to_string(kHighestPort) + ".";
}

namespace {

struct ListenFailure {
  int systemError;
  const char* reason;  // after "Port N"
};

constexpr ListenFailure kListenFailures[] = {
    {EADDRINUSE, " is in use by another program: -sPORT names another."},
    {EACCES, " is kept for privileged users: -sPORT names another."},
};

}  // namespace

std::string listenFailureReason(int32_t port, int systemError) {
  const auto* known =
      std::find_if(std::begin(kListenFailures), std::end(kListenFailures),
                   [systemError](const ListenFailure& f) { return f.systemError == systemError; });
  if (known == std::end(kListenFailures)) return {};
  return "Port " + std::to_string(port) + known->reason;
}

// The usage follows where the words do not make the command line's form at all.
std::string commandLineNotes(const ServerSettings& settings, int count, char* const* words) {
  if (count < 2) return commandLineUsage();
  const std::string socketNote = socketWordNote(words[1]);
  std::string notes = socketNote;
  for (int i = 2; i < count; ++i)
    notes += optionNote(settings, words[i], std::vector<const char*>(words + i + 1, words + count));
  return socketNote.empty() ? notes : notes + commandLineUsage();
}
