/* The registries of the media libraries as the engine links them (see
 * registry.sh, which writes the lists; Registry.c answers the libraries' own
 * look-ups from them). */
#pragma once

#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>

/* The libraries' records of a decoder and a bitstream filter start with the
 * public part; only that is read. */
struct FFCodec;
struct FFBitStreamFilter;

/* The head of a protocol record in this major version of the libraries
 * (registry.sh checks it against the file protocol's record). */
struct UrlProtocolHead {
  const char* name;
  const void* open_functions[4];
  const void* read;
  const void* write;
  const void* other_functions[8];
  const AVClass* priv_data_class;
};

/* Room for a hardware device type's record, zeroed: type "none". */
struct HardwareDeviceStandIn {
  unsigned char bytes[512];
};

/* Each list ends with NULL. */
extern const AVCodec* const engine_codecs[];
extern const AVInputFormat* const engine_demuxers[];
extern const AVOutputFormat* const engine_muxers[];
extern const AVCodecParser* const engine_parsers[];
extern const AVBitStreamFilter* const engine_bsfs[];
extern const struct UrlProtocolHead* const engine_protocols[];
