// The catalog base: the column sets and description tables of every request, the request entry
// point's refusals, the template run over a scripted cursor, the cursor of the dictionary's own
// queries, the template lookup and the search patterns.
#include "catalog/odbcdict.h"

#include <gtest/gtest.h>

#include "catalogtest.h"
#include "common/servererrors.h"

using namespace catalogtest;

namespace {

// The base with runs that answer at once, except Tables, which keeps the base's template run
// over a template and a post-process of its own.
class TestDict : public ODBCDict {
 public:
  explicit TestDict(Table* syntax = nullptr) : ODBCDict(syntax, 0) {}
  Status* getTypeInfoTable(Table** table) override {
    *table = nullptr;
    return nullptr;
  }
  Status* columns(Cursor*, Table*, Table* data) override { return data->resize(0, 13); }
  Status* specialColumns(Cursor*, Table*, Table*) override { return nullptr; }
  Status* statistics(Cursor*, Table*, Table*) override { return nullptr; }
  // Asks for a cursor in the middle of a request and succeeds only if it is the one the request
  // was made with, so a null status already proves the sharing. The pointer is kept for the test
  // to compare.
  Status* procedures(Cursor* cursor, Table*, Table*) override {
    Cursor* own = nullptr;
    Ref<Status>::adopt(getCursor(&own));
    cursorDuringRequest = own;
    releaseCursor(own);
    return cursor == own ? nullptr : &serverError(ServerError::cursorNotFound);
  }
  Status* procedureColumns(Cursor*, Table*, Table*) override { return nullptr; }
  // Fails without touching the data table, so whatever the caller finds in that table was put
  // there before the run.
  Status* getTypeInfo(Cursor*, Table*, Table*) override {
    return &serverError(ServerError::argumentOutOfRange);
  }
  // Text and parameters are handed out even when templateStatus is set, so a run that stops here
  // stops because of the status, not because of a null text.
  Status* tablesTemplate(Table*, Text** text, Table** parameters) override {
    *text = new Text("SELECT 1");
    *parameters = new Table(1, 4);
    return templateStatus;
  }
  // Records the row count it was given, or -1 for null rows, then sizes the data to one row. It
  // returns an error on purpose: the caller is expected to drop it.
  Status* tablesPostProcess(AbsTable* rows, Table* data) override {
    postProcessedRows = rows ? rows->getNumRows() : -1;
    Ref<Status>::adopt(data->resize(1, 5));
    return &serverError(ServerError::argumentOutOfRange);
  }

