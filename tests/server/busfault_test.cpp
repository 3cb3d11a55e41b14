// Finding the file behind a faulting address in the text of /proc/self/maps.
#include "server/busfault.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BusFault, TheFileMappedAtAnAddressIsFoundOnlyForFileBackedPages) {
  const std::string maps =
      "55d0c0a00000-55d0c0a21000 rw-p 00000000 00:00 0                          [heap]\n"
      "7f3a10000000-7f3a10400000 rw-s 00000000 08:01 131075                     "
      "/srv/qd data/DEMO/demo.db\n"
      "7f3a10400000-7f3a10500000 rw-p 00000000 00:00 0 \n"
      "7f3a20000000-7f3a20001000 r--s 00000000 08:01 131076                     "
      "/srv/old.db (deleted)";
  const struct {
    uintptr_t address;
    const char* file;  // null: no file
  } cases[] = {
      {0x7f3a10000000, "/srv/qd data/DEMO/demo.db"},
      {0x7f3a103fffff, "/srv/qd data/DEMO/demo.db"},
      {0x7f3a10400000, nullptr},  // the anonymous mapping after it
      {0x55d0c0a00010, nullptr},  // the heap
      {0x7f3a20000800, "/srv/old.db (deleted)"},  // the last line has no line end
      {0x1000, nullptr},
  };
  for (const auto& c : cases) {
    char path[256] = "unchanged";
    EXPECT_EQ(busfault::fileMappedAt(maps.data(), maps.size(), c.address, path, sizeof path),
              c.file != nullptr)
        << std::hex << c.address;
    if (c.file) {
      EXPECT_STREQ(path, c.file);
    }
  }
  char small[8];
  EXPECT_FALSE(busfault::fileMappedAt(maps.data(), maps.size(), 0x7f3a10000000, small, sizeof small))
      << "a path longer than the room is no answer";
}

}  // namespace
