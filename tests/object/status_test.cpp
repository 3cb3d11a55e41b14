/*
 * Checks status objects in two forms: what they answer in memory, and the bytes they become when
 * streamed through XIO. The in-memory tests build statuses from packed code words or from separate
 * parts and read back severity, facility, error id, null flag, text and ordering. The streaming
 * tests pass a status to writeXIOMessage, compare the bytes, and feed bytes to readXIOMessage to
 * recover an equal object or a specific failure code. Asking an ErrorStatus for its message can
 * rewrite its stored text, so the order of message() and write calls affects what is streamed.
 */
#include "object/status.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "object/class.h"
#include "stream/memorychannel.h"

namespace {

// The text that replaces a leading "($01$)" marker when message() is called. Expected strings are
// built from it, so its two spaces and its trailing newline are significant.
const std::string kSupport =
    "Internal error.  Please report details to your Zeltovane Support contact:\n";

std::string printed(const Object& object) {
  std::ostringstream out;
  out << object;
  return out.str();
}

TEST(StatusFamily, PlainAndNullStatusAnswers) {
  Status& success = successStatus();
  EXPECT_FALSE(success.isNull());
  EXPECT_EQ(success.severity(), 0);
  EXPECT_STREQ(success.facilityName(), "UNKNOWN");
  EXPECT_STREQ(success.message(), "");
  EXPECT_TRUE(success.isInternal());
  EXPECT_EQ(printed(success),
            "Facility: UNKNOWN Severity: SUCCESS Error ID: 0 Extern error: 0 Message: ");

  EXPECT_TRUE(nullStatus().isNull());
  EXPECT_STREQ(nullStatus().message(), "Null Datum value.");
  EXPECT_EQ(nullStatus().severity(), 0);
}

TEST(StatusFamily, CodeWordFields) {
  // The code packs its fields by position: the top digit 7 is the severity, the low part 0001 is
  // the error id, and 0x001C0000 between them carries the facility. Bit 0x00010000 is clear here,
  // so the status is not internal. The facility name is passed separately as text, while
  // facilityNumber() comes from the code.
  ErrorStatus status(0x701C0001, true, "MEMERR", "Out of memory.", 17);
  EXPECT_EQ(status.severity(), 7);
  EXPECT_STREQ(status.severityName(), "FATAL");
  EXPECT_EQ(status.facilityNumber(), MEMERR);
  EXPECT_EQ(status.errorId(), 1);
  EXPECT_FALSE(status.isInternal());
  EXPECT_EQ(status.externError(), 17);
  EXPECT_EQ(printed(status),
            "Facility: MEMERR Severity: FATAL Error ID: 1 Extern error: 17 Message: Out of memory.");
  EXPECT_EQ(statuscode::make(7, MEMERR, 1), 0x701C0001u);
}

TEST(StatusFamily, SeverityNames) {
  constexpr const char* names[] = {"SUCCESS", "INFO",       "SEVERITY 2", "WARNING",
                                   "ERROR",   "SEVERITY 5", "SEVERE",     "FATAL"};
  for (int32_t severity = 0; severity < 8; ++severity) {
    ErrorStatus status(1, severity, false, "m");
    EXPECT_STREQ(status.severityName(), names[severity]);
    // Severity 4 is where failure starts, so WARNING at 3 does not count as one, and the unnamed
    // severity 5 does.
    EXPECT_EQ(status.isFailure(), severity >= 4);
  }
}

TEST(StatusFamily, InternalConstructorMasksSeverityAndSetsTheFlag) {
  // Only the low three bits of the severity are kept: 9 & 7 is 1. The resulting code is 0x10000000
  // for the severity, plus 0x00010000 for the internal flag, plus the id 5, giving 0x10010005.
  // Without a message, the text is generated from that code.
  ErrorStatus status(5, 9, false, nullptr);
  EXPECT_EQ(status.severity(), 1);
  EXPECT_TRUE(status.isInternal());
  EXPECT_EQ(status.code(), 0x10010005u);
  EXPECT_STREQ(status.facilityName(), "UNKNOWN");
  EXPECT_STREQ(status.message(), "Error number  10010005");
}

TEST(StatusFamily, MessageMadeFromTheCode) {
  // With a null message, this constructor puts the facility and the severity name before the eight
  // lowercase hex digits. A null facility still yields a prefix, with UNKNOWN in its place,
  // whereas the constructor taking id and severity gives no prefix at all.
  ErrorStatus status(0x40260047, true, "DBCAPERR", nullptr);
  EXPECT_STREQ(status.message(), "DBCAPERR: ERROR: Error number  40260047");
  ErrorStatus noFacility(0x3002002B, false, nullptr, nullptr);
  EXPECT_STREQ(noFacility.facilityName(), "UNKNOWN");
  EXPECT_STREQ(noFacility.message(), "UNKNOWN: WARNING: Error number  3002002b");
}

TEST(StatusFamily, InternalMarkerExpandsOnceAndStays) {
  ErrorStatus status(0x40050002, true, "MODULERR", "($01$)Invalid argument.");
  EXPECT_EQ(std::string(status.message()), kSupport + "Invalid argument.");
  // The second call must return the same text: the marker has already been replaced in the stored
  // message, so the support text is not added twice.
  EXPECT_EQ(std::string(status.message()), kSupport + "Invalid argument.");

  const std::string longDetail(200, 'x');
  // Expanded text has a length limit. The support text takes 74 characters, so 129 of the 200 x's
  // remain, for 203 in total, and the rest are cut off without an error.
  ErrorStatus longOne(1, 4, true, ("($01$)" + longDetail).c_str());
  EXPECT_EQ(std::string(longOne.message()), kSupport + std::string(129, 'x'));
}

TEST(StatusFamily, NullFlagIsIndependentOfSeverity) {
  // Severity 0 goes with a null status here and severity 7 with one that is not null, so the flag
  // cannot be derived from the code.
  EXPECT_TRUE(ErrorStatus(0x0002002A, true, "DATUMERR", "NULL value").isNull());
  EXPECT_FALSE(ErrorStatus(0x7020000A, false, "XIOERR", "m").isNull());
}

TEST(StatusFamily, CompareAndEquality) {
  ErrorStatus low(0x40020016, true, "DATUMERR", "a");
  ErrorStatus high(0x40020017, true, "DATUMERR", "b");
  EXPECT_LT(low.compare(high), 0);
  EXPECT_GT(high.compare(low), 0);
  // Two ErrorStatus objects compare by code alone; the null flag, facility and message all differ
  // here and are ignored.
  EXPECT_EQ(low.compare(ErrorStatus(0x40020016, false, "X", "other")), 0);
  EXPECT_TRUE(low.isEqual(ErrorStatus(0x40020016, false, "X", "other")));
  EXPECT_FALSE(low.isEqual(high));
  // Different species order by class name.
  EXPECT_LT(low.compare(nullStatus()), 0);
  EXPECT_LT(nullStatus().compare(successStatus()), 0);
  EXPECT_FALSE(successStatus().isEqual(nullStatus()));
  EXPECT_EQ(low.hash(), 0u);
}

TEST(StatusFamily, CopiesAndFactory) {
  ErrorStatus original(0x40020016, true, "DATUMERR", "Incorrectly formatted integer.", 3);
  Object* copy = original.shallowCopy();
  ASSERT_NE(copy, nullptr);
  auto* error = dynamic_cast<ErrorStatus*>(copy);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), original.code());
  EXPECT_STREQ(error->message(), original.message());
  // Compares pointers, not text: the copy holds its own message buffer, so it does not depend on
  // the original's.
  EXPECT_NE(error->message(), original.message());
  // The copy arrives with a reference owned by the caller. This gives it up, and error points to
  // the same object, so neither may be used afterwards.
  copy->release();

  // A copy of any status through the base copy constructor is a success status.
  Status plain(original);
  EXPECT_EQ(plain.severity(), 0);

  Status* made = ErrorStatus::create(0x40020017, true, "DATUMERR", "Incorrectly formatted number.");
  EXPECT_EQ(made->refCount(), 1);
  EXPECT_EQ(made->code(), 0x40020017u);
  made->release();
}