  Status* templateStatus = nullptr;
  // Stays -2 until the post-process runs, which keeps "not called" apart from -1 for null rows and
  // 0 for an empty fetch.
  int32_t postProcessedRows = -2;
  Cursor* cursorDuringRequest = nullptr;
};

// Owns what one request handed out; an empty reference means that nothing was handed out.
struct Answer {
  Ref<Status> status;
  Ref<Table> data;
  Ref<Table> description;
};

// Both pointers start as null, so a refusal that writes neither shows up as empty references.
// Adopting takes over the caller's count, and nothing has to be released by the tests.
Answer ask(ODBCDict& dict, Cursor* cursor, Table* request) {
  Table* data = nullptr;
  Table* description = nullptr;
  Answer answer;
  answer.status = Ref<Status>::adopt(dict.catalogRequest(cursor, request, &data, &description));
  answer.data = Ref<Table>::adopt(data);
  answer.description = Ref<Table>::adopt(description);
  return answer;
}

// Columns 2 to 8 and 14 of a description row: type, length, precision, scale, display size,
// nullable, unsigned, type name.
std::string describedAs(const Table& description, int32_t row) {
  // A blank follows each cell, the last one too, which is why the expected strings end in a blank.
  std::string out;
  for (int32_t col : {2, 3, 4, 5, 6, 7, 8, 14}) out += cellText(description, row, col) + " ";
  return out;
}

TEST(CatalogRequest, EveryRequestGetsItsColumnSetDescribed) {
  struct Case {
    int32_t code, columns;
    const char* lastColumn;
  };
  // The number is both the row count of the description and the column count of the data: request
  // 111 has 5 columns, so its last one, REMARKS, is described in row 4.
  const Case cases[] = {{111, 5, "REMARKS"},        {112, 13, "SELECT_ORDER"},
                        {113, 8, "PSEUDO_COLUMN"},  {114, 13, "FILTER_CONDITION"},
                        {115, 8, "PROCEDURE_TYPE"}, {116, 13, "REMARKS"},
                        {117, 15, "MAXIMUM_SCALE"}};
  ScriptedCursor cursor;
  TestDict dict;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The status is not looked at here, because request 117 fails in this class and must still be
    // described.
    Answer answer = ask(dict, &cursor, request(c.code).get());
    ASSERT_TRUE(answer.description && answer.data);
    EXPECT_EQ(answer.description->getNumRows(), c.columns);
    EXPECT_EQ(answer.description->getNumCols(), 19);
    EXPECT_EQ(answer.data->getNumCols(), c.columns);
    // The column's name stands in cell 1 and again in cell 18, and it is also the column name of
    // the data table.
    EXPECT_EQ(cellText(*answer.description, c.columns - 1, 1), c.lastColumn);
    EXPECT_EQ(cellText(*answer.description, c.columns - 1, 18), c.lastColumn);
    const Text* name = answer.data->getColumnName(c.columns - 1, 0);
    ASSERT_TRUE(name);
    EXPECT_STREQ(name->chars(), c.lastColumn);
    // These three cells are the same in every row of every request: cell 0 is nil, cell 12 is 1,
    // and cell 15 is an empty text, which is not the same as nil.
    for (int32_t row = 0; row < c.columns; ++row) {
      EXPECT_EQ(cellText(*answer.description, row, 0), "<nil>");
      EXPECT_EQ(cellText(*answer.description, row, 12), "1");
      EXPECT_EQ(cellText(*answer.description, row, 15), "");
    }
  }
}

TEST(CatalogRequest, DescriptionRowsFollowTheTypes) {
  struct Case {
    int32_t code, row;
    const char* expected;
  };
  // Rows count from 0, so {111, 2} is the third column of Tables: type 12, length and precision
  // 128, no scale, display size 128, nullable 1, unsigned 1, VARCHAR. Character types have a nil
  // scale, while the integer types have scale 0. FILTER_CONDITION is a VARCHAR with length 0.
  const Case cases[] = {
      {111, 2, "12 128 128 <nil> 128 1 1 VARCHAR "},
      {112, 4, "5 2 5 0 5 0 0 SMALLINT "},       // DATA_TYPE
      {112, 6, "4 4 10 0 10 1 1 INTEGER "},      // PRECISION
      {114, 9, "1 1 1 <nil> 1 1 1 CHAR "},       // COLLATION
      {114, 12, "12 0 0 <nil> 0 1 1 VARCHAR "},  // FILTER_CONDITION
      {117, 13, "5 2 5 0 5 1 0 SMALLINT "},      // MINIMUM_SCALE
  };
  ScriptedCursor cursor;
  TestDict dict;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.row));
    Answer answer = ask(dict, &cursor, request(c.code).get());
    ASSERT_TRUE(answer.description);
    EXPECT_EQ(describedAs(*answer.description, c.row), c.expected);
  }
}

TEST(CatalogRequest, RefusalsHandOutNothing) {
  ScriptedCursor cursor;
  TestDict dict;
  // The codes next to the accepted range 111 to 117, one on each side.
  for (int32_t code : {110, 118}) {
    Answer answer = ask(dict, &cursor, request(code).get());
    EXPECT_EQ(codeOf(answer.status.get()), 0x40250001u);
    EXPECT_FALSE(answer.data);
    EXPECT_FALSE(answer.description);
  }
  // A missing cursor and a missing request table give the same code, which differs from the one
  // for an unknown request.
  EXPECT_EQ(codeOf(ask(dict, nullptr, request(111).get()).status.get()), 0x40050003u);
  EXPECT_EQ(codeOf(ask(dict, &cursor, nullptr).status.get()), 0x40050003u);

  // A request table that already carries an error is not run. Its own status object comes back,
  // not a copy, and the cursor still shows -1 because nothing was executed.
  auto carrying = request(111);
  auto sent = Ref<Status>::adopt(ErrorStatus::create(0x40240099, true, "DAZOVUDA", "sent"));
  carrying->setStatus(sent.get());
  Answer answer = ask(dict, &cursor, carrying.get());
  EXPECT_EQ(answer.status.get(), sent.get());
  EXPECT_EQ(cursor.executedKind, -1);
}

