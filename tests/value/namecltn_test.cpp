/*
 * Checks a collection of name and column pairs that stays sorted by name and holds a counted
 * reference to each name. The tests go from insertion, lookup and removal to copying and then to
 * the message form, where a name field is followed by its column field. Reference counts of the
 * Text objects show who owns a name at each point.
 */
#include <gtest/gtest.h>

#include "object/ref.h"
#include "valuetest.h"
#include "value/namecltn.h"
#include "value/text.h"

using valuetest::message;

namespace {

std::string listing(const NameCltn& names) {
  std::string out;
  for (const NameCltn::Entry& e : names.entries())
    out += std::string(e.name->chars()) + std::to_string(e.column) + " ";
  return out;
}

TEST(NameCltn, KeepsNameOrderAndInsertionOrderOfEqualNames) {
  NameCltn names;
  auto b = Ref<Text>::adopt(new Text("B"));
  auto a = Ref<Text>::adopt(new Text("A"));
  // The result of add is the position taken: "A" goes in front of "B" at 0, and the second "B"
  // goes behind its equal at 2.
  EXPECT_EQ(names.add(b.get(), 0), 0u);
  EXPECT_EQ(names.add(a.get(), 1), 0u);
  EXPECT_EQ(names.add(b.get(), 2), 2u);
  EXPECT_EQ(listing(names), "A1 B0 B2 ");
  // One reference belongs to b itself and one to each of the two entries that share the Text.
  EXPECT_EQ(b->refCount(), 3);
  EXPECT_EQ(names.lowerBound("B"), 1u);
  // The answer is the first position whose name is not less than the key, so "AA" falls between
  // "A" and "B", and a key past the end gives the size.
  EXPECT_EQ(names.lowerBound("AA"), 1u);
  EXPECT_EQ(names.lowerBound("C"), 3u);
  // A column can be changed in place because the order depends on names alone.
  names.at(1).column = 7;
  names.removeAt(0);
  EXPECT_EQ(listing(names), "B7 B2 ");
  EXPECT_EQ(a->refCount(), 1);
}

TEST(NameCltn, CopiesOwnTheirEntries) {
  auto name = Ref<Text>::adopt(new Text("N"));
  Ref<Object> copy;
  {
    NameCltn names;
    names.add(name.get(), 4);
    copy = Ref<Object>::adopt(names.shallowCopy());
    // The copy shares the Text but counts its own reference, so the name is held by the local Ref,
    // the original and the copy.
    EXPECT_EQ(name->refCount(), 3);
  }
  EXPECT_EQ(name->refCount(), 2);
  auto& copied = static_cast<NameCltn&>(*copy);
  copied.at(0).column = 5;
  EXPECT_EQ(listing(copied), "N5 ");
  // Assigning an empty Ref drops the last reference to the copy, which in turn releases its name.
  copy = Ref<Object>();
  EXPECT_EQ(name->refCount(), 1);
}

TEST(NameCltn, StreamForm) {
  auto names = Ref<NameCltn>::adopt(new NameCltn);
  for (auto [text, column] : {std::pair{"B", 0}, {"A", 1}, {"B", 2}})
    names->add(Ref<Text>::adopt(new Text(text)).get(), column);
  XIOWriteResult written = writeXIOMessage(names.get());
  ASSERT_TRUE(written.ok);
  // Entries are written in name order, not in the order they were added, so "A" comes first though
  // it was added second.
  EXPECT_EQ(written.bytes,
            message({0xB6, 1, 0x0D, 'A', 2, 0x02, 0, 0, 0, 1, 1, 0x0D, 'B', 2, 0x02, 0, 0, 0, 0, 1,
                     0x0D, 'B', 2, 0x02, 0, 0, 0, 2, 0}));
  XIOReadResult read = readXIOMessage(written.bytes);
  ASSERT_TRUE(read.ok) << read.statusMessage;
  ASSERT_TRUE(read.object->isKindOf(NameCltn::desc()));
  EXPECT_EQ(listing(static_cast<NameCltn&>(*read.object)), "A1 B0 B2 ");

  auto empty = Ref<NameCltn>::adopt(new NameCltn);
  EXPECT_EQ(writeXIOMessage(empty.get()).bytes, message({0xB6, 0}));
  XIOReadResult emptyRead = readXIOMessage(message({0xB6, 0}));
  ASSERT_TRUE(emptyRead.ok);
  EXPECT_TRUE(static_cast<NameCltn&>(*emptyRead.object).isEmpty());
}

TEST(NameCltn, ReaderRules) {
  // Tags 1, 1, 2: one entry under the second name; a name pending at tag 0 is dropped.
  XIOReadResult read =
      readXIOMessage(message({0xB6, 1, 0x0D, 'X', 1, 0x0D, 'Y', 2, 0x02, 0, 0, 0, 3, 1, 0x0D, 'Z', 0}));
  ASSERT_TRUE(read.ok) << read.statusMessage;
  EXPECT_EQ(listing(static_cast<NameCltn&>(*read.object)), "Y3 ");
  // Bytes that are not ASCII and NUL survive.
  XIOReadResult bytes = readXIOMessage(message({0xB6, 1, 0x1D, 0xE9, 0, 'q', 2, 0x02, 0, 0, 0, 1, 0}));
  ASSERT_TRUE(bytes.ok);
  const Text& name = *static_cast<NameCltn&>(*bytes.object).at(0).name;
  EXPECT_EQ(name.getLength(), 3u);
  // A plain char may be signed, in which case 0xE9 would be negative without the cast.
  EXPECT_EQ(static_cast<uint8_t>(name.chars()[0]), 0xE9);

  // A column with no name before it is refused, with a different status from that of an unknown
  // tag.
  XIOReadResult noName = readXIOMessage(message({0xB6, 2, 0x02, 0, 0, 0, 3, 0}));
  EXPECT_FALSE(noName.ok);
  EXPECT_EQ(noName.statusCode, 0x7020000Au);
  XIOReadResult badTag = readXIOMessage(message({0xB6, 9, 0}));
  EXPECT_FALSE(badTag.ok);
  EXPECT_EQ(badTag.statusCode, 0x70200009u);
}

}  // namespace
