// Opus in Ogg through libopusenc, which takes the 44,100 Hz render as it is (it
// resamples to Opus's 48 kHz itself and records the input rate) and trims the
// encoder's delay and padding through the stream's granule positions.
#include <opusenc.h>

#include "engine/SafeOutputFile.h"
#include "engine/SongEncoders.h"

namespace {

constexpr opus_int32 kOpusBitsPerSecond = 160000;  // stereo music, transparent for most

}  // namespace

struct TOpusEncoder::Impl {
  TSafeOutputFile& file;
  OggOpusComments* comments = nullptr;
  OggOpusEnc* encoder = nullptr;
  QString ioError;

  static int Write(void* user, const unsigned char* data, opus_int32 length) {
    Impl& self = *static_cast<Impl*>(user);
    return self.file.Write(data, std::size_t(length), self.ioError) ? 0 : 1;
  }
  static int Close(void*) { return 0; }
  ~Impl() {
    if (encoder) ope_encoder_destroy(encoder);
    if (comments) ope_comments_destroy(comments);
  }
};

TOpusEncoder::TOpusEncoder(TSafeOutputFile& file) : impl_(std::make_unique<Impl>(Impl{file})) {}

TOpusEncoder::~TOpusEncoder() = default;

bool TOpusEncoder::Begin() {
  static const OpusEncCallbacks callbacks{Impl::Write, Impl::Close};
  impl_->comments = ope_comments_create();
  int rc = OPE_ALLOC_FAIL;
  if (impl_->comments)
    impl_->encoder = ope_encoder_create_callbacks(&callbacks, impl_.get(), impl_->comments, 44100, 2, 0, &rc);
  if (!impl_->encoder) {
    error_ = QStringLiteral("The Opus encoder could not be started (%1).").arg(ope_strerror(rc));
    return false;
  }
  ope_encoder_ctl(impl_->encoder, OPUS_SET_BITRATE(kOpusBitsPerSecond));
  return true;
}

bool TOpusEncoder::Write(const float* interleaved, long frames) {
  const int rc = ope_encoder_write_float(impl_->encoder, interleaved, int(frames));
  if (rc == OPE_OK && impl_->ioError.isEmpty()) return true;
  error_ = impl_->ioError.isEmpty() ? QStringLiteral("The Opus encoder failed (%1).").arg(ope_strerror(rc))
                                    : impl_->ioError;
  return false;
}

bool TOpusEncoder::Finish() {
  const int rc = ope_encoder_drain(impl_->encoder);
  if (rc == OPE_OK && impl_->ioError.isEmpty()) return true;
  error_ = impl_->ioError.isEmpty() ? QStringLiteral("The Opus encoder failed (%1).").arg(ope_strerror(rc))
                                    : impl_->ioError;
  return false;
}
