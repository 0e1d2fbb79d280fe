/*
 * Turns rendered float stereo into WAV or MP3 bytes and passes them to the output file. Each
 * encoder runs Begin, then Write for each block, then Finish, and leaves the reason for a failure
 * in error_. Both formats start with a part that depends on the whole song, so Begin or the first
 * frames hold its place and Finish goes back with WriteAt to fill it in.
 */
#include "engine/SongEncoders.h"

#include <lame/lame.h>

#include "engine/PcmDither.h"
#include "engine/SafeOutputFile.h"
#include "engine/WavHeader.h"

namespace {

constexpr std::uint64_t kMaxWavData = 0xFFFFFFFFull - kWavHeaderBytes;  // the header's 32-bit sizes
constexpr int kLameQuality = 3;  // LAME's own default: good quality at a moderate speed

}  // namespace

bool TWavEncoder::Begin() {
  const QByteArray header = PcmWavHeader(2, 44100, 16);
  return file_.Write(header.constData(), std::size_t(header.size()), error_);
}

bool TWavEncoder::Write(const float* interleaved, long frames) {
  const std::size_t samples = std::size_t(frames) * 2;
  // Tested before anything is written, so the sizes still fit in 32 bits in Finish. A block of
  // 4,096 frames adds 8,192 samples, or 16,384 bytes.
  if (dataBytes_ + samples * 2 > kMaxWavData) {
    error_ = QStringLiteral("The song is too long for a WAV file (4 GB).");
    return false;
  }
  pcm_.resize(samples);
  DitherTo16(interleaved, pcm_.data(), int(samples));
  if (!file_.Write(pcm_.data(), samples * 2, error_)) return false;
  dataBytes_ += samples * 2;
  return true;
}

bool TWavEncoder::Finish() {
  QByteArray header = PcmWavHeader(2, 44100, 16);
  PatchWavSizes(header, std::uint32_t(dataBytes_ + kWavHeaderBytes));
  // The header goes to offset 0, so nothing may be written to the file ahead of Begin.
  return file_.WriteAt(0, header.constData(), std::size_t(header.size()), error_);
}

// Owns the LAME handle, so it is closed with the encoder even when Begin fails halfway.
struct TMp3Encoder::Lame {
  lame_global_flags* flags = nullptr;
  ~Lame() {
    if (flags) lame_close(flags);
  }
};

TMp3Encoder::TMp3Encoder(TSafeOutputFile& file, int kbps) : file_(file), kbps_(kbps), lame_(std::make_unique<Lame>()) {}

TMp3Encoder::~TMp3Encoder() = default;

bool TMp3Encoder::Begin() {
  lame_->flags = lame_init();
  lame_global_flags* gf = lame_->flags;
  audioStart_ = file_.Size();
  if (gf == nullptr) {
    error_ = QStringLiteral("The MP3 encoder could not be started.");
    return false;
  }
  lame_set_in_samplerate(gf, 44100);
  lame_set_out_samplerate(gf, 44100);
  lame_set_num_channels(gf, 2);
  lame_set_VBR(gf, vbr_off);
  lame_set_brate(gf, kbps_);
  lame_set_quality(gf, kLameQuality);
  lame_set_bWriteVbrTag(gf, 1);            // reserves the first frame for the LAME/Xing tag
  lame_set_write_id3tag_automatic(gf, 0);  // tags are written by the tag library afterwards
  if (lame_init_params(gf) < 0) {
    error_ = QStringLiteral("The MP3 encoder refused %1 kbps.").arg(kbps_);
    return false;
  }
  return true;
}

bool TMp3Encoder::Write(const float* interleaved, long frames) {
  // LAME's worst case: 1.25 x samples + 7,200 bytes.
  out_.resize(std::size_t(frames) * 5 / 4 + 7200);
  const int n = lame_encode_buffer_interleaved_ieee_float(lame_->flags, interleaved, int(frames), out_.data(),
                                                          int(out_.size()));
  if (n < 0) {
    error_ = QStringLiteral("The MP3 encoder failed (%1).").arg(n);
    return false;
  }
  // LAME holds samples back until a frame is full, so n can be 0; writing no bytes then succeeds.
  return file_.Write(out_.data(), std::size_t(n), error_);
}

bool TMp3Encoder::Finish() {
  out_.resize(7200);
  const int n = lame_encode_flush(lame_->flags, out_.data(), int(out_.size()));
  if (n < 0) {
    error_ = QStringLiteral("The MP3 encoder failed (%1).").arg(n);
    return false;
  }
  if (!file_.Write(out_.data(), std::size_t(n), error_)) return false;
  // The tag frame replaces the placeholder frame LAME wrote first.
  std::vector<unsigned char> tag(2880);
  // Asked for only after the flush, when the totals are final. LAME returns 0 without a tag, or
  // the size it needs when the buffer is too small.
  const std::size_t size = lame_get_lametag_frame(lame_->flags, tag.data(), tag.size());
  if (size == 0 || size > tag.size()) {
    error_ = QStringLiteral("The MP3 encoder gave no length tag.");
    return false;
  }
  // After a 1,000-byte ID3v2 tag, audioStart_ is 1,000, so the tag in front stays intact.
  return file_.WriteAt(audioStart_, tag.data(), size, error_);
}