TEST(CatalogRequest, AFailedRunStillHandsOverBothTables) {
  ScriptedCursor cursor;
  TestDict dict;
  // Request 117 goes to getTypeInfo, which here only returns an error. The 10 rows were therefore
  // made before the run, and a caller must look at the status before trusting them.
  Answer answer = ask(dict, &cursor, request(117).get());
  EXPECT_EQ(codeOf(answer.status.get()), 0x4024002Du);
  EXPECT_TRUE(answer.data && answer.description);
  EXPECT_EQ(answer.data->getNumRows(), 10);
}

TEST(CatalogRequest, TheRequestCursorServesOnlyWhileTheRequestRuns) {
  ScriptedCursor cursor;
  TestDict dict;
  Answer answer = ask(dict, &cursor, request(115).get());
  EXPECT_EQ(answer.status.get(), nullptr);
  EXPECT_EQ(dict.cursorDuringRequest, &cursor);
  // Starts as a non-null pointer, so the null found afterwards shows that getCursor wrote it. It
  // also shows that the request's cursor is forgotten once the request ends.
  Cursor* after = &cursor;
  EXPECT_EQ(dict.getCursor(&after), nullptr);
  EXPECT_EQ(after, nullptr);  // no capsule to allocate from
}

TEST(TemplateRun, ExecutesFetchesAndPostProcesses) {
  ScriptedCursor cursor;
  // Three rows with an end-of-data status is how a complete fetch looks: the rows count and the
  // status is not an error. The post-process sees 3 rows and then sizes the data to 1, the number
  // checked last.
  cursor.fetchedRows = Ref<Table>::adopt(new Table(3, 2));
  cursor.fetchStatus = Ref<Status>::share(&serverError(ServerError::endOfData));
  TestDict dict;
  Answer answer = ask(dict, &cursor, request(111).get());
  EXPECT_EQ(answer.status.get(), nullptr);  // end of data dropped, post-process status too
  EXPECT_EQ(cursor.executedKind, 15);
  EXPECT_EQ(cursor.executedText, "SELECT 1");
  EXPECT_TRUE(cursor.executedWithParameters);
  // The limit -1 is handed to the cursor unchanged; the scripted cursor starts with 0, so the
  // check also proves that a fetch took place.
  EXPECT_EQ(cursor.fetchLimit, -1);
  EXPECT_EQ(dict.postProcessedRows, 3);
  EXPECT_EQ(answer.data->getNumRows(), 1);
}

TEST(TemplateRun, StopsAtTheFirstFailingStep) {
  // One dictionary serves all the blocks, so postProcessedRows is still -2 in the third only if
  // none of the three runs reached the post-process.
  TestDict dict;
  {
    ScriptedCursor cursor;
    dict.templateStatus = &serverError(ServerError::dataTruncated);  // a warning stops it too
    EXPECT_EQ(codeOf(ask(dict, &cursor, request(111).get()).status.get()), 0x30260004u);
    EXPECT_EQ(cursor.executedKind, -1);
    dict.templateStatus = nullptr;
  }
  {
    // The default fetch limit of 0 shows that a failed execution is not followed by a fetch.
    ScriptedCursor cursor;
    cursor.execStatus = Ref<Status>::share(&serverError(ServerError::featureNotProvided));
    EXPECT_EQ(codeOf(ask(dict, &cursor, request(111).get()).status.get()), 0x40260021u);
    EXPECT_EQ(cursor.fetchLimit, 0);
  }
  {
    // Of the fetch statuses, end of data lets the run go on, as the test above shows; this one
    // ends it and is returned to the caller.
    ScriptedCursor cursor;
    cursor.fetchStatus = Ref<Status>::share(&serverError(ServerError::noMoreResultSets));
    EXPECT_EQ(codeOf(ask(dict, &cursor, request(111).get()).status.get()), 0x10240008u);
    EXPECT_EQ(dict.postProcessedRows, -2);
  }
  // The first call reaches the override of columns, which succeeds. The second names the base
  // class and so bypasses the override: the base itself answers that the request is not provided.
  ScriptedCursor cursor;
  EXPECT_EQ(codeOf(ask(dict, &cursor, request(112).get()).status.get()), 0u);
  TestDict base;
  EXPECT_EQ(codeOf(base.ODBCDict::columns(&cursor, nullptr, nullptr)), 0x40250007u);
}

