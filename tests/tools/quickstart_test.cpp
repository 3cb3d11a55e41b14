// What a newcomer meets with the README alone: the quick start's script where it cannot go on
// (no password and no terminal to ask for one, a port taken), and the README's examples and
// contents as written. Apart from the demo's own tests, which run the script where it succeeds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "qbxadmintest.h"
#include "quickstartcopy.h"

namespace {

using qbxadmintest::TempRoot;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kPassword = "demo-Password-1";

class QuickStartScript : public testing::Test {
 protected:
  void SetUp() override { quickstart::copyInto(root_.path()); }

  childprocess::Captured run(const std::string& script) const {
    return quickstart::runIn(root_.path(), script);
  }
  // The demo account as a first run of the script leaves it.
  void makeDemo() const {
    const auto made = run(std::string("DEMO_PW=") + kPassword +
                          " tools/demo/create-demo.sh --no-next demo-run");
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  bool stubsRan() const { return std::filesystem::exists(quickstart::stubRunsFile(root_.path())); }

  TempRoot root_;
};

TEST_F(QuickStartScript, WithoutDemoPwOrATerminalItSaysSoBeforeAnythingIsBuilt) {
  const std::string said =
      "setup.sh: DEMO_PW must be set when no terminal can ask for the demo user's password "
      "(DEMO_PW=choose-one tools/setup.sh)\n";
  for (const bool kept : {false, true}) {
    if (kept) makeDemo();
    const auto unset = run("unset DEMO_PW; tools/setup.sh");
    EXPECT_EQ(unset.exitCode, 1) << "kept " << kept;
    EXPECT_EQ(unset.output, said) << "kept " << kept;
    EXPECT_FALSE(stubsRan()) << "kept " << kept;
  }
  // An empty DEMO_PW is a password given, not one missing.
  const auto empty = run("DEMO_PW= tools/setup.sh");
  EXPECT_THAT(empty.output, Not(HasSubstr("DEMO_PW must be set")));
  EXPECT_TRUE(stubsRan());
}

// A port that the server would refuse is said at once, before a password is asked for or
// anything is installed or built.
TEST_F(QuickStartScript, APortOutOfRangeIsSaidBeforeAnythingRuns) {
  for (const char* port : {"0", "65536", "99999", "-1", "5555x", "99999999999999999999"}) {
    const auto refused = run(std::string("unset DEMO_PW; PORT=") + port + " tools/setup.sh");
    EXPECT_EQ(refused.exitCode, 1) << port;
    EXPECT_EQ(refused.output, std::string("setup.sh: PORT=") + port +
                                  " is no port: PORT takes a port from 1 to 65535 (PORT=5556 "
                                  "tools/setup.sh, say)\n")
        << port;
    EXPECT_FALSE(stubsRan()) << port;
  }
}

// A port that another program holds: listening (the script sees it before the server starts), or
// only bound (the server fails to listen, and the script says that it ended), and at once: the
// client never talks to whatever holds the port.
TEST_F(QuickStartScript, APortTakenIsSaidWithTheSettingThatPicksAnother) {
  makeDemo();
  for (const bool listening : {true, false}) {
    childprocess::LoopbackPort taken(listening);
    ASSERT_GT(taken.port(), 0);
    const std::string port = std::to_string(taken.port());
    const auto refused = run(std::string("DEMO_PW=") + kPassword + " PORT=" + port +
                             " tools/setup.sh");
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_THAT(refused.output,
                HasSubstr(listening ? "setup.sh: qdodbcsrv cannot listen on port " + port +
                                          ": Address already in use"
                                    : "setup.sh: qdodbcsrv ended with exit code 255 before it "
                                      "listened on port " + port))
        << refused.output;
    EXPECT_THAT(refused.output,
                HasSubstr("PORT=" + std::to_string(taken.port() + 1) + " tools/setup.sh"));
    EXPECT_THAT(refused.output, Not(HasSubstr("start-up failed")));
  }
}

std::string readme() { return qbxadmintest::readFile(std::string(QD_DATA) + "/../README.md"); }

// The README's shell blocks, each as written between its fences.
std::vector<std::string> shellBlocks(const std::string& text) {
  static const std::regex block("```sh\n([^`]*)```");
  std::vector<std::string> blocks;
  for (std::sregex_iterator at(text.begin(), text.end(), block), end; at != end; ++at)
    blocks.push_back((*at)[1]);
  return blocks;
}

// The grant example runs from the folder the quick start leaves, on its demo account, as the
// quick start's "Next:" line does: the user it grants to is made first, and reads what it was
// given and nothing else.
TEST_F(QuickStartScript, TheReadmesGrantExampleRunsOnTheDemoAsWritten) {
  makeDemo();
  std::vector<std::string> grants;
  for (const std::string& block : shellBlocks(readme()))
    if (block.find("qbxadmin grant ") != std::string::npos) grants.push_back(block);
  ASSERT_EQ(grants.size(), 1u);
  // The clerk's other reads, in the same shell: CLERK_PW is the example's.
  const auto ran = run("set -euo pipefail\n" + grants[0] +
                       "echo 'SELECT ID FROM ORDERS;' | ../build/tools/qbxadmin/qbxadmin sql DEMO "
                       "--user clerk --password-env CLERK_PW || echo \"refused: $?\"\n");
  EXPECT_EQ(ran.exitCode, 0) << grants[0] << ran.output;
  EXPECT_THAT(ran.output, HasSubstr("added the user clerk")) << ran.output;
  EXPECT_THAT(ran.output, HasSubstr("granted SELECT on CUSTOMERS to clerk")) << ran.output;
  EXPECT_THAT(ran.output, HasSubstr("Ada Albers  Arden")) << ran.output;
  EXPECT_THAT(ran.output, HasSubstr("[42000] access to main.ORDERS.ID is prohibited"))
      << ran.output;
  EXPECT_THAT(ran.output, testing::EndsWith("refused: 1\n")) << ran.output;
}

// GitHub's anchor of a heading: lower case, punctuation dropped, blanks as dashes.
std::string anchorOf(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
      anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (c == ' ')
      anchor += '-';
  }
  return anchor;
}

// The contents lead to every topic a newcomer looks for, and each of their links to a heading.
TEST(Readme, TheContentsLeadToEachTopicAndEveryLinkToAHeading) {
  const std::string text = readme();
  std::set<std::string> headings;
  static const std::regex heading("\n#{2,4} ([^\n]+)");
  for (std::sregex_iterator at(text.begin(), text.end(), heading), end; at != end; ++at)
    headings.insert(anchorOf((*at)[1]));
  const size_t begin = text.find("Contents:\n");
  ASSERT_NE(begin, std::string::npos);
  const std::string contents = text.substr(begin, text.find("\n\n", begin + 11) - begin);
  std::set<std::string> linked;
  static const std::regex link("\\]\\(#([^)]+)\\)");
  for (std::sregex_iterator at(contents.begin(), contents.end(), link), end; at != end; ++at)
    linked.insert((*at)[1]);
  for (const std::string& anchor : linked)
    EXPECT_TRUE(headings.count(anchor)) << "no heading for #" << anchor;
  for (const char* topic : {"quick-start-fresh-debian-12-as-root", "running-the-server",
                            "stopping-a-server", "logs", "administering-accounts-and-grants",
                            "locks-and-waits", "exit-codes", "limits",
                            "files-and-their-access", "granting-a-file-or-a-table"})
    EXPECT_TRUE(linked.count(topic)) << "the contents lead nowhere near #" << topic;
}

}  // namespace
