// Fuzz target of the statement translator: arbitrary SQL parsed and translated through the real
// dictionary of a small account made in a temporary directory (files of each access kind, the
// own schema with an index, an association and a view, a second schema). Input: the option
// bits in the first byte, then the statement. Every translation either fails with a status or
// hands out a text within the cap with its information table; a statement of more than 4,096
// bytes is skipped, which bounds the time an input may take.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "fuzzdictionary.h"

#include "catalog/qdodict.h"
#include "dbaccess/qdcapsule.h"
#include "platform/nihcl/nihcl.h"
#include "translate/sqltranslator.h"
#include "value/text.h"

namespace {

constexpr size_t kLongestStatement = 4096;

fuzzdictionary::Session session;
QdCapsule*& capsule = session.capsule;
QdODBCDict*& dictionary = session.dictionary;
ODBCSQLTranslator* translator = nullptr;

bool startTranslator() {
  if (!fuzzdictionary::start("qdtranslate-fuzz", session)) return false;
  translator = new ODBCSQLTranslator(session.syntax->get(), nullptr, 0, 0);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NIHCL::initialize();
  std::cerr.rdbuf(nullptr);
  if (!startTranslator()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kLongestStatement + 1) return 0;
  const uint32_t options = data[0];
  auto statement = Ref<Text>::adopt(new Text());
  Ref<Status>::adopt(
      statement->set(reinterpret_cast<const char*>(data + 1), static_cast<uint32_t>(size - 1)));
  Cursor* positioned = nullptr;
  int32_t kind = -1;
  Table* info = nullptr;
  Text* text = nullptr;
  Text* second = nullptr;
  auto status = Ref<Status>::adopt(translator->translate(
      statement.get(), capsule, dictionary, options, &positioned, &kind, &info, &text, &second));
  auto ownedInfo = Ref<Table>::adopt(info);
  auto ownedText = Ref<Text>::adopt(text);
  auto ownedSecond = Ref<Text>::adopt(second);
  const bool failed = status && status->severity() >= 4;
  // A failure hands out nothing; a success a text within the cap, the same as the second one,
  // and the 1 x 3 information table.
  if (failed && (ownedText || ownedInfo || ownedSecond)) std::abort();
  if (!failed) {
    if (!ownedText || ownedText.get() != ownedSecond.get()) std::abort();
    if (ownedText->getLength() >= Text::kTextCap) std::abort();
    if (kind != 21 && (!ownedInfo || ownedInfo->getNumRows() != 1 || ownedInfo->getNumCols() != 3))
      std::abort();
  }
  return 0;
}
