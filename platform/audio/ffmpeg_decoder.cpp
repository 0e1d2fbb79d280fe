// The first audio track of the containers FFmpeg's libraries read: AAC and ALAC in
// M4A/MP4, Ogg Opus, and the sound of MP4, MOV, MKV and WebM videos, through an
// AVIOContext over a ByteSource.
//
// Exact length: one pass over the track's packets (demuxing only) sums the samples
// each one decodes to, less the priming and padding that libavformat marks on packets
// as skip samples (MP4 edit lists and iTunSMPB, Matroska's DiscardPadding) and the
// decoder's own start delay (the Opus pre-skip, `initial_padding`); a container that
// states the track's duration in samples (an MP4 edit list) caps it, since its
// decoder is not told about the padding at the end. Decoding exports those skips
// (AV_CODEC_FLAG2_SKIP_MANUAL) and this decoder drops them, so that a restart in the
// middle of the track can tell a packet's padding from the decoder's start delay.
// Sample-exact seeks: the same pass keeps the sample each packet's output starts at,
// about every half second; a seek restarts a new decoder at the last such packet at
// least a pre-roll before the target and drops what comes before the target. A track
// whose packets do not tell their sample counts is counted by decoding it once, and
// its seeks decode from the start.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/decoder.h"

namespace tonalift::audio {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// The demuxers tried, by name: the MP4 family and Matroska/WebM (and Ogg for what
// libsndfile does not read), raw AAC (ADTS, whose probe wants several frames in a
// row), WMA's ASF and WavPack. Nothing that opens other files or URLs (playlists,
// concatenation) and none of the raw formats that take almost any bytes.
constexpr const char* kDemuxers = "mov,matroska,ogg,aac,asf,wv";
constexpr int kMaxFileRate = 384000;  // as for the files libsndfile reads
constexpr int kMaxFileChannels = 32;
// Decoding restarts this long before a seek target, so that codecs whose output
// depends on earlier packets (overlapping transforms, Opus's pre-roll) have settled.
constexpr double kPreRollSeconds = 0.1;
constexpr std::int64_t kIndexSpacingDivisor = 2;  // index entries per second
// Damaged packets in a row after which decoding gives up on the rest of the track.
constexpr int kMaxFailedPackets = 64;

int ioRead(void* user, std::uint8_t* buffer, int size) {
  std::int64_t got = static_cast<ByteSource*>(user)->read(buffer, size);
  if (got < 0) return AVERROR(EIO);
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}
std::int64_t ioSeek(void* user, std::int64_t offset, int whence) {
  auto* bytes = static_cast<ByteSource*>(user);
  if (whence & AVSEEK_SIZE) return bytes->size();
  return bytes->seek(offset, whence & ~AVSEEK_FORCE);
}
// Containers may name other files (MP4 data references); none is opened.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Where decoding may start again: the packet's time stamp and the sample its output starts at.
struct SeekPoint {
  std::int64_t pts;
  std::int64_t frame;
};

struct Parts {
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* convert = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Parts() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&convert);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

// The skip samples marked on a packet or a frame: at its start, at its end.
struct Skip {
  std::int64_t start = 0, end = 0;
};
Skip skipIn(const std::uint8_t* data, size_t size) {
  Skip skip;
  if (data && size >= 8) {
    std::uint32_t start = 0, end = 0;
    std::memcpy(&start, data, 4);
    std::memcpy(&end, data + 4, 4);
    skip = {start, end};
  }
  return skip;
}

// The samples a packet decodes to before any skip, or -1 when it does not tell exactly,
// for the codecs whose every packet decodes to that many samples even right after a
// restart: its duration where the time base is the sample rate (MP4), else AAC's
// fixed frame size; for Opus, a whole number of its 2.5 ms steps, from a duration in
// samples (Ogg) or milliseconds (WebM). Ogg gives the last packet the duration left
// after its end trim (`endSkip`), WebM the whole packet's.
std::int64_t packetSamples(const AVPacket& packet, const AVCodecParameters& par, AVRational timeBase,
                           std::int64_t endSkip) {
  const int rate = par.sample_rate;
  const bool sampleTimeBase = timeBase.num == 1 && timeBase.den == rate;
  switch (par.codec_id) {
    case AV_CODEC_ID_AAC:
      if (sampleTimeBase && packet.duration > 0) return packet.duration;
      return par.frame_size > 0 ? par.frame_size : -1;
    case AV_CODEC_ID_OPUS: {
      if (packet.duration <= 0 || rate != 48000) return -1;
      const std::int64_t n =
          av_rescale_q_rnd(packet.duration, timeBase, AVRational{1, rate}, static_cast<AVRounding>(AV_ROUND_NEAR_INF));
      constexpr int kOpusStep = 120;  // 2.5 ms at 48 kHz
      if (n % kOpusStep == 0) return n;
      if (sampleTimeBase && (n + endSkip) % kOpusStep == 0) return n + endSkip;
      return -1;
    }
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_FLAC: return sampleTimeBase && packet.duration > 0 ? packet.duration : -1;
    default: return -1;
  }
}

class FfmpegDecoder final : public Decoder {
 public:
  FfmpegDecoder(std::unique_ptr<ByteSource> bytes, std::unique_ptr<Parts> parts, int stream)
      : bytes_(std::move(bytes)), parts_(std::move(parts)), stream_(stream) {
    const AVCodecParameters& par = *parts_->format->streams[stream_]->codecpar;
    // ALAC and other lossless codecs tell their resolution; lossy ones have none.
    format_ = {par.sample_rate, par.ch_layout.nb_channels, std::max(par.bits_per_raw_sample, 0)};
  }

