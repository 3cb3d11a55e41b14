// The test client's printed values are exact: a Decimal's or Money's digits, and a double's
// shortest form that reads back as the same double, whether the value came in a table cell
// (answers, catalog rows, -XIO batches) or as an item of a row packet.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <memory>
#include <string>

#include "testclient.h"
#include "value/decimal.h"
#include "value/money.h"
#include "value/number.h"
#include "value/text.h"

namespace {

struct CellCase {
  Datum* value;
  const char* printed;
};

TEST(TestClientValues, CellsPrintEveryDigit) {
  const CellCase cases[] = {
      {new Number(100000.5), "100000.5"},
      {new Number(0.1), "0.1"},
      {new Number(1234567.0), "1234567"},
      {new Number(2.0 / 3.0), "0.6666666666666666"},
      {new Number(int32_t{-7}), "-7"},
      {new Decimal("100000.5", nullptr), "100000.5"},
      {new Decimal("-12345678901234567890.125", nullptr), "-12345678901234567890.125"},
      {new Decimal("0.000000000000125", nullptr), "0.000000000000125"},
      {new Money("$100000.25", nullptr), "$100000.25"},
      {new Text("100000.5"), "100000.5"},
  };
  for (const CellCase& c : cases) {
    const Ref<Datum> value = Ref<Datum>::adopt(c.value);
    EXPECT_EQ(testclient::cellText(value.get()), c.printed);
    // An answer's lone value (GetInfo's, an output parameter) prints the same.
    EXPECT_EQ(testclient::formatObject(value.get()), c.printed);
  }
}

std::string littleEndian(uint64_t bits, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>(bits >> (8 * i) & 0xFF);
  return text;
}

// One last packet holding a double item and a float item.
testclient::RowBatch decodedNumbers(double wide, float narrow) {
  const std::string items = "\x0A" + littleEndian(std::bit_cast<uint64_t>(wide), 8) + "\x09" +
                            littleEndian(std::bit_cast<uint32_t>(narrow), 4);
  const std::string bytes = std::string("\xBD\x05\x0C", 3) +
                            littleEndian(3 + items.size(), 2) + items;
  size_t at = 0;
  return testclient::decodeRows([&](uint8_t* byte) {
    if (at >= bytes.size()) return false;
    *byte = static_cast<uint8_t>(bytes[at++]);
    return true;
  });
}

TEST(TestClientValues, RowPacketNumbersPrintTheirShortestExactForm) {
  struct Case {
    double wide;
    float narrow;
    const char* wideText;
    const char* narrowText;
  };
  const Case cases[] = {
      {100000.5, 100000.5f, "100000.5", "100000.5"},
      // A float prints as the float it is, not as the double it widens to.
      {0.1, 0.1f, "0.1", "0.1"},
      {1234567.0, 16777216.0f, "1234567", "16777216"},
      {-2.5e-300, 1e-40f, "-2.5e-300", "1e-40"},
  };
  for (const Case& c : cases) {
    const testclient::RowBatch batch = decodedNumbers(c.wide, c.narrow);
    ASSERT_TRUE(batch.ok) << batch.error;
    ASSERT_EQ(batch.values.size(), 2u);
    EXPECT_EQ(batch.values[0].text, c.wideText);
    EXPECT_EQ(batch.values[1].text, c.narrowText);
    EXPECT_EQ(std::strtod(batch.values[0].text.c_str(), nullptr), c.wide);
  }
}

}  // namespace
