// The hex dump: one listing written either to an output stream or to a C file stream.
#include "object/hexdump.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int32_t kBytesPerLine = 16;
constexpr size_t kCharColumn = 56;
constexpr size_t kLineWidth = 72;

// Control characters, DEL and the C1 range would disturb the log; they show as "_".
char shownCharacter(uint8_t byte) {
  const bool printable = (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
  return printable ? static_cast<char>(byte) : '_';
}

std::string dumpLine(const uint8_t* bytes, int32_t count) {
  std::string line(kLineWidth, ' ');
  for (int32_t i = 0; i < count; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%3x", bytes[i]);
    line.replace(static_cast<size_t>(3 * i), 3, hex);
    line[kCharColumn + static_cast<size_t>(i)] = shownCharacter(bytes[i]);
  }
  return line;
}

// The title line, then each listing line, each with its line break.
template <class Write>
void writeListing(const char* title, const void* block, int32_t length, Write&& write) {
  char where[64];
  std::snprintf(where, sizeof where, "  (buffer at %lx, length = %d)\n",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)), length);
  write("\n" + std::string(title ? title : "") + where);
  const auto* bytes = static_cast<const uint8_t*>(block);
  for (int32_t start = 0; start < length; start += kBytesPerLine)
    write(dumpLine(bytes + start, std::min(kBytesPerLine, length - start)) + '\n');
}

}  // namespace

void hexDump(const char* title, const void* block, int32_t length, std::ostream& out) {
  writeListing(title, block, length, [&](const std::string& text) { out << text; });
  out.flush();
}

void hexDump(const char* title, const void* block, int32_t length, std::FILE* out) {
  writeListing(title, block, length,
               [&](const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); });
  std::fflush(out);
}
