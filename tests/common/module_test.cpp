/*
 * Drives a module's steps through a double that counts how often parse and produce run. A null
 * input or output is refused before either step, a successful parse leads on to produce, and a
 * parse status of another kind ends the run with an empty table that carries it. The other tests
 * cover the acknowledge and quit steps the double inherits, the log line and status made by
 * assertFailed, and the shared status objects. Results a call makes are adopted into a Ref, while
 * shared ones are recognised by their address.
 */
#include "common/module.h"

#include <gtest/gtest.h>

#include <string>

#include "object/ref.h"
#include "table/table.h"
#include "value/number.h"

namespace {

// Answers a chosen parse status and records which steps ran.
class RecordingModule : public Module {
 public:
  // The pointer is kept without taking a reference, so a counted status must outlive the module
  // and needs one more reference for each parse that hands it out.
  explicit RecordingModule(Status* parseStatus) : parseStatus_(parseStatus) {}
  Status* parse(Datum*) override {
    ++parsed;
    return parseStatus_;
  }
  // The new Number belongs to the caller, who has to adopt it.
  Status* produce(Datum** out) override {
    ++produced;
    *out = new Number(int32_t{42});
    return &successStatus();
  }
  int parsed = 0;
  int produced = 0;

 private:
  Status* parseStatus_;
};

TEST(ModuleRun, MissingInputOrOutput) {
  RecordingModule module(&successStatus());
  Ref<Table> input = Ref<Table>::adopt(new Table(1, 1));
  Datum* out = nullptr;
  // Both calls finish before the loop body starts, so the checks after the loop see the effect of
  // the two together.
  for (Status* status : {module.run(nullptr, &out), module.run(input.get(), nullptr)}) {
    EXPECT_EQ(status, &invalidArgumentStatus());
    EXPECT_EQ(status->code(), 0x40050002u);
  }
  // The counters only go up, so a sum of 0 means that neither step ran in either call.
  EXPECT_EQ(module.parsed + module.produced, 0);
  EXPECT_EQ(out, nullptr);
}

TEST(ModuleRun, SuccessfulParseProduces) {
  RecordingModule module(&successStatus());
  Ref<Table> input = Ref<Table>::adopt(new Table(1, 1));
  Datum* out = nullptr;
  EXPECT_EQ(module.run(input.get(), &out), &successStatus());
  Ref<Datum> output = Ref<Datum>::adopt(out);
  EXPECT_EQ(module.produced, 1);
  EXPECT_EQ(output->asInt32(), 42);
}

TEST(ModuleRun, FailedParseAnswersAnEmptyTableCarryingTheStatus) {
  // Warning and info codes stop the run just as the error does: produced stays 0 for all three.
  for (uint32_t code : {0x30050010u, 0x10050011u, 0x40050012u}) {  // warning, info, error
    Ref<Status> parseStatus =
        Ref<Status>::adopt(new ErrorStatus(code, false, "MODULERR", "parse said no"));
    parseStatus->addRef();  // the reference that parse hands to run
    RecordingModule module(parseStatus.get());
    Ref<Table> input = Ref<Table>::adopt(new Table(1, 1));
    Datum* out = nullptr;
    Ref<Status> answer = Ref<Status>::adopt(module.run(input.get(), &out));
    Ref<Datum> output = Ref<Datum>::adopt(out);
    EXPECT_EQ(answer.get(), parseStatus.get());
    EXPECT_EQ(module.produced, 0);
    // The kind is asserted before the cast below, which would be undefined on another type.
    ASSERT_TRUE(output && output->isKindOf(Table::desc()));
    const auto& table = static_cast<const Table&>(*output);
    EXPECT_EQ(table.getNumRows(), 0);
    EXPECT_EQ(table.getNumCols(), 0);
    EXPECT_EQ(table.getStatus(), parseStatus.get());
  }
}

TEST(ModuleSteps, AcknowledgeAndQuit) {
  RecordingModule module(&successStatus());
  EXPECT_EQ(module.acknowledge(nullptr), &invalidArgumentStatus());
  EXPECT_EQ(module.quit(nullptr), &invalidArgumentStatus());
  Datum* out = nullptr;
  EXPECT_EQ(module.acknowledge(&out), &successStatus());
  // The value is the shared constant itself, so it is compared by address and not adopted.
  EXPECT_EQ(out, &moduleNumberOne());
  EXPECT_EQ(out->asInt32(), 1);

  // Unlike acknowledge, quit hands out a number of its own, since the failure status is set on it;
  // both results are adopted.
  Ref<Status> status = Ref<Status>::adopt(module.quit(&out));
  Ref<Datum> quitValue = Ref<Datum>::adopt(out);
  EXPECT_EQ(status->code(), 0x40050004u);
  EXPECT_STREQ(status->message(),
               "Internal error.  Please report details to your Zeltovane Support contact:\n"
               "Request quit is not implemented.");
  EXPECT_EQ(quitValue->asInt32(), 1);
  EXPECT_EQ(quitValue->getStatus(), status.get());
  // The shared constant 1 keeps its success status.
  EXPECT_EQ(moduleNumberOne().getStatus(), &successStatus());
}

TEST(AssertFailed, LogsTheLineAndAnswersTheStatus) {
  // The capture has to begin before the call, because the line is written to stderr during it.
  testing::internal::CaptureStderr();
  Ref<Status> status = Ref<Status>::adopt(assertFailed("pInput != 0", "qdodict", 1879));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ASSERT(pInput != 0) failed at file qdodict line 1879\n");
  EXPECT_EQ(status->code(), 0x40050008u);
  EXPECT_EQ(status->severity(), 4);
  EXPECT_EQ(status->facilityNumber(), MODULERR);
  EXPECT_TRUE(status->isInternal());
  EXPECT_TRUE(status->isNull());
  EXPECT_STREQ(status->facilityName(), "MODULERR");
  EXPECT_STREQ(status->message(),
               "Internal error.  Please report details to your Zeltovane Support contact:\n"
               "Assertion failed in file qdodict at line 1879.");
}

TEST(AssertFailed, LongFileNameCutInTheMessageOnly) {
  testing::internal::CaptureStderr();
  Ref<Status> status = Ref<Status>::adopt(assertFailed("0", "averyveryverylongfilename", 42));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ASSERT(0) failed at file averyveryverylongfilename line 42\n");
  // The message keeps the first 16 of the name's 25 characters.
  EXPECT_STREQ(status->message(),
               "Internal error.  Please report details to your Zeltovane Support contact:\n"
               "Assertion failed in file averyveryverylon at line 42.");
}

}  // namespace

