// A table that keeps its XIO form: every message it is part of must leave exactly as a channel
// that keeps nothing writes it, whatever changed in the table, in its cells' sharing or in the
// objects the message carries before and after it; and where nothing changed the kept bytes are
// what went out.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "object/ref.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"
#include "table/table.h"
#include "value/nildatum.h"
#include "value/number.h"
#include "value/text.h"

namespace {

// Two server-mode channels over memory: one keeps bodies, the other writes every one anew.
class KeptAndSlow {
 public:
  KeptAndSlow() {
    kept_ = makeChannel(&keptSends_);
    slow_ = makeChannel(&slowSends_);
    slow_->setKeepsBodies(false);
  }

  // Writes the message on both and expects the same bytes; answers whether the kept channel
  // wrote a kept body for it.
  bool sameBytes(const Object& message) {
    const uint64_t before = kept_->keptBodiesWritten();
    const std::vector<uint8_t> kept = write(*kept_, *keptSends_, message);
    const std::vector<uint8_t> slow = write(*slow_, *slowSends_, message);
    EXPECT_EQ(kept, slow);
    last_ = slow;
    return kept_->keptBodiesWritten() > before;
  }
  const std::vector<uint8_t>& lastBytes() const { return last_; }

 private:
  static std::unique_ptr<XIO> makeChannel(MemoryTransport** sends) {
    auto transport = std::make_unique<MemoryTransport>();
    *sends = transport.get();
    return std::make_unique<XIO>(std::move(transport), XIO::kServerMode, nullptr, nullptr);
  }
  static std::vector<uint8_t> write(XIO& xio, MemoryTransport& sends, const Object& message) {
    const size_t from = sends.sentBytes().size();
    EXPECT_TRUE(xio.writeMessage(&message, true, XIO::kMaxBufferSize));
    const std::vector<uint8_t> all = sends.sentBytes();
    return {all.begin() + static_cast<ptrdiff_t>(from), all.end()};
  }

  MemoryTransport* keptSends_ = nullptr;
  MemoryTransport* slowSends_ = nullptr;
  std::unique_ptr<XIO> kept_;
  std::unique_ptr<XIO> slow_;
  std::vector<uint8_t> last_;
};

// A constant: never freed, always written shared.
Text& constantText() {
  static Text text("constant");
  return text;
}

Datum* newNumber(int32_t value) { return new Number(value); }
Datum* newText(const char* chars) { return new Text(chars); }

// A description-like table of numbers, texts, constants and one text held by a second table too;
// an answer carries it between two other cells, as an execute's answer does.
struct Fixture {
  Fixture() {
    description = Ref<Table>::adopt(new Table(3, 4));
    for (int32_t row = 0; row < 3; ++row) {
      put(*description, row, 0, newNumber(row));
      put(*description, row, 1, newText("name"));
      description->setCell(row, 2, &constantText());
      put(*description, row, 3, newNumber(100 + row));
    }
    names = Ref<Table>::adopt(new Table(1, 1));
    names->setCell(0, 0, description->getCell(1, 1));
    description->keepXIOForm();
    answer = Ref<Table>::adopt(new Table(1, 3));
    put(*answer, 0, 0, newNumber(2));
    answer->setCell(0, 1, description.get());
    put(*answer, 0, 2, newNumber(7));
  }
  static void put(Table& table, int32_t row, int32_t col, Datum* value) {
    table.setCell(row, col, value);
    value->release();
  }
  Ref<Table> description;
  Ref<Table> names;
  Ref<Table> answer;
};

}  // namespace

TEST(TableKeptForm, EachChangeIsWrittenAsTheSlowPathWritesIt) {
  KeptAndSlow channels;
  Fixture f;
  // The first write marks the table unchanged since, the second keeps its form.
  EXPECT_FALSE(channels.sameBytes(*f.answer));
  EXPECT_FALSE(channels.sameBytes(*f.answer));
  EXPECT_TRUE(channels.sameBytes(*f.answer));
  const std::vector<uint8_t> unchanged = channels.lastBytes();

  struct Change {
    const char* what;
    void (*apply)(Fixture&);
  };
  const Change changes[] = {
      // The text the other table held is held once now: written plainly.
      {"a cell's sharing", [](Fixture& f) { f.names = {}; }},
      {"a cell", [](Fixture& f) { Fixture::put(*f.description, 2, 0, newNumber(41)); }},
      // The constant goes out before the description, which then refers back to it.
      {"an object before it that it holds",
       [](Fixture& f) { f.answer->setCell(0, 0, &constantText()); }},
      // One index fewer before the description, and then one of another object.
      {"the indexes before it", [](Fixture& f) { Fixture::put(*f.answer, 0, 0, newNumber(3)); }},
      {"a shared object before it",
       [](Fixture& f) {
         f.names = Ref<Table>::adopt(new Table(1, 1));
         f.names->setCell(0, 0, f.answer->getCell(0, 0));
       }},
      // After the description the constant it introduced is a reference back.
      {"an object after it", [](Fixture& f) { f.answer->setCell(0, 2, &constantText()); }},
      {"a cell's status", [](Fixture& f) { f.description->getCell(0, 3)->setNull(); }},
      {"its size", [](Fixture& f) { f.description->resize(4, 4); }},
      // A cell dropped and another made where it was.
      {"a cell made again",
       [](Fixture& f) {
         Fixture::put(*f.description, 0, 0, newNumber(5));
         Fixture::put(*f.description, 0, 0, newNumber(6));
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply(f);
    channels.sameBytes(*f.answer);
    channels.sameBytes(*f.answer);
    // Unchanged since, the third write is the kept one at the latest, except where no form is
    // kept.
    const bool statusSet = f.description->getCell(0, 3)->getStatus() != &successStatus();
    EXPECT_EQ(channels.sameBytes(*f.answer), !statusSet);
  }
  EXPECT_NE(channels.lastBytes(), unchanged);
}

// Random changes of the same kinds, each message compared with the slow path's.
TEST(TableKeptForm, RandomChangesLeaveTheBytesOfTheSlowPath) {
  KeptAndSlow channels;
  Fixture f;
  std::mt19937 random(69);
  uint32_t kept = 0;
  std::vector<Ref<Datum>> holders;
  for (int round = 0; round < 400; ++round) {
    const int32_t row = static_cast<int32_t>(random() % 3);
    const int32_t col = static_cast<int32_t>(random() % 4);
    switch (random() % 7) {
      case 0:
        Fixture::put(*f.description, row, col, newNumber(static_cast<int32_t>(random() % 4)));
        break;
      case 1:
        Fixture::put(*f.description, row, col, newText(random() % 2 ? "a" : "bc"));
        break;
      case 2:
        f.description->setCell(row, col,
                               random() % 2 ? static_cast<Datum*>(&constantText()) : &nilDatum());
        break;
      case 3:  // another holder for a cell, or one let go
        if (holders.size() < 4 && random() % 2)
          holders.push_back(Ref<Datum>::share(f.description->getCell(row, col)));
        else if (!holders.empty())
          holders.erase(holders.begin());
        break;
      case 4: {
        Datum* before[] = {&constantText(), &nilDatum(), f.description->getCell(row, col)};
        f.answer->setCell(0, static_cast<int32_t>(random() % 2) * 2, before[random() % 3]);
        break;
      }
      default:  // nothing changes
        break;
    }
    SCOPED_TRACE(round);
    kept += channels.sameBytes(*f.answer) ? 1 : 0;
  }
  // Many rounds change nothing that the kept form depends on.
  EXPECT_GT(kept, 40u);
}
