// Writes the seed corpus of fuzz_testclient_rows: batches written by the server's row stream,
// with every kind of item, split items, status records and a long direct text.
#include <memory>
#include <string>
#include <vector>

#include "object/status.h"
#include "seedfolder.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"
#include "transport/rowstream.h"

namespace {

using Fill = void (*)(RowStream&);

// Runs the fills in order on one row stream, one batch for each, and returns what the transport
// collected.
std::vector<uint8_t> batches(const std::vector<Fill>& fills) {
  auto owned = std::make_unique<MemoryTransport>();
  // The reference is taken before the move, since owned is null afterwards; it stays valid as long
  // as channel keeps the transport.
  MemoryTransport& memory = *owned;
  XIO channel(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  RowStream* made = nullptr;
  RowStream::create(&made, &channel);
  // Declared after channel, so the row stream is destroyed before the channel it was created on.
  std::unique_ptr<RowStream> stream(made);
  for (size_t i = 0; i < fills.size(); ++i) {
    // Two fills give begin(0), end(false), begin(0xFFFF), end(true): the first batch has its own
    // start value and the last one alone is marked final.
    stream->begin(i == 0 ? 0 : 0xFFFF);
    fills[i](*stream);
    stream->end(nullptr, i + 1 == fills.size());
  }
  return memory.sentBytes();
}

void everyKind(RowStream& stream) {
  const std::string text = "a text";
  char numeric[] = "12.50";
  stream.putLong(nullptr, -7);
  stream.putFloat(nullptr, 0.25f);
  stream.putDouble(nullptr, 1e-5);
  stream.putDate(nullptr, 2026, 12, 15);
  stream.putTime(nullptr, 23, 59, 1);
  stream.putNull(nullptr);
  stream.putText(nullptr, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
  // The length 5 leaves out the terminating zero of the six-byte array.
  stream.putNumericText(nullptr, numeric, 5);
}

// The two Refs hold the statuses until the function returns, so the raw pointers stay valid during
// the puts.
void withStatuses(RowStream& stream) {
  Ref<Status> warning = Ref<Status>::adopt(ErrorStatus::create(0x30000004, false, "F", "w"));
  Ref<Status> error = Ref<Status>::adopt(ErrorStatus::create(0x10000008, false, "F", "e"));
  stream.putLong(warning.get(), 1);
  stream.putLong(error.get(), 2);
  stream.putNull(nullptr);
}

// The texts alone come to 300 * 40 = 12000 bytes, spread over many small items, whereas longText
// puts 10000 bytes into a single item.
void manyPackets(RowStream& stream) {
  const std::string text(40, 't');
  for (int32_t row = 0; row < 300; ++row) {
    stream.putLong(nullptr, row);
    stream.putDouble(nullptr, row / 3.0);
    stream.putText(nullptr, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
  }
}

void longText(RowStream& stream) {
  const std::string text(10000, 'x');
  stream.putText(nullptr, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  return runSeedWriter(argc, argv, [](SeedFolder& folder) {
    folder.write("every_kind", batches({everyKind}));
    folder.write("statuses_then_more", batches({withStatuses, everyKind}));
    folder.write("many_packets", batches({manyPackets}));
    folder.write("long_text", batches({longText, everyKind}));
  });
}