TEST(StatusFamily, OutOfMemoryStatus) {
  ErrorStatus& oom = outOfMemoryStatus();
  EXPECT_EQ(oom.code(), 0x701C0001u);
  EXPECT_TRUE(oom.isNull());
  EXPECT_STREQ(oom.facilityName(), "MEMERR");
  EXPECT_STREQ(oom.message(), "Out of memory.");
  // The shared status is uncounted, so addRef and release on it change nothing and cannot free it.
  EXPECT_EQ(oom.refCount(), -1);
}

// ---- XIO form

using Bytes = std::vector<uint8_t>;

TEST(StatusXIO, PlainStatusesWriteOnlyTheEndTag) {
  // A counted status held once is not shared: type code 26 needs the escape byte.
  Ref<Status> fresh = Ref<Status>::adopt(new Status);
  // 0x03 is the version byte. In 0xD6 the high digit D is the escape, so the type code follows as
  // 0x1A, which is 26. Bit 0x08 marks a shared object: setting it turns D6 into DE, and a
  // four-byte identity index then follows the type code. The final 0x00 ends the attributes.
  EXPECT_EQ(writeXIOMessage(fresh.get()).bytes, (Bytes{0x03, 0xD6, 0x1A, 0x00}));
  // A static status is shared: it carries identity index 1.
  EXPECT_EQ(writeXIOMessage(&successStatus()).bytes,
            (Bytes{0x03, 0xDE, 0x1A, 0x00, 0x00, 0x00, 0x01, 0x00}));
  EXPECT_EQ(writeXIOMessage(&nullStatus()).bytes,
            (Bytes{0x03, 0xDE, 0x1B, 0x00, 0x00, 0x00, 0x01, 0x00}));
}

