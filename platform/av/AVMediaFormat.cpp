#include "av/AVMediaFormat.h"

#include "foundation/NSString.h"

namespace {

// Never released: the names outlive every object that compares against them.
NSString* immortal(const char* text) { return ns(text).detach(); }

}  // namespace

NSString* const AVMediaTypeAudio = immortal("soun");
NSString* const AVMediaTypeVideo = immortal("vide");
NSString* const AVFileTypeMPEG4 = immortal("public.mpeg-4");
NSString* const AVAssetExportPresetHighestQuality = immortal("AVAssetExportPresetHighestQuality");
NSString* const AVAssetExportPresetPassthrough = immortal("AVAssetExportPresetPassthrough");
