// The command line as one table of word lists and the settings they leave, written out whole so
// that a word that touches the wrong setting shows.
#include "server/commandline.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string textOr(const Ref<Text>& text, const char* none = "-") {
  return text ? std::string("'") + text->chars() + "'" : none;
}

std::string describe(const ServerSettings& s) {
  std::ostringstream out;
  out << "debug=" << s.debugFlag << "/" << s.debugLevel << " map=" << textOr(s.charMapFile)
      << " port=" << s.listenPort << " check=" << s.checkInterval
      << " idle=" << s.inactivityMinutes << " R=" << s.protocolLevel
      << " r=" << s.clientProtocolCap << " orb=" << s.orbProtocol << " v=" << s.versionOnly
      << " n=" << s.positionalCount << " db=" << textOr(s.databaseName)
      << " user=" << textOr(s.userName) << " pw=" << textOr(s.password)
      << " opts=" << textOr(s.optionsText);
  return out.str();
}

// The settings as the words leave them, and the words afterwards.
struct Processed {
  std::string settings;
  std::vector<std::string> words;
  ServerSettings raw;
};

Processed process(std::vector<std::string> words) {
  Processed result;
  for (std::string& word : words) processArgument(result.raw, word.data());
  result.settings = describe(result.raw);
  result.words = words;
  return result;
}

const std::string kDefaults =
    "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts=-";