TEST(StatusXIO, EmptyErrorStatusIsTheEndTagAlone) {
  Ref<ErrorStatus> empty = Ref<ErrorStatus>::adopt(new ErrorStatus);
  EXPECT_EQ(writeXIOMessage(empty.get()).bytes, (Bytes{0x03, 0x86, 0x00}));
}

TEST(StatusXIO, ErrorStatusBody) {
  Ref<ErrorStatus> status = Ref<ErrorStatus>::adopt(new ErrorStatus(0x70200009, true, "XIOERR", "m", -2));
  // Each attribute is a tag, a type byte and a value. Integers are four bytes, most significant
  // first, so -2 becomes FF FF FF FE. A short string packs its length above the low three bits,
  // which are 5: six characters give 6 * 8 + 5 = 0x35, and one gives 0x0D.
  const Bytes expected = {0x03, 0x86,                                    // type code 8, not shared
                          0x01, 0x02, 0x70, 0x20, 0x00, 0x09,            // code
                          0x02, 0x00, 0x01,                              // isNull
                          0x03, 0x02, 0xFF, 0xFF, 0xFF, 0xFE,            // extern error
                          0x04, 0x35, 'X', 'I', 'O', 'E', 'R', 'R',      // facility
                          0x05, 0x0D, 'm',                               // message
                          0x00};
  EXPECT_EQ(writeXIOMessage(status.get()).bytes, expected);
}

