/*
 * Tests the runtime class descriptors: kind-of and cast-down checks over several bases, lookup by
 * name, signatures, copies, dumps and creation statistics, and the KnownClass and ClassSet helpers
 * built on them. Each test descriptor is a static inside a function, so a derived class can name
 * its bases whatever the order of initialization. Two arrays at namespace scope call these
 * functions before the tests run, early enough for the classes to enter the registry's dictionary.
 * A descriptor first made inside a test comes too late and is not found by name. Creation counts
 * last for the whole process, so the statistics test works from a value read beforehand.
 */
#include "object/class.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "object/status.h"

namespace {

// Written by the late initializer of Both and read by a later test. It stays null both when that
// initializer never ran and when its lookup found nothing.
const Class* seenByLateInitializer = nullptr;

// The static is built on the first call, so taking &leftDesc() as a base of Both makes Left first.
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

// Filling the array is what creates the descriptors at start-up; without it they would be made
// inside a test, too late for the dictionary. Left and Right need no entry, since Both creates
// them as its bases.
[[maybe_unused]] const Class* const testClasses[] = {&bothDesc(), &lastDesc()};

TEST(ClassRegistry, KindOfFollowsEveryBase) {
  EXPECT_TRUE(bothDesc()._isKindOf(bothDesc()));
  EXPECT_TRUE(bothDesc()._isKindOf(leftDesc()));
  EXPECT_TRUE(bothDesc()._isKindOf(rightDesc()));
  EXPECT_TRUE(bothDesc()._isKindOf(Object::desc()));
  EXPECT_FALSE(leftDesc()._isKindOf(rightDesc()));
  EXPECT_FALSE(leftDesc()._isKindOf(bothDesc()));
}

// Deeper than any class of the system; made once and kept, as descriptors are.
const std::vector<const Class*>& deepChain() {
  static const std::vector<const Class*> chain = [] {
    std::vector<const Class*> classes{&Object::desc()};
    // Each class takes the one before it as its base. Entry 0 is Object, so the index of an entry
    // is also its depth, up to 20.
    for (int i = 1; i <= 20; ++i) classes.push_back(new Class("Deep", {classes.back()}));
    return classes;
  }();
  return chain;
}

TEST(ClassRegistry, KindOfHoldsAtEveryDepthBelowSeveralBasesAndForCopies) {
  // With depth equal to index, entry i is a kind of entry j exactly when j <= i: entry 3 is a kind
  // of entry 2, but not the reverse. The loops try all 21 x 21 pairs.
  const std::vector<const Class*>& chain = deepChain();
  for (size_t i = 0; i < chain.size(); ++i)
    for (size_t j = 0; j < chain.size(); ++j)
      EXPECT_EQ(chain[i]->_isKindOf(*chain[j]), j <= i) << i << " of " << j;

  static Class underBoth("UnderBoth", {&bothDesc()});
  EXPECT_TRUE(underBoth._isKindOf(leftDesc()));
  EXPECT_TRUE(underBoth._isKindOf(rightDesc()));
  EXPECT_TRUE(underBoth._isKindOf(Object::desc()));
  EXPECT_FALSE(leftDesc()._isKindOf(underBoth));
  // Entry 1 of the chain lies higher up than UnderBoth but on another branch, so a test that
  // compared depths alone would answer wrongly here.
  EXPECT_FALSE(underBoth._isKindOf(*chain[1]));

  // A copy is a class of its own under the original's bases.
  const Class copy(*chain[3]);
  EXPECT_TRUE(copy._isKindOf(copy));
  // The copy takes over the bases of entry 3 and so still descends from entry 2, while entry 3
  // itself is only its sibling.
  EXPECT_TRUE(copy._isKindOf(*chain[2]));
  EXPECT_FALSE(copy._isKindOf(*chain[3]));
  EXPECT_FALSE(chain[4]->_isKindOf(copy));
}

TEST(ClassRegistry, LookupIsExactAndCaseSensitive) {
  EXPECT_EQ(Class::lookup("ErrorStatus"), &ErrorStatus::desc());
  EXPECT_EQ(Class::lookup("Object"), &Object::desc());
  EXPECT_EQ(Class::lookup("errorstatus"), nullptr);
  EXPECT_EQ(Class::lookup("NoSuchClass"), nullptr);
}

// The constructor alone does not add a class to the finished dictionary, which is why the other
// test classes are created through the arrays at namespace scope.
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

// The plain and the checked cast give the same pointer when the class fits. They differ when it
// does not: the plain one answers null, the checked one ends the process, as the death test shows.
TEST(ClassRegistry, CastdownAnswersTheObjectForItsClassAndEveryBase) {
  ErrorStatus error(1, 4, true, "x");
  Object& object = error;
  for (const Class* c : {&ErrorStatus::desc(), &Status::desc(), &Object::desc()}) {
    EXPECT_EQ(object._castdown(*c), &error) << c->name();
    EXPECT_EQ(object._safe_castdown(*c), &error) << c->name();
  }
  // A class derived from the object's own, a sibling class and an unrelated one answer null.
  const Object& success = successStatus();
  EXPECT_EQ(success._castdown(ErrorStatus::desc()), nullptr);
  EXPECT_EQ(object._castdown(NullStatus::desc()), nullptr);
  EXPECT_EQ(object._castdown(Class::desc()), nullptr);
  // A descriptor is itself an object whose class is Class, so it can be cast down like any other.
  EXPECT_EQ(Status::desc()._castdown(Class::desc()), &Status::desc());
}

// The statement runs in a child process, and its error output is matched as a regular expression.
// That is why the brackets are escaped and the object's address, different on each run, is given
// as a pattern.
TEST(ClassRegistryDeathTest, SafeCastdownToAClassTheObjectIsNotRaises) {
  ErrorStatus error(1, 4, true, "x");
  EXPECT_DEATH(error._safe_castdown(NullStatus::desc()),
               "\\[BADCASTDN\\] Invalid cast down 0x[0-9a-f]+->ErrorStatus, expected NullStatus");
}

}  // namespace