TEST(CommandLine, EveryTestInItsOrder) {
  struct Case {
    std::vector<std::string> words;
    std::string settings;
  };
  const Case cases[] = {
      {{}, kDefaults},
      {{"-v"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=1 n=0 db=- user=- pw=- opts='-v'"},
      {{"-version"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=1 n=0 db=- user=- pw=- opts='-version'"},
      {{"-c"}, "debug=0/0 map='charmap.zvs' port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-c'"},
      {{"-cmymap.zvs"}, "debug=0/0 map='mymap.zvs' port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-cmymap.zvs'"},
      {{"-d"}, "debug=1/1 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-d'"},
      {{"-D"}, "debug=1/2 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-D'"},
      {{"-R9"}, "debug=0/0 map=- port=0 check=45 idle=240 R=6 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-R9'"},
      {{"-R"}, "debug=0/0 map=- port=0 check=45 idle=240 R=0 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-R'"},
      {{"-r4", "-R6"}, "debug=0/0 map=- port=0 check=45 idle=240 R=6 r=4 orb=0 v=0 n=0 db=- user=- pw=- opts='-r4 -R6'"},
      {{"-pORB"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=1 v=0 n=0 db=- user=- pw=- opts='-pORB'"},
      {{"-pORB", "-pTCP"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-pORB -pTCP'"},
      // A word that only begins like a number option is not that option.
      {{"-pORBX"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-pORBX'"},
      {{"-sabc", "-security", "-Rx", "-r+", "-P-x"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-sabc -security -Rx -r+ -P-x'"},
      // Leading digits are the number, with a sign and after blanks, as the C runtime reads one.
      {{"-s15OO", "-p+7m", "-P 9", "-R-1"}, "debug=0/0 map=- port=15 check=9 idle=7 R=-1 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-s15OO -p+7m -P 9 -R-1'"},
      {{"-p30", "-P10"}, "debug=0/0 map=- port=0 check=10 idle=30 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-p30 -P10'"},
      {{"-p-5", "-s-7"}, "debug=0/0 map=- port=-7 check=45 idle=-5 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-p-5 -s-7'"},
      {{"-nativeSQL"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-nativeSQL'"},
      {{"-S", "-XIO", "-fast", "-f9", "-m3", "-a"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-S -XIO -fast -f9 -m3 -a'"},
      // "-REVU" is a word of its own, not "-R" with a level, in either order.
      {{"-R6", "-REVU"}, "debug=0/0 map=- port=0 check=45 idle=240 R=6 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-R6 -REVU'"},
      {{"-REVU", "-R6"}, "debug=0/0 map=- port=0 check=45 idle=240 R=6 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-REVU -R6'"},
      {{"-d", "-XIO", "-s1500"}, "debug=1/1 map=- port=1500 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-d -XIO -s1500'"},
      {{"-s99999999999"}, "debug=0/0 map=- port=2147483647 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-s99999999999'"},
      // Spawned mode: user name, password, an ignored word, the database name.
      {{"alice", "secret", "x", "payroll", "extra"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=4 db='payroll' user='alice' pw='secret' opts=-"},
      // Listening mode: the first positional word is the database name.
      {{"-s1500", "payroll", "later"}, "debug=0/0 map=- port=1500 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=1 db='payroll' user=- pw=- opts='-s1500'"},
      // A word before "-s" keeps the spawned meaning.
      {{"bob", "-s1500", "payroll"}, "debug=0/0 map=- port=1500 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=1 db=- user='bob' pw=- opts='-s1500'"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += w + " ";
    EXPECT_EQ(process(c.words).settings, c.settings) << "words: " << words;
  }
}

TEST(CommandLine, WordsNoTestReadsSetOnlyTheirFlags) {
  const ServerSettings s = process({"-a", "-n", "-fast", "-f", "-m12"}).raw;
  EXPECT_TRUE(s.aFlag);
  EXPECT_TRUE(s.nFlag);
  EXPECT_TRUE(s.fastFlag);
  EXPECT_EQ(s.fNumber, 0);
  EXPECT_EQ(s.mNumber, 12);
  EXPECT_EQ(ServerSettings().fNumber, 195);
  const ServerSettings twice = process({"-a", "-a", "-nativeSQL", "-n"}).raw;
  EXPECT_FALSE(twice.aFlag);
  EXPECT_FALSE(twice.nFlag);
}

TEST(CommandLine, UserNameAndPasswordAreBlankedWhereTheyStood) {
  const Processed p = process({"alice", "s3cr3t!", "x", "payroll"});
  EXPECT_EQ(p.words, (std::vector<std::string>{"     ", "       ", "x", "payroll"}));
  const Processed listening = process({"-s1500", "alice"});
  EXPECT_EQ(listening.words[1], "alice");
}

TEST(CommandLine, ACheckIntervalBelowOneSecondBecomesOne) {
  EXPECT_EQ(process({"-P0"}).raw.checkInterval, 1);
  EXPECT_EQ(process({"-P-30"}).raw.checkInterval, 1);
  EXPECT_EQ(process({"-P"}).raw.checkInterval, 1);
  EXPECT_EQ(process({"-P1"}).raw.checkInterval, 1);
  // An inactivity budget of 0 keeps its meaning: no limit.
  EXPECT_EQ(process({"-p0"}).raw.inactivityMinutes, 0);
}

// The local words, then a client's: what each remote word leaves, and why a refused one was.
TEST(CommandLine, RemoteWordsMayOnlyTightenTheLocalBounds) {
  struct Case {
    std::vector<std::string> local;
    std::string remote;
    std::string refusal;
    std::string settings;  // the fields a remote word may touch
  };
  const Case cases[] = {
      {{"-p30", "-P20"}, "-p10", "", "idle=10 check=20 map=- opts='-p30 -P20 -p10'"},
      {{"-p30", "-P20"}, "-p30", "", "idle=30 check=20 map=- opts='-p30 -P20 -p30'"},
      {{"-p30", "-P20"}, "-p31", "it would lengthen the inactivity budget of 30 minutes",
       "idle=30 check=20 map=- opts='-p30 -P20'"},
      {{"-p30", "-P20"}, "-p0", "it would remove the inactivity budget of 30 minutes",
       "idle=30 check=20 map=- opts='-p30 -P20'"},
      {{"-p30", "-P20"}, "-p-5", "it would remove the inactivity budget of 30 minutes",
       "idle=30 check=20 map=- opts='-p30 -P20'"},
      // "-pORBX" only begins like "-p": it joins the options text and touches no bound.
      {{}, "-pORBX", "", "idle=240 check=45 map=- opts='-pORBX'"},
      {{}, "-pORB", "", "idle=240 check=45 map=- opts='-pORB'"},
      // Without a local budget any budget is a tighter one.
      {{"-p0"}, "-p5", "", "idle=5 check=45 map=- opts='-p0 -p5'"},
      {{"-p0"}, "-p0", "", "idle=0 check=45 map=- opts='-p0 -p0'"},
      {{"-p30", "-P20"}, "-P5", "", "idle=30 check=5 map=- opts='-p30 -P20 -P5'"},
      {{"-p30", "-P20"}, "-P0", "", "idle=30 check=1 map=- opts='-p30 -P20 -P0'"},
      {{"-p30", "-P20"}, "-P21", "it would lengthen the check interval of 20 seconds",
       "idle=30 check=20 map=- opts='-p30 -P20'"},
      {{}, "-c", "", "idle=240 check=45 map='charmap.zvs' opts='-c'"},
      {{}, "-cmine.zvs", "", "idle=240 check=45 map='mine.zvs' opts='-cmine.zvs'"},
      {{"-cmine.zvs"}, "-c../../etc/passwd",
       "a character map must be a file of the qd folder (no \"/\", no \"..\")",
       "idle=240 check=45 map='mine.zvs' opts='-cmine.zvs'"},
      {{}, "-c/etc/passwd",
       "a character map must be a file of the qd folder (no \"/\", no \"..\")",
       "idle=240 check=45 map=- opts=-"},
      {{}, "-c..", "a character map must be a file of the qd folder (no \"/\", no \"..\")",
       "idle=240 check=45 map=- opts=-"},
      {{}, "-nativeSQL", "", "idle=240 check=45 map=- opts='-nativeSQL'"},
      {{}, "-XIO", "", "idle=240 check=45 map=- opts='-XIO'"},
  };
  for (const Case& c : cases) {
    ServerSettings s = process(c.local).raw;
    std::string word = c.remote;
    EXPECT_EQ(processRemoteArgument(s, word.data()), c.refusal) << c.remote;
    EXPECT_EQ("idle=" + std::to_string(s.inactivityMinutes) + " check=" +
                  std::to_string(s.checkInterval) + " map=" + textOr(s.charMapFile) +
                  " opts=" + textOr(s.optionsText),
              c.settings)
        << c.remote;
  }
  // A remote word is measured against what the words before it left, remote ones too.
  ServerSettings s = process({"-s1500"}).raw;
  for (std::string word : {"-R6", "-r6", "DEMO", "-p20", "-p30", "-d"})
    processRemoteArgument(s, word.data());
  EXPECT_EQ(describe(s),
            "debug=1/1 map=- port=1500 check=45 idle=20 R=6 r=6 orb=0 v=0 n=1 db='DEMO' user=- "
            "pw=- opts='-s1500 -R6 -r6 -p20 -d'");
}

// The mode decides what the positional words mean: in spawned mode a client's words would be
// read as user name, password and account. No remote word changes the mode, so an account the
// local words name is the one served, and user and password stay the login preamble's.
TEST(CommandLine, RemoteWordsNeverMoveThePositionalReading) {
  const std::string refusal = "the server's own command line sets its mode and port";
  for (const char* mode :
       {"-s0", "-s", "-s+0", "-s-0", "-s00", "-s 0", "-s1501", "-s-1", "-s65536", "-s99999"}) {
    SCOPED_TRACE(mode);
    ServerSettings pinned = process({"-s7899", "-R6", "DEMO"}).raw;
    std::vector<std::string> words = {mode, "PASSWORD", "x", "LOADT"};
    EXPECT_EQ(processRemoteArgument(pinned, words[0].data()), refusal);
    for (size_t i = 1; i < words.size(); ++i)
      EXPECT_EQ(processRemoteArgument(pinned, words[i].data()), "");
    EXPECT_EQ(describe(pinned),
              "debug=0/0 map=- port=7899 check=45 idle=240 R=6 r=-2 orb=0 v=0 n=1 db='DEMO' "
              "user=- pw=- opts='-s7899 -R6'");
    EXPECT_EQ(words[1], "PASSWORD") << "a word is blanked only when read as a secret";

    // Without a local account the client's first positional word names it, whatever came
    // before it.
    ServerSettings open = process({"-s7899", "-R6"}).raw;
    std::vector<std::string> more = {mode, "LOADT", "x"};
    for (std::string& word : more) processRemoteArgument(open, word.data());
    EXPECT_EQ(textOr(open.databaseName), "'LOADT'");
    EXPECT_EQ(open.listenPort, 7899);
  }
  // A word that only begins like "-s" is no mode at all.
  ServerSettings pinned = process({"-s7899", "DEMO"}).raw;
  std::string word = "-security";
  EXPECT_EQ(processRemoteArgument(pinned, word.data()), "");
  EXPECT_EQ(pinned.listenPort, 7899);
}

// The log's lines for a client's words: debugging shows each word from the one after the -d
// on; a client's control bytes never start a line of their own.
TEST(CommandLine, RemoteWordsInTheLogShowControlBytesAsHex) {
  ServerSettings s = process({"-s1500", "-p30"}).raw;
  std::vector<std::string> words = {"-d", "-p60\nRemote argument -x refused: forged", "DB\x01\x1b[2J",
                                    "-s0", "-XIO\x7f"};
  EXPECT_EQ(processRemoteArguments(s, words),
            "    Remote Arg = -p60\\x0aRemote argument -x refused: forged\n"
            "Remote argument -p60\\x0aRemote argument -x refused: forged refused: it would "
            "lengthen the inactivity budget of 30 minutes.\n"
            "    Remote Arg = DB\\x01\\x1b[2J\n"
            "    Remote Arg = -s0\n"
            "Remote argument -s0 refused: the server's own command line sets its mode and port.\n"
            "    Remote Arg = -XIO\\x7f\n"
            "Done scanning remote command line.\n");
  EXPECT_EQ(textOr(s.databaseName), "'DB\x01\x1b[2J'") << "the setting keeps the bytes";
  std::vector<std::string> none;
  ServerSettings debugging = process({"-s1500", "-d"}).raw;
  EXPECT_EQ(processRemoteArguments(debugging, none),
            "Remote command line arguments:\nDone scanning remote command line.\n");
}

// What a person at the terminal is told of the words: a line for each option whose value is not
// the number written, and for each word that is ignored with what the server does instead (as
// all the words leave it); the usage only where the words make no command line.
TEST(CommandLine, NotesForWordsNotTakenAsWritten) {
  struct Case {
    std::vector<std::string> words;  // from the socket number on
    std::string notes;
    bool usage = false;  // after the notes
  };
  const Case cases[] = {
      {{}, "", true},
      {{"7", "-s"}, "-s: no number, read as 0, so spawned mode\n"},
      {{"0", "-s15OO", "-R6"}, "-s15OO: read as 15, the rest of the word ignored\n"},
      {{"0", "-P", "-R", "-r", "-f", "-m"},
       "-P: no number, read as 0, so a check interval of 1 second\n"
       "-R: no number, read as 0, so protocol level 0, which this server does not serve\n"
       "-r: no number, read as 0, so the client's protocol level 0, which this server does not "
       "serve\n"
       "-f: no number, read as 0, so nothing changes (nothing reads it)\n"
       "-m: no number, read as 0, so nothing changes (nothing reads it)\n"},
      // Values the setting does not take as written.
      {{"0", "-s1500", "-P0", "-P-3", "-R9", "-r7", "-p99999999999", "-P0x"},
       "-P0: 0 is taken as 1, the shortest check interval\n"
       "-P-3: -3 is taken as 1, the shortest check interval\n"
       "-R9: 9 is taken as 6, the highest protocol level\n"
       "-r7: 7 is taken as 6, the highest protocol level\n"
       "-p99999999999: read as 2147483647, the nearest 32-bit number\n"
       "-P0x: read as 0, the rest of the word ignored; 0 is taken as 1, the shortest check "
       "interval\n"},
      // Words that only begin like a number option are other words.
      {{"0", "-sabc", "-pORBX", "-Rx", "-fx"},
       "-sabc is not read as -s, for no number follows it, and is ignored; serving in spawned "
       "mode\n"
       "-pORBX is not read as -p, for no number follows it, and is ignored; serving in spawned "
       "mode\n"
       "-Rx is not read as -R, for no number follows it, and is ignored; serving in spawned "
       "mode\n"
       "-fx is not read as -f, for no number follows it, and is ignored; serving in spawned "
       "mode\n"},
      {{"-s1500", "-R6"},
       "-s1500: the first word is always the socket number; no number, read as 0, so standard "
       "input\n",
       true},
      {{"3x", "-R6", "-Sx"},
       "3x: the first word is always the socket number; read as 3, the rest of the word "
       "ignored\n"
       "-Sx is no option of qdodbcsrv and is ignored; serving in spawned mode (see --help)\n",
       true},
      // Words that parse, and words that read no number, need no note.
      {{"0", "-s1500", "-R6", "-P1", "-p+5", "-p0", "-pORB", "-pTCP", "-fast", "-nativeSQL", "-c",
        "-XIO", "-REVU", "-nX", "-fastest", "-cmap", "-a", "-version", "payroll"},
       ""},
      // A dash word that names no option, not even by its beginning: a mistyped one.
      {{"0", "-S5555", "-R6", "-XIOX", "-", "--port=5555", "-Xio"},
       "-S5555 is no option of qdodbcsrv and is ignored; serving in spawned mode (see --help)\n"
       "-XIOX is no option of qdodbcsrv and is ignored; serving in spawned mode (see --help)\n"
       "- is no option of qdodbcsrv and is ignored; serving in spawned mode (see --help)\n"
       "--port=5555 is no option of qdodbcsrv and is ignored; serving in spawned mode (see "
       "--help)\n"
       "-Xio is no option of qdodbcsrv and is ignored; serving in spawned mode (see --help)\n"},
      // What the server does is what all the words leave, those after the ignored one too.
      {{"0", "--mistyped", "-s20500", "-R6"},
       "--mistyped is no option of qdodbcsrv and is ignored; listening on port 20500 (see "
       "--help)\n"},
      {{"0", "-s20500", "-pORBX"},
       "-pORBX is not read as -p, for no number follows it, and is ignored; listening on port "
       "20500\n"},
      // A port refused says so in a line of its own; -v only writes the version.
      {{"0", "-s99999", "--mistyped"},
       "--mistyped is no option of qdodbcsrv and is ignored (see --help)\n"},
      {{"0", "-s20500", "-v", "--mistyped"},
       "--mistyped is no option of qdodbcsrv and is ignored; writing the version only (see "
       "--help)\n"},
      {{"3", "alice", "s3cret", "x", "DEMO", "-R6"}, ""},
      // Of two -s words the last wins, said of each earlier one; a word that is no -s replaces
      // nothing.
      {{"0", "-s5603", "-R6", "-s1500"},
       "-s5603 is ignored, for a later -s1500 wins; listening on port 1500\n"},
      {{"0", "-s15OO", "-s", "-s1500", "-sabc"},
       "-s15OO is ignored, for a later -s1500 wins; listening on port 1500\n"
       "-s is ignored, for a later -s1500 wins; listening on port 1500\n"
       "-sabc is not read as -s, for no number follows it, and is ignored; listening on port "
       "1500\n"},
      {{"0", "-s1500", "-s0"},
       "-s1500 is ignored, for a later -s0 wins; serving in spawned mode\n"},
      {{"0", "-s1500", "-s99999"}, "-s1500 is ignored, for a later -s99999 wins\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    std::vector<char*> argv = {const_cast<char*>("qdodbcsrv")};
    for (std::string& word : words) argv.push_back(word.data());
    ServerSettings settings;
    for (size_t i = 2; i < argv.size(); ++i) processArgument(settings, argv[i]);
    const std::string expected = c.notes + (c.usage ? commandLineUsage() : "");
    EXPECT_EQ(commandLineNotes(settings, static_cast<int>(argv.size()), argv.data()), expected)
        << testing::PrintToString(c.words);
  }
  const std::string usage = commandLineUsage();
  for (const char* shown : {"-sPORT     listen on PORT, 1 to 65535", "default 240 minutes",
                            "default 45 seconds", "-R6", "qdodbcsrv 0 -sPORT",
                            "USER PASSWORD IGNORED DATABASE"})
    EXPECT_NE(usage.find(shown), std::string::npos) << shown;
}

// A port the socket layer would cut to 16 bits is refused; 0 is spawned mode, not a port.
TEST(CommandLine, APortOutsideTheRangeIsRefused) {
  const struct {
    const char* word;
    const char* refused;  // the port named, or none
  } cases[] = {{"-s1", nullptr},        {"-s65535", nullptr},     {"-s0", nullptr},
               {"-s", nullptr},         {"-s-0", nullptr},        {"-s65536", "65536"},
               {"-s99999", "99999"},    {"-s-1", "-1"},           {"-s2147483648", "2147483647"},
               {"-s-99999999999", "-2147483648"}};
  for (const auto& c : cases) {
    ServerSettings settings = process({c.word}).raw;
    EXPECT_EQ(listenPortRefusal(settings),
              c.refused ? std::string("Port ") + c.refused +
                              " is out of range: -sPORT listens on a port from 1 to 65535."
                        : "")
        << c.word;
  }
}

TEST(CommandLine, TheProcessSettings) {
  char word[] = "-D";
  processArgument(word);
  EXPECT_EQ(serverSettings().debugLevel, 2);
  EXPECT_EQ(&serverSettings(), &serverSettings());
  EXPECT_EQ(minInt(-2, 6), -2);
  EXPECT_EQ(minInt(9, 6), 6);
}

}  // namespace
