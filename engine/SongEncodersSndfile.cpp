// FLAC and Ogg Vorbis through libsndfile, whose virtual I/O writes into the safe
// output file (FLAC seeks back at the end to complete its stream header).
#include <sndfile.h>

#include <algorithm>

#include "engine/SafeOutputFile.h"
#include "engine/SongEncoders.h"

namespace {

// Ogg Vorbis quality 6 of 10: about 192 kbps for stereo, transparent for most music.
constexpr double kVorbisQuality = 0.6;

}  // namespace

struct TSndfileEncoder::Impl {
  TSafeOutputFile& file;
  SNDFILE* sndfile = nullptr;
  sf_count_t position = 0;
  sf_count_t size = 0;
  QString ioError;

  static Impl& Of(void* user) { return *static_cast<Impl*>(user); }
  static sf_count_t Length(void* user) { return Of(user).size; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    Impl& io = Of(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? io.position : io.size;
    if (base + offset < 0) return -1;
    io.position = base + offset;
    return io.position;
  }
  static sf_count_t Read(void*, sf_count_t, void*) { return 0; }
  static sf_count_t Write(const void* data, sf_count_t count, void* user) {
    Impl& io = Of(user);
    if (!io.file.WriteAt(io.position, data, std::size_t(count), io.ioError)) return 0;
    io.position += count;
    io.size = std::max(io.size, io.position);
    return count;
  }
  static sf_count_t Tell(void* user) { return Of(user).position; }
};

TSndfileEncoder::TSndfileEncoder(TSafeOutputFile& file, Kind kind)
    : kind_(kind), impl_(std::make_unique<Impl>(Impl{file})) {}

TSndfileEncoder::~TSndfileEncoder() {
  if (impl_->sndfile) sf_close(impl_->sndfile);
}

bool TSndfileEncoder::Begin() {
  static SF_VIRTUAL_IO io{Impl::Length, Impl::Seek, Impl::Read, Impl::Write, Impl::Tell};
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  // FLAC keeps 24 bits of the rendered floats: no dither needed, nothing audible lost.
  info.format = kind_ == Kind::Flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_24 : SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  impl_->sndfile = sf_open_virtual(&io, SFM_WRITE, &info, impl_.get());
  if (!impl_->sndfile) {
    error_ = QStringLiteral("The %1 encoder could not be started (%2).")
                 .arg(kind_ == Kind::Flac ? "FLAC" : "Ogg Vorbis", sf_strerror(nullptr));
    return false;
  }
  // Peaks beyond full scale are clipped rather than wrapped round.
  sf_command(impl_->sndfile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  if (kind_ == Kind::Vorbis) {
    double quality = kVorbisQuality;
    sf_command(impl_->sndfile, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  }
  return true;
}

bool TSndfileEncoder::Write(const float* interleaved, long frames) {
  if (sf_writef_float(impl_->sndfile, interleaved, frames) == frames) return true;
  error_ = impl_->ioError.isEmpty() ? QString::fromUtf8(sf_strerror(impl_->sndfile)) : impl_->ioError;
  return false;
}

bool TSndfileEncoder::Finish() {
  const int rc = sf_close(impl_->sndfile);
  impl_->sndfile = nullptr;
  if (rc == 0 && impl_->ioError.isEmpty()) return true;
  error_ = impl_->ioError.isEmpty() ? QString::fromUtf8(sf_error_number(rc)) : impl_->ioError;
  return false;
}