TEST(StatusXIO, EveryStatusClassRoundTrips) {
  Ref<ErrorStatus> error = Ref<ErrorStatus>::adopt(
      new ErrorStatus(0x40050002, true, "MODULERR", "($01$)Invalid argument.", 42));
  // The two static statuses are written as shared objects, yet each must come back as a new
  // counted object rather than as the static one.
  for (Status* status : {static_cast<Status*>(&successStatus()),
                         static_cast<Status*>(&nullStatus()), static_cast<Status*>(error.get())}) {
    XIOWriteResult written = writeXIOMessage(status);
    ASSERT_TRUE(written.ok) << written.statusMessage;
    XIOReadResult read = readXIOMessage(written.bytes);
    ASSERT_TRUE(read.ok) << read.statusMessage;
    ASSERT_EQ(read.object->isA(), status->isA());
    // Borrowed from read.object, which holds the only reference, so back is valid only until read
    // goes out of scope at the end of this iteration.
    auto* back = static_cast<Status*>(read.object.get());
    EXPECT_EQ(back->refCount(), 1);
    EXPECT_EQ(back->code(), status->code());
    EXPECT_EQ(back->isNull(), status->isNull());
    EXPECT_EQ(back->externError(), status->externError());
    EXPECT_STREQ(back->facilityName(), status->facilityName());
    EXPECT_STREQ(back->message(), status->message());
  }
}

TEST(StatusXIO, ExpandedMarkerTravelsAsExpandedText) {
  Ref<ErrorStatus> error =
      Ref<ErrorStatus>::adopt(new ErrorStatus(0x40050002, true, "MODULERR", "($01$)Invalid argument."));
  const Bytes before = writeXIOMessage(error.get()).bytes;
  const std::string unexpanded(before.begin(), before.end());
  EXPECT_NE(unexpanded.find("($01$)Invalid argument."), std::string::npos);
  // Called for its side effect: it expands the marker in the stored text. The first write has to
  // come before it, since from here on the object streams the longer text.
  error->message();
  const Bytes expanded = writeXIOMessage(error.get()).bytes;
  EXPECT_NE(std::string(expanded.begin(), expanded.end()).find(kSupport), std::string::npos);
}

TEST(StatusXIO, ReaderFailures) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t code;
    const char* message;
  };
  // Each message breaks one rule. A plain status accepts no attribute, so tag 7 fails; ErrorStatus
  // has tags 1 to 5, so 6 fails; tag 1 must be an integer, not the one-character string 0x0D; 0x36
  // names type code 3, which has no class; and the last starts with version 2 instead of 3.
  const Case cases[] = {
      {"unknown tag", {0x03, 0xD6, 0x1A, 0x07}, 0x70200009,
       "($01$)Attempt to stream a non-streamable attribute."},
      {"unknown ErrorStatus tag", {0x03, 0x86, 0x06, 0x00, 0x01, 0x00}, 0x70200009,
       "($01$)Attempt to stream a non-streamable attribute."},
      {"code as a string", {0x03, 0x86, 0x01, 0x0D, 'x', 0x00}, 0x7020000A,
       "($01$)Unknown attribute type streamed or domain/range overflow occured."},
      {"unregistered type code", {0x03, 0x36, 0x00}, 0x70200008,
       "($01$)Attempt to stream a non-streamable object."},
      {"bad version", {0x02, 0xD6, 0x1A, 0x00}, 0x70200007,
       "Cannot interpret input data.\nVersions incompatible."},
  };
  for (const Case& c : cases) {
    XIOReadResult read = readXIOMessage(c.bytes);
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_EQ(read.statusCode, c.code) << c.what;
    // The statuses carry the marker; the channel reports it expanded.
    const std::string expected = std::string_view(c.message).starts_with("($01$)")
                                     ? kSupport + (c.message + 6)
                                     : std::string(c.message);
    EXPECT_EQ(read.statusMessage, expected) << c.what;
  }
}

TEST(StatusXIO, NonStreamableObjectIsRefused) {
  // A class descriptor is itself an Object, so it can be passed to the writer, but it has no
  // streamed form. The writer reports the same code, 0x70200008, as the reader does for an
  // unregistered type code.
  XIOWriteResult written = writeXIOMessage(&Status::desc());
  EXPECT_FALSE(written.ok);
  EXPECT_EQ(written.statusCode, 0x70200008u);
  EXPECT_EQ(written.statusMessage, kSupport + "Attempt to stream a non-streamable object.");
}

}  // namespace
