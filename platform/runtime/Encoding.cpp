/*
 * Compares method type encodings and reports the two ways a send can go wrong. typesCompatible()
 * walks both strings in step: nextType() cuts one type from the front of each and sameType()
 * judges the pair. The mismatch report aborts the process, while the unrecognized-selector report
 * returns to its caller.
 */
#include "runtime/Encoding.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "runtime/Class.h"
#include "runtime/Object.h"
#include "runtime/Send.h"

namespace rt {
namespace {

// One type's letters from the front of `s` (qualifiers such as r, n, o skipped).
std::string_view nextType(std::string_view& s) {
  while (!s.empty() && std::string_view("rnNoORV").find(s.front()) != std::string_view::npos)
    s.remove_prefix(1);
  if (s.empty()) return s;
  size_t len = 1;
  char c = s.front();
  if (c == '@') {
    if (s.size() > 1 && s[1] == '?') len = 2;
    else if (s.size() > 1 && s[1] == '"') len = s.find('"', 2) + 1;
  } else if (c == '^') {
    std::string_view rest = s.substr(1);
    // A pointer includes the type it points at: "^^i" gives 1 + (1 + 1) = 3 letters.
    len = 1 + nextType(rest).size();
  } else if (c == '{' || c == '(' || c == '[') {
    char close = c == '{' ? '}' : c == '(' ? ')' : ']';
    // Nested brackets of the same kind are counted, so "{A={B=i}i}" ends at its second closing
    // brace and is taken whole, 10 letters.
    int depth = 0;
    for (len = 0; len < s.size(); ++len) {
      if (s[len] == c) ++depth;
      else if (s[len] == close && --depth == 0) break;
    }
    ++len;
  }
  while (len < s.size() && s[len] >= '0' && s[len] <= '9') ++len;  // offsets, if any
  // An unclosed bracket leaves len one past the end, hence the clamp.
  std::string_view t = s.substr(0, std::min(len, s.size()));
  s.remove_prefix(t.size());
  return t;
}

bool isPointerLike(std::string_view t) {
  return !t.empty() && std::string_view("@^*#:").find(t.front()) != std::string_view::npos;
}

bool sameType(std::string_view a, std::string_view b) {
  // Object types match whatever follows the "@", so "@", "@?" and "@" with a class name are
  // interchangeable.
  if (!a.empty() && !b.empty() && a.front() == '@' && b.front() == '@') return true;
  if ((b == "!" && isPointerLike(a)) || (a == "!" && isPointerLike(b))) return true;
  while (!a.empty() && a.back() >= '0' && a.back() <= '9') a.remove_suffix(1);
  while (!b.empty() && b.back() >= '0' && b.back() <= '9') b.remove_suffix(1);
  return a == b;
}

}  // namespace

bool typesCompatible(const char* declared, const char* sent) {
  // A missing encoding counts as compatible, since there is nothing to compare.
  if (!declared || !sent) return true;
  std::string_view d(declared), s(sent);
  while (!d.empty() || !s.empty()) {
    std::string_view a = nextType(d), b = nextType(s);
    // One string ending first is a mismatch: "v@:@" against "v@:" fails at the fourth type.
    if (a.empty() != b.empty() || !sameType(a, b)) return false;
  }
  return true;
}

void reportUnrecognized(id receiver, SEL sel) noexcept {
  std::fprintf(stderr, "runtime: -[%s %s]: unrecognized selector sent to instance %p\n",
               object_getClassName(receiver), sel_getName(sel), static_cast<void*>(receiver));
}

void reportTypeMismatch(id receiver, SEL sel, const char* declared, const char* sent) noexcept {
  std::fprintf(stderr, "runtime: -[%s %s] is declared \"%s\" but was sent as \"%s\"\n",
               object_getClassName(receiver), sel_getName(sel), declared, sent);
  std::abort();
}

}  // namespace rt
