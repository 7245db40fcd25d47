/*
 * Shows a modal alert by adding it as a subview of the key window, and reports taps to a weakly
 * held delegate. Being in a superview is the only record of being shown: showing, tapping,
 * dismissing and the visibility query all test it. A tap sends the clicked message first and then
 * goes through the dismiss message, which removes the view before telling the delegate. The two
 * drawing methods render the same title, message and buttons, one as text and one as a picture.
 */
#include "uikit/UIAlertView.h"

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "foundation/RunLoop.h"
#include "uikit/ScreenText.h"
#include "uikit/UIApplication.h"
#include "uikit/UIWindow.h"
#include "uikit/detail/AlertPicture.h"
#include "uikit/detail/PlatformLog.h"

RT_DEFINE_CLASS(UIAlertView) {
  b.method<&UIAlertView::showImpl>("show");
  b.method<&UIAlertView::dismissImpl>("dismissWithClickedButtonIndex:animated:");
  b.method<&UIAlertView::titleImpl>("title");
  b.method<&UIAlertView::messageImpl>("message");
  b.method<&UIAlertView::numberOfButtonsImpl>("numberOfButtons");
  b.method<&UIAlertView::buttonTitleAtIndexImpl>("buttonTitleAtIndex:");
  b.method<&UIAlertView::cancelButtonIndexImpl>("cancelButtonIndex");
  b.method<&UIAlertView::isVisibleImpl>("isVisible");
}

namespace {
Ref<NSString> copyOf(NSString* s) { return s ? make<NSString>(s->str()) : nullptr; }
}  // namespace

UIAlertView::UIAlertView(NSString* title, NSString* message, id delegate,
                         NSString* cancelButtonTitle, NSArray* otherButtonTitles)
    : title_(copyOf(title)), message_(copyOf(message)), delegate_(delegate) {
  // The cancel button goes in first, so its index is 0. "Cancel" with others "A" and "B" gives 0,
  // 1, 2; without a cancel title, "A" is 0 and the cancel index stays -1.
  if (cancelButtonTitle) {
    cancelIndex_ = 0;
    buttons_.push_back(cancelButtonTitle->str());
  }
  if (otherButtonTitles)
    for (const Ref<NSObject>& t : *otherButtonTitles) buttons_.push_back(textOf(t));
}

Ref<UIAlertView> UIAlertView::initWithTitle(NSString* title, NSString* message, id delegate,
                                            NSString* cancelButtonTitle,
                                            NSArray* otherButtonTitles) {
  return make<UIAlertView>(title, message, delegate, cancelButtonTitle, otherButtonTitles);
}

void UIAlertView::showImpl() {
  FDN_ASSERT_MAIN_THREAD();
  // Already on screen: a repeated show neither moves the alert nor adds it twice.
  if (superview()) return;
  Ref<UIWindow> window = UIApplication::sharedApplication()->keyWindow();
  if (!window) {
    uikit::detail::logLine("Warning: " + uikit::detail::objectName(this) +
                           " is not shown: the application has no key window.");
    return;
  }
  setFrame(window->bounds());
  window->addSubview(this);
}

Ref<NSString> UIAlertView::buttonTitleAtIndexImpl(long index) const {
  // The size is cast to signed so that both comparisons are made on long values; out-of-range
  // indexes give nil.
  if (index < 0 || index >= static_cast<long>(buttons_.size())) return nullptr;
  return ns(buttons_[index]);
}

long UIAlertView::buttonIndexTitled(const std::string& title) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i] == title) return static_cast<long>(i);
  return -1;
}

void UIAlertView::dismissImpl(long index, bool) {
  // The window may hold the last reference, and removal would then destroy the alert while this
  // method still uses it.
  Ref<UIAlertView> keep(this);
  // Read before removal, which clears the superview. It limits the did-dismiss message to one per
  // showing.
  bool wasShown = static_cast<bool>(superview());
  removeFromSuperview();
  Ref<NSObject> delegate = delegate_.lock();
  if (wasShown && delegate && respondsToSelector(delegate, sel("alertView:didDismissWithButtonIndex:")))
    msg<void>(delegate, "alertView:didDismissWithButtonIndex:", static_cast<id>(this), index);
}

void UIAlertView::tapButton(long index) {
  if (index < 0 || index >= static_cast<long>(buttons_.size()) || !superview()) return;
  Ref<UIAlertView> keep(this);
  Ref<NSObject> delegate = delegate_.lock();
  if (delegate && respondsToSelector(delegate, sel("alertView:clickedButtonAtIndex:")))
    msg<void>(delegate, "alertView:clickedButtonAtIndex:", static_cast<id>(this), index);
  // If the delegate already dismissed the alert from its clicked callback, this call finds no
  // superview and sends no second did-dismiss message.
  dismissWithClickedButtonIndex(index, true);
}

void UIAlertView::drawOnScreen(uikit::ScreenBuilder& screen) {
  if (isHidden()) return;
  uikit::ScreenBox box;
  std::vector<std::string> header;
  if (title_ && !title_->str().empty()) header.push_back(title_->str());
  if (message_ && !message_->str().empty()) header.push_back(message_->str());
  if (!header.empty()) box.sections.push_back(header);
  std::string row;
  // Buttons share one row, two spaces apart, as in "[Cancel]  [OK]".
  for (const std::string& b : buttons_) row += (row.empty() ? "" : "  ") + ("[" + b + "]");
  if (!row.empty()) box.sections.push_back({row});
  // An alert with no text and no buttons still gets one blank section.
  if (box.sections.empty()) box.sections.push_back({""});
  screen.addBox(std::move(box));
}

void UIAlertView::drawInPicture(uikit::Painter& painter) {
  if (isHidden()) return;
  uikit::detail::AlertContent content;
  content.kind = uikit::PictureTarget::Kind::AlertButton;
  content.title = title_ ? title_->str() : "";
  content.message = message_ ? message_->str() : "";
  // A cancel index of -1 matches no entry, so no button is marked as cancel.
  for (size_t i = 0; i < buttons_.size(); ++i)
    content.entries.push_back({buttons_[i], static_cast<long>(i) == cancelIndex_, false, true});
  uikit::detail::drawAlertBox(painter, bounds(), content);
}
