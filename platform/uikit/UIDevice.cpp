/*
 * Answers which kind of device this is and how large its screen is, the second derived from the
 * first through one shared object for each class.
 */
#include "uikit/UIDevice.h"

#include "foundation/DeviceSettings.h"

RT_DEFINE_CLASS(UIDevice) { b.method<&UIDevice::userInterfaceIdiomImpl>("userInterfaceIdiom"); }
RT_DEFINE_CLASS(UIScreen) { b.method<&UIScreen::boundsImpl>("bounds"); }

UIDevice* UIDevice::currentDevice() {
  static UIDevice* device = make<UIDevice>().detach();  // lives for the whole process
  return device;
}

long UIDevice::userInterfaceIdiomImpl() const {
  // Any setting other than exactly "pad" counts as a phone.
  return fdn::DeviceSettings::interfaceIdiom() == "pad" ? UIUserInterfaceIdiomPad
                                                         : UIUserInterfaceIdiomPhone;
}

UIScreen* UIScreen::mainScreen() {
  static UIScreen* screen = make<UIScreen>().detach();  // lives for the whole process
  return screen;
}

CGRect UIScreen::boundsImpl() const {
  // Asked on each call and not cached, so the size follows a changed setting.
  if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad)
    return CGRectMake(0, 0, 820, 1180);
  return CGRectMake(0, 0, 390, 844);
}
