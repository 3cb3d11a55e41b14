// Answers of a session as a client that reads them strictly sees them, through the real
// qdodbcsrv: a fatal status ends its answer on every path, and the option table shows the values
// in effect.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "handlersession.h"
#include "serverharness.h"

namespace {

using handlertest::Cells;
using handlertest::Handlers;

constexpr uint32_t kParserStackOverflow = 0x7025001F;
constexpr uint32_t kMissingTemplate = 0x700E00DE;

class FatalAnswers : public Handlers {
 protected:
  // The answer holds the status `code` and nothing after it: the no-operation request that
  // follows must find its own sync byte first.
  void expectStatusOnly(int32_t request, const Cells& cells, uint32_t code) {
    SCOPED_TRACE(request);
    ASSERT_TRUE(send(request, cells));
    const testclient::Response answer = testclient::isCatalogRequest(request)
                                            ? client().readCatalogResponse()
                                            : client().readResponse();
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.status->code(), code) << answer.status->message();
    const testclient::Response next = ask(-1);
    ASSERT_TRUE(next.ok) << "bytes after the fatal status: " << next.error;
    EXPECT_EQ(next.status->severity(), 0);
  }
};

TEST_F(FatalAnswers, AParserStackOverflowIsAnsweredWithTheStatusAloneOnEveryStatementPath) {
  start("");
  const int32_t cursor = allocate();
  ASSERT_TRUE(execDirect(cursor, "CREATE TABLE T (A INTEGER)"));
  const std::string deep = "SELECT A FROM T WHERE A = " + std::string(500, '(');
  expectStatusOnly(118, Cells().text(deep.c_str()), kParserStackOverflow);
  // The parser keeps its fatal status: every later statement on the connection meets it, in
  // the standard answer of NativeSQL and in the failure answers of Prepare and ExecDirect.
  expectStatusOnly(118, Cells().text("SELECT A FROM T"), kParserStackOverflow);
  expectStatusOnly(119, Cells().number(cursor).text("SELECT A FROM T"), kParserStackOverflow);
  expectStatusOnly(122, Cells().number(cursor).text("SELECT A FROM T").null().number(10),
                   kParserStackOverflow);
}

TEST_F(FatalAnswers, AMissingCatalogTemplateIsAnsweredWithTheStatusAlone) {
  // The syntax file of this session names its table-listing template differently.
  const std::string syntaxFile = dir_.path() + "/raduzod.zvs";
  std::string templates;
  {
    std::ifstream in(syntaxFile);
    templates.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string listing = "\"TablesAssocs\",";
  const size_t at = templates.find(listing);
  ASSERT_NE(at, std::string::npos);
  templates.replace(at, listing.size(), "\"TablesAssocsElsewhere\",");
  std::ofstream(syntaxFile) << templates;

  start("");
  const int32_t cursor = allocate();
  expectStatusOnly(111, Cells().number(cursor).null().null().null().null(), kMissingTemplate);
}

// The flag options' rows of the option table show the flag in effect, whatever was asked.
TEST_F(Handlers, TheOptionTableShowsTheNameMappingInEffect) {
  start("");
  auto shownFlag = [&] {
    const testclient::Response options = ask(102);
    const Table* table = handlertest::asTable(options.result.get());
    return table ? handlertest::cellNumber(*table, 5, 1) : -100;
  };
  auto answerTo = [&](double value, int32_t severity) {
    const testclient::Response set = ask(103, Cells().number(3435).real(value));
    EXPECT_EQ(set.status->severity(), severity) << value << ": " << set.status->message();
    return set.result ? static_cast<Datum*>(set.result.get())->asInt32() : -100;
  };
  ASSERT_EQ(shownFlag(), 1) << "name mapping is on unless the environment says otherwise";
  EXPECT_EQ(answerTo(4294967295.0, 0), -1) << "a value that changes nothing is answered as given";
  EXPECT_EQ(shownFlag(), 1);
  EXPECT_EQ(answerTo(0, 0), 0);
  EXPECT_EQ(shownFlag(), 0);
  allocate();
  EXPECT_EQ(answerTo(1, 3), 0) << "fixed once a cursor exists";
  EXPECT_EQ(answerTo(4294967295.0, 0), -1);
  EXPECT_EQ(shownFlag(), 0);
}

}  // namespace
