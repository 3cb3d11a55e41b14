// The capsule base's cursor slots over a stand-in capsule whose database may not tell its
// number of cursors.
#include "dbaccess/dbcapsule.h"

#include <gtest/gtest.h>

#include <vector>

#include "object/ref.h"

namespace {

uint32_t codeOf(Status* status) { return Ref<Status>::adopt(status) ? status->code() : 0; }

// Answers the slot counts it is given, one per question, and makes no cursors.
class CountingCapsule : public DBCapsule {
 public:
  explicit CountingCapsule(std::vector<uint32_t> counts)
      : DBCapsule(nullptr, nullptr, nullptr, nullptr, 0, 0), counts_(std::move(counts)) {}
  int questions = 0;

  Status* takeStatus() override { return nullptr; }
  Status* Disconnect() override { return nullptr; }
  uint32_t getMaxCursors() override {
    return questions < static_cast<int>(counts_.size()) ? counts_[questions++] : 0;
  }
  Cursor* newCursor() override { return nullptr; }
  Status* spareQuery(Datum** out) override {
    *out = nullptr;
    return nullptr;
  }
  Status* setConnectOption(Number*, Datum*, Datum**) override { return nullptr; }
  Status* transact(int32_t, int32_t) override { return nullptr; }
  Status* statementCompleted(Cursor*, Number**) override { return nullptr; }
  Status* getTransactState(Number**) override { return nullptr; }
  Status* spareOperation(void*, void*) override { return nullptr; }

 private:
  std::vector<uint32_t> counts_;
};

TEST(DBCapsuleSlots, AnUntoldCursorCountIsAskedAgainAtTheNextAllocation) {
  auto* capsule = new CountingCapsule({0, 2});
  uint32_t number = 99;
  EXPECT_EQ(codeOf(capsule->allocateCursor(&number)), 0x40240004u);
  EXPECT_EQ(number, 99u);
  // Two slots now; the stand-in makes no cursor, which the base reports as such.
  EXPECT_EQ(codeOf(capsule->allocateCursor(&number)), 0x40240006u);
  EXPECT_EQ(capsule->questions, 2);
  EXPECT_EQ(codeOf(capsule->allocateCursor(&number)), 0x40240006u);
  EXPECT_EQ(capsule->questions, 2) << "a told count is kept";
  Cursor* cursor = nullptr;
  EXPECT_EQ(codeOf(capsule->getCursor(0, &cursor)), 0x40240006u);
  EXPECT_EQ(codeOf(DBCapsule::destroy(capsule)), 0u);
}

}  // namespace
