#include "stream/xioregistry.h"

#include <gtest/gtest.h>

#include <vector>

#include "object/class.h"
#include "object/ref.h"
#include "object/status.h"
#include "platform/nihcl/nihcl.h"

namespace {

TEST(XIORegistry, CodesWithoutPrototypeGiveNil) {
  for (uint32_t code : {3u, 9u, 14u, 19u, 32u, 1000u, 0xFFFFFFFFu}) EXPECT_EQ(XIORegistry::get(code), &Nil()) << code;
  EXPECT_TRUE(XIORegistry::get(26)->isA() == &Status::desc());
  EXPECT_TRUE(XIORegistry::get(8)->isA() == &ErrorStatus::desc());
  // The statuses' codes of 16 and more made the table grow once.
  EXPECT_EQ(XIORegistry::capacity(), 32u);
}

TEST(XIORegistry, AnEntryCarriesItsPrototypesInstanceSize) {
  for (uint32_t code : {3u, 32u, 0xFFFFFFFFu}) EXPECT_EQ(XIORegistry::find(code), nullptr) << code;
  const XIORegistry::Entry* entry = XIORegistry::find(8);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->prototype, XIORegistry::get(8));
  EXPECT_EQ(entry->instanceSize, ErrorStatus::desc().instanceSize());
  EXPECT_GT(entry->instanceSize, 0u);
}

TEST(XIORegistry, NegativeCodeIsRefused) {
  Status prototype;
  EXPECT_LT(XIORegistry::put(&prototype, -1), 0);
}

TEST(XIOReadIds, GrowsByDoublingThenLinearly) {
  Status object;
  XIOReadIds small;
  EXPECT_EQ(small.capacity(), 256u);
  ASSERT_TRUE(small.put(&object, 300));
  EXPECT_EQ(small.capacity(), 512u);
  EXPECT_EQ(small.count(), 301);

  XIOReadIds large;
  ASSERT_TRUE(large.put(&object, 16383));
  EXPECT_EQ(large.capacity(), 16384u);
  ASSERT_TRUE(large.put(&object, 20000));
  EXPECT_EQ(large.capacity(), 32384u);
  EXPECT_EQ(large.count(), 20001);
}

TEST(XIOReadIds, LookupBelowAndAtTheCount) {
  XIOReadIds ids;
  EXPECT_EQ(ids.get(0), nullptr);
  const Ref<Status> object = Ref<Status>::adopt(new Status);
  ASSERT_TRUE(ids.put(object.get(), 3));
  EXPECT_EQ(ids.count(), 4);
  EXPECT_EQ(ids.get(3), object.get());
  EXPECT_EQ(ids.get(1), &Nil());
  EXPECT_EQ(ids.get(4), nullptr);
  EXPECT_EQ(ids.get(-1), nullptr);
  EXPECT_FALSE(ids.put(object.get(), -1));
  // The table keeps its own reference while the message is read.
  EXPECT_EQ(object->refCount(), 2);
}

TEST(XIOReadIds, ReleasesItsReferencesWithTheMessage) {
  const Ref<Status> object = Ref<Status>::adopt(new Status);
  {
    XIOReadIds ids;
    ids.put(object.get(), 1);
    ids.put(object.get(), 2);
    EXPECT_EQ(object->refCount(), 3);
    ids.put(&nullStatus(), 2);
    EXPECT_EQ(object->refCount(), 2);
  }
  EXPECT_EQ(object->refCount(), 1);
}

TEST(XIOWriteIds, IndexesInOrderOfFirstOccurrence) {
  Status first, second;
  XIOWriteIds ids;
  bool sent = true;
  int32_t index = 0;
  ASSERT_TRUE(ids.lookupOrInsert(&first, &sent, &index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(sent);
  ASSERT_TRUE(ids.lookupOrInsert(&first, &sent, &index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(sent);
  ASSERT_TRUE(ids.lookupOrInsert(&second, &sent, &index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(sent);
}

TEST(XIOReadIds, ClearingReleasesTheObjectsAndKeepsAModestTable) {
  const Ref<Status> object = Ref<Status>::adopt(new Status);
  XIOReadIds ids;
  ASSERT_TRUE(ids.put(object.get(), 0));
  ASSERT_TRUE(ids.put(object.get(), 300));
  ids.clear();
  EXPECT_EQ(object->refCount(), 1);
  EXPECT_EQ(ids.count(), 0);
  EXPECT_EQ(ids.get(0), nullptr);
  EXPECT_EQ(ids.capacity(), 512u);
  // The slots below the old count are empty again for the next message.
  ASSERT_TRUE(ids.put(object.get(), 1));
  EXPECT_EQ(ids.get(0), &Nil());

  // A table grown far for one message does not keep its memory.
  ASSERT_TRUE(ids.put(object.get(), 5000));
  EXPECT_EQ(ids.capacity(), 8192u);
  ids.clear();
  EXPECT_EQ(object->refCount(), 1);
  EXPECT_EQ(ids.capacity(), XIOReadIds::kInitialCapacity);
  ASSERT_TRUE(ids.put(object.get(), 300));
  EXPECT_EQ(ids.capacity(), 512u);
}

// Enough objects to make the table grow several times, so that every index must survive the
// rehashing and the table then goes back to its initial size when cleared.
TEST(XIOWriteIds, IndexesSurviveGrowthAndRestartAfterClearing) {
  std::vector<Status> objects(3000);
  XIOWriteIds ids;
  bool sent = true;
  int32_t index = 0;
  for (const Status& object : objects) ASSERT_TRUE(ids.lookupOrInsert(&object, &sent, &index));
  EXPECT_EQ(index, 3000);
  EXPECT_GT(ids.capacity(), XIOWriteIds::kRetainedCapacity);
  for (size_t i = 0; i < objects.size(); ++i) {
    ASSERT_TRUE(ids.lookupOrInsert(&objects[i], &sent, &index));
    ASSERT_TRUE(sent);
    ASSERT_EQ(index, static_cast<int32_t>(i) + 1);
  }
  EXPECT_EQ(ids.count(), 3000);

  ids.clear();
  EXPECT_EQ(ids.capacity(), XIOWriteIds::kInitialCapacity);
  for (int32_t round = 0; round < 2; ++round) {
    ASSERT_TRUE(ids.lookupOrInsert(&objects[7], &sent, &index));
    EXPECT_FALSE(sent);
    EXPECT_EQ(index, 1);
    ASSERT_TRUE(ids.lookupOrInsert(&objects[0], &sent, &index));
    EXPECT_FALSE(sent);
    EXPECT_EQ(index, 2);
    // A modest table is kept; an object of the last message is unknown in the next.
    ids.clear();
    EXPECT_EQ(ids.capacity(), XIOWriteIds::kInitialCapacity);
  }
}

}  // namespace
