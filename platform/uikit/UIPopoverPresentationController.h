// UIPopoverPresentationController: where a popover points: a source view, a
// rectangle in that view's coordinates, and the directions its arrow may take.
// An alert controller has one only where it is shown as a popover (an action
// sheet on a large screen).
#pragma once

#include "runtime/ClassDef.h"
#include "uikit/Geometry.h"
#include "uikit/UIView.h"

inline constexpr unsigned long UIPopoverArrowDirectionUp = 1UL << 0;
inline constexpr unsigned long UIPopoverArrowDirectionDown = 1UL << 1;
inline constexpr unsigned long UIPopoverArrowDirectionLeft = 1UL << 2;
inline constexpr unsigned long UIPopoverArrowDirectionRight = 1UL << 3;
inline constexpr unsigned long UIPopoverArrowDirectionAny = 0xFUL;
inline constexpr unsigned long UIPopoverArrowDirectionUnknown = ~0UL;

class UIPopoverPresentationController : public NSObject {
  RT_DECLARE_CLASS(UIPopoverPresentationController, NSObject)
 public:
  UIPopoverPresentationController() = default;

  unsigned long permittedArrowDirections() {
    return msg<unsigned long>(this, "permittedArrowDirections");
  }
  void setPermittedArrowDirections(unsigned long d) {
    msg<void>(this, "setPermittedArrowDirections:", d);
  }
  Ref<UIView> sourceView() { return msg<UIView*>(this, "sourceView"); }
  void setSourceView(UIView* v) { msg<void>(this, "setSourceView:", v); }
  CGRect sourceRect() { return msg<CGRect>(this, "sourceRect"); }
  void setSourceRect(CGRect r) { msg<void>(this, "setSourceRect:", r); }

 private:
  unsigned long permittedArrowDirectionsImpl() const { return arrows_; }
  void setPermittedArrowDirectionsImpl(unsigned long d) { arrows_ = d; }
  Ref<UIView> sourceViewImpl() const { return sourceView_; }
  void setSourceViewImpl(id view);
  CGRect sourceRectImpl() const { return sourceRect_; }
  void setSourceRectImpl(CGRect r) { sourceRect_ = r; }

  unsigned long arrows_ = UIPopoverArrowDirectionAny;
  Ref<UIView> sourceView_;
  CGRect sourceRect_{};
};
