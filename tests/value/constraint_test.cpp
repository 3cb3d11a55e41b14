/*
 * Pins down how constraints turn text into values, score one another, convert values and compare.
 * A constraint makes a value with makeDatum(), and the outcome is read from the status of that
 * value, compared by address with shared status objects. New objects come with a reference that
 * the caller adopts or unrefs; empty text gives the shared nil value instead, which the tests only
 * compare by address. The templates near the end run one set of format or equality checks over
 * several constraint classes.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "object/ref.h"
#include "valuetest.h"
#include "value/datetimeconstraint.h"
#include "value/decimalconstraint.h"
#include "value/extdatumfile.h"
#include "value/intervalconstraint.h"
#include "value/moneyconstraint.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/numberconstraint.h"
#include "value/text.h"
#include "value/textconstraint.h"

using valuetest::text;

namespace {

std::string printed(const Object& object) {
  std::ostringstream out;
  object.printOn(out);
  return out.str();
}

TEST(NumberConstraint, MakeDatum) {
  EXPECT_EQ(NumberConstraint(2).makeDatum(""), &nilDatum());
  // A failed conversion still yields a Number, so the status has to be looked at, not just the
  // value. 40000 is over the signed 16-bit limit of 32767 and becomes 0 with an overflow; 1e39 is
  // held at the largest float value with an overflow; 3000000000 is over the signed 32-bit limit
  // and is kept as unsigned.
  const struct {
    int16_t typeCode;
    const char* text;
    Number::Type type;
    const char* value;
    Status* status;
  } cases[] = {
      {1, "42", Number::kSigned, "42", &successStatus()},
      {1, "40000", Number::kSigned, "0", &overflowStatus()},
      {3, "1e39", Number::kDouble, "3.40282346638529e+38", &overflowStatus()},
      {2, "x", Number::kSigned, "0", &integerFormatStatus()},
      {-1, "5", Number::kSigned, "0", &badArgumentStatus()},
      {12, "3000000000", Number::kUnsigned, "3000000000", &successStatus()},
  };
  for (const auto& c : cases) {
    // adopt() takes over the reference that makeDatum() returns, so the value is released at the
    // end of each round. The cast below relies on the ASSERT that follows.
    Ref<Datum> made = Ref<Datum>::adopt(NumberConstraint(c.typeCode).makeDatum(c.text));
    ASSERT_TRUE(made->isKindOf(Number::desc()));
    EXPECT_EQ(static_cast<Number*>(made.get())->numberType(), c.type) << c.text;
    EXPECT_EQ(text(*made), c.value);
    EXPECT_EQ(made->getStatus(), c.status) << c.text;
  }
}

// For type codes 3 and 4 the two ways to ask for the scale differ: getPrecisionScale() gives -1
// and valueScale() gives -1024. The 99s show that both outputs were really written.
TEST(NumberConstraint, PrecisionScaleAndPrinting) {
  const struct {
    int16_t typeCode, precision, scale, valueScale;
  } cases[] = {{1, 5, 0, 0}, {2, 10, 0, 0}, {3, 6, -1, -1024}, {4, 15, -1, -1024}};
  for (const auto& c : cases) {
    NumberConstraint constraint(c.typeCode);
    int16_t p = 99, s = 99;
    constraint.getPrecisionScale(&p, &s);
    EXPECT_EQ(p, c.precision);
    EXPECT_EQ(s, c.scale);
    EXPECT_EQ(constraint.valuePrecision(), c.precision);
    EXPECT_EQ(constraint.valueScale(), c.valueScale);
    EXPECT_EQ(constraint.valueDataType(), c.typeCode);
  }
  // A type code without precision and scale leaves the caller's variables as they were, so callers
  // have to set them first. Two different start values also show that the outputs are not swapped
  // or copied into each other.
  int16_t p = 99, s = 98;
  NumberConstraint(7).getPrecisionScale(&p, &s);
  EXPECT_EQ(p, 99);
  EXPECT_EQ(s, 98);
  EXPECT_EQ(NumberConstraint(7).valuePrecision(), 0);
  EXPECT_EQ(NumberConstraint(7).valueScale(), 0);
  EXPECT_EQ(NumberConstraint(2).valueLength(), 0u);
  EXPECT_EQ(printed(NumberConstraint(2)), "Number Constraints: typeCode=2,format=NULL");
  EXPECT_EQ(text(NumberConstraint(2)), "Number Constraints: typeCode=2,format=NULL");
  EXPECT_EQ(NumberConstraint().typeCode(), -1);
}

TEST(MatchScore, NumericAndTextLengths) {
  EXPECT_EQ(NumberConstraint(2).matchScore(NumberConstraint(2)), 100);
  EXPECT_EQ(NumberConstraint(1).matchScore(NumberConstraint(2)), 33);
  EXPECT_EQ(NumberConstraint(3).matchScore(NumberConstraint(4)), 5);
  EXPECT_EQ(NumberConstraint(2).matchScore(TextConstraint(10)), 0);
  // No precision or scale on either side: the weights add up to 0.
  EXPECT_EQ(NumberConstraint(7).matchScore(NumberConstraint(-1)), 100);
  EXPECT_EQ(NumberConstraint(7).matchScore(NumberConstraint(2)), 1);

  // The score falls as the lengths move apart and does not stop at 0: 10 against 20 gives 33,
  // against 30 gives 1 and against 100 gives -63. A nonzero score is therefore not yet a match.
  EXPECT_EQ(TextConstraint(10).matchScore(TextConstraint(10)), 100);
  EXPECT_EQ(TextConstraint(10).matchScore(TextConstraint(20)), 33);
  EXPECT_EQ(TextConstraint(10).matchScore(TextConstraint(30)), 1);
  EXPECT_EQ(TextConstraint(10).matchScore(TextConstraint(100)), -63);
  EXPECT_EQ(TextConstraint(0).matchScore(TextConstraint(0)), 100);
  EXPECT_EQ(TextConstraint(10).matchScore(NumberConstraint(2)), 0);

  // The score depends on which side is asked. A file constraint gives a plain text constraint 0,
  // while a text constraint scores a file constraint by length as if it were text.
  EXPECT_EQ(ExtDatumFileConstraint(10).matchScore(TextConstraint(10)), 0);
  EXPECT_EQ(TextConstraint(10).matchScore(ExtDatumFileConstraint(20)), 33);
  EXPECT_EQ(ExtDatumFileConstraint(10).matchScore(ExtDatumFileConstraint(10)), 100);
}

// Text that is too long is cut and marked with a status, not refused. A length of 0 is a real
// limit here: "abc" becomes an empty Text with the truncation status, which is not the nil value
// that empty input gives.
TEST(TextConstraint, MakeDatumCutsToTheLength) {
  TextConstraint five(5);
  Ref<Datum> cut = Ref<Datum>::adopt(five.makeDatum("abcdefg"));
  EXPECT_STREQ(static_cast<Text*>(cut.get())->chars(), "abcde");
  EXPECT_EQ(cut->getStatus(), &textTruncatedStatus());
  Ref<Datum> whole = Ref<Datum>::adopt(five.makeDatum("abc"));
  EXPECT_STREQ(static_cast<Text*>(whole.get())->chars(), "abc");
  EXPECT_EQ(whole->getStatus(), &successStatus());
  EXPECT_EQ(five.makeDatum(""), &nilDatum());
  Ref<Datum> none = Ref<Datum>::adopt(TextConstraint(0).makeDatum("abc"));
  EXPECT_EQ(static_cast<Text*>(none.get())->getLength(), 0u);
  EXPECT_EQ(none->getStatus(), &textTruncatedStatus());

  EXPECT_EQ(printed(TextConstraint(10)), "Text Constraints: maxLength=10");
  EXPECT_EQ(five.valueDataType(), 9);
  EXPECT_EQ(five.valueLength(), 5u);
  Ref<Datum> fresh = Ref<Datum>::adopt(five.newValue());
  EXPECT_TRUE(fresh->isKindOf(Text::desc()));
  // A new value starts out null until something is stored in it.
  EXPECT_TRUE(fresh->isNull());
}

TEST(ExtDatumFile, PrintingAndMaking) {
  EXPECT_EQ(printed(ExtDatumFile("/tmp/a")), "<ExtDatumFile,pathname=/tmp/a>");
  EXPECT_EQ(printed(ExtDatumFile("")), "<ExtDatumFile,pathname=>");
  EXPECT_EQ(printed(ExtDatumFileConstraint(260)), "External File Constraints: maxPathLength=260");

  Ref<Datum> cut = Ref<Datum>::adopt(ExtDatumFileConstraint(4).makeDatum("/a/b/c"));
  ASSERT_TRUE(cut->isKindOf(ExtDatumFile::desc()));
  EXPECT_STREQ(static_cast<Text*>(cut.get())->chars(), "/a/b");
  EXPECT_EQ(cut->getStatus(), &textTruncatedStatus());
  // Here a maximum of 0 means no limit, so the path stays whole. In TextConstraint the same 0 cuts
  // everything away.
  Ref<Datum> whole = Ref<Datum>::adopt(ExtDatumFileConstraint(0).makeDatum("/a/b/c"));
  EXPECT_STREQ(static_cast<Text*>(whole.get())->chars(), "/a/b/c");
  EXPECT_EQ(whole->getStatus(), &successStatus());
  EXPECT_EQ(ExtDatumFileConstraint(4).makeDatum(""), &nilDatum());

  // The constraint answers 1000 where TextConstraint answers 9, although the file value itself
  // reports 9 as its data type.
  EXPECT_EQ(ExtDatumFileConstraint(4).valueDataType(), 1000);
  EXPECT_EQ(ExtDatumFile("/x").dataType(), 9);
  Ref<Datum> fresh = Ref<Datum>::adopt(ExtDatumFile("/x").newValue());
  EXPECT_TRUE(fresh->isKindOf(ExtDatumFile::desc()));
  EXPECT_EQ(fresh->getStatus(), &successStatus());
  Ref<Datum> made = Ref<Datum>::adopt(ExtDatumFile::desc().make("/y"));
  EXPECT_TRUE(made->isKindOf(ExtDatumFile::desc()));
}

TEST(DatumConstraint, FormatDatum) {
  TextConstraint constraint(10);
  char buf[16];
  EXPECT_STREQ(constraint.formatDatum(nilDatum(), buf, sizeof buf), "");
  Text nullText("abc");
  nullText.setNull();
  // Null and nil are treated differently: a Text marked null still gives its characters, and only
  // the nil value is formatted as an empty string.
  EXPECT_STREQ(constraint.formatDatum(nullText, buf, sizeof buf), "abc");
  // With a buffer size of 0 nothing may be written, not even a terminator, so the 'g' has to
  // survive.
  char guard[1] = {'g'};
  constraint.formatDatum(nilDatum(), guard, 0);  // falls through to the value's asString
  EXPECT_EQ(guard[0], 'g');
  // Three characters and the terminator: the length is a buffer size, not a string length.
  EXPECT_EQ(constraint.formatLength(Text("abc")), 4u);
}

TEST(DatumConstraint, ConvertNil) {
  NumberConstraint constraint(2);
  Text* asText = nullptr;
  Datum* made = nullptr;
  Text* formatted = nullptr;
  // convert() fills up to three outputs: the source as text, the value made from it, and that
  // value formatted. For nil both texts are new and empty, while the value is the shared nil.
  EXPECT_EQ(constraint.convert(nilDatum(), &asText, &made, &formatted), &successStatus());
  EXPECT_EQ(asText->getLength(), 0u);
  EXPECT_TRUE(asText->isNull());
  EXPECT_EQ(made, &nilDatum());
  EXPECT_EQ(formatted->getLength(), 0u);
  // Only the two texts are released; the nil value in made is shared and was not handed over.
  Text::unref(asText);
  Text::unref(formatted);
}

TEST(DatumConstraint, ConvertValues) {
  NumberConstraint constraint(2);
  Text* asText = nullptr;
  Datum* made = nullptr;
  Text* formatted = nullptr;
  Status* st = constraint.convert(Text(" 42"), &asText, &made, &formatted);
  EXPECT_EQ(st, &successStatus());
  // The source text keeps its leading blank. The blank is gone only after the text has been read
  // as a number and formatted again.
  EXPECT_STREQ(asText->chars(), " 42");
  EXPECT_EQ(made->asInt32(), 42);
  EXPECT_STREQ(formatted->chars(), "42");
  Text::unref(asText);
  Datum::unref(made);
  Text::unref(formatted);

  // Outputs that are not wanted may be null. The pointer in formatted still holds the address
  // released above, so a failed call has to reset it to null, or a caller would release it twice.
  st = constraint.convert(Text("x"), nullptr, nullptr, &formatted);
  EXPECT_EQ(st, &integerFormatStatus());
  EXPECT_EQ(formatted, nullptr);

  // A value converted to text through another constraint.
  st = TextConstraint(3).convert(Number(12345.5), nullptr, &made, &formatted);
  // The number becomes text first and is then cut to three characters. A truncation is reported,
  // but the value and its formatted text are still delivered.
  EXPECT_EQ(st, &textTruncatedStatus());
  EXPECT_STREQ(static_cast<Text*>(made)->chars(), "123");
  EXPECT_STREQ(formatted->chars(), "123");
  Datum::unref(made);
  Text::unref(formatted);
}

TEST(DatumConstraint, ValueDefaults) {
  TextConstraint constraint(1);
  EXPECT_EQ(constraint.typeRank(), 1000);
  EXPECT_EQ(constraint.dataType(), 1000);
  EXPECT_EQ(constraint.printLength(), 128u);
  // As plain values, constraints of different lengths compare as equal. Use isEqualConstraint() to
  // tell them apart.
  EXPECT_EQ(constraint.compare(TextConstraint(2)), 0);
  EXPECT_TRUE(constraint.isEqual(TextConstraint(2)));
  EXPECT_FALSE(constraint.lessThan(TextConstraint(2)));
  EXPECT_EQ(constraint.hash(), 0u);
  EXPECT_EQ(constraint.set(int32_t{1}), &notImplementedStatus());
  // The order matters: set() above only returned its status and left the stored one at success,
  // while dataLength() below has no status to return and stores it in the object.
  EXPECT_EQ(constraint.getStatus(), &successStatus());
  EXPECT_EQ(constraint.dataLength(), 0u);
  EXPECT_EQ(constraint.getStatus(), &notImplementedStatus());
}

// ---- Format texts and equality tests of the constraints

Ref<Text> format(const char* s) { return Ref<Text>::adopt(new Text(s)); }

// The expected text is passed without its last part and has to end in "format=", because "NULL" or
// the format is appended here.
template <class C>
void expectFormatPrintedAndShared(const char* printedWithoutFormat) {
  C constraint;
  EXPECT_EQ(constraint.format(), nullptr);
  EXPECT_EQ(printed(constraint), std::string(printedWithoutFormat) + "NULL");
  const Ref<Text> fmt = format("odbc");
  constraint.setFormat(fmt.get());
  EXPECT_EQ(printed(constraint), std::string(printedWithoutFormat) + "odbc");
  const C copy(constraint);
  // Comparing addresses shows that a copy shares the format text and does not duplicate it.
  EXPECT_EQ(copy.format(), fmt.get());
}

TEST(ConstraintFormat, PrintedAndSharedByCopies) {
  expectFormatPrintedAndShared<NumberConstraint>("Number Constraints: typeCode=-1,format=");
  expectFormatPrintedAndShared<DecimalConstraint>(
      "Decimal Constraints: precision=16,scale=0,fixStyle=2,maxexp=128,miscFlags=0,format=");
  expectFormatPrintedAndShared<MoneyConstraint>(
      "Money Constraints: precision=16,scale=2,fixStyle=2,maxexp=128,miscFlags=0,format=");
  expectFormatPrintedAndShared<DateTimeConstraint>(
      "DateTime Constraints: precFrom=-1,precTo=-1,miscFlags=1,format=");
  expectFormatPrintedAndShared<IntervalConstraint>(
      "Interval Constraints: precTot=-1,precFrom=-1,precTo=-1,miscFlags=0,format=");
}

// Equal to a copy of itself; unequal once a field or the format differs; equal again when the
// other gets an equal format text.
template <class C>
void expectEqualityByFields(const C& base, std::initializer_list<C> differing) {
  EXPECT_TRUE(base.isEqualConstraint(C(base)));
  for (const C& other : differing) EXPECT_FALSE(base.isEqualConstraint(other)) << printed(other);
  C withFormat(base);
  // The temporary Ref dies at the end of this statement, so setFormat() has to hold a reference of
  // its own for the comparisons below.
  withFormat.setFormat(format("iso").get());
  EXPECT_FALSE(base.isEqualConstraint(withFormat));
  EXPECT_FALSE(withFormat.isEqualConstraint(base));
  C sameFormat(base);
  sameFormat.setFormat(format("iso").get());
  EXPECT_TRUE(withFormat.isEqualConstraint(sameFormat));
  // "isox" begins with "iso", which catches a comparison that stops at the end of the shorter
  // text.
  sameFormat.setFormat(format("isox").get());
  EXPECT_FALSE(withFormat.isEqualConstraint(sameFormat));
}

TEST(ConstraintEquality, EveryFieldCounts) {
  // Each listed constraint differs from its base in a single field. A field left out of
  // isEqualConstraint() then fails at a row of its own, and a new field needs a new row.
  expectEqualityByFields(NumberConstraint(2), {NumberConstraint(1)});
  expectEqualityByFields(DecimalConstraint(10, 2, 0, 128, 0),
                         {DecimalConstraint(11, 2, 0, 128, 0), DecimalConstraint(10, 3, 0, 128, 0),
                          DecimalConstraint(10, 2, 1, 128, 0), DecimalConstraint(10, 2, 0, 100, 0),
                          DecimalConstraint(10, 2, 0, 128, 1)});
  expectEqualityByFields(MoneyConstraint(), {MoneyConstraint(16, 0, 2, 128, 0)});
  expectEqualityByFields(DateTimeConstraint(1, 6, 1),
                         {DateTimeConstraint(2, 6, 1), DateTimeConstraint(1, 7, 1),
                          DateTimeConstraint(1, 6, 3)});
  expectEqualityByFields(IntervalConstraint(13, 3, 6, 0),
                         {IntervalConstraint(12, 3, 6, 0), IntervalConstraint(13, 4, 6, 0),
                          IntervalConstraint(13, 3, 7, 0), IntervalConstraint(13, 3, 6, 1)});
  EXPECT_TRUE(TextConstraint(10).isEqualConstraint(TextConstraint(10)));
  EXPECT_FALSE(TextConstraint(10).isEqualConstraint(TextConstraint(11)));
  EXPECT_TRUE(ExtDatumFileConstraint(260).isEqualConstraint(ExtDatumFileConstraint(260)));
  EXPECT_FALSE(ExtDatumFileConstraint(260).isEqualConstraint(ExtDatumFileConstraint(0)));
}

}  // namespace
