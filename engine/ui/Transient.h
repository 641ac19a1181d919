#pragma once
// A member that a component copy (template instantiation) does not carry over: runtime state
// such as listeners added by code, an open popup, pointer records. The copy starts with a
// value-initialised T.

#include <utility>

namespace tvar::ui {

template <class T>
class Transient {
 public:
  Transient() = default;
  Transient(const Transient&) {}
  Transient& operator=(const Transient&) { return *this; }
  Transient(Transient&&) noexcept = default;
  Transient& operator=(Transient&&) noexcept = default;

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
};

}  // namespace tvar::ui
