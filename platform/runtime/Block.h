// Blocks: callable objects that travel through sends as objects (encoding "@?").
//
//   Ref<Block<void(id)>> handler = block([weakSelf](id action) { ... });
//   msg<void>(alert, "addAction:", ...);      // passed like any object
//   (*handler)(action);                       // called like a function
//
// A block holds what its callable captures; capture a Weak<T> where a block must
// not keep an object alive.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "runtime/ClassDef.h"

namespace rt {

// The one runtime class of every block, whatever its signature.
class BlockBase : public NSObject {
  RT_DECLARE_CLASS_AS(BlockBase, "NSBlock", NSObject)
};

}  // namespace rt

template <class Sig>
class Block;

template <class R, class... A>
class Block<R(A...)> : public rt::BlockBase {
 public:
  explicit Block(std::function<R(A...)> fn) : fn_(std::move(fn)) {}
  R operator()(A... args) const { return fn_(std::forward<A>(args)...); }
  explicit operator bool() const { return static_cast<bool>(fn_); }

 private:
  std::function<R(A...)> fn_;
};

namespace rt {
template <class F>
struct CallableSig : CallableSig<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct CallableSig<R (C::*)(A...) const> {
  using type = R(A...);
};
template <class C, class R, class... A>
struct CallableSig<R (C::*)(A...)> {
  using type = R(A...);
};
}  // namespace rt

// A block for a lambda; the signature is the lambda's own, or give it: block<void(id)>(f).
template <class Sig = void, class F>
auto block(F&& fn) {
  using S = std::conditional_t<std::is_void_v<Sig>,
                               typename rt::CallableSig<std::decay_t<F>>::type, Sig>;
  return make<Block<S>>(std::function<S>(std::forward<F>(fn)));
}

// Calls a block that may be nil; a nil block does nothing and gives R{}.
template <class R, class... A, class... P>
R callBlock(Block<R(A...)>* b, P&&... args) {
  if (!b) return R();
  return (*b)(std::forward<P>(args)...);
}