TEST(ModuleStatuses, CodesAndTexts) {
  struct Case {
    const ErrorStatus& status;
    uint32_t code;
    const char* facility;
    const char* message;  // as stored, before the internal marker is expanded
  };
  // The texts are the stored ones, so the request status still shows its %.64s; the quit test sees
  // the same code with the name filled in.
  const Case cases[] = {
      {invalidArgumentStatus(), 0x40050002, "MODULERR", "Invalid argument."},
      {invalidArgumentStatus3(), 0x40050003, "MODULERR", "Invalid argument."},
      {notImplementedRequestStatus(), 0x40050004, "MODULERR", "Request %.64s is not implemented."},
      {callOutOfSequenceStatus(), 0x70050005, "MODULERR", "Call out of sequence."},
      {moduleOutOfMemoryStatus(), 0x701C0001, "MEMERR", "Out of memory."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.code(), c.code);
    EXPECT_TRUE(c.status.isNull());
    EXPECT_EQ(c.status.refCount(), -1);
    EXPECT_STREQ(c.status.facilityName(), c.facility);
    // Only the end is compared, because message() may put the support sentence in front of the
    // stored text.
    EXPECT_TRUE(std::string(c.status.message()).ends_with(c.message)) << c.status.message();
  }
  // A second instance of the shared out-of-memory status, equal to it by code.
  EXPECT_NE(&moduleOutOfMemoryStatus(), &outOfMemoryStatus());
  EXPECT_TRUE(moduleOutOfMemoryStatus().isEqual(outOfMemoryStatus()));
  EXPECT_EQ(moduleNumberZero().asInt32(), 0);
  EXPECT_EQ(moduleNumberZero().refCount(), -1);
}
