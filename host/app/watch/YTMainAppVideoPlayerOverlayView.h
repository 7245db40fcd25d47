// The watch screen's overlay: a back button, the video's title and its play
// time over the picture. It fills the screen, so a press anywhere on the
// picture lands on it. The player's picture (the frame at the play time; the
// video is paused at its start) lies in the middle, kPlayerTop down.
// Main thread only.
#pragma once

#include "catalog/Catalog.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

class YTMainAppVideoPlayerOverlayView : public UIView {
  RT_DECLARE_CLASS(YTMainAppVideoPlayerOverlayView, UIView)
 public:
  using UIView::UIView;
  // An overlay showing the video's title and length. (An object answers
  // messages only once make<> has finished, so it is filled in here.)
  static Ref<YTMainAppVideoPlayerOverlayView> create(CGRect frame, const host::CatalogVideo& video);

  // Where the player's picture lies: the point 195, 300 of a phone is on it.
  static constexpr CGFloat kPlayerTop = 190;

  // The player's picture (nil: black) and the back button, which the watch
  // screen's controller wires to the host's navigation.
  void setPicture(UIImage* image) { picture_->setImage(image); }
  UIImageView* pictureView() const { return picture_.get(); }
  UIButton* backButton() const { return back_.get(); }

 private:
  void layoutSubviewsImpl();

  Ref<UIButton> back_;
  Ref<UILabel> title_;
  Ref<UILabel> time_;
  Ref<UIImageView> picture_;
};

namespace host {
// "m:ss" (or "h:mm:ss" from an hour on) for a number of seconds.
std::string clockText(double seconds);
}  // namespace host
