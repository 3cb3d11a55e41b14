// The test client's reading of fetched-row packet streams: packets taken from the socket in
// large blocks, their items decoded as they arrive, so that a batch of any size costs what its
// bytes do. Apart from the framing because it is the client's one path whose speed matters.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <string_view>
#include <type_traits>

#include "socketinput.h"
#include "testclient.h"
#include "transport/rowstream.h"

namespace testclient {

namespace {

// A value's printed form is made in a buffer of the item's own and copied into the value's
// text, whose storage a batch read again reuses.
using Scratch = char[32];

std::string_view printed(const Scratch& into, const char* end) {
  return std::string_view(into, static_cast<size_t>(end - into));
}

// What snprintf wrote into the buffer, given the length it answered.
std::string_view formatted(const Scratch& into, int length) {
  return printed(into, into + std::clamp(length, 0, static_cast<int>(sizeof into) - 1));
}

std::string_view integerText(int32_t value, Scratch& into) {
  return printed(into, std::to_chars(into, into + sizeof into, value).ptr);
}

// The shortest form that reads back as the same value (of the item's own width).
template <class Floating>
std::string_view numberText(Floating value, Scratch& into) {
  return printed(into, std::to_chars(into, into + sizeof into, value).ptr);
}

// Little-endian fields of one item from bytes whose end may not have arrived yet: a field
// that is not all there marks the item incomplete and reads as zero.
class ItemBytes {
 public:
  ItemBytes(const uint8_t* bytes, size_t size) : begin_(bytes), at_(bytes), end_(bytes + size) {}

  bool complete() const { return complete_; }
  size_t used() const { return static_cast<size_t>(at_ - begin_); }

  template <class T>
  T number() {
    if (!has(sizeof(T))) return T{};
    uint64_t value = 0;
    for (size_t i = sizeof(T); i-- > 0;) value = value << 8 | at_[i];
    at_ += sizeof(T);
    if constexpr (std::is_floating_point_v<T>) {
      using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
      return std::bit_cast<T>(static_cast<Bits>(value));
    } else {
      return static_cast<T>(value);
    }
  }
  std::string_view block(size_t count) {
    if (!has(count)) return {};
    const std::string_view bytes(reinterpret_cast<const char*>(at_), count);
    at_ += count;
    return bytes;
  }
  // A status record's text length: one byte below 254, else 254 and two bytes or 255 and four.
  size_t shortLength() {
    const uint8_t first = number<uint8_t>();
    if (first < 254) return first;
    return first == 254 ? number<uint16_t>() : number<uint32_t>();
  }
  // A text item's length: in the item byte's low six bits below 61, else in the 1, 2 or 4
  // bytes after it.
  size_t textLength(uint8_t item) {
    const uint32_t inline_ = item & 0x3F;
    if (inline_ == 61) return number<uint8_t>();
    if (inline_ == 62) return number<uint16_t>();
    if (inline_ == 63) return number<uint32_t>();
    return inline_;
  }

 private:
  bool has(size_t count) {
    if (complete_ && static_cast<size_t>(end_ - at_) >= count) return true;
    complete_ = false;
    return false;
  }

  const uint8_t* begin_;
  const uint8_t* at_;
  const uint8_t* end_;
  bool complete_ = true;
};

std::string_view dateText(unsigned year, unsigned month, unsigned day, Scratch& into) {
  return formatted(into, std::snprintf(into, sizeof into, "%04u-%02u-%02u", year, month, day));
}

std::string_view timeText(unsigned hour, unsigned minute, unsigned second, Scratch& into) {
  return formatted(into,
                   std::snprintf(into, sizeof into, "%02u:%02u:%02u", hour, minute, second));
}

// Decodes the items of one batch as its packets' data arrive; an item split across packets
// waits for its rest. After a bad item the rest of the batch is only read, so that the stream
// stays in step, and the first fault is the batch's error. The batch comes with the values of
// its last read, whose places (and their texts' storage) are filled again in order; those left
// over go when the decoder does.
class ItemDecoder {
 public:
  explicit ItemDecoder(RowBatch* batch) : batch_(batch) {}
  ~ItemDecoder() { batch_->values.resize(used_); }
  ItemDecoder(const ItemDecoder&) = delete;
  ItemDecoder& operator=(const ItemDecoder&) = delete;

  void add(const uint8_t* bytes, size_t count) {
    if (failed_) return;
    if (split_.empty()) {
      const size_t used = decode(bytes, count);
      split_.assign(reinterpret_cast<const char*>(bytes) + used, count - used);
      return;
    }
    split_.append(reinterpret_cast<const char*>(bytes), count);
    const size_t used = decode(reinterpret_cast<const uint8_t*>(split_.data()), split_.size());
    split_.erase(0, used);
  }
  // The batch's error, empty when every item was whole and known.
  std::string finish() const {
    if (failed_) return error_;
    return split_.empty() ? std::string() : "item cut short";
  }