namespace {

const Class& signedADesc() {
  static Class descriptor("SignedA", {&Object::desc()});
  return descriptor;
}

// Uses every option at once. SignedA is both a real and a virtual base, and Object is listed as a
// member class.
const Class& signedBDesc() {
  static Class descriptor("SignedB", {&signedADesc()},
                          {.version = 2,
                           .members = {&Object::desc()},
                           .virtualBases = {&signedADesc()},
                           .firstInitializer = Class::attachClassSet});
  return descriptor;
}

const Class& unversionedDesc() {
  static Class descriptor("Unversioned", {&Object::desc()}, {.version = 0});
  return descriptor;
}

// Creates these descriptors at start-up, as testClasses does; SignedA comes along as the base of
// SignedB.
[[maybe_unused]] const Class* const signedClasses[] = {&signedBDesc(), &unversionedDesc()};

TEST(ClassDescriptor, SignaturesFoldBasesMembersAndVersion) {
  struct Case {
    const Class& c;
    uint32_t signature;
  };
  // A step rotates the sum left by 3 and adds. SignedA: 1 becomes 8, plus version 1 gives 9.
  // SignedB: 73 becomes 584, plus 2 gives 586, with no step for the virtual base. Version 0 skips
  // the rotation as well, so Unversioned stays at 1 and does not become 8.
  const Case cases[] = {
      {Object::desc(), 1},      // its version
      {signedADesc(), 9},       // base 1, then rotated and the version added
      {Class::desc(), 9},
      {signedBDesc(), 586},     // base 9; member 1: 9 rotl 3 + 1 = 73; version: 73 rotl 3 + 2
      {unversionedDesc(), 1},   // version 0 adds nothing
  };
  for (const Case& c : cases) EXPECT_EQ(c.c.signature(), c.signature) << c.c.name();
}

TEST(ClassDescriptor, MembersAndVirtualBasesAreNoBases) {
  EXPECT_EQ(signedBDesc().members(), std::vector<const Class*>{&Object::desc()});
  EXPECT_EQ(signedBDesc().virtualBases(), std::vector<const Class*>{&signedADesc()});
  // This holds because SignedA is also listed as a real base, not because it is a virtual one.
  EXPECT_TRUE(signedBDesc()._isKindOf(signedADesc()));
  EXPECT_FALSE(unversionedDesc()._isKindOf(signedADesc()));
  EXPECT_TRUE(signedADesc().members().empty());
}

TEST(ClassDescriptor, FirstInitializerAttachesAnEmptyClassSet) {
  ASSERT_NE(signedBDesc().classSet(), nullptr);
  EXPECT_EQ(signedBDesc().classSet()->capacity(), 16u);
  EXPECT_EQ(signedBDesc().classSet()->size(), 0u);
  // SignedA names no first initializer and therefore has no set at all, as opposed to an empty
  // one.
  EXPECT_EQ(signedADesc().classSet(), nullptr);
}

TEST(ClassDescriptor, CopyStaysOutOfTheRegistryWithoutSetOrCounts) {
  // Makes sure the original's count is above zero, so that the copy's 0 proves a fresh start.
  signedBDesc().countCreation();
  Class copy(signedBDesc());
  EXPECT_STREQ(copy.name(), "SignedB");
  EXPECT_EQ(copy.classSet(), nullptr);
  EXPECT_EQ(copy.creations(), 0u);
  EXPECT_EQ(copy.members(), signedBDesc().members());
  // The copy has the same name, yet the name still leads to the original.
  EXPECT_EQ(Class::lookup("SignedB"), &signedBDesc());
}

TEST(ClassDescriptor, ClassFlagReadsFalse) {
  Status status;
  EXPECT_FALSE(status.classFlag());
  status.clearClassFlag();
  EXPECT_FALSE(Status::desc().classFlag());
}

TEST(ClassDescriptor, DumpListsEveryField) {
  std::ostringstream out;
  signedBDesc().dumpOn(out);
  // The comparison is exact, down to the missing newline after the closing bracket.
  EXPECT_EQ(out.str(),
            "Class[SignedB\n"
            "ident: Unique_ID\n"
            "version: 2\n"
            "signature: 586\n"
            "number: 0\n"
            "base classes: SignedA\n"
            "member classes: Object\n"
            "virtual base classes: SignedA\n"
            "]");
}

TEST(ClassDescriptor, StatisticsListEveryClassByName) {
  const uint32_t before = unversionedDesc().creations();
  unversionedDesc().countCreation();
  unversionedDesc().countDestruction();
  std::ostringstream out;
  // printStatistics() writes a lone newline to standard output besides the listing on its stream,
  // so both have to be caught.
  testing::internal::CaptureStdout();
  Class::printStatistics(out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
  const std::string text = out.str();
  EXPECT_TRUE(text.starts_with("\nObject creations and destructions by class:\n\n"
                               "Classname      Creations       Destructions\n\n"))
      << text;
  EXPECT_NE(text.find("Unversioned    " + std::to_string(before + 1) + "    1\n"),
            std::string::npos);
  // ErrorStatus derives from Object but is listed before it: the order is by name, not by descent.
  EXPECT_LT(text.find("\nErrorStatus    "), text.find("\nObject    "));
}

// Counts the calls of its descriptor function, which a KnownClass makes once.
int tallyAsked = 0;
const Class& tallyDesc() {
  ++tallyAsked;
  return leftDesc();
}

// An object of any one of the test classes.
class Tagged : public Object {
 public:
  explicit Tagged(const Class& c) : class_(&c) {}
  const Class* isA() const override { return class_; }
  Object* shallowCopy() const override { return new Tagged(*this); }

 private:
  const Class* class_;
};

// constinit guarantees that these are ready before any dynamic initialization. They hold just the
// function's address; the descriptor is asked for on first use.
constinit KnownClass knownTally{&tallyDesc};
constinit KnownClass knownLeft{&leftDesc};
constinit KnownClass knownRight{&rightDesc};
constinit KnownClass knownBoth{&bothDesc};

TEST(KnownClass, AsksItsDescriptorOnceAndTestsExactClassOrKind) {
  const int before = tallyAsked;
  // Two get() calls raise the tally by one, so the second is answered from the stored pointer.
  EXPECT_EQ(knownTally.get(), &leftDesc());
  EXPECT_EQ(knownTally.get(), &leftDesc());
  EXPECT_EQ(tallyAsked - before, 1);

  const Tagged left(leftDesc()), both(bothDesc());
  // isClassOf() wants the exact class and refuses Both for Left, while isKindOf() follows the
  // bases and accepts it. Both answer false for null.
  EXPECT_TRUE(knownLeft.isClassOf(&left));
  EXPECT_FALSE(knownLeft.isClassOf(&both));
  EXPECT_FALSE(knownLeft.isClassOf(nullptr));
  EXPECT_TRUE(knownLeft.isKindOf(&both));
  EXPECT_TRUE(knownRight.isKindOf(&both));
  EXPECT_FALSE(knownBoth.isKindOf(&left));
  EXPECT_FALSE(knownLeft.isKindOf(nullptr));
}

// The set compares exact classes in both directions: neither Both, derived from its two members,
// nor Object, their common base, belongs to it.
TEST(KnownClass, SetHoldsExactlyItsClasses) {
  const ClassSet<2> set(knownLeft, knownRight);
  const Tagged left(leftDesc()), right(rightDesc()), both(bothDesc());
  EXPECT_TRUE(set.containsClassOf(&left));
  EXPECT_TRUE(set.containsClassOf(&right));
  EXPECT_FALSE(set.containsClassOf(&both));
  EXPECT_FALSE(set.containsClassOf(nullptr));
  EXPECT_FALSE(set.contains(&Object::desc()));
}

}  // namespace
