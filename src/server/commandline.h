// The server's settings and the handling of its command-line words, local and remote: apart
// from start-up so that every word's meaning is in one table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/ref.h"
#include "value/text.h"

// Everything the command line sets; one per process.
struct ServerSettings {
  static constexpr int32_t kNotGiven = -2;
  static constexpr int32_t kHighestProtocol = 6;

  bool debugFlag = false;
  int32_t debugLevel = 0;
  Ref<Text> charMapFile;
  int32_t listenPort = 0;  // 0: spawned mode
  int32_t checkInterval = 45;  // seconds, at least 1
  int32_t inactivityMinutes = 240;  // 0 or less: no limit
  int32_t protocolLevel = kNotGiven;
  int32_t clientProtocolCap = kNotGiven;
  bool orbProtocol = false;
  bool versionOnly = false;
  int32_t positionalCount = 0;
  Ref<Text> databaseName;
  Ref<Text> userName;
  Ref<Text> password;
  // Every dash word, in order, single blanks between them.
  Ref<Text> optionsText;

  // Words that nothing reads.
  bool aFlag = false;
  bool nFlag = false;
  bool fastFlag = false;
  int32_t fNumber = 195;
  int32_t mNumber = 0;
};

// The process's settings.
ServerSettings& serverSettings();

// Handles one word. In spawned mode the characters of the user-name and password words are
// overwritten with blanks in place.
void processArgument(ServerSettings& settings, char* word);
void processArgument(char* word);
// Handles one word of a listening client's login preamble, which comes after the local words.
// A word that would lengthen the inactivity budget or the check interval the local words left,
// change the mode (and with it the meaning of the positional words: which account is served) or
// name a character map outside the qd folder, changes nothing and gives the reason; every other
// word is taken as processArgument takes it, and gives an empty text.
std::string processRemoteArgument(ServerSettings& settings, char* word);
// Handles a listening client's words in order and gives the log's lines for them: with
// debugging each word as it was left, and a line for every refused one, the client's control
// bytes shown as \xNN.
std::string processRemoteArguments(ServerSettings& settings, std::vector<std::string>& words);

// The ports a listening server may name; -s0 and -s alone are spawned mode.
inline constexpr int32_t kLowestPort = 1;
inline constexpr int32_t kHighestPort = 65535;
// Why the server cannot listen on the port the words left, as one line without its end; empty
// for a port in range and for spawned mode.
std::string listenPortRefusal(const ServerSettings& settings);
// Why listening on the port failed, for the terminal's last line, where the system's error is
// one a person can act on (the port taken, a port kept for privileged users); empty for every
// other error. The log's shutdown line is the I/O error either way.
std::string listenFailureReason(int32_t port, int systemError);

// For a person who started the server at a terminal, on a command line that does not ask for
// help: a line for each option of the local words (`words` as main has them, the socket number
// first) whose value is not the number written (a number that does not parse whole, one out of
// range or moved to the nearest value the setting takes) and for each dash word that is
// ignored (one that names no option, or only begins like a number option), which says what the
// server does instead as `settings` (what the words left) have it; the usage only when there
// are no words or the first is no socket number. Empty otherwise.
std::string commandLineNotes(const ServerSettings& settings, int count, char* const* words);
std::string commandLineUsage();
// Whether a word after the program's name asks for the usage (--help, -h).
bool asksForHelp(int count, char* const* words);

int32_t minInt(int32_t a, int32_t b);
