#include "object/class.h"

#include <gtest/gtest.h>

#include "object/status.h"

namespace {

const Class* seenByLateInitializer = nullptr;

const Class& leftDesc() {
  static Class descriptor("Left", {&Object::desc()});
  return descriptor;
}

const Class& rightDesc() {
  static Class descriptor("Right", {&Object::desc()});
  return descriptor;
}

// A descriptor with two bases whose late initializer looks another class up.
const Class& bothDesc() {
  static Class descriptor("Both", {&leftDesc(), &rightDesc()},
                          {.lateInitializer = [](const Class&) {
                            seenByLateInitializer = Class::lookup("ZzLastClass");
                          }});
  return descriptor;
}

// Constructed after Both in this file, so it stands before Both in the registry list: the
// late initializer can only find it if every descriptor is entered before any initializer runs.
const Class& lastDesc() {
  static Class descriptor("ZzLastClass", {&Object::desc()});
  return descriptor;
}

[[maybe_unused]] const Class* const testClasses[] = {&bothDesc(), &lastDesc()};

TEST(ClassRegistry, KindOfFollowsEveryBase) {
  EXPECT_TRUE(bothDesc()._isKindOf(bothDesc()));
  EXPECT_TRUE(bothDesc()._isKindOf(leftDesc()));
  EXPECT_TRUE(bothDesc()._isKindOf(rightDesc()));
  EXPECT_TRUE(bothDesc()._isKindOf(Object::desc()));
  EXPECT_FALSE(leftDesc()._isKindOf(rightDesc()));
  EXPECT_FALSE(leftDesc()._isKindOf(bothDesc()));
}

TEST(ClassRegistry, LookupIsExactAndCaseSensitive) {
  EXPECT_EQ(Class::lookup("ErrorStatus"), &ErrorStatus::desc());
  EXPECT_EQ(Class::lookup("Object"), &Object::desc());
  EXPECT_EQ(Class::lookup("errorstatus"), nullptr);
  EXPECT_EQ(Class::lookup("NoSuchClass"), nullptr);
}

TEST(ClassRegistry, DescriptorMadeAfterInitializeIsNotInTheDictionary) {
  static Class late("MadeLate", {&Object::desc()});
  EXPECT_EQ(Class::lookup("MadeLate"), nullptr);
}

TEST(ClassRegistry, LateInitializersRunAfterEveryDescriptorIsEntered) {
  EXPECT_EQ(seenByLateInitializer, &lastDesc());
}

TEST(ClassRegistry, StatusClassesKnowTheirKind) {
  ErrorStatus error(1, 4, true, "x");
  EXPECT_TRUE(error.isKindOf(Status::desc()));
  EXPECT_TRUE(error.isKindOf(Object::desc()));
  EXPECT_FALSE(error.isKindOf(NullStatus::desc()));
  EXPECT_TRUE(nullStatus().isKindOf(Status::desc()));
  EXPECT_EQ(Status::desc().bases().front(), &Object::desc());
}

}  // namespace
