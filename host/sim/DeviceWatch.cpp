/*
 * Polls the device from a repeating timer and publishes a frame when something on show differs.
 * checkNow gathers the text screen, progress, album and picture identities into one string and
 * compares it with the one kept from the last change. Only a difference leads on to drawing the
 * window and encoding a PNG, which would be costly at every tick. The same text and album then go
 * into the JSON sent with the picture.
 */
#include "sim/DeviceWatch.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "foundation/NSLog.h"
#include "sim/Album.h"
#include "sim/Conditions.h"
#include "uikit/LayoutPass.h"
#include "uikit/Screen.h"
#include "uikit/ScreenPicture.h"
#include "uikit/UIApplication.h"
#include "uikit/UIImageView.h"
#include "uikit/UIWindow.h"

namespace host::sim {
namespace {

constexpr double kFrameSeconds = 1.0 / 30;

std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string number(double v) {
  // JSON cannot express NaN or infinity.
  if (!std::isfinite(v)) return "0";
  char text[32];
  // Fifteen significant digits hold an epoch time in milliseconds, 13 digits before the point,
  // with two decimals to spare.
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

std::string targetsJson(const std::vector<uikit::PictureTarget>& targets) {
  std::string out = "[";
  for (const auto& t : targets) {
    // Before the first entry out holds just the bracket, so a size above 1 means a comma is due.
    if (out.size() > 1) out += ",";
    out += "{\"kind\":" + jsonText(t.kind == uikit::PictureTarget::Kind::AlertButton ? "alert" : "sheet") +
           ",\"title\":" + jsonText(t.title) + ",\"enabled\":" + (t.enabled ? "true" : "false") +
           ",\"x\":" + number(t.frame.origin.x) + ",\"y\":" + number(t.frame.origin.y) +
           ",\"w\":" + number(t.frame.size.width) + ",\"h\":" + number(t.frame.size.height) + "}";
  }
  return out + "]";
}

std::string albumJson(const std::vector<AlbumItem>& items) {
  std::string out = "[";
  for (const auto& item : items) {
    if (out.size() > 1) out += ",";
    out += "{\"name\":" + jsonText(item.name) + ",\"bytes\":" + std::to_string(item.bytes) + "}";
  }
  return out + "]";
}

// Which pictures (not symbols) the shown views hold, in short: a picture that
// arrives after its screen changes no text, only this.
void picturesShown(UIView* view, std::string& out) {
  if (!view || view->isHidden()) return;
  if (auto* imageView = kindCast<UIImageView>(view)) {
    Ref<UIImage> image = imageView->image();
    // The image object's address stands for the picture, so no pixels need comparing.
    if (image && image->pixels()) out += std::to_string(reinterpret_cast<uintptr_t>(image.get())) + ",";
  }
  for (const Ref<UIView>& child : view->subviewList()) picturesShown(child.get(), out);
}

double epochMilliseconds() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

DeviceWatch::DeviceWatch(std::shared_ptr<PageState> state) : state_(std::move(state)) {
  // The block holds a bare this, so the timer must be invalidated before the object goes, as the
  // destructor does.
  timer_ = NSTimer::scheduledTimerWithTimeInterval(kFrameSeconds, true, block([this](NSTimer*) { checkNow(); }).get());
  checkNow();
}

DeviceWatch::~DeviceWatch() {
  if (timer_) timer_->invalidate();
}

void DeviceWatch::checkNow() {
  // Layout runs first, so that the text and the picture both describe views already in place.
  uikit::runLayoutPass();
  Ref<UIWindow> window = UIApplication::sharedApplication()->keyWindow();
  const double progress = shownOverlayProgress();
  const std::vector<AlbumItem> album = albumItems();
  // The text screen holds what the picture shows, but for the overlay's
  // progress, which moves more finely than its bar of characters, and the
  // pictures of videos, which come a moment after their screen.
  const std::string text = renderScreen();
  // Progress counts in thousandths: 0.5001 and 0.5004 both give 500 and cause no new frame.
  std::string seen = text + "\n" + number(std::round(progress * 1000)) + "\n" + albumJson(album) + "\n";
  for (const Ref<UIWindow>& w : UIApplication::sharedApplication()->windowList()) picturesShown(w.get(), seen);
  if (seen == seen_) return;
  // Stored before the picture is made, so a failed picture is not tried again until something on
  // show changes.
  seen_ = std::move(seen);
  auto picture = uikit::pictureOfWindow(window);
  auto png = picture->pngBytes();
  if (!png) {
    // Said once for each new reason, not at every frame.
    if (png.error().message != failure_) NSLog("device page: %s", png.error().message.c_str());
    failure_ = png.error().message;
    return;
  }
  failure_.clear();
  PageFrame frame;
  frame.png = std::move(*png);
  const CGSize size = picture->size();
  frame.json = "{\"width\":" + number(size.width) + ",\"height\":" + number(size.height) +
               ",\"scale\":" + number(picture->scale()) + ",\"changedAt\":" + number(epochMilliseconds()) +
               ",\"targets\":" + targetsJson(picture->targets()) +
               ",\"progress\":" + (progress >= 0 ? number(progress) : std::string("null")) +
               ",\"album\":" + albumJson(album) + ",\"text\":" + jsonText(text) + "}";
  state_->publish(std::move(frame));
}

}  // namespace host::sim
