// Strong and weak references to runtime objects.
//
//   Ref<T>   holds a strong reference. Made from a borrowed T* it retains; use
//            Ref<T>::adopt for a pointer that already carries a reference.
//            A Ref converts to T*, a borrowed pointer, so that it can be passed
//            to a call. Keep results in a Ref, never in a raw pointer:
//            `id v = msg<id>(...)` dangles once the temporary Ref is gone,
//            `auto v = msg<id>(...)` holds the object.
//   Weak<T>  a zeroing weak reference: lock() gives a strong Ref, or nil once the
//            object has begun to be destroyed. Copyable, thread-safe.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "runtime/Object.h"

template <class T>
class Ref {
 public:
  using element_type = T;

  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  Ref(T* p) noexcept : p_(p) {
    if (p_) p_->retain();
  }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) noexcept : Ref(o.get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
  ~Ref() {
    if (p_) p_->release();
  }

  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  static Ref adopt(T* p) noexcept {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Gives up the reference without releasing it.
  T* detach() noexcept { return std::exchange(p_, nullptr); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  operator T*() const noexcept { return p_; }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }
  friend bool operator==(const Ref& a, const T* b) noexcept { return a.p_ == b; }

 private:
  T* p_ = nullptr;
};

// Downcast without a check (the caller knows the class); see kindCast for a checked one.
template <class U, class T>
Ref<U> refCast(Ref<T> r) noexcept {
  return Ref<U>::adopt(static_cast<U*>(r.detach()));
}

namespace rt {

// The side record that weak references share with their object.
struct WeakControl;
WeakControl* weakControlFor(const NSObject* obj);  // +1 on the control
void weakControlRetain(WeakControl* c) noexcept;
void weakControlRelease(WeakControl* c) noexcept;
NSObject* weakLoad(WeakControl* c) noexcept;  // +1 on the object, or null

}  // namespace rt

template <class T>
class Weak {
 public:
  Weak() noexcept = default;
  Weak(std::nullptr_t) noexcept {}
  Weak(const T* p) : ctl_(p ? rt::weakControlFor(p) : nullptr) {}
  Weak(const Ref<T>& r) : Weak(r.get()) {}
  Weak(const Weak& o) noexcept : ctl_(o.ctl_) {
    if (ctl_) rt::weakControlRetain(ctl_);
  }
  Weak(Weak&& o) noexcept : ctl_(std::exchange(o.ctl_, nullptr)) {}
  ~Weak() {
    if (ctl_) rt::weakControlRelease(ctl_);
  }
  Weak& operator=(Weak o) noexcept {
    std::swap(ctl_, o.ctl_);
    return *this;
  }

  // A strong reference to the object, or nil once it is gone.
  Ref<T> lock() const noexcept {
    if (!ctl_) return nullptr;
    return Ref<T>::adopt(static_cast<T*>(rt::weakLoad(ctl_)));
  }

 private:
  rt::WeakControl* ctl_ = nullptr;
};