  // Measures the length and builds the seek points; false when the track cannot be decoded.
  bool prepare() {
    const AVStream& track = *parts_->format->streams[stream_];
    std::int64_t samples = 0;
    const bool counted = scanPackets(samples);
    if (!restartAt(index_.empty() ? SeekPoint{AV_NOPTS_VALUE, 0} : index_.front())) return false;
    if (!counted) {
      // Count by decoding; every seek then decodes from the start.
      index_.assign(1, SeekPoint{AV_NOPTS_VALUE, 0});
      while (decodeNext()) {
      }
      length_ = decodedFrames_;
    } else {
      // The first decoded frame tells all that is dropped at the start: the priming
      // marked on the first packet, or the decoder's own start delay.
      if (!decodeNext()) return false;
      const std::int64_t startSkip = firstFrameStartSkip_;
      length_ = samples - startSkip;
      for (SeekPoint& point : index_) point.frame = std::max<std::int64_t>(0, point.frame - startSkip);
      index_.erase(std::unique(index_.begin(), index_.end(),
                               [](const SeekPoint& a, const SeekPoint& b) { return a.frame == b.frame; }),
                   index_.end());
      if (track.time_base.num == 1 && track.time_base.den == format_.rate && track.duration > 0)
        length_ = std::min(length_, track.duration);
    }
    length_ = std::max<std::int64_t>(length_, 0);
    if (length_ == 0 || !seek(0)) return false;
    float probe[2 * 32];
    return read(probe, 1) == 1 && seek(0);
  }

  DecodedFormat format() const override { return format_; }
  std::int64_t lengthFrames() const override { return length_; }
  bool lengthIsExact() const override { return true; }

  // Runs on the playback thread for playing streams (decoding happens there, not in the device callback).
  std::int64_t read(float* out, std::int64_t frames) override {
    const int channels = format_.channels;
    std::int64_t done = 0;
    while (done < frames && position_ < length_) {
      if (pendingAt_ < pendingFrames_) {
        const std::int64_t n = std::min({frames - done, pendingFrames_ - pendingAt_, length_ - position_});
        std::memcpy(out + done * channels, pending_.data() + pendingAt_ * channels,
                    static_cast<size_t>(n * channels) * sizeof(float));
        pendingAt_ += n;
        done += n;
        position_ += n;
        continue;
      }
      if (!decodeNext()) break;
    }
    // The demuxer takes a failed read for the end of the file.
    if (bytes_->takeReadFailure()) return -1;
    return done;
  }

