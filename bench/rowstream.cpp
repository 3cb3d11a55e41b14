// Streaming 1,000,000 rows of (integer, integer, double, 32-character text) through RowStream
// into a socket pair drained by a second thread, beside plain writes of the same bytes into the
// same kind of socket pair; and the test client reading those rows from a socket pair in
// batches of 100, 1,000 and all of them, to show that its reading is linear in the bytes.
#include "transport/rowstream.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stream/memorychannel.h"
#include "stream/xio.h"
#include "testclient.h"
#include "transport/comms.h"
#include "transport/commstransport.h"

namespace {

constexpr int32_t kRows = 1'000'000;
constexpr int32_t kRowsPerBatch = 1000;
constexpr uint16_t kColumns = 4;
const std::string kText = "a text of exactly thirty-two ch.";

// Writes every batch of the result set to the channel; false when a send failed.
bool streamRows(XIO& channel, int32_t rowsPerBatch = kRowsPerBatch) {
  RowStream* made = nullptr;
  RowStream::create(&made, &channel);
  std::unique_ptr<RowStream> stream(made);
  const auto* text = reinterpret_cast<const uint8_t*>(kText.data());
  for (int32_t row = 0; row < kRows;) {
    stream->begin(kColumns);
    for (const int32_t end = std::min(row + rowsPerBatch, kRows); row < end; ++row) {
      stream->putLong(nullptr, row);
      stream->putLong(nullptr, row * 7);
      stream->putDouble(nullptr, row * 0.5);
      stream->putText(nullptr, text, uint32_t(kText.size()));
    }
    stream->end(nullptr, row == kRows);
  }
  return !stream->status()->isFailure();
}

std::vector<uint8_t> bytesOfBatches(int32_t rowsPerBatch) {
  auto owned = std::make_unique<MemoryTransport>();
  MemoryTransport& memory = *owned;
  XIO channel(std::move(owned), XIO::kServerMode, nullptr, nullptr);
  streamRows(channel, rowsPerBatch);
  return memory.sentBytes();
}

// The batches as they go out, for the plain writes.
const std::vector<uint8_t>& streamedBytes() {
  static const std::vector<uint8_t> bytes = bytesOfBatches(kRowsPerBatch);
  return bytes;
}

// The writer keeps the first CPU that the program may use and the draining thread the last,
// so that the row stream and the plain writes meet the same CPUs (those of a virtual machine need
// not all run at one speed) and the drain never takes the writer's CPU when there are two.
struct CpuPair {
  int writer = -1;
  int drainer = -1;
};

const CpuPair& benchCpus() {
  static const CpuPair cpus = [] {
    CpuPair pair;
    cpu_set_t own;
    if (sched_getaffinity(0, sizeof own, &own) != 0) return pair;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &own)) {
        if (pair.writer < 0) pair.writer = cpu;
        pair.drainer = cpu;
      }
    return pair;
  }();
  return cpus;
}

// Pins the calling thread.
void runOn(int cpu) {
  if (cpu < 0) return;
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(cpu, &only);
  sched_setaffinity(0, sizeof only, &only);
}

// A socket pair whose second end a thread reads until the first end closes.
class DrainedPair {
 public:
  DrainedPair() {
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_);
    drainer_ = std::thread([this] {
      runOn(benchCpus().drainer);
      std::vector<uint8_t> sink(1 << 16);
      ssize_t got;
      while ((got = ::read(ends_[1], sink.data(), sink.size())) > 0) drained_ += size_t(got);
    });
  }
  int writeEnd() const { return ends_[0]; }
  // Closes the write end (or lets the caller's comms handle do it) and waits for the drain.
  size_t finish(bool closeWriteEnd) {
    if (closeWriteEnd) ::close(ends_[0]);
    drainer_.join();
    ::close(ends_[1]);
    return drained_;
  }

 private:
  int ends_[2] = {-1, -1};
  std::thread drainer_;
  size_t drained_ = 0;
};

