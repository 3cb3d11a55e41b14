// Loading of the dictionary over the fixture account: the first load from the cache file and
// from ZV.FILEINFO, refreshes after the account changed, and loads that fail.
#include <gtest/gtest.h>

#include <string>

#include "accountfixture.h"

using namespace catalogtest;

namespace {

using LoadOnAccount = AccountFixture;

// The printed cache file reads back as the engine's own entries.
TEST_F(LoadOnAccount, CacheFileTextMatchesTheEngine) {
  auto account = administer();
  ASSERT_TRUE(account);
  EXPECT_EQ(cacheFileText(fixtureFileEntries()), account->fileInfoText());
}

}  // namespace
