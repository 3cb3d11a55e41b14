#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "object/class.h"
#include "object/object.h"
#include "object/ref.h"
#include "stream/xio.h"
#include "stream/xioregistry.h"

// A streamable object for channel tests. Its body is written by the function it is given, and
// read by the default reader below unless a test sets Probe::reader():
//   tag 1: an object, kept in `children`; tag 2: an int32; tag 3: a plain string;
//   tag 4: a mapped string; tag 5: an object that is released at once; tag 0 ends.
class Probe : public Object {
 public:
  static constexpr int32_t kTypeCode = 9;
  using Writer = std::function<bool(XIO&)>;
  using Reader = std::function<bool(XIO&, Probe&)>;

  explicit Probe(Writer writer = {}, int32_t typeCode = kTypeCode)
      : writer_(std::move(writer)), typeCode_(typeCode) {}
  Probe(const Probe& other) : Object(other), writer_(other.writer_), typeCode_(other.typeCode_) {}

  static const Class& desc() {
    static Class descriptor("Probe", {&Object::desc()}, {.instanceSize = sizeof(Probe)});
    return descriptor;
  }
  const Class* isA() const override { return &desc(); }
  Object* shallowCopy() const override { return new Probe(*this); }

  bool storeXIO(XIO& xio) const override { return writer_ ? writer_(xio) : xio.writeTag(0); }
  bool readXIO(XIO& xio) override { return reader() ? reader()(xio, *this) : readDefault(xio); }
  int32_t xioTypeCode() const override { return typeCode_; }
  Object* newForXIO() const override { return new Probe; }

  static Reader& reader() {
    static Reader current;
    return current;
  }

  std::vector<Ref<Object>> children;
  std::vector<int32_t> numbers;
  std::vector<std::string> strings;

 private:
  bool readDefault(XIO& xio) {
    for (;;) {
      uint8_t tag;
      if (!xio.readTag(&tag)) return false;
      switch (tag) {
        case 0:
          return true;
        case 1:
        case 5: {
          Object* child = nullptr;
          if (!xio.readObject(&child)) return false;
          if (tag == 1)
            children.push_back(Ref<Object>::adopt(child));
          else
            child->release();
          break;
        }
        case 2: {
          int32_t number;
          if (!xio.readInt32(&number)) return false;
          numbers.push_back(number);
          break;
        }
        case 3:
        case 4: {
          char* text = nullptr;
          if (!(tag == 3 ? xio.readString(&text) : xio.readMappedString(&text))) return false;
          strings.emplace_back(text, xio.pendingStringLength());
          std::free(text);
          break;
        }
        default:
          return xio.badAttribute();
      }
    }
  }

  Writer writer_;
  int32_t typeCode_;
};

// Registers the probe's prototype for the life of a test and takes it out again afterwards.
class ProbeRegistration {
 public:
  ProbeRegistration() { XIORegistry::put(&prototype_, Probe::kTypeCode); }
  ~ProbeRegistration() {
    XIORegistry::put(nullptr, Probe::kTypeCode);
    Probe::reader() = {};
  }

 private:
  Probe prototype_;
};