  bool seek(std::int64_t frame) override {
    if (frame < 0 || frame > length_) return false;
    const auto preRoll = static_cast<std::int64_t>(kPreRollSeconds * format_.rate);
    const std::int64_t from = std::max<std::int64_t>(0, frame - preRoll);
    auto point = std::upper_bound(index_.begin(), index_.end(), from,
                                  [](std::int64_t f, const SeekPoint& p) { return f < p.frame; });
    if (point != index_.begin()) --point;
    if (!decodeUpTo(*point, frame)) {
      // The demuxer did not land on the seek point: decode from the start instead.
      if (!missedSeekPoint_ || point == index_.begin() || !decodeUpTo(index_.front(), frame)) return false;
    }
    position_ = frame;
    return true;
  }

 private:
  // One pass over the packets: the samples they decode to, less the skips marked on
  // them (but the start, which the first decoded frame tells), and the seek points.
  // False when a packet does not tell its samples or time stamp.
  bool scanPackets(std::int64_t& samples) {
    AVFormatContext* format = parts_->format;
    const AVStream& track = *format->streams[stream_];
    const std::int64_t spacing = format_.rate / kIndexSpacingDivisor;
    AVPacket* packet = parts_->packet;
    samples = 0;
    bool counted = true;
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream_) {
        size_t size = 0;
        const std::uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
        Skip skip = skipIn(side, size);
        const std::int64_t n = packetSamples(*packet, *track.codecpar, track.time_base, skip.end);
        if (index_.empty()) skip.start = 0;
        if (n < 0 || packet->pts == AV_NOPTS_VALUE) counted = false;
        if (counted && (index_.empty() || samples - index_.back().frame >= spacing))
          index_.push_back({packet->pts, samples});
        if (index_.empty()) index_.push_back({packet->pts, 0});
        samples += std::max<std::int64_t>(0, n - skip.start - skip.end);
      }
      av_packet_unref(packet);
    }
    return counted && !index_.empty();
  }

  // Restarts at `point` and decodes up to `frame`, keeping what lies from it on.
  bool decodeUpTo(const SeekPoint& point, std::int64_t frame) {
    if (!restartAt(point)) return false;
    while (decodedFrames_ < frame) {
      if (!decodeNext()) return false;
      const std::int64_t frameStart = decodedFrames_ - pendingFrames_;
      pendingAt_ = decodedFrames_ > frame ? frame - frameStart : pendingFrames_;
    }
    return true;
  }

  // Seeks the demuxer to `point` and starts a new decoder there, so that what it
  // delivers does not depend on what was decoded before.
  bool restartAt(const SeekPoint& point) {
    AVFormatContext* format = parts_->format;
    const bool front = point.frame == 0;
    const std::int64_t pts = point.pts == AV_NOPTS_VALUE ? INT64_MIN : point.pts;
    if (front ? avformat_seek_file(format, stream_, INT64_MIN, pts, pts, 0) < 0 &&
                    av_seek_frame(format, stream_, pts, AVSEEK_FLAG_BACKWARD) < 0
              : av_seek_frame(format, stream_, pts, AVSEEK_FLAG_BACKWARD) < 0)
      return false;
    if (!openCodec()) return false;
    pendingFrames_ = pendingAt_ = 0;
    decodedFrames_ = point.frame;
    waitForPts_ = point.pts;
    atFront_ = front;
    firstFrame_ = true;
    startSkip_ = 0;
    missedSeekPoint_ = false;
    draining_ = false;
    failedPackets_ = 0;
    return true;
  }

  bool openCodec() {
    const AVStream& track = *parts_->format->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(track.codecpar->codec_id);
    avcodec_free_context(&parts_->codec);
    parts_->codec = avcodec_alloc_context3(codec);
    if (!parts_->codec || avcodec_parameters_to_context(parts_->codec, track.codecpar) < 0) return false;
    parts_->codec->pkt_timebase = track.time_base;
    parts_->codec->thread_count = 1;
    parts_->codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    return avcodec_open2(parts_->codec, codec, nullptr) >= 0;
  }

  // Decodes the next frame into `pending_`; false at the end of the track.
  bool decodeNext() {
    Parts& p = *parts_;
    for (;;) {
      int rc = avcodec_receive_frame(p.codec, p.frame);
      if (rc == 0) {
        const bool kept = take(*p.frame);
        av_frame_unref(p.frame);
        if (kept) return true;
        continue;
      }
      if (rc == AVERROR_EOF || draining_) return false;
      if (rc != AVERROR(EAGAIN) && ++failedPackets_ > kMaxFailedPackets) return false;
      rc = av_read_frame(p.format, p.packet);
      if (rc < 0) {
        avcodec_send_packet(p.codec, nullptr);
        draining_ = true;
        continue;
      }
      // After a seek, packets before the seek point (the demuxer may land earlier) are
      // skipped; one after it means the counting would be off.
      bool ours = p.packet->stream_index == stream_;
      if (ours && waitForPts_ != AV_NOPTS_VALUE) {
        ours = p.packet->pts >= waitForPts_;
        if (p.packet->pts > waitForPts_) {
          av_packet_unref(p.packet);
          missedSeekPoint_ = true;
          return false;
        }
      }
      if (ours) {
        waitForPts_ = AV_NOPTS_VALUE;
        rc = avcodec_send_packet(p.codec, p.packet);
        if (rc < 0 && ++failedPackets_ > kMaxFailedPackets) return false;
        if (rc >= 0) failedPackets_ = 0;
      }
      av_packet_unref(p.packet);
    }
  }

  // Converts a decoded frame into interleaved float, less its skip samples; false when
  // nothing of it is kept.
  bool take(const AVFrame& frame) {
    if (frame.nb_samples <= 0) return false;
    if (frame.ch_layout.nb_channels != format_.channels || frame.sample_rate != format_.rate) {
      draining_ = true;  // a track that changes its layout midway ends there
      return false;
    }
    const AVFrameSideData* side = av_frame_get_side_data(&frame, AV_FRAME_DATA_SKIP_SAMPLES);
    const Skip skip = side ? skipIn(side->data, side->size) : Skip{};
    // The start delay a new decoder reports on its first frame belongs to the track's
    // start only; a restart in the middle keeps those samples.
    if (firstFrame_) {
      firstFrameStartSkip_ = skip.start;
      if (atFront_) startSkip_ = skip.start;
      firstFrame_ = false;
    } else {
      startSkip_ += skip.start;
    }
    if (!converter(static_cast<AVSampleFormat>(frame.format), frame.ch_layout)) return false;
    if (pending_.size() < static_cast<size_t>(frame.nb_samples * format_.channels))
      pending_.resize(static_cast<size_t>(frame.nb_samples * format_.channels));
    auto* out = reinterpret_cast<std::uint8_t*>(pending_.data());
    const int got = swr_convert(parts_->convert, &out, frame.nb_samples,
                                const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (got <= 0) return false;
    const std::int64_t dropped = std::min<std::int64_t>(startSkip_, got);
    startSkip_ -= dropped;
    const std::int64_t kept = std::max<std::int64_t>(0, got - dropped - skip.end);
    if (kept == 0) return false;
    if (dropped > 0)
      std::memmove(pending_.data(), pending_.data() + dropped * format_.channels,
                   static_cast<size_t>(kept * format_.channels) * sizeof(float));
    pendingFrames_ = kept;
    pendingAt_ = 0;
    decodedFrames_ += kept;
    return true;
  }

  // The converter from the decoder's sample format to interleaved float, same rate and channels.
  bool converter(AVSampleFormat from, const AVChannelLayout& layout) {
    if (parts_->convert && from == convertFrom_) return true;
    swr_free(&parts_->convert);
    AVChannelLayout in{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, layout.nb_channels);
    else av_channel_layout_copy(&in, &layout);
    const int rc = swr_alloc_set_opts2(&parts_->convert, &in, AV_SAMPLE_FMT_FLT, format_.rate, &in, from,
                                       format_.rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || swr_init(parts_->convert) < 0) {
      swr_free(&parts_->convert);
      return false;
    }
    convertFrom_ = from;
    return true;
  }

  std::unique_ptr<ByteSource> bytes_;
  std::unique_ptr<Parts> parts_;
  int stream_;
  DecodedFormat format_;
  std::int64_t length_ = 0;
  std::vector<SeekPoint> index_;
  std::vector<float> pending_;
  std::int64_t pendingFrames_ = 0, pendingAt_ = 0;
  std::int64_t decodedFrames_ = 0;  // frames the decoder has delivered, counted from the track's start
  std::int64_t position_ = 0;       // frames handed out
  std::int64_t startSkip_ = 0;      // frames still to drop at the track's start
  std::int64_t firstFrameStartSkip_ = 0;
  std::int64_t waitForPts_ = AV_NOPTS_VALUE;
  AVSampleFormat convertFrom_ = AV_SAMPLE_FMT_NONE;
  bool atFront_ = true, firstFrame_ = true;
  bool draining_ = false;
  bool missedSeekPoint_ = false;
  int failedPackets_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> openFfmpegDecoder(std::unique_ptr<ByteSource> bytes, int& error) {
  // Damaged files are reported through the result codes, not on the terminal.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  error = BASS_ERROR_FILEFORM;
  auto parts = std::make_unique<Parts>();
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  if (!buffer) {
    error = BASS_ERROR_MEM;
    return nullptr;
  }
  parts->io = avio_alloc_context(buffer, kIoBufferBytes, 0, bytes.get(), ioRead, nullptr, ioSeek);
  parts->format = avformat_alloc_context();
  parts->packet = av_packet_alloc();
  parts->frame = av_frame_alloc();
  if (!parts->io || !parts->format || !parts->packet || !parts->frame) {
    if (!parts->io) av_free(buffer);
    error = BASS_ERROR_MEM;
    return nullptr;
  }
  parts->format->pb = parts->io;
  parts->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  parts->format->io_open = refuseNestedOpen;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kDemuxers, 0);
  av_dict_set(&options, "protocol_whitelist", "", 0);
  const int opened = avformat_open_input(&parts->format, nullptr, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return nullptr;  // avformat_open_input freed the context
  if (avformat_find_stream_info(parts->format, nullptr) < 0) return nullptr;

  // The first audio track, not the one libavformat would rate best.
  int stream = -1;
  for (unsigned i = 0; i < parts->format->nb_streams && stream < 0; ++i)
    if (parts->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) stream = static_cast<int>(i);
  if (stream < 0) return nullptr;  // no sound in it
  for (unsigned i = 0; i < parts->format->nb_streams; ++i)
    if (static_cast<int>(i) != stream) parts->format->streams[i]->discard = AVDISCARD_ALL;
  const AVCodecParameters* par = parts->format->streams[stream]->codecpar;
  const int rate = par->sample_rate;
  const int channels = par->ch_layout.nb_channels;
  if (!avcodec_find_decoder(par->codec_id) || rate <= 0 || rate > kMaxFileRate || channels <= 0 ||
      channels > kMaxFileChannels) {
    error = BASS_ERROR_FORMAT;
    return nullptr;
  }
  auto decoder = std::make_unique<FfmpegDecoder>(std::move(bytes), std::move(parts), stream);
  // The track must decode: a codec the library knows only by name, or damaged data,
  // fails here rather than playing silence.
  if (!decoder->prepare()) {
    error = BASS_ERROR_FORMAT;
    return nullptr;
  }
  error = BASS_OK;
  return decoder;
}

}  // namespace tonalift::audio