 private:
  static constexpr size_t kIncomplete = 0;

  // The bytes of the whole items at the start of `bytes`.
  size_t decode(const uint8_t* bytes, size_t size) {
    size_t at = 0;
    while (at < size && !failed_) {
      const size_t used = item(bytes + at, size - at);
      if (used == kIncomplete) break;
      at += used;
    }
    return at;
  }

  size_t item(const uint8_t* bytes, size_t size) {
    ItemBytes in(bytes, size);
    const uint8_t item = in.number<uint8_t>();
    Scratch scratch;
    std::string_view text;
    bool isNull = false;
    if (item == rowpacket::kInt32) {
      text = integerText(in.number<int32_t>(), scratch);
    } else if (item == rowpacket::kFloat) {
      text = numberText(in.number<float>(), scratch);
    } else if (item == rowpacket::kDouble) {
      text = numberText(in.number<double>(), scratch);
    } else if (item == rowpacket::kDate) {
      const auto year = in.number<uint16_t>();
      const auto month = in.number<uint8_t>();
      const auto day = in.number<uint8_t>();
      text = dateText(year, month, day, scratch);
    } else if (item == rowpacket::kTime) {
      const auto hour = in.number<uint8_t>();
      const auto minute = in.number<uint8_t>();
      const auto second = in.number<uint8_t>();
      text = timeText(hour, minute, second, scratch);
    } else if (item == rowpacket::kNull) {
      isNull = true;
    } else if ((item & 0xC0) == rowpacket::kText || (item & 0xC0) == rowpacket::kNumericText) {
      text = in.block(in.textLength(item));
    } else if (item == rowpacket::kWarningRecord || item == rowpacket::kErrorRecord ||
               item == rowpacket::kFinalRecord) {
      return record(item, in);
    } else {
      failed_ = true;
      error_ = "unknown item byte " + std::to_string(item);
      return kIncomplete;
    }
    if (!in.complete()) return kIncomplete;
    RowValue& value = nextValue();
    value.isNull = isNull;
    value.text.assign(text);
    value.statusCode = pendingCode_;
    pendingCode_ = 0;
    return in.used();
  }

  // The next value's place, emptied.
  RowValue& nextValue() {
    std::vector<RowValue>& values = batch_->values;
    if (used_ == values.size()) {
      ++used_;
      return values.emplace_back();
    }
    RowValue& value = values[used_++];
    value.text.clear();
    value.statusCode = 0;
    value.isNull = false;
    value.inError = false;
    return value;
  }

  // A status record: code, extern code, facility and message. A warning's or an error's code
  // goes with the value after it; an error's value is never sent, so the record stands for it.
  size_t record(uint8_t item, ItemBytes& in) {
    const auto code = in.number<uint32_t>();
    in.number<uint32_t>();
    in.block(in.shortLength());
    const std::string_view message = in.block(in.shortLength());
    if (!in.complete()) return kIncomplete;
    if (item == rowpacket::kFinalRecord) {
      batch_->finalCode = code;
      batch_->finalMessage = message;
    } else if (item == rowpacket::kErrorRecord) {
      RowValue& value = nextValue();
      value.statusCode = code;
      value.inError = true;
      pendingCode_ = 0;
    } else {
      pendingCode_ = code;
    }
    return in.used();
  }

