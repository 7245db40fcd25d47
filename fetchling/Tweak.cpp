// Fetchling: save the playing video from the player overlay.
//
// A long press on the player opens a menu; its download entry reads the player's
// duration and formats, picks the audio stream and offers the video qualities.
// A quality starts the run: the audio stream, then the video stream, each fetched
// in parallel byte ranges into Documents, then the two merged into one MPEG-4 file,
// which goes to the photo album. One overlay shows the run as one percentage in
// three bands (audio 0-33%, video 33-66%, merge 66-100%).
//
// Every run ends: in the album with a confirmation, or with an alert that says
// what went wrong; either way the progress state is reset and the files are
// removed, except the partial downloads of a failed run that the downloader can
// resume: when the same quality of the same video is picked again (after a
// failure or a killed host) they continue from what was written; any other
// choice removes them. A run outlives the screen it was
// started from (see TweakRun.h). A quality chosen while a run is under way
// cancels that run first, but for the album's copy, which is let finish, and
// every run shows its own overlay. All of this runs on the main thread.
#include <cstdint>

#include "TweakRun.h"
#include "TweakState.h"
#include "VideoAudioComposition/VideoAudioComposition.h"
#include "DownloaderManager/QDFileMultiDownloadUnit.h"
#include "DownloaderManager/ResumeState.h"
#include "foundation/Dispatch.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSNumber.h"
#include "foundation/NSPathUtilities.h"
#include "foundation/NSProgress.h"
#include "foundation/NSURL.h"
#include "foundation/NSUserDefaults.h"
#include "hud/HUDView.h"
#include "photos/PHPhotoLibrary.h"
#include "runtime/Associated.h"
#include "runtime/Autorelease.h"
#include "substrate/Substrate.h"
#include "uikit/UIKit.h"

namespace {

// ---- Shared state: one copy per process, touched on the main thread only -------

Ref<HUDView> hud;
double totalMediaTime = 0;
bool isShow = false;
int32_t currentProgress = 0;
bool isAllDownloadTaskFinish = false;

// The run under way, so that a new run can cancel an earlier one, late reports
// of an ended run are recognised, and a run goes on once its screen is gone.
TweakRun theRun;
using Phase = TweakRun::Phase;
Weak<VideoAudioComposition> runMerger;   // the merge under way, if any

// Host classes, looked up on first use and kept once found.
Class overlayViewClass = nullptr;
Class hamPlayerClass = nullptr;
Class queuePlayerClass = nullptr;

Class cachedClass(Class& slot, const char* name) {
  if (!slot) slot = objc_getClass(name);
  return slot;
}

}  // namespace

// The two download paths and the text bundle, made by the static initialisers
// below, after the constructor has run.
static Ref<NSString> documentsFile(const char* name) {
  auto dirs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  return msg<NSString*>(msg<id>(dirs, "lastObject"), "stringByAppendingPathComponent:", ns(name));
}
static Ref<NSString> audioFilePath = documentsFile("Ostrelle.m4a");
static Ref<NSString> videoFilePath = documentsFile("Ostrelle.mp4");
Ref<NSBundle> tweakBundle = Vantor();
// The merger's output name; its path is made once, like the other two.
static constexpr const char* kMergedFileName = "youtubeVideo.mp4";
static Ref<NSString> mergedFilePathValue = documentsFile(kMergedFileName);

