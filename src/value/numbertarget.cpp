// Numbers made for a target type code, and the raw-data view of a Number: the operations that
// look at a Number as a C value of a given width rather than as a value of the model.
#include <algorithm>
#include <cstring>

#include "value/number.h"

// Makes Numbers of a requested width and gives access to a Number's raw bytes. The
// makeForTargetType overloads share one template, which wraps the C value in a temporary Number
// and uses that class's clamping conversions. A status other than success is put on the result.
// The raw view is bounded by rawSize, 4 or 8 bytes.
template <class V>
Number* Number::makeFor(V value, int16_t target) {
  const Number source(value);
  auto* made = new Number;
  if (!made) return nullptr;
  Status* st = &successStatus();
  switch (target) {
    case numbertarget::kBit: {
      const uint8_t v = source.asUInt8(&st);
      made->type_ = kUnsigned;
      // Clamping happens twice: 300 is cut to 255 by asUInt8 and then to 1, with overflow, while
      // -1 gives 0 with underflow.
      made->value_.u = std::min<uint32_t>(v, 1);
      if (v > 1) st = &overflowStatus();
      break;
    }
    case numbertarget::kInt8:
      // A new Number starts as signed, so the signed cases set only the value.
      made->value_.i = source.asInt8(&st);
      break;
    case numbertarget::kUInt8:
      made->type_ = kUnsigned;
      made->value_.u = source.asUInt8(&st);
      break;
    case numbertarget::kInt16:
      made->value_.i = source.asInt16(&st);
      break;
    case numbertarget::kUInt16:
      made->type_ = kUnsigned;
      made->value_.u = source.asUInt16(&st);
      break;
    case numbertarget::kInt32:
      made->value_.i = source.asInt32(&st);
      break;
    case numbertarget::kUInt32:
      made->type_ = kUnsigned;
      made->value_.u = source.asUInt32(&st);
      break;
    case numbertarget::kFloat:
      made->type_ = kDouble;
      // Passing through float drops precision on purpose of the target: 0.1 is stored as about
      // 0.100000001.
      made->value_.d = source.asFloat(&st);
      break;
    default:
      if (target < numbertarget::kBit) {
        st = &badArgumentStatus();
      } else {
        made->type_ = kDouble;
        made->value_.d = source.asDouble(&st);
      }
      break;
  }
  if (st != &successStatus()) made->setStatus(st);
  return made;
}

Number* Number::makeForTargetType(int32_t value, int16_t target) { return makeFor(value, target); }
Number* Number::makeForTargetType(uint32_t value, int16_t target) { return makeFor(value, target); }
Number* Number::makeForTargetType(float value, int16_t target) { return makeFor(value, target); }
Number* Number::makeForTargetType(double value, int16_t target) { return makeFor(value, target); }

uint32_t Number::dataLength(uint32_t max) { return max != 0 && max < rawSize() ? max : rawSize(); }

void* Number::copyData(void* destination, uint32_t max, uint32_t offset) {
  // Checking the offset first keeps the subtraction below from wrapping. From offset 6 of a
  // double, at most 2 bytes are copied.
  if (!destination || offset >= rawSize()) return destination;
  std::memcpy(destination, reinterpret_cast<const uint8_t*>(&value_) + offset,
              std::min(max, rawSize() - offset));
  return destination;
}
