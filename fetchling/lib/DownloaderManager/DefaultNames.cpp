/*
 * Formats a date with a fixed second-resolution pattern and turns it into an .mp4 path under the
 * Documents folder. One variant returns that path as is, while the other probes the disk for an
 * unused name.
 */
#include "DefaultNames.h"

#include "foundation/NSArray.h"
#include "foundation/NSDateFormatter.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSPathUtilities.h"

namespace qd {

namespace {

Ref<NSString> timestamp(NSDate* date) {
  auto formatter = make<NSDateFormatter>();
  formatter->setDateFormat(ns(kTimestampPattern));
  return formatter->stringFromDate(date);
}

}  // namespace

Ref<NSString> documentsDirectory() {
  auto dirs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, YES);
  return kindCast<NSString>(dirs->lastObject());
}

Ref<NSString> timestampPath(NSDate* date) {
  auto name = timestamp(date);
  return documentsDirectory()->stringByAppendingPathComponent(name)->stringByAppendingString(ns(".mp4"));
}

Ref<NSString> freeTimestampPath(NSDate* date) {
  // The suffix goes on the bare stem, so "-2" replaces "-1": with 20240105093000.mp4 and
  // 20240105093000-1.mp4 present, the result ends in 20240105093000-2.mp4.
  auto stem = documentsDirectory()->stringByAppendingPathComponent(timestamp(date));
  auto path = stem->stringByAppendingString(ns(".mp4"));
  auto files = NSFileManager::defaultManager();
  for (int n = 1; files->fileExistsAtPath(path); ++n) {
    path = stem->stringByAppendingString(NSString::format("-%d.mp4", n));
  }
  return path;
}

}  // namespace qd
