/*
 * Wraps a catalog format in two layers: a stream object holding copies of its values, and a format
 * object that answers that stream.
 */
#include "player/HostFormat.h"

// An absent quality label stays distinct from an empty one, while an absent bit rate reads the
// same as a catalog value of 0.
HostFormatStream::HostFormatStream(const host::CatalogFormat& format)
    : itag_(format.itag),
      url_(ns(format.url)),
      qualityLabel_(format.qualityLabel ? ns(*format.qualityLabel) : nullptr),
      mimeType_(ns(format.mimeType)),
      bitrate_(format.bitrate.value_or(0)) {}

RT_DEFINE_CLASS(HostFormatStream) {
  b.method<&HostFormatStream::itagImpl>("itag");
  b.method<&HostFormatStream::URLImpl>("URL");
  b.method<&HostFormatStream::qualityLabelImpl>("qualityLabel");
  b.method<&HostFormatStream::mimeTypeImpl>("mimeType");
  b.method<&HostFormatStream::bitrateImpl>("bitrate");
}

Ref<HostFormat> HostFormat::fromCatalog(const host::CatalogFormat& format) {
  return make<HostFormat>(make<HostFormatStream>(format));
}

RT_DEFINE_CLASS(HostFormat) { b.method<&HostFormat::formatStreamImpl>("formatStream"); }
