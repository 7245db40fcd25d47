// Defining runtime classes in C++.
//
//   // Header
//   class YTPivotBarView : public UIView {
//     RT_DECLARE_CLASS(YTPivotBarView, UIView)
//    public:
//     // What callers use: a send, so a hook sees every call, the host's own too.
//     void setRenderer(id r) { msg<void>(this, "setRenderer:", r); }
//    private:
//     void setRendererImpl(id r);
//     Ref<YTPivotBarItemView> _itemView1;
//   };
//
//   // Source file
//   RT_DEFINE_CLASS(YTPivotBarView) {
//     b.method<&YTPivotBarView::setRendererImpl>("setRenderer:");   // "v@:@"
//     b.ivar<&YTPivotBarView::_itemView1>("_itemView1");            // "@"
//   }
//
// The class registers itself when its library loads (before main for the host,
// at dlopen for a tweak), after its superclass. Encodings come from the C++
// signatures. Instances are made with make<T>(constructor args...).
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/Class.h"
#include "runtime/Encoding.h"
#include "runtime/Ref.h"
#include "runtime/Selector.h"
#include "runtime/Send.h"

#define RT_DECLARE_CLASS(Name, SuperName) RT_DECLARE_CLASS_AS(Name, #Name, SuperName)

// The same for a C++ class whose runtime name differs from its C++ name.
#define RT_DECLARE_CLASS_AS(Name, RuntimeName, SuperName)              \
 public:                                                               \
  using Super = SuperName;                                             \
  static constexpr const char* kClassName = RuntimeName;               \
  static Class runtimeClass();                                         \
  static void registerRuntime(::rt::ClassBuilder<Name>& b);            \
                                                                       \
 private:

#define RT_DEFINE_CLASS(Name)                                                   \
  Class Name::runtimeClass() {                                                  \
    static const Class cls = ::rt::defineClass<Name>();                         \
    return cls;                                                                 \
  }                                                                             \
  [[maybe_unused]] static const Class rt_registered_##Name = Name::runtimeClass(); \
  void Name::registerRuntime([[maybe_unused]] ::rt::ClassBuilder<Name>& b)

namespace rt {

// Converts a wire argument back to the parameter type a member function declares.
template <class A>
decltype(auto) fromWire(typename Arg<A>::wire w) {
  using P = std::remove_cvref_t<A>;
  if constexpr (IsRef<P>::value) {
    return P(static_cast<typename IsRef<P>::element*>(w));
  } else if constexpr (ObjectLike<P> && !std::is_same_v<P, std::nullptr_t>) {
    return static_cast<P>(w);
  } else {
    return w;
  }
}

template <auto Fn>
struct MethodThunk;

template <class C, class R, class... A, R (C::*Fn)(A...)>
struct MethodThunk<Fn> {
  using Wire = std::conditional_t<ObjectLike<R>, Ref<NSObject>, R>;
  static Wire call(id self, SEL, typename Arg<A>::wire... a) {
    return (static_cast<C*>(self)->*Fn)(fromWire<A>(a)...);
  }
  static const char* types() { return methodTypes<R, A...>(); }
};
template <class C, class R, class... A, R (C::*Fn)(A...) const>
struct MethodThunk<Fn> {
  using Wire = std::conditional_t<ObjectLike<R>, Ref<NSObject>, R>;
  static Wire call(id self, SEL, typename Arg<A>::wire... a) {
    return (static_cast<const C*>(self)->*Fn)(fromWire<A>(a)...);
  }
  static const char* types() { return methodTypes<R, A...>(); }
};

// A plain function can be an implementation as it is when its types travel
// unchanged: object parameters as raw pointers, object results as a Ref.
template <class R, class... A>
inline constexpr bool kPlainImp =
    (!ObjectLike<R> || IsRef<std::remove_cvref_t<R>>::value) &&
    (!IsRef<std::remove_cvref_t<A>>::value && ...);

template <class T>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using type = M;
};

// The byte offset of a data member within its object.
template <class C, class M>
ptrdiff_t memberOffset(M C::*member) {
  alignas(C) static unsigned char probe[sizeof(C)];
  C* c = reinterpret_cast<C*>(probe);
  return reinterpret_cast<unsigned char*>(&(c->*member)) - probe;
}

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(Class cls) : cls_(cls) {}
  Class cls() const { return cls_; }

  // A member function as the method for `name`.
  template <auto Fn>
  void method(const char* name) {
    class_addMethod(cls_, sel(name), reinterpret_cast<IMP>(&MethodThunk<Fn>::call),
                    MethodThunk<Fn>::types());
  }
  // A plain function `R f(id self, SEL, A...)` as the method for `name`.
  template <class R, class... A>
  void function(const char* name, R (*fn)(id, SEL, A...)) {
    static_assert(kPlainImp<R, A...>,
                  "object parameters must be raw pointers and object results a Ref");
    class_addMethod(cls_, sel(name), reinterpret_cast<IMP>(fn), methodTypes<R, A...>());
  }
  template <auto Member>
  void ivar(const char* name) {
    using M = typename MemberOf<decltype(Member)>::type;
    addIvar(cls_, name, memberOffset(Member), encodingOf<M>);
  }
  void property(const char* name, std::vector<objc_property_attribute_t> attributes) {
    class_addProperty(cls_, name, attributes.data(), static_cast<unsigned>(attributes.size()));
  }

 private:
  Class cls_;
};

template <class T>
NSObject* factoryFor() {
  if constexpr (std::is_default_constructible_v<T>) {
    T* obj = new T();
    setIsa(obj, T::runtimeClass());
    return obj;
  } else {
    return nullptr;
  }
}

template <class T>
Class defineClass() {
  Class super = T::Super::runtimeClass();
  Class cls = registerClass(T::kClassName, super,
                            std::is_default_constructible_v<T> ? &factoryFor<T> : nullptr);
  if (!cls) return objc_getClass(T::kClassName);
  ClassBuilder<T> b(cls);
  T::registerRuntime(b);
  return cls;
}

}  // namespace rt

// A new instance of T, with its runtime class set. +1, held by the Ref.
template <class T, class... A>
Ref<T> make(A&&... args) {
  T* obj = new T(std::forward<A>(args)...);
  rt::setIsa(obj, T::runtimeClass());
  return Ref<T>::adopt(obj);
}

// `obj` as a T when it is a kind of T's runtime class, else nil.
template <class T>
T* kindCast(id obj) {
  return obj && isKindOfClass(obj, T::runtimeClass()) ? static_cast<T*>(obj) : nullptr;
}
template <class T, class U>
Ref<T> kindCast(const Ref<U>& obj) {
  return Ref<T>(kindCast<T>(static_cast<id>(obj.get())));
}
