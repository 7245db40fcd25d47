/*
 * Keeps the class registry and answers queries about classes, methods, ivars and properties.
 * Methods are stored per class and found by walking the superclass chain; slowLookup caches the
 * outcome in the dispatch slot of the class asked, and changing a method clears that slot in its
 * class and the subclasses below. Changes to the registry and to class contents are made under one
 * runtimeLock. It is not recursive, so helpers that expect it held do not take it, and functions
 * that take it must not be called under it.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include <sys/mman.h>

#include "runtime/ClassTable.h"
#include "runtime/Object.h"
#include "runtime/Selector.h"

namespace rt {
namespace {

struct Registry {
  std::unordered_map<std::string, Class> byName;
  std::vector<std::unique_ptr<objc_class_data>> classData;  ///< One per class record, never freed.
};

Registry& registry() {
  static Registry* r = new Registry;  // lives for the whole process
  return *r;
}

// Class records live in their own mappings, never freed: their dispatch slots
// take address space, and only the pages of slots in use take memory.
void* reserveClassRecord() {
  // Rounds up to a multiple of 4096: 5000 bytes become 9095 & ~4095 = 8192.
  size_t bytes = (sizeof(objc_class) + 4095) & ~size_t{4095};
  void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) {
    std::fprintf(stderr, "runtime: cannot reserve a class record\n");
    std::abort();
  }
  return mem;
}

// Called with the runtime lock held.
Class newClass(const char* name, Class superclass, Factory factory) {
  auto& data = registry().classData.emplace_back(std::make_unique<objc_class_data>());
  auto* cls = new (reserveClassRecord()) objc_class(*data);  // slots stay untouched: zero pages
  cls->name = name;
  cls->superclass = superclass;
  // A class without its own factory takes its superclass's. class_createInstance then builds the
  // C++ object the superclass would and sets the new class on it.
  cls->factory = factory ? factory : (superclass ? superclass->factory : nullptr);
  return cls;
}

}  // namespace

std::mutex& runtimeLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

objc_method* ownMethod(Class cls, SEL sel) {
  auto it = cls->methods.find(sel->index);
  return it == cls->methods.end() ? nullptr : it->second.get();
}

objc_method* findMethod(Class cls, SEL sel) {
  for (Class c = cls; c; c = c->superclass)
    if (objc_method* m = ownMethod(c, sel)) return m;
  return nullptr;
}

// Needs the runtime lock held and no own method for sel yet: emplace would drop a duplicate,
// leaving methodOrder with a pointer to a destroyed record. The callers here test ownMethod first.
objc_method* addOwnMethod(Class cls, SEL sel, IMP imp, const char* types) {
  auto m = std::make_unique<objc_method>();
  m->sel = sel;
  m->imp.store(imp, std::memory_order_relaxed);
  m->types = types ? types : "";
  objc_method* raw = m.get();
  cls->methods.emplace(sel->index, std::move(m));
  cls->methodOrder.push_back(raw);
  return raw;
}

// Clears the cached result for sel in cls and, recursively, in its subclasses, as they may have
// cached what they inherit from cls. A subclass with an override is cleared too, which costs it
// only another slow lookup. Needs the runtime lock held.
void invalidateSlots(Class cls, SEL sel) {
  if (sel->index < kDispatchSlots)
    std::atomic_ref<IMP>(header(cls)->imps[sel->index]).store(nullptr, std::memory_order_release);
  for (Class sub : cls->subclasses) invalidateSlots(sub, sel);
}

// Resolves sel under the lock and caches the answer in cls itself, even if an ancestor owns the
// method. A miss is cached as kNoMethod. Selectors with an index of kDispatchSlots or more have no
// slot, so their result is not cached here.
IMP slowLookup(Class cls, SEL sel, const char** types) noexcept {
  std::lock_guard lock(runtimeLock());
  objc_method* m = findMethod(cls, sel);
  IMP imp = m ? m->imp.load(std::memory_order_relaxed) : kNoMethod;
  const char* t = m ? m->types.c_str() : nullptr;
  if (sel->index < kDispatchSlots) {
    // The types go in before the release store of the IMP, so a reader that acquires this IMP also
    // sees them.
    std::atomic_ref<const char*>(header(cls)->types[sel->index]).store(t, std::memory_order_relaxed);
    std::atomic_ref<IMP>(header(cls)->imps[sel->index]).store(imp, std::memory_order_release);
  }
  if (types) *types = t;
  return imp;
}

Class registerClass(const char* name, Class superclass, Factory factory) {
  std::lock_guard lock(runtimeLock());
  Registry& r = registry();
  // Names are shared with allocated pairs, so a pair that is not registered yet also blocks its
  // name here.
  if (!name || r.byName.count(name)) {
    std::fprintf(stderr, "runtime: class %s is already registered; the new one is ignored\n",
                 name ? name : "(null)");
    return nullptr;
  }
  Class cls = newClass(name, superclass, factory);
  cls->registered = true;
  r.byName.emplace(name, cls);
  if (superclass) superclass->subclasses.push_back(cls);
  return cls;
}

bool addIvar(Class cls, const char* name, ptrdiff_t offset, const char* types) {
  if (!cls || !name) return false;
  std::lock_guard lock(runtimeLock());
  // Only cls's own ivars are compared; a name also used by a superclass is accepted and hides that
  // one in class_getInstanceVariable.
  for (auto& v : cls->ivars)
    if (v->name == name) return false;
  cls->ivars.push_back(std::make_unique<objc_ivar>(objc_ivar{name, offset, types ? types : ""}));
  return true;
}

Class superclassOf(Class cls) noexcept { return cls ? cls->superclass : nullptr; }

void setIsa(NSObject* obj, Class cls) noexcept { obj->isa_ = cls; }

}  // namespace rt

using rt::runtimeLock;

Class objc_getClass(const char* name) {
  if (!name) return nullptr;
  std::lock_guard lock(runtimeLock());
  auto& m = rt::registry().byName;
  auto it = m.find(name);
  // An allocated pair is in the map before it is registered, but is reported as absent until then.
  return it == m.end() || !it->second->registered ? nullptr : it->second;
}

Class objc_lookUpClass(const char* name) { return objc_getClass(name); }
const char* class_getName(Class cls) { return cls ? cls->name.c_str() : "nil"; }
Class class_getSuperclass(Class cls) { return cls ? cls->superclass : nullptr; }
Class object_getClass(id obj) { return obj ? obj->isa() : nullptr; }
const char* object_getClassName(id obj) { return class_getName(object_getClass(obj)); }

// A class counts as a subclass of itself; a null cls skips the loop and gives false.
bool class_isSubclassOf(Class cls, Class ancestor) {
  if (!ancestor) return false;
  for (Class c = cls; c; c = c->superclass)
    if (c == ancestor) return true;
  return false;
}

Class objc_allocateClassPair(Class superclass, const char* name, size_t) {
  if (!superclass || !name) return nullptr;
  std::lock_guard lock(runtimeLock());
  if (rt::registry().byName.count(name)) return nullptr;
  Class cls = rt::newClass(name, superclass, nullptr);
  // Reserves the name at once, so no other class can take it before this pair is registered.
  rt::registry().byName.emplace(name, cls);
  return cls;
}

void objc_registerClassPair(Class cls) {
  if (!cls) return;
  std::lock_guard lock(runtimeLock());
  // Stops a second call from listing cls twice. The superclass used below is not null: allocation
  // refuses a null one, and roots made by registerClass are already registered and return here.
  if (cls->registered) return;
  cls->registered = true;
  cls->superclass->subclasses.push_back(cls);
}

id class_createInstance(Class cls, size_t) {
  if (!cls || !cls->factory) return nullptr;
  NSObject* obj = cls->factory();
  if (obj) rt::setIsa(obj, cls);
  return obj;
}

bool class_addMethod(Class cls, SEL name, IMP imp, const char* types) {
  if (!cls || !name || !imp) return false;
  std::lock_guard lock(runtimeLock());
  if (rt::ownMethod(cls, name)) return false;
  rt::addOwnMethod(cls, name, imp, types);
  // cls or a subclass may have cached an inherited method, or a miss, for this selector.
  rt::invalidateSlots(cls, name);
  return true;
}

IMP class_replaceMethod(Class cls, SEL name, IMP imp, const char* types) {
  if (!cls || !name || !imp) return nullptr;
  std::lock_guard lock(runtimeLock());
  // An own method is changed in place, so Method pointers to it stay valid; it keeps its old
  // encoding and the types argument is ignored. If the method is only inherited, the superclass is
  // left alone, cls gets its own entry and the result is null.
  if (objc_method* m = rt::ownMethod(cls, name)) {
    IMP old = m->imp.exchange(imp, std::memory_order_acq_rel);
    rt::invalidateSlots(cls, name);
    return old;
  }
  rt::addOwnMethod(cls, name, imp, types);
  rt::invalidateSlots(cls, name);
  return nullptr;
}

Method class_getInstanceMethod(Class cls, SEL name) {
  if (!cls || !name) return nullptr;
  std::lock_guard lock(runtimeLock());
  return rt::findMethod(cls, name);
}

IMP class_getMethodImplementation(Class cls, SEL name) {
  if (!cls || !name) return nullptr;
  // Called without the lock, because slowLookup takes it. The internal kNoMethod marker is turned
  // into null for callers.
  IMP imp = rt::lookup(cls, name);
  return imp == rt::kNoMethod ? nullptr : imp;
}

bool class_respondsToSelector(Class cls, SEL name) {
  return cls && name && rt::lookup(cls, name) != rt::kNoMethod;
}

Method* class_copyMethodList(Class cls, unsigned* outCount) {
  if (outCount) *outCount = 0;
  if (!cls) return nullptr;
  std::lock_guard lock(runtimeLock());
  size_t n = cls->methodOrder.size();
  // The extra zeroed entry ends the list with null, even when n is 0. The caller releases the
  // array with free; the methods still belong to the class. Inherited methods are not listed.
  auto* list = static_cast<Method*>(std::calloc(n + 1, sizeof(Method)));
  std::copy(cls->methodOrder.begin(), cls->methodOrder.end(), list);
  if (outCount) *outCount = static_cast<unsigned>(n);
  return list;
}

SEL method_getName(Method m) { return m ? m->sel : nullptr; }
IMP method_getImplementation(Method m) {
  return m ? m->imp.load(std::memory_order_acquire) : nullptr;
}
const char* method_getTypeEncoding(Method m) { return m ? m->types.c_str() : nullptr; }

IMP method_setImplementation(Method m, IMP imp) {
  if (!m || !imp) return nullptr;
  std::lock_guard lock(runtimeLock());
  IMP old = m->imp.exchange(imp, std::memory_order_acq_rel);
  // Which class owns m is not recorded on it; clear the slot in every class.
  for (auto& [name, cls] : rt::registry().byName) {
    // Several classes can have their own method for this selector, so the record's address is
    // compared.
    if (rt::ownMethod(cls, m->sel) == m) rt::invalidateSlots(cls, m->sel);
  }
  return old;
}

Ivar class_getInstanceVariable(Class cls, const char* name) {
  if (!cls || !name) return nullptr;
  std::lock_guard lock(runtimeLock());
  for (Class c = cls; c; c = c->superclass)
    for (auto& v : c->ivars)
      if (v->name == name) return v.get();
  return nullptr;
}

const char* ivar_getName(Ivar v) { return v ? v->name.c_str() : nullptr; }
ptrdiff_t ivar_getOffset(Ivar v) { return v ? v->offset : 0; }
const char* ivar_getTypeEncoding(Ivar v) { return v ? v->types.c_str() : nullptr; }

bool class_addProperty(Class cls, const char* name, const objc_property_attribute_t* attributes,
                       unsigned count) {
  if (!cls || !name) return false;
  std::lock_guard lock(runtimeLock());
  for (auto& p : cls->properties)
    if (p->name == name) return false;
  auto p = std::make_unique<objc_property>();
  p->name = name;
  // Name and value are joined directly and pairs are separated by commas: {"T", "i"} and {"V",
  // "_x"} give "Ti,V_x". A null name or value counts as empty.
  for (unsigned i = 0; i < count; ++i) {
    const char* n = attributes[i].name ? attributes[i].name : "";
    const char* v = attributes[i].value ? attributes[i].value : "";
    p->attributes.emplace_back(n, v);
    if (i) p->attributeString += ',';
    p->attributeString += n;
    p->attributeString += v;
  }
  cls->properties.push_back(std::move(p));
  return true;
}

objc_property_t class_getProperty(Class cls, const char* name) {
  if (!cls || !name) return nullptr;
  std::lock_guard lock(runtimeLock());
  for (Class c = cls; c; c = c->superclass)
    for (auto& p : c->properties)
      if (p->name == name) return p.get();
  return nullptr;
}

objc_property_t* class_copyPropertyList(Class cls, unsigned* outCount) {
  if (outCount) *outCount = 0;
  if (!cls) return nullptr;
  std::lock_guard lock(runtimeLock());
  size_t n = cls->properties.size();
  auto* list = static_cast<objc_property_t*>(std::calloc(n + 1, sizeof(objc_property_t)));
  // Own properties only, whereas class_getProperty also searches the superclasses.
  for (size_t i = 0; i < n; ++i) list[i] = cls->properties[i].get();
  if (outCount) *outCount = static_cast<unsigned>(n);
  return list;
}

const char* property_getName(objc_property_t p) { return p ? p->name.c_str() : nullptr; }
const char* property_getAttributes(objc_property_t p) {
  return p ? p->attributeString.c_str() : nullptr;
}

objc_property_attribute_t* property_copyAttributeList(objc_property_t p, unsigned* outCount) {
  if (outCount) *outCount = 0;
  if (!p) return nullptr;
  size_t n = p->attributes.size();
  auto* list = static_cast<objc_property_attribute_t*>(
      std::calloc(n + 1, sizeof(objc_property_attribute_t)));
  // The strings are borrowed from the property; only the array is the caller's to free.
  for (size_t i = 0; i < n; ++i)
    list[i] = {p->attributes[i].first.c_str(), p->attributes[i].second.c_str()};
  if (outCount) *outCount = static_cast<unsigned>(n);
  return list;
}

bool isKindOfClass(id obj, Class cls) { return obj && class_isSubclassOf(obj->isa(), cls); }
bool isMemberOfClass(id obj, Class cls) { return obj && cls && obj->isa() == cls; }
bool respondsToSelector(id obj, SEL sel) {
  return obj && class_respondsToSelector(obj->isa(), sel);
}
