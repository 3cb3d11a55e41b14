// The database dictionary: its members after construction, the quoting and trimming helpers,
// the information values on a fixture "getinfo.zvs" over a connection to the engine, the
// database version, the type information and the Procedures, ProcedureColumns and GetTypeInfo
// answers.
#include "catalog/qdodict.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogtest.h"
#include "dbaccess/qdcapsule.h"
#include "enginefixture.h"
#include "platform/qbx/accounts/account.h"
#include "value/nildatum.h"

namespace fs = std::filesystem;
using namespace catalogtest;

namespace {

TEST(QdODBCDict, StartsWithEmptyMapsAndEveryMember) {
  auto syntax = tableOf("\"QuendrixVersion\", \"SELECT 1\";");
  QdODBCDict* made = nullptr;
  // Null is the success answer; the new dictionary comes back through the last argument and
  // belongs to the caller.
  ASSERT_EQ(QdODBCDict::create(syntax.get(), nullptr, 0, &made), nullptr);
  std::unique_ptr<QdODBCDict> dict(made);
  EXPECT_EQ(dict->getContext(), 0);
  EXPECT_EQ(dict->schemaMap()->getNumRows(), 0);
  EXPECT_EQ(dict->schemaMap()->getNumCols(), 4);
  EXPECT_STREQ(dict->schemaMap()->getTitle()->chars(), "QD_SCHEMAS");
  EXPECT_EQ(dict->localTableMap()->getNumCols(), 8);
  EXPECT_EQ(dict->localTableMap()->getTitle()->getLength(), 0u);
  EXPECT_FALSE(dict->loaded());
  EXPECT_TRUE(dict->nameMapping());
  EXPECT_EQ(dict->workBufferCapacity(), 4096u);
  // One count is the test's and one the dictionary's. The dictionary keeps the syntax table alive
  // by itself and gives its count back when destroyed, which brings the number down to 1.
  EXPECT_EQ(syntax->refCount(), 2);
  dict.reset();
  EXPECT_EQ(syntax->refCount(), 1);
}

TEST(QdODBCDict, DoublesDoubleQuotesAndTrimsBlanks) {
  QdODBCDict dict(nullptr, nullptr, 0);
  auto quoted = text("a\"b");
  Text* out = nullptr;
  EXPECT_EQ(dict.doubleDoubleQuotes(quoted.get(), &out), nullptr);
  auto doubled = Ref<Text>::adopt(out);
  EXPECT_STREQ(doubled->chars(), "a\"\"b");
  auto plain = text("ab");
  // With nothing to double, no new text is made: the argument itself comes back with a count
  // added, so the caller releases the result in the same way in both cases.
  EXPECT_EQ(dict.doubleDoubleQuotes(plain.get(), &out), nullptr);
  auto same = Ref<Text>::adopt(out);
  EXPECT_EQ(same.get(), plain.get());
  Ref<Status> missing = Ref<Status>::adopt(dict.doubleDoubleQuotes(nullptr, &out));
  EXPECT_EQ(codeOf(missing.get()), 0x40050008u);

  // Only blanks at the two ends go; inner blanks stay, and a leading tab is kept. A text of
  // nothing but blanks becomes empty.
  const std::pair<const char*, const char*> trims[] = {
      {"  ab c  ", "ab c"}, {"   ", ""}, {"\tab ", "\tab"}, {"", ""}};
  for (auto [before, after] : trims) {
    std::string buffer = before;
    // Trims in place, inside the buffer of the string. The string's own length does not change, so
    // the result must be read through c_str().
    QdODBCDict::trimBlanks(buffer.data());
    EXPECT_STREQ(buffer.c_str(), after);
  }
}

class DictionaryOnEngine : public CatalogEngineTest {
 protected:
  // The answer as text, or the status message when it fails.
  std::string info(int32_t infoType) {
    // The value can be a text or a number, so it is put in a one-cell table for cellText to print.
    // A leading "! " marks a failure and keeps it apart from an answer with the same words.
    auto type = Ref<Number>::adopt(new Number(infoType));
    Datum* value = nullptr;
    Ref<Status> status = Ref<Status>::adopt(dict().getInfo(capsule_, type.get(), &value));
    auto owned = Ref<Datum>::adopt(value);
    if (status) return std::string("! ") + status->message();
    auto table = Ref<Table>::adopt(new Table(1, 1));
    table->setCell(0, 0, value);
    return cellText(*table, 0, 0);
  }
};

TEST_F(DictionaryOnEngine, InformationValuesFromTheFileAndTheConnection) {
  EXPECT_EQ(info(30), "120");
  // The adjusted value is stored in the shared table; adjusting it again on each request would
  // make this second answer larger.
  EXPECT_EQ(info(30), "120");  // multiplied once
  EXPECT_EQ(info(31), "32");
  EXPECT_EQ(info(35), "160");
  EXPECT_EQ(info(1), std::to_string(capsule_->getMaxCursors()));
  EXPECT_EQ(info(2), "two");
  auto qualifier = Ref<Datum>::adopt(capsule_->getCurrentQualifier());
  EXPECT_EQ(info(16), static_cast<Text*>(qualifier.get())->chars());
  EXPECT_EQ(info(18).rfind("1.0.", 0), 0u) << info(18);
  EXPECT_EQ(info(1013), "1.0");
  // A type inside the range but without a value gets another message than a type outside it. Type
  // 1013 is held in row 115, the last of the file, so 1014 falls just past the end.
  EXPECT_EQ(info(1000), "! The requested value is not available.");
  EXPECT_EQ(info(3), "! The requested value is not available.");
  EXPECT_EQ(info(-1), "! Argument value out of range.");
  EXPECT_EQ(info(500), "! Argument value out of range.");
  EXPECT_EQ(info(1014), "! Argument value out of range.");  // the file has 116 rows

  // 1013 is asked of the connection on every request, whatever the row holds.
  Datum* whole = nullptr;
  // A null type asks for everything: the answer is a table whose cell (0, 0) holds the information
  // table and whose cell (0, 1) holds a second table with one column.
  ASSERT_EQ(dict().getInfo(capsule_, nullptr, &whole), nullptr);
  auto wholeTable = Ref<Datum>::adopt(whole);
  auto* answer = static_cast<Table*>(whole);
  auto* information = static_cast<Table*>(answer->getCell(0, 0));
  // The same object as the shared table, not a copy, so the setCell below changes what later
  // requests find there.
  EXPECT_EQ(information, QdODBCDict::informationTable());
  EXPECT_EQ(cellText(*information, 30, 0), "120");
  EXPECT_EQ(static_cast<Table*>(answer->getCell(0, 1))->getNumCols(), 1);
  information->setCell(115, 0, "stale");
  EXPECT_EQ(info(1013), "1.0");

  // Without a place for the answer the request is refused, even though a null type is allowed.
  EXPECT_EQ(codeOf(dict().getInfo(capsule_, nullptr, nullptr)), 0x40050003u);
}

TEST_F(DictionaryOnEngine, ANameLengthRowThatIsNoNumberCachesNothing) {
  {
    std::ofstream file("getinfo.zvs", std::ios::trunc);
    // Forty rows of 7 with a text in row 33. The request is for type 30, whose own row is a proper
    // number, so it is the loading of the file that fails and not the lookup.
    for (int row = 0; row < 40; ++row) file << (row == 33 ? "\"x\"" : "7") << ";\n";
  }
  EXPECT_EQ(info(30), "! Argument value out of range.");
  EXPECT_EQ(QdODBCDict::informationTable(), nullptr);
  // Since nothing was cached, the next request opens the file again and now reports it as missing.
  // A half-loaded table would have answered 7 or a multiple of it.
  fs::remove("getinfo.zvs");
  EXPECT_EQ(info(30), "! Unable to open file: getinfo.zvs");
}

TEST_F(DictionaryOnEngine, VersionIsZeroesWhenTheTemplateIsGoneOrFails) {
  auto noVersion = tableOf("\"TablesAssocs\", \"SELECT 1\";");
  EXPECT_EQ(
      [&] {
        // This first call makes the dictionary with the table that lacks the version template; the
        // dict() inside info() then returns that same dictionary.
        dict(noVersion.get());
        return info(18);
      }(),
      "0.0.0.0");
  // Drops the kept dictionary, so that the ones made below stand alone, each with its own syntax
  // table.
  dict_.reset();
  auto failing = tableOf("\"QuendrixVersion\", \"SELECT nonsense FROM nowhere\";");
  QdODBCDict failingDict(failing.get(), nullptr, 0);
  Text* version = nullptr;
  // A query that fails is not reported: the status is null and the version is all zeroes. A caller
  // can tell only by the text.
  ASSERT_EQ(failingDict.getDatabaseVersion(capsule_, &version), nullptr);
  EXPECT_STREQ(Ref<Text>::adopt(version)->chars(), "0.0.0.0");
  // A valid query whose condition is false: it runs without error but gives no row, which leads to
  // the same zeroes.
  auto empty = tableOf("\"QuendrixVersion\", \"SELECT 'x' WHERE 0\";");
  QdODBCDict emptyDict(empty.get(), nullptr, 0);
  ASSERT_EQ(emptyDict.getDatabaseVersion(capsule_, &version), nullptr);
  EXPECT_STREQ(Ref<Text>::adopt(version)->chars(), "0.0.0.0");

  QdODBCDict good(syntax_.get(), nullptr, 0);
  Text* first = nullptr;
  Text* second = nullptr;
  ASSERT_EQ(good.getDatabaseVersion(capsule_, &first), nullptr);
  ASSERT_EQ(good.getDatabaseVersion(capsule_, &second), nullptr);
  EXPECT_EQ(first, second);  // held once the query succeeded
  EXPECT_EQ(std::string(first->chars()).find_first_not_of("0123456789."), std::string::npos);
  // Both pointers name one text, but each call added a count for its caller, so it takes two
  // releases.
  first->release();
  second->release();
}

TEST_F(DictionaryOnEngine, ProceduresAreEmptyAndTypeInfoIsTheFileReadOnce) {
  // The requests run over a scripted cursor with no rows, so the rows found below cannot come from
  // a query made through it.
  ScriptedCursor cursor;
  auto ask = [&](Table* asked, Ref<Table>& data, Ref<Table>& description) {
    Table* d = nullptr;
    Table* e = nullptr;
    Ref<Status> status = Ref<Status>::adopt(dict().catalogRequest(&cursor, asked, &d, &e));
    data = Ref<Table>::adopt(d);
    description = Ref<Table>::adopt(e);
    return status;
  };
  Ref<Table> data, description;
  for (int32_t code : {115, 116}) {
    EXPECT_EQ(ask(request(code).get(), data, description).get(), nullptr);
    EXPECT_EQ(data->getNumRows(), 0);
    // The empty answers still have their full column sets, so a caller can describe them as usual.
    EXPECT_EQ(data->getNumCols(), code == 115 ? 8 : 13);
  }

  auto wanted = request(117);
  wanted->setCell(0, 2, int32_t{4});  // the type asked for is not consulted
  EXPECT_EQ(ask(wanted.get(), data, description).get(), nullptr);
  ASSERT_EQ(data->getNumRows(), 11);
  EXPECT_EQ(data->getNumCols(), 15);
  EXPECT_EQ(cellText(*data, 0, 0), "CHAR");
  EXPECT_EQ(cellText(*data, 10, 0), "VARCHAR");
  EXPECT_EQ(cellText(*data, 10, 1), "12");

  // With the file gone, the 11 rows can only come from the table this dictionary kept.
  fs::remove("typeinfo.zvs");  // a second request does not read the file again
  Ref<Table> again;
  EXPECT_EQ(ask(request(117).get(), again, description).get(), nullptr);
  EXPECT_EQ(again->getNumRows(), 11);

  // The kept table belongs to one dictionary, unlike the information table, which is shared. A new
  // dictionary has to read the file, fails, and leaves the pointer null.
  QdODBCDict other(syntax_.get(), nullptr, 0);
  Table* types = nullptr;
  Ref<Status> unreadable = Ref<Status>::adopt(other.getTypeInfoTable(&types));
  EXPECT_EQ(codeOf(unreadable.get()), 0x40040006u);
  EXPECT_EQ(types, nullptr);
}

}  // namespace

