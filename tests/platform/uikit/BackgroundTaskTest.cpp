// Background tasks: what a process about to stop asks and cuts.
#include <gtest/gtest.h>

#include "uikit/UIApplication.h"

namespace {

using Names = std::vector<std::string>;

TEST(BackgroundTasks, ListedOldestFirstUntilEndedAndExpiryRunsEachHandlerOnce) {
  auto* app = UIApplication::sharedApplication();
  ASSERT_EQ(app->backgroundTaskNames(), Names{});
  int expired = 0;
  UIBackgroundTaskIdentifier saving = UIBackgroundTaskInvalid;
  auto download = app->beginBackgroundTask(ns("download"), block([&] { ++expired; }).get());
  // A handler that ends its own task, as a well-behaved one does.
  saving = app->beginBackgroundTask(ns("album save"), block([&] {
                                      ++expired;
                                      app->endBackgroundTask(saving);
                                    }).get());
  auto merge = app->beginBackgroundTask(ns("merge"), nullptr);
  EXPECT_NE(download, UIBackgroundTaskInvalid);
  EXPECT_NE(download, saving);
  EXPECT_EQ(app->backgroundTaskNames(), (Names{"download", "album save", "merge"}));

  app->endBackgroundTask(merge);
  app->endBackgroundTask(merge);  // twice is harmless
  app->endBackgroundTask(UIBackgroundTaskInvalid);
  EXPECT_EQ(app->backgroundTaskNames(), (Names{"download", "album save"}));

  app->expireBackgroundTasks();
  EXPECT_EQ(expired, 2);
  EXPECT_EQ(app->backgroundTaskNames(), Names{}) << "a handler that did not end its task is ended anyway";
  app->endBackgroundTask(download);  // late end of an expired task
  app->expireBackgroundTasks();
  EXPECT_EQ(expired, 2) << "nothing is expired twice";
}

}  // namespace
