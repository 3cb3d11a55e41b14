// The character map reader over fixture files: the tables it fills, the rows it refuses and
// the lines it writes to standard error.
#include "transport/charmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <map>
#include <string>

#include "object/ref.h"
#include "value/text.h"

namespace {

using Table256 = std::array<uint8_t, 256>;

const std::string kFixtures = std::string(QD_FIXTURES) + "/charmap";

struct Loaded {
  bool ok;
  Table256 output;
  Table256 input;
  std::string errors;
};

Loaded load(const char* name, const char* directory = "qd") {
  Loaded result;
  result.output.fill(0x55);
  result.input.fill(0x55);
  const Ref<Text> fileName = Ref<Text>::adopt(name ? new Text(name) : nullptr);
  testing::internal::CaptureStderr();
  result.ok = loadCharacterMap(fileName.get(), directory, result.output.data(), result.input.data());
  result.errors = testing::internal::GetCapturedStderr();
  return result;
}

// Entries that differ from the identity, as client byte -> server byte of the input table.
std::map<int, int> mappedInput(const Table256& input) {
  std::map<int, int> mapped;
  for (int c = 0; c < 256; ++c)
    if (input[size_t(c)] != c) mapped[c] = input[size_t(c)];
  return mapped;
}

std::string fixture(const char* name) { return kFixtures + "/" + name; }

TEST(CharacterMap, PathRule) {
  EXPECT_EQ(characterMapPath("/etc/x.map", "qd"), "/etc/x.map");
  EXPECT_EQ(characterMapPath("./x.map", "qd"), "./x.map");
  EXPECT_EQ(characterMapPath("x.map", "qd"), "./qd/x.map");
  EXPECT_EQ(characterMapPath("charmap.zvs", "qd"), "./qd/charmap.zvs");
  EXPECT_EQ(characterMapPath("sub/x.map", "qd"), "./qd/sub/x.map");
}

TEST(CharacterMap, TheExampleMapsTwoBytesAndRefusesTheThirdRow) {
  const Loaded map = load(fixture("example.map").c_str());
  ASSERT_TRUE(map.ok);
  EXPECT_EQ(mappedInput(map.input), (std::map<int, int>{{0xE8, 0x8A}, {0xE9, 0x82}}));
  EXPECT_EQ(map.output[0x82], 0xE9);
  EXPECT_EQ(map.output[0x8A], 0xE8);
  EXPECT_EQ(map.output[0xE9], 0xE9);
  EXPECT_EQ(map.errors, "Invalid entry in character mapping file " + fixture("example.map") +
                            " line 3.\n");
}

TEST(CharacterMap, RowsThatAreRefusedOrSkipped) {
  const Loaded map = load(fixture("rows.map").c_str());
  ASSERT_TRUE(map.ok);
  // Line 1 maps 0xE9 to itself and blocks nothing; 0x1E1 is the byte 0xE1; a quoted byte and a
  // negative number give their low 8 bits.
  EXPECT_EQ(mappedInput(map.input),
            (std::map<int, int>{{0xC7, 0xC6}, {0xE1, 0x90}, {0xE4, 0x84}, {0xE9, 0x82}}));
  EXPECT_EQ(map.output[0xC6], 0xC7);
  EXPECT_EQ(map.output[0x90], 0xE1);
  EXPECT_EQ(map.output[0x84], 0xE4);
  // Refused: one cell (3), letters (4), server byte 0x82 taken (7), client byte 0xE9 taken (8),
  // a full stop (9), an empty server side after a client byte (11), a decimal (12). Line 10, with
  // nothing before its "=", is skipped; the empty row is not counted.
  std::string expected;
  for (int line : {3, 4, 7, 8, 9, 11, 12})
    expected += "Invalid entry in character mapping file " + fixture("rows.map") + " line " +
                std::to_string(line) + ".\n";
  EXPECT_EQ(map.errors, expected);
}

TEST(CharacterMap, FilesThatCannotBeUsed) {
  const Loaded none = load(nullptr);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.errors, "");

  const Loaded missing = load(fixture("missing.map").c_str());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.errors, "Character mapping file " + fixture("missing.map") +
                                " not found or not accessible. errno=2\n");

  const Loaded invalid = load(fixture("invalid.map").c_str());
  EXPECT_FALSE(invalid.ok);
  EXPECT_THAT(invalid.errors, testing::StartsWith("Character mapping file " +
                                                  fixture("invalid.map") + " is invalid: "));
  EXPECT_THAT(invalid.errors, testing::HasSubstr("Unbalanced quotes"));
  EXPECT_EQ(invalid.input[0x41], 0x55) << "tables are left alone";

  const Loaded directory = load(kFixtures.c_str());
  EXPECT_FALSE(directory.ok);
  EXPECT_THAT(directory.errors, testing::EndsWith("not found or not accessible. errno=21\n"));
}

TEST(CharacterMap, APathInAMessageIsCutAt128Characters) {
  const std::string longName = "/" + std::string(200, 'n');
  const Loaded missing = load(longName.c_str());
  EXPECT_EQ(missing.errors, "Character mapping file " + longName.substr(0, 128) +
                                " not found or not accessible. errno=2\n");
}

TEST(CharacterMap, ARelativeNameIsReadFromTheDirectory) {
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(QD_FIXTURES), 0);
  const Loaded map = load("example.map", "charmap");
  const Loaded dotted = load("./charmap/example.map", "elsewhere");
  ASSERT_EQ(::chdir(saved), 0);
  EXPECT_TRUE(map.ok);
  EXPECT_EQ(map.errors,
            "Invalid entry in character mapping file ./charmap/example.map line 3.\n");
  EXPECT_TRUE(dotted.ok);
  EXPECT_EQ(mappedInput(dotted.input).size(), 2u);
}

}  // namespace
