// loadCharacterMap: reads the map through the table-initializer reader with '=' between the two
// cells of a row and a new line between rows.
#include "transport/charmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <sstream>
#include <string_view>

#include "object/ref.h"
#include "table/table.h"
#include "table/tableinitparser.h"
#include "value/datum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// Builds two 256-byte translation tables from a file of byte pairs. loadCharacterMap resolves the
// path, reads the whole file, parses it into a two-column table, sets both output arrays to
// identity and lets applyRows overwrite single entries. That identity start must come before the
// rows, because an entry that still equals its own index is how applyRows knows a byte is free.
// Failures to read or parse end the load, while a bad row costs only that row.
constexpr size_t kTableSize = 256;

// Punctuation and white space that no row may map, besides 0 and the ASCII letters and digits:
// they structure the texts that pass through the tables.
constexpr std::string_view kRefusedPunctuation = "_()<=>!%*.- \t\n\b\r\f";

bool isRefusedByte(uint8_t byte) {
  if (byte == 0) return true;
  const bool asciiAlnum = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= 'a' && byte <= 'z');
  return asciiAlnum || kRefusedPunctuation.find(static_cast<char>(byte)) != std::string_view::npos;
}

const Text* asText(const Datum* cell) {
  return cell->isKindOf(Text::desc()) ? static_cast<const Text*>(cell) : nullptr;
}

bool isBlankText(const Datum* cell) {
  const Text* text = asText(cell);
  if (!text) return false;
  const std::string_view chars(text->chars(), text->getLength());
  // An empty text counts as blank too, since the search then finds nothing.
  return chars.find_first_not_of(" \t") == std::string_view::npos;
}

// A Number gives the low 8 bits of its 32-bit value, a Text of one byte that byte, anything
// else 0.
uint8_t byteOf(const Datum* cell) {
  // The cut to 8 bits comes before the refusal test: 456 gives 200, while 256 gives 0 and is
  // refused.
  if (cell->isKindOf(Number::desc())) return static_cast<uint8_t>(cell->asInt32());
  const Text* text = asText(cell);
  if (text && text->getLength() == 1) return static_cast<uint8_t>(text->chars()[0]);
  return 0;
}

// The whole file, or false with errno set.
bool readWholeFile(const std::string& path, std::string& contents) {
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return false;
  char block[4096];
  ssize_t count;
  while ((count = ::read(descriptor, block, sizeof block)) != 0) {
    if (count < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, which the caller prints, so the read's error is kept across it.
      const int error = errno;
      ::close(descriptor);
      errno = error;
      return false;
    }
    contents.append(block, static_cast<size_t>(count));
  }
  ::close(descriptor);
  return true;
}

Ref<Table> parseMap(const std::string& contents, Ref<Status>& failure) {
  std::istringstream stream(contents);
  TableInitDelimiters chars;
  chars.rowDelim = '\n';
  chars.colDelim = '=';
  TableInitParser reader(stream, true, false, true, chars);
  Table* table = nullptr;
  failure = Ref<Status>::adopt(reader.parse(&table));
  return Ref<Table>::adopt(table);
}

void applyRows(const Table& table, const std::string& path, uint8_t* outputTable,
               uint8_t* inputTable) {
  for (int32_t row = 0; row < table.getNumRows(); ++row) {
    const Datum* client = table.getCell(row, 0);
    const Datum* server = table.getCell(row, 1);
    // Only rows without a usable pair are passed over silently. Client 200 with a nil server goes
    // on, gets byte 0 from byteOf and is reported.
    if (client->isNil() || (isBlankText(client) && server->isNil()) || isBlankText(server))
      continue;
    const uint8_t c = byteOf(client);
    const uint8_t s = byteOf(server);
    // The first row to use a byte wins. After client 200 = server 201, a row 200 = 202 fails on
    // inputTable[200] and a row 202 = 201 on outputTable[201]. A row mapping a byte to itself
    // leaves both entries free.
    if (isRefusedByte(c) || isRefusedByte(s) || outputTable[s] != s || inputTable[c] != c) {
      std::fprintf(stderr, "Invalid entry in character mapping file %-.128s line %d.\n",
                   path.c_str(), row + 1);
      continue;
    }
    // A row changes one entry in each table, so swapping two bytes takes two rows, 200 = 201 and
    // 201 = 200.
    outputTable[s] = c;
    inputTable[c] = s;
  }
}

}  // namespace

std::string characterMapPath(const char* name, const char* directory) {
  const std::string_view given(name);
  if (given.starts_with("/") || given.starts_with("./")) return std::string(given);
  return std::string("./") + directory + "/" + name;
}

bool loadCharacterMap(const Text* fileName, const char* directory, uint8_t* outputTable,
                      uint8_t* inputTable) {
  if (!fileName) return false;
  const std::string path = characterMapPath(fileName->chars(), directory);
  std::string contents;
  if (!readWholeFile(path, contents)) {
    const int error = errno;
    std::fprintf(stderr, "Character mapping file %-.128s not found or not accessible. errno=%d\n",
                 path.c_str(), error);
    return false;
  }
  Ref<Status> failure;
  Ref<Table> table = parseMap(contents, failure);
  // A status of severity 0 does not reject the map, and a missing table without a status is
  // reported as out of memory.
  if (!table || (failure && failure->severity() != 0)) {
    std::fprintf(stderr, "Character mapping file %-.128s is invalid: %s\n", path.c_str(),
                 failure ? failure->message() : outOfMemoryStatus().message());
    return false;
  }
  // Filled only after a successful parse, so a failed load leaves the caller's arrays untouched.
  std::iota(outputTable, outputTable + kTableSize, uint8_t{0});
  std::iota(inputTable, inputTable + kTableSize, uint8_t{0});
  applyRows(*table, path, outputTable, inputTable);
  return true;
}
