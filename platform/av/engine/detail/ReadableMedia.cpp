#include "av/engine/detail/ReadableMedia.h"

#include <algorithm>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
}

namespace av::detail {
namespace {

// Demuxer names; "mov" is the MPEG-4 family's reader, "matroska" WebM's too.
constexpr const char* kFormats = "mov,matroska,mpegts,aac,mp3,ac3,eac3";

constexpr AVCodecID kCodecs[] = {
    AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_VP8,    AV_CODEC_ID_VP9,  AV_CODEC_ID_AV1,
    AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC, AV_CODEC_ID_MP3,    AV_CODEC_ID_AC3,  AV_CODEC_ID_EAC3,
    AV_CODEC_ID_OPUS, AV_CODEC_ID_VORBIS, AV_CODEC_ID_FLAC, AV_CODEC_ID_ALAC,
};

// By name from the decoders this build has: which of them decodes a codec
// (its own, or an outside library's such as libdav1d) is the build's choice.
std::string decodersOfList() {
  std::string names;
  void* at = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&at)) {
    if (!av_codec_is_decoder(codec)) continue;
    if (std::find(std::begin(kCodecs), std::end(kCodecs), codec->id) == std::end(kCodecs)) continue;
    if (!names.empty()) names += ',';
    names += codec->name;
  }
  return names;
}

}  // namespace

const char* readableFormats() { return kFormats; }

bool isReadableFormat(const AVInputFormat* format) {
  return format && av_match_list(format->name, kFormats, ',') > 0;
}

const std::string& readableDecoders() {
  static const std::string names = decodersOfList();
  return names;
}

}  // namespace av::detail
