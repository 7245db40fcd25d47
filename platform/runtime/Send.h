// Message sending.
//
//   msg<R>(receiver, selector, args...)
//
// looks the selector up in the receiver's class chain (through the per-class
// dispatch table) and calls the implementation. The receiver may be a T*, a Ref<T>
// or nil; the selector a SEL or a name. R is the result: void, a scalar, a struct
// with an encoding, or an object type (id, T* or Ref<T>), which comes back as a
// strong Ref<T>. Sending to nil does nothing and gives zero or nil. A selector the
// receiver does not answer is logged and gives zero or nil.
//
// With RT_CHECK_SENDS on (debug and test builds), each send compares the encoding
// of the call (from R and the argument types) with the method's and stops the
// process on a mismatch, which would otherwise corrupt arguments silently.
//
//   msgSuper<R>(cls, self, selector, args...) starts the search at cls's superclass.
#pragma once

#include <type_traits>
#include <utility>

#include "runtime/Dispatch.h"
#include "runtime/Encoding.h"
#include "runtime/Ref.h"
#include "runtime/Selector.h"

#ifndef RT_CHECK_SENDS
#define RT_CHECK_SENDS 1
#endif

namespace rt {

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using element = T;
};

template <class T>
concept ObjectLike = std::is_same_v<std::remove_cvref_t<T>, std::nullptr_t> ||
                     IsRef<std::remove_cvref_t<T>>::value ||
                     (std::is_pointer_v<std::remove_cvref_t<T>> &&
                      ObjectType<std::remove_pointer_t<std::remove_cvref_t<T>>>);

// The element type of an object-like R: id -> NSObject, T* -> T, Ref<T> -> T.
template <class R>
struct ObjectOf {
  using type = std::remove_cv_t<std::remove_pointer_t<R>>;
};
template <class T>
struct ObjectOf<Ref<T>> {
  using type = T;
};

template <class R>
struct Result {
  using wire = R;
  using type = R;
  static type nil() { return R{}; }
};
template <>
struct Result<void> {
  using wire = void;
  using type = void;
  static void nil() {}
};
template <ObjectLike R>
struct Result<R> {
  using wire = Ref<NSObject>;
  using type = Ref<typename ObjectOf<R>::type>;
  static type nil() { return nullptr; }
};

// How an argument travels: objects as borrowed NSObject*, everything else as is.
template <class A>
struct Arg {
  using wire = std::remove_cvref_t<A>;
  static wire pass(const A& a) { return a; }
};
template <ObjectLike A>
struct Arg<A> {
  using wire = NSObject*;
  template <class T>
  static NSObject* pass(const Ref<T>& r) { return r.get(); }
  template <class T>
  static NSObject* pass(T* p) { return const_cast<std::remove_cv_t<T>*>(p); }
  static NSObject* pass(std::nullptr_t) { return nullptr; }
};
// The encoding letters of an argument as sent: raw objects keep their own class.
template <class A>
using ArgEncoding = std::remove_cvref_t<A>;

inline NSObject* receiverOf(const NSObject* p) { return const_cast<NSObject*>(p); }
template <class T>
inline NSObject* receiverOf(const Ref<T>& r) { return r.get(); }
inline NSObject* receiverOf(std::nullptr_t) { return nullptr; }

void reportUnrecognized(id receiver, SEL sel) noexcept;
[[noreturn]] void reportTypeMismatch(id receiver, SEL sel, const char* declared,
                                     const char* sent) noexcept;

template <class R, class... A>
[[gnu::always_inline]] inline typename Result<R>::type sendWith(NSObject* self, Class start, SEL s, A&&... args) {
  using Res = Result<R>;
  if (!self || !start) [[unlikely]] return Res::nil();
#if RT_CHECK_SENDS
  const char* declared = nullptr;
  IMP imp = lookup(start, s, &declared);
  if (imp != kNoMethod) {
    const char* sent = methodTypes<std::conditional_t<ObjectLike<R>, NSObject*, R>,
                                   ArgEncoding<A>...>();
    if (declared && !typesCompatible(declared, sent))
      reportTypeMismatch(self, s, declared, sent);
  }
#else
  IMP imp = lookup(start, s);
#endif
  if (imp == kNoMethod) [[unlikely]] {
    reportUnrecognized(self, s);
    return Res::nil();
  }
  using Fn = typename Res::wire (*)(NSObject*, SEL, typename Arg<A>::wire...);
  if constexpr (std::is_void_v<R>) {
    reinterpret_cast<Fn>(imp)(self, s, Arg<A>::pass(args)...);
  } else if constexpr (ObjectLike<R>) {
    return refCast<typename ObjectOf<R>::type>(
        reinterpret_cast<Fn>(imp)(self, s, Arg<A>::pass(args)...));
  } else {
    return reinterpret_cast<Fn>(imp)(self, s, Arg<A>::pass(args)...);
  }
}

Class superclassOf(Class cls) noexcept;

}  // namespace rt

template <class R = void, class Recv, class... A>
inline typename rt::Result<R>::type msg(const Recv& receiver, SEL s, A&&... args) {
  NSObject* self = rt::receiverOf(receiver);
  return rt::sendWith<R>(self, self ? self->isa() : nullptr, s, std::forward<A>(args)...);
}

template <class R = void, class Recv, class... A>
inline typename rt::Result<R>::type msg(const Recv& receiver, const char* name, A&&... args) {
  return msg<R>(receiver, sel(name), std::forward<A>(args)...);
}

template <class R = void, class Recv, class... A>
inline typename rt::Result<R>::type msgSuper(Class cls, const Recv& receiver, SEL s,
                                             A&&... args) {
  return rt::sendWith<R>(rt::receiverOf(receiver), rt::superclassOf(cls), s,
                         std::forward<A>(args)...);
}
