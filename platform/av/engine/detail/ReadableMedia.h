// The containers and codecs the system reads: the MPEG-4 family, Matroska and
// WebM, MPEG transport streams, and the bare audio streams an MPEG-4 file
// carries (ADTS AAC, MP3, AC-3, E-AC-3); H.264, HEVC, VP8, VP9, AV1 and MPEG-4
// video, AAC, MP3, AC-3, E-AC-3, Opus, Vorbis, FLAC and ALAC audio.
//
// A file is recognised by its content alone; only a container of this list is
// then parsed, and only these codecs are decoded to learn what a container
// leaves out. Everything else the media libraries could read is left unparsed:
// each of their readers is code that a downloaded file could reach.
//
// Thread-safety: any thread.
#pragma once

#include <string>

struct AVInputFormat;

namespace av::detail {

/// The containers, as libavformat's option `format_whitelist` takes them.
const char* readableFormats();

/// True when `format` is a container of the list.
bool isReadableFormat(const AVInputFormat* format);

/// The decoders of this libavcodec for the codecs of the list, as the option
/// `codec_whitelist` takes them.
const std::string& readableDecoders();

}  // namespace av::detail
