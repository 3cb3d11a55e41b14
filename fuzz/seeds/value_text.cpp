// Writes the seed corpus of fuzz_value_text: texts written by the values' own formatters, each
// after the six parameter bytes that the target reads first.
#include <cstdint>
#include <string>

#include "object/ref.h"
#include "seedfolder.h"
#include "value/datetime.h"
#include "value/decimal.h"
#include "value/interval.h"
#include "value/money.h"

namespace {

// The formatted text is appended as a C string, so it ends at the first zero byte and has to fit
// the 128 bytes with its terminator.
void writeSeed(SeedFolder& folder, const std::string& name, const std::string& params,
               const Datum& value, const char* fmt) {
  char text[128];
  value.asString(text, sizeof text, fmt);
  folder.write(name, params + text);
}

// Format index 3 ("odbc"), then the parameters each target takes from bytes 1 to 5.
std::string params(uint8_t a, uint8_t b, uint8_t c, uint8_t d = 1, uint8_t e = 0) {
  // The brace list keeps zero bytes as characters: params(16, 2, 0) gives the six bytes 03 10 02
  // 00 01 00. Building from a C string would stop at the first zero.
  return std::string{'\x03',
                     static_cast<char>(a),
                     static_cast<char>(b),
                     static_cast<char>(c),
                     static_cast<char>(d),
                     static_cast<char>(e)};
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    const char* decimals[] = {"0", "-1.5", "1234567890123", "1e-13", "-9.9e125", "0.05"};
    int n = 0;
    for (const char* s : decimals)
      writeSeed(folder, "decimal_" + std::to_string(n++), params(38, 2, 2), Decimal(s, nullptr),
                "plain");
    writeSeed(folder, "money", params(16, 2, 0), Money("DM-12.5", nullptr), nullptr);
    // The 1, 12, 0 given here are repeated in the parameter bytes of both timestamp seeds, so
    // change them together.
    const DateTime stamp("1999-12-31 23:59:59.123456 +5:30", nullptr, 1, 12, 0);
    writeSeed(folder, "timestamp_odbc", params(1, 12, 0), stamp, "odbc");
    writeSeed(folder, "timestamp_local", params(1, 12, 0), stamp, nullptr);
    // Here the third parameter byte is 1 although the constructor gets 0 in that place.
    writeSeed(folder, "date_bc", params(1, 3, 1), DateTime("12/31/-44", nullptr, 1, 3, 0), "odbc");
    writeSeed(folder, "time", params(4, 6, 0), DateTime("10:30:15", nullptr, 4, 6, 0), "iso");
    // The order differs from the constructor's: 13, 3, 8 there becomes 3, 8, 13 in the parameter
    // bytes.
    writeSeed(folder, "interval_day", params(3, 8, 13),
              Interval("-3 12:30:15.25", nullptr, 13, 3, 8), nullptr);
    writeSeed(folder, "interval_year", params(1, 2, 13), Interval("1-06", nullptr, 13, 1, 2),
              nullptr);
  });
}
