// The shipped character map: empty, so that "-c" alone maps every byte to itself.

#include <gtest/gtest.h>

#include "datafiles.h"

namespace {

TEST(CharacterMapFile, ReadsCleanlyAsNoMapping) {
  const auto result = datafiles::readCharacterMap("qd/charmap.zvs");
  ASSERT_TRUE(result.table) << "qd/charmap.zvs cannot be opened";
  EXPECT_EQ(result.status->severity(), 0) << result.status->message();
  EXPECT_EQ(result.table->getNumRows(), 0);
}

}  // namespace
