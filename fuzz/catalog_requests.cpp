// Fuzz target of the map-based catalog runs: Tables, Columns, SpecialColumns and Statistics
// requests with arbitrary argument cells, answered by the dictionary over a small account made
// in a temporary directory (files, the own schema with an index, an association and a view, a
// second schema). Input: the request code's offset from 111 in the low two bits of the first
// byte, then up to eight cells, each a tag byte (0 NULL, 1 text, 2 number, 3 decimal text as a
// number cell of another kind) followed by a length byte and that many bytes, or four bytes of
// a little-endian number.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "fuzzdictionary.h"

#include "catalog/qdodict.h"
#include "dbaccess/cursor.h"
#include "dbaccess/qdcapsule.h"
#include "platform/nihcl/nihcl.h"
#include "value/number.h"

namespace {

constexpr int32_t kMaxCells = 8;

fuzzdictionary::Session session;
QdCapsule*& capsule = session.capsule;
QdODBCDict*& dictionary = session.dictionary;
Cursor* cursor = nullptr;

bool startDictionary() {
  if (!fuzzdictionary::start("qdcatalog-fuzz", session)) return false;
  uint32_t number = 0;
  Ref<Status>::adopt(capsule->allocateCursor(&number));
  Ref<Status>::adopt(capsule->getCursor(number, &cursor));
  return cursor != nullptr;
}

// The request table the input describes: code in cell 0, the cells from cell 2.
Ref<Table> requestOf(const uint8_t* data, size_t size) {
  auto request = Ref<Table>::adopt(new Table(1, 2));
  Ref<Status>::adopt(request->setCell(0, 0, int32_t{111 + (data[0] & 3)}));
  Ref<Status>::adopt(request->setCell(0, 1, int32_t{0}));
  size_t at = 1;
  for (int32_t cell = 2; cell < 2 + kMaxCells && at < size; ++cell) {
    const uint8_t tag = data[at++] & 3;
    if (tag == 0) {
      Ref<Status>::adopt(request->setCell(0, cell, static_cast<Datum*>(nullptr)));
    } else if (tag == 2) {
      uint32_t value = 0;
      for (int i = 0; i < 4 && at < size; ++i) value |= uint32_t{data[at++]} << (8 * i);
      Ref<Status>::adopt(request->setCell(0, cell, static_cast<int32_t>(value)));
    } else {
      const size_t wanted = at < size ? data[at++] : 0;
      const size_t length = std::min<size_t>(wanted, size - at);
      auto text = Ref<Text>::adopt(new Text());
      Ref<Status>::adopt(
          text->set(reinterpret_cast<const char*>(data + at), static_cast<uint32_t>(length)));
      at += length;
      if (tag == 3) {
        // A number where a text is read, or the reverse: a value of the wrong kind.
        Ref<Status>::adopt(request->setCell(0, cell, static_cast<int32_t>(length)));
      } else {
        Ref<Status>::adopt(request->setCell(0, cell, text.get()));
      }
    }
  }
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  // Every Statistics request dumps its tables to the error stream.
  std::cerr.rdbuf(nullptr);
  if (!startDictionary()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  auto request = requestOf(data, size);
  Table* rows = nullptr;
  Table* description = nullptr;
  auto status =
      Ref<Status>::adopt(dictionary->catalogRequest(cursor, request.get(), &rows, &description));
  auto ownedRows = Ref<Table>::adopt(rows);
  auto ownedDescription = Ref<Table>::adopt(description);
  // Every answer keeps its column set, and a refused request answers no rows.
  const auto [set, columns] = ODBCDict::columnSet(static_cast<int16_t>(111 + (data[0] & 3)));
  if (!ownedRows || ownedRows->getNumCols() != columns) std::abort();
  const uint32_t code = status ? status->code() : 0;
  if ((code == 0x40250001u || code == 0x40260021u) && ownedRows->getNumRows() != 0) std::abort();
  return 0;
}
