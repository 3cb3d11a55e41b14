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
      {{"-pORBX"}, "debug=0/0 map=- port=0 check=45 idle=0 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-pORBX'"},
      {{"-p30", "-P10"}, "debug=0/0 map=- port=0 check=10 idle=30 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-p30 -P10'"},
      {{"-p-5", "-s-7"}, "debug=0/0 map=- port=-7 check=45 idle=-5 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-p-5 -s-7'"},
      {{"-nativeSQL"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-nativeSQL'"},
      {{"-S", "-XIO", "-fast", "-f9", "-m3", "-a"}, "debug=0/0 map=- port=0 check=45 idle=240 R=-2 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-S -XIO -fast -f9 -m3 -a'"},
      // "-REVU" begins with "-R": it sets the protocol level to 0 on its way to the options text.
      {{"-R6", "-REVU"}, "debug=0/0 map=- port=0 check=45 idle=240 R=0 r=-2 orb=0 v=0 n=0 db=- user=- pw=- opts='-R6 -REVU'"},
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

TEST(CommandLine, TheProcessSettings) {
  char word[] = "-D";
  processArgument(word);
  EXPECT_EQ(serverSettings().debugLevel, 2);
  EXPECT_EQ(&serverSettings(), &serverSettings());
  EXPECT_EQ(minInt(-2, 6), -2);
  EXPECT_EQ(minInt(9, 6), 6);
}

}  // namespace