void report(benchmark::State& state, size_t bytes = streamedBytes().size()) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["rows_per_second"] =
      benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RowStreamToSocket(benchmark::State& state) {
  runOn(benchCpus().writer);
  streamedBytes();
  for (auto _ : state) {
    DrainedPair pair;
    const int handle = comms_open_socket(0, pair.writeEnd(), nullptr, nullptr);
    bool ok;
    {
      std::unique_ptr<XIO> channel = makeXIO(handle, true, XIO::kServerMode, nullptr, nullptr);
      ok = streamRows(*channel);
    }
    comms_close(handle);
    const size_t drained = pair.finish(false);
    if (!ok || drained != streamedBytes().size()) state.SkipWithError("rows lost on the way");
  }
  report(state);
}
BENCHMARK(BM_RowStreamToSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

// The framing alone: the same batches into a transport that drops every block.
class DiscardingTransport : public XIOTransport {
 public:
  Ref<Status> receive(uint8_t*, uint32_t, uint32_t* received) override {
    *received = 0;
    return Ref<Status>::share(&outOfMemoryStatus());
  }
  Ref<Status> send(const uint8_t*, uint32_t count) override {
    sent += count;
    return {};
  }
  size_t sent = 0;
};

void BM_RowStreamFramingOnly(benchmark::State& state) {
  runOn(benchCpus().writer);
  streamedBytes();
  for (auto _ : state) {
    auto owned = std::make_unique<DiscardingTransport>();
    DiscardingTransport& sink = *owned;
    XIO channel(std::move(owned), XIO::kServerMode, nullptr, nullptr);
    if (!streamRows(channel) || sink.sent != streamedBytes().size())
      state.SkipWithError("rows lost on the way");
  }
  report(state);
}
BENCHMARK(BM_RowStreamFramingOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same bytes written in blocks of `state.range(0)` bytes. The row stream sends
// blocks of 64 KiB (RowStream::kSendBlock), each holding packets of the channel's 4,096-byte
// buffer size: 65536 is the peer of its ratio, 4096 what one send a packet would cost.
void BM_PlainWriteToSocket(benchmark::State& state) {
  runOn(benchCpus().writer);
  const std::vector<uint8_t>& bytes = streamedBytes();
  const auto block = size_t(state.range(0));
  for (auto _ : state) {
    DrainedPair pair;
    for (size_t at = 0; at < bytes.size(); at += block) {
      const size_t count = std::min(block, bytes.size() - at);
      for (size_t done = 0; done < count;) {
        const ssize_t wrote = ::write(pair.writeEnd(), bytes.data() + at + done, count - done);
        if (wrote <= 0) break;
        done += size_t(wrote);
      }
    }
    if (pair.finish(true) != bytes.size()) state.SkipWithError("bytes lost on the way");
  }
  report(state);
}
BENCHMARK(BM_PlainWriteToSocket)
    ->Arg(4096)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The values the test client reads from a socket pair that a second thread fills with `bytes`,
// every batch into `batch`.
int64_t clientReadsAll(const std::vector<uint8_t>& bytes, testclient::RowBatch& batch) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -1;
  std::thread writer([&] {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t wrote = ::send(ends[1], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (wrote <= 0) break;
      at += size_t(wrote);
    }
  });
  int64_t values = 0;
  {
    testclient::Client client(ends[0]);
    do {
      client.readRowsInto(&batch);
      values += int64_t(batch.values.size());
    } while (batch.ok && !batch.callerEnd);
  }
  writer.join();
  ::close(ends[1]);
  return values;
}

// The test client reading the result set in batches of `state.range(0)` rows, each batch into
// the same RowBatch. One untimed read first gives that batch its storage: the first touch of
// it (about 160 MB for the largest batch) takes seconds of page faults on a virtual machine,
// once per process. bench_wire's test-client reads include it.
void BM_TestClientReadsRows(benchmark::State& state) {
  const std::vector<uint8_t> bytes = bytesOfBatches(int32_t(state.range(0)));
  testclient::RowBatch batch;
  clientReadsAll(bytes, batch);
  for (auto _ : state)
    if (clientReadsAll(bytes, batch) != int64_t(kRows) * kColumns)
      state.SkipWithError("rows lost on the way");
  report(state, bytes.size());
}
BENCHMARK(BM_TestClientReadsRows)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(kRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
