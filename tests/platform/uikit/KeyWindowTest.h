// A key window of the phone's screen size for each test, the main run loop on
// its manual clock, and device settings at their defaults.
#pragma once

#include <gtest/gtest.h>

#include "foundation/DeviceSettings.h"
#include "foundation/RunLoop.h"
#include "uikit/LayoutPass.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

class KeyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fdn::DeviceSettings::reset();
    NSRunLoop::main()->useManualClock();
    window = make<UIWindow>();
    root = make<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }

  void TearDown() override {
    if (root->presentedViewController()) root->dismissViewControllerAnimated(false, nullptr);
    window->setHidden(true);
    drainMainQueue();
    fdn::DeviceSettings::reset();
  }

  static void useDevice(const char* idiom) {
    fdn::DeviceSettings::set(fdn::DeviceSettings::kInterfaceIdiom, fdn::Value(idiom));
  }

  // Runs what has been posted to the main run loop so far.
  static void drainMainQueue() { NSRunLoop::main()->runOnce(0); }

  Ref<UIWindow> window;
  Ref<UIViewController> root;
};
