// Type encodings derived from C++ types, in the runtime's usual letters:
//   v void, @ object, # class, : selector, B bool, c char, C unsigned char, s short,
//   S unsigned short, i int, I unsigned int, q long / long long, Q unsigned long /
//   unsigned long long, f float, d double, * C string, ^v untyped pointer,
//   @? block, {Name=...} structs (a struct opts in by specialising rt::Encode).
// A method's encoding is the result's letters, "@:" for the receiver and the
// selector, then each argument's: "v@:@" for void f(id self, SEL, id).
#pragma once

#include <string>
#include <type_traits>

#include "runtime/Ref.h"
#include "runtime/Types.h"

namespace rt {

class BlockBase;

template <class T>
concept ObjectType = requires { sizeof(T); } && std::is_base_of_v<NSObject, T>;

template <class T, class = void>
struct Encode;  // no encoding: a compile error names the type

#define RT_ENCODE(type, letters) \
  template <>                    \
  struct Encode<type> {          \
    static constexpr const char* value = letters; \
  };
RT_ENCODE(void, "v")
RT_ENCODE(bool, "B")
RT_ENCODE(char, "c")
RT_ENCODE(signed char, "c")
RT_ENCODE(unsigned char, "C")
RT_ENCODE(short, "s")
RT_ENCODE(unsigned short, "S")
RT_ENCODE(int, "i")
RT_ENCODE(unsigned int, "I")
RT_ENCODE(long, "q")
RT_ENCODE(unsigned long, "Q")
RT_ENCODE(long long, "q")
RT_ENCODE(unsigned long long, "Q")
RT_ENCODE(float, "f")
RT_ENCODE(double, "d")
RT_ENCODE(const char*, "*")
RT_ENCODE(char*, "*")
RT_ENCODE(void*, "^v")
RT_ENCODE(const void*, "^v")
RT_ENCODE(SEL, ":")
RT_ENCODE(Class, "#")
RT_ENCODE(std::nullptr_t, "!")  // nil: fits any object or pointer parameter
#undef RT_ENCODE

template <class T>
struct Encode<T*, std::enable_if_t<ObjectType<T>>> {
  static constexpr const char* value = std::is_base_of_v<BlockBase, T> ? "@?" : "@";
};
template <class T>
struct Encode<Ref<T>> : Encode<T*> {};

template <class T>
inline constexpr const char* encodingOf = Encode<std::remove_cvref_t<T>>::value;

// The encoding of a method `R (id, SEL, A...)`, built once per signature.
template <class R, class... A>
const char* methodTypes() {
  static const std::string s = [] {
    std::string out = encodingOf<R>;
    out += "@:";
    ((out += encodingOf<A>), ...);
    return out;
  }();
  return s.c_str();
}

// Whether a send encoded as `sent` may call a method encoded as `declared`: equal
// letter by letter, except that every object letter (@, @?, @"Name") matches every
// other, and a literal nil ("!") matches any object, pointer, string, class or selector.
bool typesCompatible(const char* declared, const char* sent);

}  // namespace rt