TEST(SqlTypeName, CoversMinusSevenToTwelve) {
  // Both ends of the range and some codes between them. The codes just outside, 13 and -8, give a
  // null pointer, so a caller must test the result before using it.
  const std::pair<int16_t, const char*> cases[] = {
      {-7, "BIT"}, {-1, "LONG VARCHAR"}, {0, "NULL"}, {5, "SMALLINT"}, {12, "VARCHAR"}};
  for (auto [code, name] : cases) {
    auto text = Ref<Text>::adopt(ODBCDict::sqlTypeName(code));
    ASSERT_TRUE(text) << code;
    EXPECT_STREQ(text->chars(), name);
  }
  EXPECT_EQ(ODBCDict::sqlTypeName(13), nullptr);
  EXPECT_EQ(ODBCDict::sqlTypeName(-8), nullptr);
}

TEST(Templates, LookupIsExactFirstThenCaseInsensitive) {
  // Each mixed-case name is preceded by a row that differs only in case. A search that took the
  // first case-insensitive hit would answer "lower" and "upper" instead of "exact" and "second".
  auto syntax = tableOf(
      "\"tablesassocs\", \"lower\";\n\"TablesAssocs\", \"exact\";\n"
      "\"SavedLists\", \"\";\n\"TABLESNAMVS\", \"upper\";\n\"TablesNAMVs\", \"second\";");
  TestDict dict(syntax.get());
  // Returns the template, or the message if the lookup fails; the text is read only when there is
  // no status, since a failed lookup may leave it null.
  auto lookup = [&](Text& type) {
    Text* text = nullptr;
    Ref<Status> status = Ref<Status>::adopt(dict.getTemplate(&type, &text));
    auto owned = Ref<Text>::adopt(text);
    return status ? std::string(status->message()) : std::string(owned->chars());
  };
  EXPECT_EQ(lookup(templatetype::tablesAssocs()), "exact");
  EXPECT_EQ(lookup(templatetype::tablesNAMVs()), "second");
  // A row with an empty template counts as a missing one.
  EXPECT_EQ(lookup(templatetype::savedLists()),
            "The syntax file is missing a template of type \"SavedLists\".");
  // The message shows the type with 16 characters, so the name of this longer type ends early.
  EXPECT_EQ(lookup(templatetype::tablesAssocsInSchema()),
            "The syntax file is missing a template of type \"TablesAssocsInSc\".");

  // With no exact row the other spelling is accepted. The result is the text object of the syntax
  // table itself with a count added for the caller, so it must be released but not changed.
  auto lowerOnly = tableOf("\"tablesassocs\", \"lower\";");
  TestDict lower(lowerOnly.get());
  Text* text = nullptr;
  EXPECT_EQ(lower.getTemplate(&templatetype::tablesAssocs(), &text), nullptr);
  auto owned = Ref<Text>::adopt(text);
  EXPECT_EQ(text, lowerOnly->getCell(0, 1));  // the table's own text

  Ref<Status> missing =
      Ref<Status>::adopt(lower.getTemplate(&templatetype::quendrixVersion(), &text));
  EXPECT_EQ(codeOf(missing.get()), 0x700E00DEu);
  EXPECT_EQ(missing->severity(), 7);
  EXPECT_STREQ(missing->facilityName(), "DBACCERR");
}

// Pattern, name, expected answer: 1 match, 0 no match, -1 invalid pattern.
struct PatternCase {
  // Written as C++ literals, so each backslash of the pattern appears doubled.
  const char* pattern;
  const char* name;
  int expected;
};

