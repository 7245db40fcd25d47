// UIView: a rectangle on screen with subviews, a hidden flag, gesture recognisers
// and layout.
//
// The frame is in the superview's coordinates, the bounds in the view's own
// (origin 0,0). A view holds its subviews and its recognisers strongly and its
// superview weakly. Layout: setNeedsLayout marks the view, and the next layout
// pass on the main run loop sends it layoutSubviews (LayoutPass.h); a change of
// the frame's size or of the subviews marks the view too.
//
//   auto v = make<UIView>(CGRectMake(0, 0, 400, 300));
//   v->addSubview(label);
//   v->addGestureRecognizer(recognizer);
//
// Every method that can be hooked is reached through the runtime; the inline
// members below are sends. Main thread only, as on the platform.
#pragma once

#include <vector>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "runtime/ClassDef.h"
#include "uikit/Geometry.h"
#include "uikit/UIColor.h"

class UIWindow;
class UIGestureRecognizer;
namespace uikit {
class ScreenBuilder;
class Painter;
}

class UIView : public NSObject {
  RT_DECLARE_CLASS(UIView, NSObject)
 public:
  // Out of line: the recogniser list needs its element type complete.
  UIView();
  explicit UIView(CGRect frame);
  ~UIView() override;

  CGRect frame() { return msg<CGRect>(this, "frame"); }
  void setFrame(CGRect f) { msg<void>(this, "setFrame:", f); }
  CGRect bounds() { return msg<CGRect>(this, "bounds"); }
  void addSubview(UIView* view) { msg<void>(this, "addSubview:", view); }
  void removeFromSuperview() { msg<void>(this, "removeFromSuperview"); }
  Ref<NSArray> subviews() { return msg<NSArray*>(this, "subviews"); }
  Ref<UIView> superview() { return msg<UIView*>(this, "superview"); }
  Ref<UIWindow> window();
  bool isHidden() { return msg<bool>(this, "isHidden"); }
  void setHidden(bool hidden) { msg<void>(this, "setHidden:", hidden); }
  bool isUserInteractionEnabled() { return msg<bool>(this, "isUserInteractionEnabled"); }
  void setUserInteractionEnabled(bool on) { msg<void>(this, "setUserInteractionEnabled:", on); }
  // Colours of the picture of the screen: the background filled behind the
  // view's content (nil: none), and the tint that buttons and symbol images
  // take (nil: the superview's).
  Ref<UIColor> backgroundColor();
  void setBackgroundColor(UIColor* color);
  Ref<UIColor> tintColor();
  void setTintColor(UIColor* color);
  void layoutSubviews() { msg<void>(this, "layoutSubviews"); }
  void setNeedsLayout() { msg<void>(this, "setNeedsLayout"); }
  void layoutIfNeeded() { msg<void>(this, "layoutIfNeeded"); }
  void addGestureRecognizer(UIGestureRecognizer* r);
  void removeGestureRecognizer(UIGestureRecognizer* r);
  Ref<NSArray> gestureRecognizers() { return msg<NSArray*>(this, "gestureRecognizers"); }
  // The deepest visible, touchable view under `point` (in this view's
  // coordinates), or nil.
  Ref<UIView> hitTest(CGPoint point) { return msg<UIView*>(this, "hitTest:withEvent:", point, nullptr); }
  // `point` of this view's coordinates in the coordinates of `view` (nil: the window).
  CGPoint convertPointToView(CGPoint p, UIView* view) {
    return msg<CGPoint>(this, "convertPoint:toView:", p, view);
  }
  CGPoint convertPointFromView(CGPoint p, UIView* view) {
    return msg<CGPoint>(this, "convertPoint:fromView:", p, view);
  }

  // C++ side, for the platform's own passes.
  const std::vector<Ref<UIView>>& subviewList() const { return subviews_; }
  const std::vector<Ref<UIGestureRecognizer>>& recognizerList() const { return recognizers_; }
  bool needsLayout() const { return needsLayout_; }
  // Sends layoutSubviews to this view and to each view below it that needs
  // layout, parents before children. What the layout pass runs.
  void layoutTreeNow();
  // Marks this view and every view below it as needing layout.
  void setNeedsLayoutInTree();
  // The view's origin in window coordinates (the sum of the frames up the tree).
  CGPoint originInWindow();
  // Puts the view (and what it speaks for) on the text screen. A view speaks
  // for itself and its subviews when it answers `screenText` with a string;
  // with nil, or when it has no such method, its subviews speak in order.
  virtual void drawOnScreen(uikit::ScreenBuilder& screen);
  // Draws the view (and what it speaks for) on the picture of the screen, in
  // its own coordinates: the background, then the subviews in order, each at
  // its frame. Hidden views draw nothing.
  virtual void drawInPicture(uikit::Painter& painter);

 protected:
  // Called when the view, or one of its ancestors, joins or leaves a window.
  virtual void didMoveToWindow() {}
  bool hiddenFlag() const { return hidden_; }
  // The background, and the tint taken into the painter for what follows.
  void drawBackgroundInPicture(uikit::Painter& painter);
  void drawSubviewsInPicture(uikit::Painter& painter);
  void setHiddenImpl(bool hidden);

 private:
  CGRect frameImpl() const { return frame_; }
  void setFrameImpl(CGRect frame);
  CGRect boundsImpl() const { return CGRect{CGPointZero, frame_.size}; }
  void addSubviewImpl(id view);
  void removeFromSuperviewImpl();
  Ref<NSArray> subviewsImpl() const;
  Ref<UIView> superviewImpl() const { return superview_.lock(); }
  Ref<UIWindow> windowImpl();
  bool isHiddenImpl() const { return hidden_; }
  bool isUserInteractionEnabledImpl() const { return interactive_; }
  void setUserInteractionEnabledImpl(bool on) { interactive_ = on; }
  void layoutSubviewsImpl() {}
  void setNeedsLayoutImpl();
  void layoutIfNeededImpl();
  void addGestureRecognizerImpl(id recognizer);
  void removeGestureRecognizerImpl(id recognizer);
  Ref<NSArray> gestureRecognizersImpl() const;
  Ref<UIView> hitTestImpl(CGPoint point, id event);
  CGPoint convertPointToViewImpl(CGPoint p, id view);
  CGPoint convertPointFromViewImpl(CGPoint p, id view);
  void notifyWindowChange();
  Ref<UIColor> backgroundColorImpl() const;
  void setBackgroundColorImpl(id color);
  Ref<UIColor> tintColorImpl() const;
  void setTintColorImpl(id color);

  CGRect frame_{};
  bool hidden_ = false;
  bool interactive_ = true;
  bool needsLayout_ = true;
  Weak<UIView> superview_;
  std::vector<Ref<UIView>> subviews_;
  std::vector<Ref<UIGestureRecognizer>> recognizers_;
  Ref<UIColor> background_;
  Ref<UIColor> tint_;
};
