// Writing and reading a 1,000 x 10 table of mixed values through the XIO channel, beside a plain
// copy of the same encoded bytes: once through the one-message helpers, which make a channel and
// a recording transport for every message, and once over a channel kept from message to message
// as a connection keeps its own, its transport taking the bytes as a socket would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "object/ref.h"
#include "stream/memorychannel.h"
#include "stream/xio.h"
#include "table/table.h"
#include "value/datetime.h"
#include "value/decimal.h"
#include "value/number.h"
#include "value/text.h"

namespace {

constexpr int32_t kRows = 1000;
constexpr int32_t kCols = 10;

// Per row: integers, a double, texts of a few lengths, a decimal, a date-time and NULLs.
Ref<Table> mixedTable() {
  Ref<Table> table = Ref<Table>::adopt(new Table(kRows, kCols));
  for (int32_t row = 0; row < kRows; ++row) {
    table->setCell(row, 0, row);
    table->setCell(row, 1, row * 1000 + 7);
    table->setCell(row, 2, Ref<Number>::adopt(new Number(row * 0.25)).get());
    table->setCell(row, 3, "name");
    table->setCell(row, 4, "a somewhat longer text that needs a heap block");
    table->setCell(row, 5, Ref<Decimal>::adopt(new Decimal("12345.678", nullptr)).get());
    table->setCell(row, 6,
                   Ref<DateTime>::adopt(new DateTime(uint32_t(86400 * row), true, 2440587)).get());
    table->setCell(row, 8, row % 2 ? "odd" : "even");
    // Column 9 stays NULL (the shared NilDatum); column 7 too.
  }
  return table;
}

const std::vector<uint8_t>& encoded() {
  static const std::vector<uint8_t> bytes = [] {
    Ref<Table> table = mixedTable();
    return writeXIOMessage(table.get()).bytes;
  }();
  return bytes;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(encoded().size()));
  state.counters["message_bytes"] = double(encoded().size());
}

void BM_TableWriteXIO(benchmark::State& state) {
  Ref<Table> table = mixedTable();
  for (auto _ : state) {
    XIOWriteResult written = writeXIOMessage(table.get());
    benchmark::DoNotOptimize(written.bytes.data());
    if (!written.ok) state.SkipWithError(written.statusMessage.c_str());
  }
  setBytes(state);
}
BENCHMARK(BM_TableWriteXIO)->Unit(benchmark::kMicrosecond);

void BM_TableReadXIO(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = encoded();
  for (auto _ : state) {
    XIOReadResult read = readXIOMessage(bytes);
    benchmark::DoNotOptimize(read.object.get());
    if (!read.ok) state.SkipWithError(read.statusMessage.c_str());
  }
  setBytes(state);
}
BENCHMARK(BM_TableReadXIO)->Unit(benchmark::kMicrosecond);

// A transport over one reused block: a send appends to it, a receive takes from the message
// supplied; nothing is allocated once the block has grown to a message's size.
class BlockTransport : public XIOTransport {
 public:
  void rewind(std::span<const uint8_t> input) {
    input_ = input;
    received_ = 0;
    sent_.clear();
  }
  const std::vector<uint8_t>& sent() const { return sent_; }

  Ref<Status> receive(uint8_t* into, uint32_t capacity, uint32_t* received) override {
    const size_t count = std::min<size_t>(capacity, input_.size() - received_);
    *received = static_cast<uint32_t>(count);
    if (count == 0)
      return Ref<Status>::adopt(ErrorStatus::create(xiostatus::kFileReadFailed, false, "XIOERR",
                                                    "Failure reading data from file."));
    std::memcpy(into, input_.data() + received_, count);
    received_ += count;
    return {};
  }
  Ref<Status> send(const uint8_t* bytes, uint32_t count) override {
    sent_.insert(sent_.end(), bytes, bytes + count);
    return {};
  }

 private:
  std::span<const uint8_t> input_;
  size_t received_ = 0;
  std::vector<uint8_t> sent_;
};

struct KeptChannel {
  KeptChannel() {
    auto owned = std::make_unique<BlockTransport>();
    transport = owned.get();
    xio = std::make_unique<XIO>(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  }
  BlockTransport* transport;
  std::unique_ptr<XIO> xio;
};

void BM_TableWriteXIOKeptChannel(benchmark::State& state) {
  Ref<Table> table = mixedTable();
  KeptChannel channel;
  for (auto _ : state) {
    channel.transport->rewind({});
    if (!channel.xio->writeMessage(table.get(), true, XIO::kMaxBufferSize))
      state.SkipWithError(channel.xio->statusMessage());
    benchmark::DoNotOptimize(channel.transport->sent().data());
  }
  if (channel.transport->sent() != encoded()) state.SkipWithError("the bytes differ");
  setBytes(state);
}
BENCHMARK(BM_TableWriteXIOKeptChannel)->Unit(benchmark::kMicrosecond);

void BM_TableReadXIOKeptChannel(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = encoded();
  KeptChannel channel;
  for (auto _ : state) {
    channel.transport->rewind(bytes);
    Object* object = nullptr;
    if (!channel.xio->readMessage(&object, XIO::kMaxBufferSize))
      state.SkipWithError(channel.xio->statusMessage());
    benchmark::DoNotOptimize(object);
    if (object) object->release();
  }
  setBytes(state);
}
BENCHMARK(BM_TableReadXIOKeptChannel)->Unit(benchmark::kMicrosecond);

// The floor: copying the same encoded bytes.
void BM_TablePlainCopy(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = encoded();
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  setBytes(state);
}
BENCHMARK(BM_TablePlainCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
