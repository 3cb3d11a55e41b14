/*
 * Compares complete hex dump listings with expected text, for a stream and for a C file: a title
 * line, then up to 16 bytes a line in hex and as characters.
 */
#include "object/hexdump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// The title contains the block's address, which changes from run to run, so the expected line is
// built from the pointer.
std::string titleLine(const char* title, const void* block, int length) {
  char line[128];
  std::snprintf(line, sizeof line, "\n%s  (buffer at %lx, length = %d)\n", title,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)), length);
  return line;
}

TEST(HexDump, TwoLinesForTwentyBytes) {
  unsigned char block[20];
  for (int i = 0; i < 20; ++i) block[i] = static_cast<unsigned char>(0x41 + i);
  block[1] = 0x0A;
  block[2] = 0xFF;
  block[3] = 0x85;
  block[4] = 0xA0;
  block[16] = 0x7F;
  std::ostringstream out;
  hexDump("Block", block, 20, out);

  // A line has 72 columns: 16 x 3 for the hex, 8 blanks and 16 characters. The short second line
  // is padded, so its text starts at column 56 too.
  std::string first(72, ' ');
  std::string second(72, ' ');
  const char* hex = " 41  a ff 85 a0 46 47 48 49 4a 4b 4c 4d 4e 4f 50";
  first.replace(0, 48, hex);
  // The bytes 0A and 85 print as "_", while FF and A0 pass unchanged. The literal is split after
  // \xA0 because the F that follows would otherwise be read as part of the escape.
  first.replace(56, 16, "A_\xFF_\xA0" "FGHIJKLMNOP");
  second.replace(0, 12, " 7f 52 53 54");
  second.replace(56, 4, "_RST");
  EXPECT_EQ(out.str(), titleLine("Block", block, 20) + first + "\n" + second + "\n");
}

TEST(HexDump, EmptyBlockGivesTheTitleOnly) {
  std::ostringstream out;
  const char block[1] = {0};
  hexDump("Nothing", block, 0, out);
  EXPECT_EQ(out.str(), titleLine("Nothing", block, 0));
}

TEST(HexDump, CFileGetsTheSameListing) {
  unsigned char block[20];
  for (int i = 0; i < 20; ++i) block[i] = static_cast<unsigned char>(i * 13);
  std::ostringstream expected;
  hexDump("Block", block, 20, expected);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  hexDump("Block", block, 20, file);
  std::rewind(file);
  std::string written;
  for (int c; (c = std::fgetc(file)) != EOF;) written.push_back(static_cast<char>(c));
  std::fclose(file);
  EXPECT_EQ(written, expected.str());
}

}  // namespace