namespace {

TEST_F(DictionaryOnEngine, OutsideARequestOwnQueriesGetAFreshCursorOfTheCapsule) {
  ScriptedCursor requestCursor;
  Table* data = nullptr;
  Table* description = nullptr;
  // Any request will do; it makes the dictionary hold the scripted cursor for a while, so the
  // check below can show that it was let go.
  Ref<Status>::adopt(
      dict().catalogRequest(&requestCursor, request(115).get(), &data, &description));
  Ref<Table>::adopt(data);
  Ref<Table>::adopt(description);
  Cursor* own = nullptr;
  ASSERT_EQ(dict().getCursor(&own), nullptr);
  ASSERT_TRUE(own);
  EXPECT_NE(own, &requestCursor);
  Cursor* found = nullptr;
  // The capsule finds the new cursor under number 0, which shows that it was allocated there and
  // not made by the dictionary alone.
  EXPECT_EQ(capsule_->getCursor(0, &found), nullptr);
  EXPECT_EQ(found, own);
  // Releasing gives the cursor back to the capsule, so the same lookup now fails and own must not
  // be used any more.
  dict().releaseCursor(own);
  EXPECT_EQ(codeOf(capsule_->getCursor(0, &found)), 0x40240006u);
}

}  // namespace

namespace {

TEST(TableSLists, ThePlaceHolderBecomesTheQuotedName) {
  // The name is A"B: its quote is doubled and the whole is put in quotes, giving "A""B". That text
  // replaces the question mark wherever it stands, inside parentheses or at the end. A template
  // without a question mark is not kept at all: the quoted name alone becomes the statement.
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT zv_table_slists(?)", "SELECT zv_table_slists(\"A\"\"B\")"},
      {"SELECT lists FOR ?", "SELECT lists FOR \"A\"\"B\""},
      {"SELECT nothing", "\"A\"\"B\""},
  };
  for (auto [templateText, expected] : cases) {
    auto syntax = tableOf(std::string("\"TableSLists\", \"") + templateText + "\";");
    QdODBCDict dict(syntax.get(), nullptr, 0);
    Text* statement = nullptr;
    ASSERT_EQ(dict.tableSListsStatement(text("A\"B").get(), &statement), nullptr);
    EXPECT_STREQ(Ref<Text>::adopt(statement)->chars(), expected);
  }
}

}  // namespace