namespace {

// ---- Helpers ------------------------------------------------------------------

NSString* mergedFilePath() { return mergedFilePathValue.get(); }

// A stream address for the log: credentials and access signatures left out.
Ref<NSString> loggable(id url) {
  auto* u = kindCast<NSURL>(url);
  return u ? ns(u->shownText()) : nullptr;
}

void removeFile(NSString* path) { NSFileManager::defaultManager()->removeItemAtPath(path, nullptr); }

void removeDownload(NSString* path) {
  removeFile(path);
  qd::removeResumeState(path->str());
}

// A partial download stays only while its state file can be taken up: for the
// stream `url` when one is given (its address in the state's form, without
// the query that changes with each signature). The downloader proves it is
// the same file before using it.
void keepOnlyResumable(NSString* path, id url) {
  auto* address = kindCast<NSURL>(url);
  qd::LoadedState held = qd::ResumeStateFile(path->str()).load();
  if (held.state && (!url || (address && held.state->identity.address == qd::stateAddress(address->text())))) return;
  removeDownload(path);
}

// The merged file goes; the downloads stay only to be resumed (for the
// controller's streams, when there is a controller).
void keepOnlyResumableRunFiles(id controller) {
  removeFile(mergedFilePath());
  keepOnlyResumable(audioFilePath, controller ? msg<id>(controller, "audioURL") : nullptr);
  keepOnlyResumable(videoFilePath, controller ? msg<id>(controller, "videoURL") : nullptr);
}

void applyPopoverAnchoring(UIAlertController* menu, id controller) {
  auto popover = menu->popoverPresentationController();
  auto view = msg<UIView*>(controller, "view");
  CGRect frame = msg<CGRect>(view, "frame");
  double w = frame.size.width, h = frame.size.height;
  msg<void>(popover, "setPermittedArrowDirections:", 0UL);
  msg<void>(popover, "setSourceView:", view);
  msg<void>(popover, "setSourceRect:", CGRectMake(w / 20.0, h / 20.0, w, h));
}

void showProgressText(int64_t completed) {
  auto progress = msg<NSProgress*>(hud, "progressObject");
  msg<void>(progress, "setCompletedUnitCount:", completed);
  int64_t shown = msg<int64_t>(progress, "completedUnitCount") / 3;
  msg<void>(msg<id>(hud, "detailsLabel"), "setText:", NSString::format("%lld%%", static_cast<long long>(shown)));
}

void hideOverlay() {
  msg<void>(hud, "dismissAnimated:", true);
  hud = nullptr;
  isShow = false;
}

void showAlert(const char* titleKey) {
  auto alert = UIAlertView::initWithTitle(localizedText(titleKey), nullptr, nullptr, ns("OK"), nullptr);
  alert->show();
}

// Stops whatever the run has going: its download unit, its merge. Their late
// reports are dropped: the unit reports nothing once cancelled, and the merge's
// callbacks see that the run has ended.
void stopRunWork() {
  if (NSObject* controller = theRun.controller()) {
    msg<void>(msg<id>(controller, "downloadUnit"), "cancel");
    msg<void>(controller, "setDownloadUnit:", static_cast<id>(nullptr));
  }
  if (auto merger = runMerger.lock()) merger->cancelMerge();
  runMerger = nullptr;
}

// Whether a report comes from the run under way, in the given phase.
bool reportsOnRun(id controller, Phase phase) {
  return theRun.phase() == phase && controller == static_cast<id>(theRun.controller());
}

void resetProgressState() {
  currentProgress = 0;
  isAllDownloadTaskFinish = false;
}

// Ends a run that cannot reach the album: overlay down, files gone (but what can
// be resumed), state reset, and the user told, unless the app is stopping (no
// alert key).
void failRun(const char* alertKey) {
  stopRunWork();
  if (hud) hideOverlay();
  keepOnlyResumableRunFiles(theRun.controller());
  resetProgressState();
  if (alertKey) showAlert(alertKey);
  theRun.end();
}

// ---- Stored properties ----------------------------------------------------------

Ref<NSObject> audioURLGetter(id self, SEL);
Ref<NSObject> videoURLGetter(id self, SEL);
Ref<NSObject> downloadUnitGetter(id self, SEL);

const void* keyOf(Ref<NSObject> (*getter)(id, SEL)) { return reinterpret_cast<const void*>(getter); }

Ref<NSObject> audioURLGetter(id self, SEL) { return objc_getAssociatedObject(self, keyOf(&audioURLGetter)); }
void audioURLSetter(id self, SEL, id value) {
  objc_setAssociatedObject(self, keyOf(&audioURLGetter), value, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}
Ref<NSObject> videoURLGetter(id self, SEL) { return objc_getAssociatedObject(self, keyOf(&videoURLGetter)); }
void videoURLSetter(id self, SEL, id value) {
  objc_setAssociatedObject(self, keyOf(&videoURLGetter), value, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}
Ref<NSObject> downloadUnitGetter(id self, SEL) {
  return objc_getAssociatedObject(self, keyOf(&downloadUnitGetter));
}
void downloadUnitSetter(id self, SEL, id value) {
  objc_setAssociatedObject(self, keyOf(&downloadUnitGetter), value, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

// ---- The long press -------------------------------------------------------------

void (*orig_viewDidLoad)(id, SEL);
void hook_viewDidLoad(id self, SEL cmd) {
  orig_viewDidLoad(self, cmd);
  auto view = msg<id>(self, "view");
  if (isKindOfClass(view, cachedClass(overlayViewClass, "YTMainAppVideoPlayerOverlayView"))) {
    auto press = UILongPressGestureRecognizer::initWithTarget(self, sel("longPressAction:"));
    msg<void>(msg<id>(self, "view"), "addGestureRecognizer:", press);
  }
}

void longPressAction(id self, SEL, id recognizer) {
  if (msg<long>(recognizer, "state") != UIGestureRecognizerStateBegan) return;
  auto menu = UIAlertController::alertControllerWithTitle(nullptr, nullptr, UIAlertControllerStyleActionSheet);
  Weak<NSObject> controller(self);
  menu->addAction(UIAlertAction::actionWithTitle(
      localizedText("VIDEO"), UIAlertActionStyleDefault,
      block<void(UIAlertAction*)>([controller](UIAlertAction*) {
        if (auto c = controller.lock()) msg<void>(c, "audioDownloaderikg");
      }).get()));
  menu->addAction(UIAlertAction::actionWithTitle(localizedText("CANCEL"), UIAlertActionStyleCancel,
                                                 block<void(UIAlertAction*)>([](UIAlertAction*) {}).get()));
  applyPopoverAnchoring(menu, self);
  msg<void>(self, "presentViewController:animated:completion:", menu, true,
            static_cast<Block<void()>*>(nullptr));
}

// ---- Stream discovery and the quality menu --------------------------------------

// The audio stream to download: itag 140 if the list has it; else the best stream an
// MPEG-4 file can carry (highest bitrate among "audio/mp4" streams), else any.
Ref<NSObject> chooseAudioStream(NSArray* formats) {
  Ref<NSObject> best;
  long bestRate = -1;
  bool bestIsMp4 = false;
  for (const auto& format : *formats) {
    auto stream = msg<id>(format, "formatStream");
    if (!stream || !msg<id>(stream, "URL")) continue;
    if (msg<int>(stream, "itag") == 140) return stream;
    bool mp4 = msg<bool>(msg<id>(stream, "mimeType"), "containsString:", ns("audio/mp4"));
    long rate = respondsToSelector(stream, sel("bitrate")) ? msg<long>(stream, "bitrate") : 0;
    if (!best || (mp4 && !bestIsMp4) || (mp4 == bestIsMp4 && rate > bestRate)) {
      best = stream;
      bestRate = rate;
      bestIsMp4 = mp4;
    }
  }
  return best;
}

void chooseQuality(id controller, id stream);

void audioDownloaderikg(id self, SEL) {
  UIImpactFeedbackGenerator::initWithStyle(UIImpactFeedbackStyleMedium)->impactOccurred();
  auto player = msg<id>(msg<id>(self, "nerdStatsPlaybackData"), "player");
  Ref<NSObject> source;
  if (isKindOfClass(player, cachedClass(hamPlayerClass, "MLHAMPlayer"))) source = player;
  else if (isKindOfClass(player, cachedClass(queuePlayerClass, "MLHAMQueuePlayer")))
    source = msg<id>(player, "delegate");

  Ref<NSArray> audioFormats = make<NSArray>(), videoFormats = make<NSArray>();
  if (source) {
    totalMediaTime = msg<double>(source, "totalMediaTime");
    if (auto a = kindCast<NSArray>(msg<id>(source, "selectableAudioFormats"))) audioFormats = a;
    if (auto v = kindCast<NSArray>(msg<id>(source, "selectableVideoFormats"))) videoFormats = v;
  }
  NSLog("qd | 视频总长度 : %f", totalMediaTime);
  if (!source) return;  // nothing to offer, and nothing the user could mend

  msg<void>(self, "setAudioURL:", static_cast<id>(nullptr));  // never an earlier video's audio
  if (auto stream = chooseAudioStream(audioFormats)) {
    msg<void>(self, "setAudioURL:", NSURL::URLWithString(msg<NSString*>(stream, "URL")));
    NSLog("qd | 音频URL : %@", loggable(msg<id>(self, "audioURL")).get());
  }
  if (!msg<id>(self, "audioURL")) {
    showAlert("NO_AUDIO_STREAM");
    return;
  }

  auto menu = UIAlertController::alertControllerWithTitle(nullptr, localizedText("SELECT_VIDEO_QUALITY"),
                                                          UIAlertControllerStyleActionSheet);
  Weak<NSObject> controller(self);
  for (const auto& format : *videoFormats) {
    Ref<NSObject> stream = msg<id>(format, "formatStream");
    auto label = msg<NSString*>(stream, "qualityLabel");
    auto mime = msg<NSString*>(stream, "mimeType");
    if (!label || !msg<bool>(mime, "containsString:", ns("video"))) continue;
    menu->addAction(UIAlertAction::actionWithTitle(
        label, UIAlertActionStyleDefault,
        block<void(UIAlertAction*)>([controller, stream](UIAlertAction*) {
          if (auto c = controller.lock()) chooseQuality(c, stream);
        }).get()));
  }
  menu->addAction(UIAlertAction::actionWithTitle(localizedText("CANCEL"), UIAlertActionStyleCancel, nullptr));
  applyPopoverAnchoring(menu, self);
  msg<void>(self, "presentViewController:animated:completion:", menu, true,
            static_cast<Block<void()>*>(nullptr));
}

void startDownload(id controller, id url, NSString* outputPath) {
  msg<void>(controller, "setDownloadUnit:", QDFileMultiDownloadUnit::initWithURL(url));
  msg<void>(msg<id>(controller, "downloadUnit"), "setDelegate:", controller);
  msg<void>(msg<id>(controller, "downloadUnit"), "setOutputPath:", outputPath);
  msg<void>(msg<id>(controller, "downloadUnit"), "setResumes:", true);
  msg<void>(msg<id>(controller, "downloadUnit"), "startMultiDownload");
}

void chooseQuality(id controller, id stream) {
  auto address = msg<NSString*>(stream, "URL");
  if (!address) return;
  // The album's copy of the run before cannot be stopped: it is let finish (its
  // confirmation or alert shows), and this choice starts right after.
  if (theRun.phase() == Phase::Saving) {
    theRun.afterEnd([c = Ref<NSObject>(controller), s = Ref<NSObject>(stream)] { chooseQuality(c, s); });
    return;
  }
  msg<void>(controller, "setVideoURL:", NSURL::URLWithString(address));
  NSLog("qd | 视频URL : %@", loggable(msg<id>(controller, "videoURL")).get());

  // One run at a time: an earlier one is cancelled and its files go first,
  // but for the pieces of a failed or killed run of these very streams.
  if (theRun.underWay()) {
    stopRunWork();
    theRun.end();
  }
  keepOnlyResumableRunFiles(controller);
  resetProgressState();
  theRun.begin(controller, [] { failRun(nullptr); });

  startDownload(controller, msg<id>(controller, "audioURL"), audioFilePath);

  // Each run has its own overlay, in front: an earlier one may lie under a
  // screen opened since.
  if (isShow) hideOverlay();
  hud = HUDView::showOverView(UIApplication::sharedApplication()->keyWindow(), true);
  msg<void>(hud, "setIndicatorMode:", HUDIndicatorSpinner);
  msg<void>(msg<id>(hud, "mainLabel"), "setText:", localizedText("DOWNLOADING_START"));
  msg<void>(hud, "setProgressObject:", NSProgress::progressWithTotalUnitCount(300));
  msg<void>(hud, "setUserInteractionEnabled:", false);
  isShow = true;
}

// ---- Progress, chaining, merge and save ------------------------------------------

void downloadTaskProgress(id self, SEL, double progress) {
  NSLog("qd | 下载进度 : %f", progress);
  int32_t percent = NSNumber::numberWithDouble(progress * 100.0)->intValue();
  if (!hud || !reportsOnRun(self, Phase::Downloading)) return;
  showProgressText(static_cast<int64_t>(percent + currentProgress));
}

void mergeProgress(uint64_t run, float progress) {
  int32_t percent = NSNumber::numberWithFloat(progress * 100.0f)->intValue();
  if (!hud || !theRun.isCurrent(run)) return;  // a tick of a merge that was cancelled
  showProgressText(static_cast<int64_t>(percent + currentProgress));
  if (msg<double>(msg<id>(hud, "progressObject"), "fractionCompleted") >= 1.0) {
    dispatch_async(dispatch_get_main_queue(), [run] {
      if (theRun.isCurrent(run) && hud) hideOverlay();
    });
  }
}

void saveMergedFile(Weak<NSObject> controller, Ref<NSURL> url, uint64_t run) {
  PHPhotoLibrary::requestAuthorization(block<void(long)>([controller, url, run](long status) {
    // On the photo library's own queue: only the outcome goes back to the main thread.
    auto endOnMain = [controller, run](const char* key) {
      dispatch_async(dispatch_get_main_queue(), [controller, run, key] {
        if (controller.lock() && theRun.isCurrent(run)) failRun(key);
      });
    };
    if (status != PHAuthorizationStatusAuthorized) return endOnMain("PHOTO_ACCESS_DENIED");
    auto path = url->path();
    if (!UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(path)) return endOnMain("SAVE_FAILED");
    auto c = controller.lock();
    if (!c || !theRun.isCurrent(run)) return;
    UISaveVideoAtPathToSavedPhotosAlbum(path, c, sel("video:didFinishSavingWithError:contextInfo:"), nullptr);
  }).get());
}

void startMerge(id self) {
  auto merger = make<VideoAudioComposition>();
  merger->setCompositionName(ns(kMergedFileName));
  uint64_t run = theRun.number();
  merger->setProgressBlock(block<void(float)>([run](float p) { mergeProgress(run, p); }).get());
  Weak<NSObject> controller(self);
  merger->setFailureBlock(block<void(NSError*)>([controller, run](NSError*) {
    if (controller.lock() && theRun.isCurrent(run)) failRun("MERGE_FAILED");
  }).get());
  int32_t seconds = NSNumber::numberWithDouble(totalMediaTime)->intValue();
  CMTimeRange range = CMTimeRangeMake(kCMTimeZero, CMTimeMake(static_cast<int64_t>(seconds) + 1, 1));
  theRun.setPhase(Phase::Merging);
  runMerger = merger.get();
  merger->compositionVideoUrl(NSURL::fileURLWithPath(videoFilePath), range, NSURL::fileURLWithPath(audioFilePath),
                              range, block<void(NSURL*)>([controller, run](NSURL* url) {
                                auto c = controller.lock();
                                if (!c || !theRun.isCurrent(run)) return;
                                // The timer may have stopped on a last tick that read the
                                // export as complete but its progress just short of 1.0: the
                                // merge is done, so its band is full and the overlay goes.
                                if (hud) {
                                  showProgressText(300);
                                  hideOverlay();
                                }
                                theRun.setPhase(Phase::Saving);
                                runMerger = nullptr;
                                saveMergedFile(controller, url, run);
                              }).get());
}

void downloadTaskDidFinishWithSavePath(id self, SEL, id path) {
  NSLog("qd | path:%@", path);
  if (!reportsOnRun(self, Phase::Downloading)) return;
  if (msg<bool>(path, "isEqualToString:", videoFilePath)) {
    isAllDownloadTaskFinish = true;
    currentProgress += 100;
  }
  if (!isAllDownloadTaskFinish) {
    NSLog("qd | 开始下载视频");
    startDownload(self, msg<id>(self, "videoURL"), videoFilePath);
    currentProgress += 100;
  } else {
    startMerge(self);
  }
}

void downloadTaskDidFailWithError(id self, SEL, id error) {
  if (!reportsOnRun(self, Phase::Downloading)) return;
  // The log shows the addresses in the description without their secrets.
  NSLog("qd | download failed: %@", msg<id>(error, "description").get());
  failRun("DOWNLOAD_FAILED");
}

void videoDidFinishSaving(id self, SEL, id path, id error, void*) {
  if (!reportsOnRun(self, Phase::Saving)) return;  // a run that was cancelled meanwhile
  if (error) {
    showAlert("SAVE_FAILED");
  } else {
    auto done = HUDView::showOverView(UIApplication::sharedApplication()->keyWindow(), true);
    msg<void>(done, "setIndicatorMode:", HUDIndicatorCustomView);
    msg<void>(done, "setCustomView:", UIImageView::initWithImage(UIImage::systemImageNamed("checkmark.seal.fill")));
    msg<void>(done, "setSquare:", true);
    msg<void>(msg<id>(done, "mainLabel"), "setText:", localizedText("SAVED"));
    msg<void>(done, "dismissAnimated:afterDelay:", true, 1.0);
  }
  removeFile(kindCast<NSString>(path));
  removeDownload(audioFilePath);
  removeDownload(videoFilePath);
  resetProgressState();
  theRun.end();
}

// ---- Installation ---------------------------------------------------------------

struct StoredProperty {
  const char* name;
  const char* type;
  const char* setter;
  Ref<NSObject> (*get)(id, SEL);
  void (*set)(id, SEL, id);
};

const StoredProperty kProperties[] = {
    {"audioURL", "@\"NSURL\"", "setAudioURL:", &audioURLGetter, &audioURLSetter},
    {"videoURL", "@\"NSURL\"", "setVideoURL:", &videoURLGetter, &videoURLSetter},
    {"downloadUnit", "@\"QDFileMultiDownloadUnit\"", "setDownloadUnit:", &downloadUnitGetter, &downloadUnitSetter},
};

void install() {
  Class cls = objc_getClass("YTMainAppVideoPlayerOverlayViewController");
  for (const auto& p : kProperties) {
    objc_property_attribute_t attributes[] = {{"T", p.type}, {"&", ""}, {"N", ""}};
    class_addProperty(cls, p.name, attributes, 3);
    class_addMethod(cls, sel(p.name), reinterpret_cast<IMP>(p.get), "@@:");
    class_addMethod(cls, sel(p.setter), reinterpret_cast<IMP>(p.set), "v@:@");
  }
  MSHookMessageEx(cls, sel("viewDidLoad"), &hook_viewDidLoad, &orig_viewDidLoad);
  class_addMethod(cls, sel("longPressAction:"), reinterpret_cast<IMP>(&longPressAction), "v@:@");
  class_addMethod(cls, sel("audioDownloaderikg"), reinterpret_cast<IMP>(&audioDownloaderikg), "v@:");
  class_addMethod(cls, sel("downloadTaskProgress:"), reinterpret_cast<IMP>(&downloadTaskProgress), "v@:d");
  class_addMethod(cls, sel("downloadTaskDidFinishWithSavePath:"),
                  reinterpret_cast<IMP>(&downloadTaskDidFinishWithSavePath), "v@:@");
  class_addMethod(cls, sel("video:didFinishSavingWithError:contextInfo:"),
                  reinterpret_cast<IMP>(&videoDidFinishSaving), "v@:@@^v");
  // The downloader's failure report, so that a failed download ends its run.
  class_addMethod(cls, sel("downloadTaskDidFailWithError:"),
                  reinterpret_cast<IMP>(&downloadTaskDidFailWithError), "v@:@");
}

bool switchIsOn(NSUserDefaults* defaults, const char* key) {
  auto k = ns(key);
  if (!defaults->objectForKey(k)) return false;
  return defaults->boolForKey(k);
}

// The constructor runs before the static initialisers above (priority 101).
__attribute__((constructor(101))) void fetchlingLoad() {
  rt::AutoreleasePool pool;
  auto defaults = NSUserDefaults::standardUserDefaults();
  bool master = switchIsOn(defaults, "Enabledvtr");
  bool download = switchIsOn(defaults, "kEnableLocalDownload");
  if (master && download) install();
}

}  // namespace
