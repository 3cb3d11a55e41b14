/*
 * Checks the behaviour that values share through Datum: how the held status decides whether a
 * value is NULL, what an operation answers when the class doesn't support it, and how values of
 * different classes are ordered. Nil values get the closest look, because they sort below texts
 * and numbers and their status can order them among themselves. The common statuses and the two
 * shared nil values are single objects, so many checks compare pointers rather than contents.
 * Tests that watch a reference count create their own ErrorStatus instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "object/ref.h"
#include "valuetest.h"
#include "value/extdatumfile.h"
#include "value/money.h"
#include "value/moneyconstraint.h"
#include "value/namecltn.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/numberconstraint.h"
#include "value/text.h"
#include "value/textconstraint.h"

namespace {

// strcmp fixes the sign of its result but not the size, so both sides are reduced to -1, 0 or 1
// before they are matched.
int sign(int32_t v) { return (v > 0) - (v < 0); }

TEST(DatumStatus, NullRule) {
  Number n(int32_t{1});
  EXPECT_FALSE(n.isNull());
  EXPECT_EQ(n.getStatus(), &successStatus());
  n.setNull();
  EXPECT_TRUE(n.isNull());
  // NULL follows from the flag in the held status. Replacing the status can therefore make the
  // value NULL or bring it back, and nothing survives from setNull.
  n.setStatus(overflowStatus());
  EXPECT_TRUE(n.isNull());
  n.setStatus(textTruncatedStatus());  // a warning without the flag
  EXPECT_FALSE(n.isNull());
  // The severity is the leading hex digit of the code, here the 3 of 0x3002000A.
  EXPECT_EQ(n.severity(), 3);
  EXPECT_EQ(n.getSeverity(), 3);
  EXPECT_EQ(n.statusCode(), 0x3002000Au);
  EXPECT_STREQ(n.statusMessage(), "Text truncated.");
  std::ostringstream out;
  n.printStatusOn(out);
  EXPECT_EQ(out.str(), "Text truncated.");
}

TEST(DatumStatus, SettingTheHeldStatusAgainKeepsItAlive) {
  Ref<Number> n = Ref<Number>::adopt(new Number(int32_t{1}));
  Status* own = ErrorStatus::create(0x40020099, true, "DATUMERR", "mine");
  n->setStatus(own);
  own->release();  // the value holds the only reference now
  ASSERT_EQ(own->refCount(), 1);
  // Dropping the old reference before taking the new one would bring the count from 1 to 0 and
  // destroy the very object being stored.
  n->setStatus(own);
  EXPECT_EQ(own->refCount(), 1);
  EXPECT_STREQ(n->statusMessage(), "mine");
}

TEST(DatumStatus, SharedStatuses) {
  const struct {
    ErrorStatus& status;
    uint32_t code;
    const char* message;
  } cases[] = {
      {notImplementedStatus(), 0x4003001F, "Method not implemented on subclass."},
      {integerFormatStatus(), 0x40020016, "Incorrectly formatted integer."},
      {numberFormatStatus(), 0x40020017, "Incorrectly formatted number."},
      {overflowStatus(), 0x40020018, "Overflow converting a value to a numeric type."},
      {underflowStatus(), 0x4002001A, "Conversion of a value to a numeric type caused an underflow."},
      {truncatedToIntegerStatus(), 0x3002002B, "Floating-point value was truncated to integer."},
      {badArgumentStatus(), 0x70030029, "A bad argument was passed to an internal routine."},
      {nullValueStatus(), 0x0002002A, "NULL value"},
      {conversionFailedStatus(), 0x4003000B, "Conversion to numeric value failed."},
      {textCapTruncatedStatus(), 0x3002002C, "Text truncated to 63,950 characters."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.status.code(), c.code);
    EXPECT_TRUE(c.status.isNull()) << c.message;
    EXPECT_STREQ(c.status.facilityName(), "DATUMERR");
    // The table holds only the end of each message, so text in front of it is allowed.
    EXPECT_TRUE(std::string(c.status.message()).ends_with(c.message)) << c.status.message();
  }
  // The NULL flag doesn't follow from the severity: uniqueNameStatus has a code starting with 4
  // and is not NULL, while textCapTruncatedStatus above starts with 3 and is.
  EXPECT_FALSE(textTruncatedStatus().isNull());
  EXPECT_FALSE(uniqueNameStatus().isNull());
  EXPECT_EQ(uniqueNameStatus().code(), 0x4002002Du);
}

TEST(DatumDefaults, UnimplementedOperationsReport) {
  NilDatum nil;
  Status* st = nullptr;
  EXPECT_EQ(nil.asInt32(&st), 0);
  EXPECT_EQ(st, &successStatus());
  EXPECT_EQ(nil.asDouble(&st), 0.0);
  // A refused set reports through its return value and leaves the status held by the value alone.
  EXPECT_EQ(nil.set("1", 1), &notImplementedStatus());
  EXPECT_EQ(nil.set(1.5), &notImplementedStatus());
  EXPECT_EQ(nil.getStatus(), &successStatus());
  EXPECT_EQ(nil.dataPtr(), nullptr);
  Text target("t");
  // The target comes back even when the assignment is refused, so the caller has to look at the
  // status argument for the outcome.
  EXPECT_EQ(nil.assignTo(&target, &st), &target);
  EXPECT_EQ(st, &notImplementedStatus());
  // copyData takes no status argument, so its refusal is recorded in the value itself.
  EXPECT_EQ(nil.copyData(nullptr, 0, 0), nullptr);
  EXPECT_EQ(nil.getStatus(), &notImplementedStatus());
}

TEST(DatumDefaults, SubStringOfTheTextForm) {
  const Number n(int32_t{123456789});
  char buf[8];
  // The size counts the terminator: 8 bytes take seven digits, and size 3 from offset 4 gives
  // "56". Offsets beyond the nine digits give an empty text.
  EXPECT_STREQ(n.asSubString(buf, 0, sizeof buf), "1234567");
  EXPECT_STREQ(n.asSubString(buf, 4, sizeof buf), "56789");
  EXPECT_STREQ(n.asSubString(buf, 4, 3), "56");
  EXPECT_STREQ(n.asSubString(buf, 126, sizeof buf), "");
  EXPECT_STREQ(n.asSubString(buf, 127, sizeof buf), "");
  EXPECT_EQ(n.asSubString(nullptr, 1, 4), nullptr);
}

TEST(NilDatum, OrderingAndComparisons) {
  NilDatum nil;
  Text text("a");
  Number number(int32_t{1});
  for (const Datum* other : {static_cast<const Datum*>(&text), static_cast<const Datum*>(&number)}) {
    EXPECT_EQ(nil.compare(*other), -1);
    EXPECT_TRUE(nil.lessThan(*other));
    EXPECT_FALSE(nil.greaterThan(*other));
    EXPECT_FALSE(other->lessThan(nil));
  }
  NilDatum second;
  EXPECT_EQ(nil.compare(second), 0);
  EXPECT_FALSE(nil.lessThan(second));
  EXPECT_FALSE(nil.greaterThan(second));

  NilDatum& nullValue = nullValueNilDatum();
  // compare and lessThan differ here: a nil with the "NULL value" status sorts before a plain nil,
  // yet lessThan is false whenever that value takes part.
  EXPECT_EQ(nullValue.compare(nil), -1);
  EXPECT_EQ(nil.compare(nullValue), 1);
  EXPECT_FALSE(nullValue.lessThan(nil));
  EXPECT_FALSE(nil.lessThan(nullValue));
  EXPECT_FALSE(nullValue.lessThan(text));

  NameCltn names;
  EXPECT_EQ(sign(nil.compare(names)), sign(std::strcmp("NilDatum", "NameCltn")));
}

TEST(NilDatum, FormsAndIdentity) {
  NilDatum nil;
  char small[3];
  EXPECT_STREQ(nil.asString(small, sizeof small), "<n");
  char full[8];
  EXPECT_STREQ(nil.asString(full, sizeof full), "<nil>");
  // Five characters of "<nil>" and one more for the terminator.
  EXPECT_EQ(nil.printLength("iso", 1), 6u);
  std::ostringstream out;
  out << nil << ' ' << nullValueNilDatum();
  EXPECT_EQ(out.str(), "<nil> <NULL>");
  EXPECT_EQ(nil.newValue(), &nilDatum());
  EXPECT_EQ(nullValueNilDatum().newValue(), &nilDatum());
  EXPECT_TRUE(nil.isNil());
  // A nil value is NULL although its status is success, so here the class decides and not the
  // status flag.
  EXPECT_TRUE(nil.isNull());
  EXPECT_FALSE(Text().isNil());
  EXPECT_EQ(nil.typeRank(), -1000);
  EXPECT_EQ(nil.dataType(), 0);
  EXPECT_EQ(nilDatum().getStatus(), &successStatus());
  EXPECT_EQ(nilDatum().refCount(), Object::kUncounted);
  EXPECT_EQ(nullValueNilDatum().getStatus(), &nullValueStatus());
  // This query turns false for the "NULL value" status, not for a plain nil, even though isNull is
  // true for both.
  EXPECT_TRUE(nil.isNotNullValue());
  EXPECT_FALSE(nullValueNilDatum().isNotNullValue());
}

TEST(NilDatum, KeepsItsOwnReferenceToTheStatus) {
  Status* own = ErrorStatus::create(0x0002002A, true, "DATUMERR", "NULL value");
  {
    Ref<NilDatum> nil = Ref<NilDatum>::adopt(new NilDatum(own));
    EXPECT_EQ(own->refCount(), 2);
    // The status was created separately from nullValueStatus(), so the order can't rest on the
    // identity of the shared status object.
    EXPECT_EQ(nil->compare(nilDatum()), -1);  // carries a "NULL value" status
  }
  EXPECT_EQ(own->refCount(), 1);
  own->release();
}

// compareSpecies across the value classes: the sign for (row, column).
TEST(CompareSpecies, OrderingMatrix) {
  NilDatum nil;
  Number number(int32_t{1});
  Text text("t");
  ExtDatumFile file("/f");
  TextConstraint textConstraint(1);
  NumberConstraint numberConstraint(2);
  const Datum* values[] = {&nil, &number, &text, &file, &textConstraint, &numberConstraint};
  // The table mirrors itself with opposite signs across the diagonal. Text and ExtDatumFile give 0
  // because they count as one species. Rows and columns follow the order of values[].
  constexpr int kExpected[6][6] = {
      //  nil  num  text file  tc   nc
      {0, -1, -1, -1, -1, -1},  // NilDatum
      {1, 0, -1, -1, -1, -1},   // Number
      {1, 1, 0, 0, -1, -1},     // Text
      {1, 1, 0, 0, -1, -1},     // ExtDatumFile
      {1, 1, 1, 1, 0, -1},      // TextConstraint
      {1, 1, 1, 1, -1, 0},      // NumberConstraint
  };
  for (int row = 0; row < 6; ++row)
    for (int column = 0; column < 6; ++column)
      EXPECT_EQ(sign(values[row]->compareSpecies(*values[column])), kExpected[row][column])
          << values[row]->className() << " against " << values[column]->className();

  NameCltn names;  // not a value: the class names decide
  // A Number answers with the name of its base class, AbsNumber, when names decide.
  EXPECT_EQ(sign(number.compareSpecies(names)), sign(std::strcmp("AbsNumber", "NameCltn")));
  EXPECT_EQ(sign(text.compareSpecies(names)), sign(std::strcmp("Text", "NameCltn")));
}

TEST(CompareSpecies, CompareOrdersNullFirstThenByRank) {
  Ref<Datum> values[] = {Ref<Datum>::adopt(new Text("b")),
                         Ref<Datum>::adopt(new Number(2.5)),      Ref<Datum>::adopt(new NilDatum),
                         Ref<Datum>::adopt(new Text("a")),        Ref<Datum>::adopt(new Number(int32_t{-7}))};
  // Sorting needs a consistent order over mixed classes. It moves the references, not the values,
  // and -7 and 2.5 are ordered by amount although one came from an integer and the other from a
  // double.
  std::sort(std::begin(values), std::end(values),
            [](const Ref<Datum>& a, const Ref<Datum>& b) { return a->compare(*b) < 0; });
  std::string order;
  for (const Ref<Datum>& v : values) order += valuetest::text(*v) + " ";
  EXPECT_EQ(order, "<nil> -7 2.5 a b ");
}

TEST(DatumStatus, StatusQueries) {
  Number n(int32_t{1});
  EXPECT_STREQ(n.statusSeverityName(), "SUCCESS");
  EXPECT_EQ(n.statusFacility(), 0);
  n.setStatus(overflowStatus());  // 0x40020018
  EXPECT_EQ(n.statusFacility(), 1);
  // The error id is the low part of 0x40020018. The leading 4 gives ERROR, and the leading 3 of
  // the truncation status below gives WARNING.
  EXPECT_EQ(n.statusErrorId(), 0x18);
  EXPECT_STREQ(n.statusFacilityName(), "DATUMERR");
  EXPECT_STREQ(n.statusSeverityName(), "ERROR");
  n.setStatus(truncatedToIntegerStatus());
  EXPECT_STREQ(n.statusSeverityName(), "WARNING");
}

TEST(DatumClass, ValueClassesOfAValue) {
  auto names = [](const Datum& value) {
    std::string joined;
    for (const DatumClass* c : valueClassesOf(value)) joined += std::string(c->name()) + " ";
    return joined;
  };
  // The list runs from the value's own class up to Datum, so a caller that takes the first match
  // gets the most specific class.
  EXPECT_EQ(names(Money()), "Money Decimal AbsNumber Datum ");
  EXPECT_EQ(names(MoneyConstraint()),
            "MoneyConstraint DecimalConstraint AbsNumConstraint DatumConstraint Datum ");
  EXPECT_EQ(names(ExtDatumFile("/tmp/a")), "ExtDatumFile Text Datum ");
}

}  // namespace