// Only %, _ and the backslash are special, and case counts. The characters of regular expressions
// stand for themselves: A* matches "A*" but not "AA". A backslash must be followed by %, _ or
// another backslash, so "A\\" and "A\\B" are invalid. In "A\\\\%" the first two backslashes of the
// pattern make one literal backslash and the % stays a wildcard, so it matches A\xy but not AB.
constexpr PatternCase kPatternCases[] = {
    {"%", "ABC", 1},        {"%", "", 1},        {"", "", 1},         {"", "A", 0},
    {"A_C", "ABC", 1},      {"A_C", "ABBC", 0},  {"A_C", "abc", 0},   {"A%", "ABC", 1},
    {"A%", "BA", 0},        {"%A", "BA", 1},     {"%A", "ABA", 1},    {"A.B", "A.B", 1},
    {"A.B", "AXB", 0},      {"A*", "A*", 1},     {"A*", "AA", 0},     {"A[1]", "A[1]", 1},
    {"A[1]", "A1", 0},      {"A\\_C", "A_C", 1}, {"A\\_C", "ABC", 0}, {"A\\%", "A%", 1},
    {"A\\%", "AB", 0},      {"A\\", "A", -1},    {"A\\B", "AB", -1},  {"A\\\\%", "A\\", 1},
    {"A\\\\%", "A\\xy", 1}, {"A\\\\%", "AB", 0}, {"A<B", "A<B", 1},   {"A<B", "AB", 0},
    {"A{1}", "A{1}", 1},    {"A{1}", "A", 0},    {"A|B", "A|B", 1},   {"A|B", "A", 0},
    {"A|B", "B", 0},        {"(A)", "(A)", 1},   {"^A$", "^A$", 1},   {"A+", "A+", 1},
    {"A?", "A?", 1},        {"A-Z&", "A-Z&", 1}, {"a\nb", "a\nb", 1}, {"_", "", 0},
    {"ABC", "XABC", 0},     {"ABC", "ABCX", 0},  {"ABC", "ABC", 1},   {"ABC", "AbC", 0},
};

TEST(SearchPatterns, MatchTheWholeNameAsTheTableSays) {
  TestDict dict;
  for (const PatternCase& c : kPatternCases) {
    SCOPED_TRACE(std::string("pattern ") + c.pattern + " name " + c.name);
    auto pattern = text(c.pattern);
    auto name = text(c.name);
    // Starts as true, so a name that does not match must have been written as false, and an
    // invalid pattern can be seen to leave the variable alone.
    bool matches = true;
    Ref<Status> status =
        Ref<Status>::adopt(dict.matchesPattern(name.get(), pattern.get(), &matches));
    if (c.expected < 0) {
      EXPECT_EQ(codeOf(status.get()), 0x40240034u);
      EXPECT_TRUE(matches);  // not touched
      EXPECT_FALSE(ODBCDict::isValidPattern(pattern.get()));
    } else {
      EXPECT_EQ(status.get(), nullptr) << status->message();
      EXPECT_EQ(matches, c.expected == 1);
    }
  }
}

TEST(SearchPatterns, InvalidPatternMessageAndNonTexts) {
  auto pattern = text("AB\\C");
  Ref<Status> status = Ref<Status>::adopt(ODBCDict::checkPattern(pattern.get()));
  ASSERT_TRUE(status);
  EXPECT_STREQ(status->message(),
               "The search pattern argument AB\\C contains an escape character which is not "
               "itself escaped and which is not followed by %, _, nor the escape character.");
  EXPECT_EQ(ODBCDict::checkPattern(text("A\\%").get()), nullptr);

  TestDict dict;
  // A number passed where a text is expected. The cast gets it past the compiler, so the refusal
  // has to come from a check of the object's class at run time, made before any characters are
  // read.
  auto number = Ref<Number>::adopt(new Number(int32_t{1}));
  bool matches = true;
  EXPECT_FALSE(ODBCDict::isValidPattern(number.get()));
  Ref<Status> notText = Ref<Status>::adopt(
      dict.matchesPattern(text("A").get(), reinterpret_cast<Text*>(number.get()), &matches));
  EXPECT_EQ(codeOf(notText.get()), 0x40050008u);
  EXPECT_TRUE(matches);
}

}  // namespace
