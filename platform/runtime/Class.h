// Classes, methods, instance variables and properties: the runtime's C interface.
//
// Every call tolerates null arguments (a null class or selector gives null, 0 or
// false). All of them are thread-safe; sends (Send.h) stay safe while another
// thread adds or replaces methods.
#pragma once

#include <cstddef>

#include "runtime/Types.h"

// Classes by name.
Class objc_getClass(const char* name);
Class objc_lookUpClass(const char* name);
const char* class_getName(Class cls);
Class class_getSuperclass(Class cls);
Class object_getClass(id obj);
const char* object_getClassName(id obj);
bool class_isSubclassOf(Class cls, Class ancestor);  // cls == ancestor counts

// Makes a class at run time. Returns null when the name is taken or the superclass
// is null. The class answers nothing of its own until methods are added.
Class objc_allocateClassPair(Class superclass, const char* name, size_t extraBytes);
void objc_registerClassPair(Class cls);
// A new instance of a class made in C++ (ClassDef.h) or of a class pair whose
// ancestors were; null when the class has no way to make instances. +1.
id class_createInstance(Class cls, size_t extraBytes);

// Methods. class_addMethod adds to the class itself and never replaces a method
// that the class itself has (it may override an inherited one).
bool class_addMethod(Class cls, SEL name, IMP imp, const char* types);
IMP class_replaceMethod(Class cls, SEL name, IMP imp, const char* types);
Method class_getInstanceMethod(Class cls, SEL name);  // searches ancestors
IMP class_getMethodImplementation(Class cls, SEL name);  // null when none
bool class_respondsToSelector(Class cls, SEL name);
Method* class_copyMethodList(Class cls, unsigned* outCount);  // free() the result
SEL method_getName(Method m);
IMP method_getImplementation(Method m);
IMP method_setImplementation(Method m, IMP imp);  // returns the previous one
const char* method_getTypeEncoding(Method m);

// Instance variables (registered by ClassDef.h with their offsets).
Ivar class_getInstanceVariable(Class cls, const char* name);  // searches ancestors
const char* ivar_getName(Ivar v);
ptrdiff_t ivar_getOffset(Ivar v);
const char* ivar_getTypeEncoding(Ivar v);

// Properties, with their attribute lists kept in the order given.
bool class_addProperty(Class cls, const char* name, const objc_property_attribute_t* attributes,
                       unsigned count);
objc_property_t class_getProperty(Class cls, const char* name);  // searches ancestors
objc_property_t* class_copyPropertyList(Class cls, unsigned* outCount);  // free() the result
const char* property_getName(objc_property_t p);
const char* property_getAttributes(objc_property_t p);  // e.g. T@"NSURL",&,N
objc_property_attribute_t* property_copyAttributeList(objc_property_t p, unsigned* outCount);

// Kind tests.
bool isKindOfClass(id obj, Class cls);
bool isMemberOfClass(id obj, Class cls);
bool respondsToSelector(id obj, SEL sel);

namespace rt {
// Registers a class defined in C++ (see ClassDef.h). Logs and returns null when the
// name is taken.
using Factory = NSObject* (*)();
Class registerClass(const char* name, Class superclass, Factory factory);
// Adds an instance variable record (name, byte offset from the object's start, encoding).
bool addIvar(Class cls, const char* name, ptrdiff_t offset, const char* types);
}  // namespace rt
