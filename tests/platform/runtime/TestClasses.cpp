/*
 * Registers the test classes' methods and ivars under their runtime names; each class lists only
 * what it adds to its superclass.
 */
#include "TestClasses.h"

RT_DEFINE_CLASS(Animal) {
  // Bound to legsImpl because Animal::legs() itself sends "legs" and would call itself without
  // end.
  b.method<&Animal::legsImpl>("legs");
  b.method<&Animal::scaled>("scaled:");
  b.method<&Animal::friendOf>("friend");
  b.method<&Animal::setFriend>("setFriend:");
  b.method<&Animal::frame>("frame");
  b.ivar<&Animal::_age>("_age");
  b.ivar<&Animal::friend_>("_friend");
}

RT_DEFINE_CLASS(Dog) { b.method<&Dog::barks>("barks"); }
RT_DEFINE_CLASS(Puppy) {}
RT_DEFINE_CLASS(Tracked) {}
