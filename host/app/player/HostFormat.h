// The format objects a player lists: each answers `formatStream`, a stream
// object with the format number (`itag`), address (`URL`), quality label,
// MIME type and bit rate.
//
//   auto format = HostFormat::fromCatalog(entry);
//   auto stream = msg<HostFormatStream*>(format, "formatStream");
//   int itag = msg<int>(stream, "itag");
//
// Immutable once made; safe to read from any thread.
#pragma once

#include "catalog/Catalog.h"
#include "foundation/NSString.h"

class HostFormatStream : public NSObject {
  RT_DECLARE_CLASS(HostFormatStream, NSObject)
 public:
  HostFormatStream() = default;
  explicit HostFormatStream(const host::CatalogFormat& format);

 private:
  int itagImpl() const { return itag_; }
  Ref<NSString> URLImpl() const { return url_; }
  Ref<NSString> qualityLabelImpl() const { return qualityLabel_; }
  Ref<NSString> mimeTypeImpl() const { return mimeType_; }
  long long bitrateImpl() const { return bitrate_; }

  int itag_ = 0;
  Ref<NSString> url_;
  Ref<NSString> qualityLabel_;  // nil when the format has none
  Ref<NSString> mimeType_;
  long long bitrate_ = 0;  // bits per second; 0 when the catalog gives none
};

class HostFormat : public NSObject {
  RT_DECLARE_CLASS(HostFormat, NSObject)
 public:
  HostFormat() = default;
  explicit HostFormat(Ref<HostFormatStream> stream) : stream_(std::move(stream)) {}
  static Ref<HostFormat> fromCatalog(const host::CatalogFormat& format);

 private:
  Ref<HostFormatStream> formatStreamImpl() const { return stream_; }

  Ref<HostFormatStream> stream_;
};
