/*
 * Demuxes a file with libavformat and records the timestamps, key flag, size and checksum of one
 * track's packets in the order the demuxer returns them. Nothing is decoded, and packets of other
 * tracks are read and dropped.
 */
#include "PacketDigest.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
}

namespace test_media {

av::Result<TrackPackets> readTrackPackets(const std::string& path, int track) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
    return av::Error{av::ErrorCode::NotMedia, "cannot open " + path};
  // Holds a reference to ctx, so every return below closes the input.
  struct Closer {
    AVFormatContext*& c;
    ~Closer() { avformat_close_input(&c); }
  } closer{ctx};
  if (avformat_find_stream_info(ctx, nullptr) < 0 || track < 0 || track >= static_cast<int>(ctx->nb_streams))
    return av::Error{av::ErrorCode::NoSuchTrack, path + " has no track " + std::to_string(track)};
  const AVStream* st = ctx->streams[track];
  TrackPackets out;
  out.timeBaseNum = st->time_base.num;
  out.timeBaseDen = st->time_base.den;
  out.codecName = avcodec_get_name(st->codecpar->codec_id);
  const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE_LE);
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(ctx, pkt) >= 0) {
    if (pkt->stream_index == track) {
      PacketRecord r;
      r.pts = pkt->pts;
      r.dts = pkt->dts;
      r.duration = pkt->duration;
      r.ptsSeconds = pkt->pts * av_q2d(st->time_base);
      r.dtsSeconds = pkt->dts * av_q2d(st->time_base);
      r.key = pkt->flags & AV_PKT_FLAG_KEY;
      r.size = pkt->size;
      // av_crc neither presets nor inverts, so both are done here to get the usual CRC-32.
      r.crc = av_crc(table, 0xFFFFFFFFu, pkt->data, pkt->size) ^ 0xFFFFFFFFu;
      out.packets.push_back(r);
    }
    // Each packet read must be released before the next read, including those of other tracks.
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  return out;
}

}  // namespace test_media
