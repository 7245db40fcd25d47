// Small runtime classes that the runtime tests send to, hook and inspect.
#pragma once

#include <string>

#include "runtime/ClassDef.h"

struct Rect {
  double x, y, w, h;
};
template <>
struct rt::Encode<Rect> {
  static constexpr const char* value = "{Rect=dddd}";
};

class Animal : public NSObject {
  RT_DECLARE_CLASS(Animal, NSObject)
 public:
  int legs() { return msg<int>(this, "legs"); }
  int legsImpl() { return 4; }
  double scaled(double by) { return legsImpl() * by; }
  Ref<NSObject> friendOf() { return friend_; }
  void setFriend(id f) { friend_ = f; }
  Rect frame() const { return {1, 2, 3, 4}; }
  std::string trace;

 private:
  Ref<NSObject> friend_;
  int _age = 7;
};

class Dog : public Animal {
  RT_DECLARE_CLASS(Dog, Animal)
 public:
  int barks() { return 2; }
};

class Puppy : public Dog {
  RT_DECLARE_CLASS(Puppy, Dog)
};

// Counts destructions so lifetime tests can see when an object goes.
class Tracked : public NSObject {
  RT_DECLARE_CLASS(Tracked, NSObject)
 public:
  explicit Tracked(int* deaths = nullptr) : deaths_(deaths) {}
  ~Tracked() override {
    if (deaths_) ++*deaths_;
  }

 private:
  int* deaths_;
};
