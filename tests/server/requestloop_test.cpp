// The pieces of start-up and the request loop that hold rules of their own: the unexpected-data
// text, the whole words of the options text, the remote command line and the log file name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "server/qdosvc.h"
#include "server/requestloop.h"
#include "server/startup.h"

namespace {

// The first argument is the byte already read and the array holds what followed it, so 'A' with
// two counted bytes of BCZZ gives ABC. A null array is accepted with a count of 0.
TEST(UnexpectedData, FormatsOnlyTheBytesReceivedUpToANul) {
  const uint8_t bc[] = {'B', 'C', 'Z', 'Z'};
  EXPECT_EQ(unexpectedDataText('A', bc, 2), "unexpected receive data:\nABC");
  const uint8_t withNul[] = {'x', 0, 'y'};
  EXPECT_EQ(unexpectedDataText('A', withNul, 3), "unexpected receive data:\nAx");
  EXPECT_EQ(unexpectedDataText('A', nullptr, 0), "unexpected receive data:\nA");
  uint8_t many[kUnexpectedReadMax];
  std::memset(many, 'q', sizeof many);
  // A full read without a NUL must fill the text to exactly kUnexpectedTextMax, which ties the two
  // constants together.
  EXPECT_EQ(unexpectedDataText('A', many, kUnexpectedReadMax).size(), kUnexpectedTextMax);
}

TEST(OptionWords, WholeWordsDecideNativeSQLAndTheRowMode) {
  struct Case {
    const char* text;
    bool nativeSQL;
    bool rowPackets;
  };
  // Row packets are on unless -XIO stands after the last -REVU. An embedded -nativeSQL, as in
  // x-nativeSQL, keeps a whole word after it from counting.
  for (const Case& c : {Case{"", false, true}, Case{"-XIO -REVU", false, true},
                        Case{"-REVU -XIO", false, false}, Case{"-XIOX x-XIO", false, true},
                        Case{"-XIO -REVU -XIO", false, false}, Case{"-d -nativeSQL", true, true},
                        Case{"x-nativeSQL -nativeSQL", false, true},
                        Case{"-nativeSQLX", false, true}}) {
    // rowPackets starts false, so the cases expecting true also prove that the call writes the
    // default.
    bool nativeSQL = false, rowPackets = false;
    ODBCSvc::readOptionFlags(c.text, &nativeSQL, &rowPackets);
    EXPECT_EQ(nativeSQL, c.nativeSQL) << c.text;
    EXPECT_EQ(rowPackets, c.rowPackets) << c.text;
  }
}

TEST(RemoteCommandLine, SkipsExecAndTheProgramName) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(remoteArguments("exec srv -d mydb"), (Words{"-d", "mydb"}));
  EXPECT_EQ(remoteArguments("srv\t-d  mydb"), (Words{"-d", "mydb"}));
  // Without exec the first word is dropped as the program name, even when it looks like an option.
  EXPECT_EQ(remoteArguments("-d mydb"), (Words{"mydb"}));
  EXPECT_EQ(remoteArguments("exec"), Words{});
  EXPECT_EQ(remoteArguments(""), Words{});
}

TEST(LogFile, DirectoryAndName) {
  EXPECT_EQ(logDirectory("C:\\tmp\\logs"), "C:/tmp/logs/");
  EXPECT_EQ(logDirectory("/tmp/"), "/tmp/");
  EXPECT_EQ(logDirectory(""), "");
  // An overlong directory yields an empty string, not a shortened path.
  EXPECT_EQ(logDirectory(std::string(261, 'a').c_str()), "");
  struct tm when {};
  // tm_year counts from 1900 and tm_mon from 0. The name keeps 126 as it is but writes month 11 as
  // 12, giving 1261214.
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 14;
  when.tm_hour = 11;
  when.tm_min = 18;
  when.tm_sec = 11;
  EXPECT_EQ(logFileName(when, 2044), "log.TCP.1261214.111811.2044");
}

}  // namespace
