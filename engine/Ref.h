#pragma once
// Handles to engine-owned things (scene objects, components) that read as none once their
// target is destroyed. The engine owns every scene object and component; everyone else keeps
// a Ref<T>. A Ref costs one weak reference count and a pointer; reading it is one atomic load.
//
// Trap: a Ref reads as none from the moment Destroy() is called, even while the memory is
// still held until the end of the frame. Never keep the raw pointer that Get() returns across
// a frame.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace tvar {

// Base of everything a Ref can point at. Not copyable: copies of components are made by
// the engine (template instantiation) and get a fresh identity.
class Object {
 public:
  Object() : life_(std::make_shared<char>(0)) {}
  Object(const Object&) : life_(std::make_shared<char>(0)) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() = default;

  // False once Destroy() has been called on this object (or an ancestor).
  bool IsAlive() const { return life_ != nullptr; }

 protected:
  // Called by the engine when the object is destroyed: every Ref to it now reads as none.
  void MarkDestroyed() { life_.reset(); }

 private:
  template <class T>
  friend class Ref;
  std::shared_ptr<char> life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  Ref(T* p) : ptr_(p) {   // NOLINT(google-explicit-constructor)
    if (p) life_ = static_cast<const Object*>(p)->life_;
    if (life_.expired()) ptr_ = nullptr;
  }
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o)
      : ptr_(o.ptr_), life_(o.life_) {}  // NOLINT(google-explicit-constructor)

  // The target, or null once it has been destroyed.
  T* Get() const { return life_.expired() ? nullptr : ptr_; }
  // Dereferencing a dead Ref is a programming error: it aborts with a message instead of
  // touching freed memory.
  T* operator->() const {
    T* p = Get();
    if (!p) {
      std::fputs("tvar: dereferenced a Ref whose target is none or destroyed\n", stderr);
      std::abort();
    }
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    ptr_ = nullptr;
    life_.reset();
  }

  template <class U>
  bool operator==(const Ref<U>& o) const {
    return Get() == o.Get();
  }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  template <class U>
  friend class Ref;
  template <class To, class From>
  friend Ref<To> RefCast(const Ref<From>&);
  T* ptr_ = nullptr;
  std::weak_ptr<char> life_;
};

// Checked downcast: none when the target is of another type or gone.
template <class To, class From>
Ref<To> RefCast(const Ref<From>& r) {
  return Ref<To>(dynamic_cast<To*>(r.Get()));
}

}  // namespace tvar
