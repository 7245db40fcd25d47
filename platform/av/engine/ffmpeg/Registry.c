/* The libraries' registry look-ups over the engine's lists: the same answers as
 * the system's build gives for everything the lists hold. */
#include "av/engine/ffmpeg/Registry.h"

#include <stdint.h>
#include <string.h>

#include <libavutil/avstring.h>
#include <libavutil/mem.h>

/* An opaque iteration state is the index of the next entry. */
static const void* next_of(const void* const* list, void** opaque) {
  uintptr_t i = (uintptr_t)*opaque;
  const void* entry = list[i];
  if (entry) *opaque = (void*)(i + 1);
  return entry;
}

const AVInputFormat* av_demuxer_iterate(void** opaque) {
  return next_of((const void* const*)engine_demuxers, opaque);
}

const AVOutputFormat* av_muxer_iterate(void** opaque) {
  return next_of((const void* const*)engine_muxers, opaque);
}

/* No device library is linked, so there are no devices to add. */
void avpriv_register_devices(const AVOutputFormat* const o[], const AVInputFormat* const i[]);
void avpriv_register_devices(const AVOutputFormat* const o[], const AVInputFormat* const i[]) {
  (void)o;
  (void)i;
}

const AVCodec* av_codec_iterate(void** opaque) {
  return next_of((const void* const*)engine_codecs, opaque);
}

/* A codec flagged experimental is taken only when nothing else has the id. */
static const AVCodec* find_codec(enum AVCodecID id, int (*kind)(const AVCodec*)) {
  const AVCodec *p, *experimental = NULL;
  void* i = NULL;
  while ((p = av_codec_iterate(&i))) {
    if (!kind(p) || p->id != id) continue;
    if ((p->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && !experimental)
      experimental = p;
    else
      return p;
  }
  return experimental;
}

static const AVCodec* find_codec_by_name(const char* name, int (*kind)(const AVCodec*)) {
  const AVCodec* p;
  void* i = NULL;
  if (!name) return NULL;
  while ((p = av_codec_iterate(&i))) {
    if (kind(p) && strcmp(name, p->name) == 0) return p;
  }
  return NULL;
}

const AVCodec* avcodec_find_decoder(enum AVCodecID id) { return find_codec(id, av_codec_is_decoder); }
const AVCodec* avcodec_find_encoder(enum AVCodecID id) { return find_codec(id, av_codec_is_encoder); }
const AVCodec* avcodec_find_decoder_by_name(const char* name) {
  return find_codec_by_name(name, av_codec_is_decoder);
}
const AVCodec* avcodec_find_encoder_by_name(const char* name) {
  return find_codec_by_name(name, av_codec_is_encoder);
}

const AVCodecParser* av_parser_iterate(void** opaque) {
  return next_of((const void* const*)engine_parsers, opaque);
}

const AVBitStreamFilter* av_bsf_iterate(void** opaque) {
  return next_of((const void* const*)engine_bsfs, opaque);
}

const AVBitStreamFilter* av_bsf_get_by_name(const char* name) {
  const AVBitStreamFilter* f;
  void* i = NULL;
  if (!name) return NULL;
  while ((f = av_bsf_iterate(&i))) {
    if (strcmp(f->name, name) == 0) return f;
  }
  return NULL;
}

const AVClass* ff_bsf_child_class_iterate(void** opaque);
const AVClass* ff_bsf_child_class_iterate(void** opaque) {
  const AVBitStreamFilter* f;
  while ((f = av_bsf_iterate(opaque))) {
    if (f->priv_class) return f->priv_class;
  }
  return NULL;
}

const struct UrlProtocolHead** ffurl_get_protocols(const char* whitelist, const char* blacklist);
const struct UrlProtocolHead** ffurl_get_protocols(const char* whitelist, const char* blacklist) {
  size_t count = 0;
  while (engine_protocols[count]) ++count;
  const struct UrlProtocolHead** ret = av_calloc(count + 1, sizeof(*ret));
  if (!ret) return NULL;
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    const struct UrlProtocolHead* up = engine_protocols[i];
    if (whitelist && *whitelist && !av_match_name(up->name, whitelist)) continue;
    if (blacklist && *blacklist && av_match_name(up->name, blacklist)) continue;
    ret[n++] = up;
  }
  return ret;
}

const AVClass* ff_urlcontext_child_class_iterate(void** opaque);
const AVClass* ff_urlcontext_child_class_iterate(void** opaque) {
  uintptr_t i = (uintptr_t)*opaque;
  for (; engine_protocols[i]; ++i) {
    if (engine_protocols[i]->priv_data_class) {
      *opaque = (void*)(i + 1);
      return engine_protocols[i]->priv_data_class;
    }
  }
  *opaque = (void*)i;
  return NULL;
}

const char* avio_enum_protocols(void** opaque, int output) {
  const struct UrlProtocolHead* p;
  while ((p = next_of((const void* const*)engine_protocols, opaque))) {
    if (output ? p->write != NULL : p->read != NULL) return p->name;
  }
  return NULL;
}

const AVClass* avio_protocol_get_class(const char* name) {
  for (size_t i = 0; engine_protocols[i]; ++i) {
    if (strcmp(engine_protocols[i]->name, name) == 0) return engine_protocols[i]->priv_data_class;
  }
  return NULL;
}

/* No TLS library is linked: the engine reads and writes local files only. */
void ff_gnutls_init(void);
void ff_gnutls_init(void) {}
void ff_gnutls_deinit(void);
void ff_gnutls_deinit(void) {}

/* The resampler picks its own engine unless told to use the SoX one, which is
 * not linked; its record stays empty. */
extern const struct HardwareDeviceStandIn swri_soxr_resampler;
const struct HardwareDeviceStandIn swri_soxr_resampler = {{0}};