  RowBatch* batch_;
  size_t used_ = 0;
  std::string split_;
  uint32_t pendingCode_ = 0;
  bool failed_ = false;
  std::string error_;
};

uint32_t little(const uint8_t* bytes, size_t width) {
  uint32_t value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// An empty batch but for the values it held, for the decoder to fill again.
void clearKeepingValues(RowBatch* batch) {
  std::vector<RowValue> values = std::move(batch->values);
  *batch = RowBatch();
  batch->values = std::move(values);
}

// The packets of one batch from `source`, which gives exactly the bytes asked for or false.
template <class Source>
void readPacketStream(Source& source, RowBatch* into) {
  clearKeepingValues(into);
  RowBatch& batch = *into;
  ItemDecoder items(&batch);
  uint8_t head[4];
  if (!source.read(head, 2) || head[0] != rowpacket::kMarker[0] ||
      head[1] != rowpacket::kMarker[1]) {
    batch.error = "no packet marker";
    return;
  }
  // A packet's data, in pieces of at most a chunk.
  uint8_t chunk[4096];
  auto data = [&](uint32_t count) {
    while (count > 0) {
      const uint32_t piece = std::min<uint32_t>(count, sizeof chunk);
      if (!source.read(chunk, piece)) return false;
      items.add(chunk, piece);
      count -= piece;
    }
    return true;
  };
  for (bool first = true;; first = false) {
    uint8_t flags = 0;
    if (!source.read(&flags, 1)) {
      batch.error = "stream ended inside a batch";
      return;
    }
    if (flags == rowpacket::kDirect) {
      if (!source.read(head, 4) || little(head, 4) < 5 || !data(little(head, 4) - 5)) {
        batch.error = "direct packet cut short";
        return;
      }
      continue;
    }
    if (!source.read(head, 2)) {
      batch.error = "packet header cut short";
      return;
    }
    const uint32_t length = little(head, 2);
    uint32_t header = 3;
    if (flags & rowpacket::kLeadingCount) {
      if (!source.read(head, 2)) {
        batch.error = "packet header cut short";
        return;
      }
      batch.hasLeadingCount = first;
      batch.leadingCount = static_cast<uint16_t>(little(head, 2));
      header += 2;
    }
    if (flags & rowpacket::kContinuation) {
      if (!source.read(head, 2)) {
        batch.error = "packet header cut short";
        return;
      }
      header += 2;
    }
    if (length < header || !data(length - header)) {
      batch.error = "packet cut short";
      return;
    }
    if (flags & rowpacket::kLastPacket) {
      batch.callerEnd = (flags & rowpacket::kCallerEnd) != 0;
      break;
    }
  }
  batch.error = items.finish();
  batch.ok = batch.error.empty();
}

// A byte at a time from the caller's function.
struct ByteSource {
  const std::function<bool(uint8_t*)>& nextByte;
  bool read(uint8_t* into, size_t count) {
    for (size_t i = 0; i < count; ++i)
      if (!nextByte(into + i)) return false;
    return true;
  }
};

// The socket's bytes after the first, which the channel has read already.
struct AfterFirstByte {
  uint8_t first;
  SocketInput& rest;
  bool given = false;
  bool read(uint8_t* into, size_t count) {
    if (count > 0 && !given) {
      given = true;
      *into++ = first;
      --count;
    }
    return rest.read(into, count);
  }
};

}  // namespace

RowBatch decodeRows(const std::function<bool(uint8_t*)>& nextByte) {
  ByteSource source{nextByte};
  RowBatch batch;
  readPacketStream(source, &batch);
  return batch;
}

RowBatch Client::readRows() {
  RowBatch batch;
  readRowsInto(&batch);
  return batch;
}

void Client::readRowsInto(RowBatch* into) {
  uint8_t first = 0;
  if (!input_->readTag(&first)) {
    *into = RowBatch();
    into->error = "no answer";
    return;
  }
  if (first == rowpacket::kMarker[0]) {
    // The packets are read past the channel: it gives back what it read ahead, and what the
    // reader takes beyond the batch stays held for the channel's next read.
    std::string ahead(input_->bufferedInput(), '\0');
    input_->takeBufferedInput(reinterpret_cast<uint8_t*>(ahead.data()),
                              static_cast<uint32_t>(ahead.size()));
    socketInput_->putBack(reinterpret_cast<const uint8_t*>(ahead.data()), ahead.size());
    AfterFirstByte source{first, *socketInput_};
    readPacketStream(source, into);
    return;
  }
  // A message: its version byte was the first byte.
  RowBatch& batch = *into;
  batch = RowBatch();
  batch.error = "a message instead of rows";
  Object* status = nullptr;
  if (!input_->readObject(&status)) {
    if (status) status->release();
    return;
  }
  if (status && status->isKindOf(Status::desc()))
    batch.status = Ref<Status>::adopt(static_cast<Status*>(status));
  else
    batch.result = Ref<Object>::adopt(status);
  if (batch.status) batch.result = readMessage();
}

std::string formatRows(const RowBatch& batch, int32_t columns) {
  if (columns <= 0) columns = 1;
  std::vector<std::vector<std::string>> cells;
  std::vector<size_t> widths(static_cast<size_t>(columns), 1);
  for (size_t i = 0; i < batch.values.size(); ++i) {
    if (i % static_cast<size_t>(columns) == 0) cells.emplace_back();
    const RowValue& value = batch.values[i];
    std::string text = value.inError ? "<error>" : value.isNull ? "NULL" : value.text;
    widths[i % columns] = std::max(widths[i % columns], text.size());
    cells.back().push_back(std::move(text));
  }
  std::ostringstream out;
  out << cells.size() << " rows\n";
  for (const auto& row : cells) {
    for (size_t col = 0; col < row.size(); ++col)
      out << (col ? " | " : "") << row[col] << std::string(widths[col] - row[col].size(), ' ');
    out << '\n';
  }
  if (batch.finalCode)
    out << "final status 0x" << std::hex << batch.finalCode << std::dec << ": "
        << batch.finalMessage << '\n';
  if (batch.callerEnd) out << "(end of data)\n";
  return out.str();
}

}  // namespace testclient
