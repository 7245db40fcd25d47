// Runtime objects that record what UIKit sends them.
#pragma once

#include <string>
#include <vector>

#include "foundation/NSError.h"
#include "runtime/ClassDef.h"

// The target of gesture recognisers: each action call, with the recogniser's
// state and the main run loop's clock.
class GestureTarget : public NSObject {
  RT_DECLARE_CLASS(GestureTarget, NSObject)
 public:
  struct Call {
    long state;
    double time;
  };
  std::vector<Call> calls;
  std::vector<long> states() const;

 private:
  void longPressActionImpl(id recognizer);
};

// The target of photo album saves.
class SaveTarget : public NSObject {
  RT_DECLARE_CLASS(SaveTarget, NSObject)
 public:
  int calls = 0;
  bool onMainThread = false;
  std::string path;
  Ref<NSError> error;
  void* context = nullptr;

 private:
  void savedImpl(id path, id error, void* context);
};

// The delegate of alert views: the buttons clicked, and the dismissals.
class AlertViewDelegate : public NSObject {
  RT_DECLARE_CLASS(AlertViewDelegate, NSObject)
 public:
  std::vector<std::string> events;

 private:
  void clickedImpl(id alert, long index);
  void dismissedImpl(id alert, long index);
};
