// Ref: the owning handle of one reference to a counted object. A header of its own because
// every layer holds its objects through it.
#pragma once

#include <utility>

// Owning handle of one reference to a counted object. Storing adds the new reference before the
// old one is released, so storing the same object again is safe.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference that the caller was handed (a factory result, newForXIO, ...).
  static Ref adopt(T* object) {
    Ref r;
    r.object_ = object;
    return r;
  }
  // Adds a reference of its own to an object that someone else keeps.
  static Ref share(T* object) {
    if (object) object->addRef();
    return adopt(object);
  }
  // The same for an object that is known to be there, which spares its holder the null tests.
  static Ref share(T& object) {
    object.addRef();
    return adopt(&object);
  }

  Ref(const Ref& other) : object_(other.object_) {
    if (object_) object_->addRef();
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_) object_->release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference to the caller, who now owns it.
  T* leak() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};
