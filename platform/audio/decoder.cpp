#include "platform/audio/decoder.h"

#include <cmath>
#include <cstring>

#include "platform/audio/audio_layer.h"

namespace tonalift::audio {
namespace {

bool startsWith(const unsigned char* head, std::int64_t size, std::int64_t at, const char* tag) {
  const auto length = static_cast<std::int64_t>(std::strlen(tag));
  return size >= at + length && std::memcmp(head + at, tag, static_cast<size_t>(length)) == 0;
}

// Containers that libsndfile owns: when it refuses one of these, nobody else reads it.
bool hasSndfileContainerTag(const unsigned char* head, std::int64_t size) {
  static const char* const tags[] = {"RIFF", "RIFX", "RF64", "FORM", "fLaC", "caff", "BW64"};
  for (const char* tag : tags)
    if (startsWith(head, size, 0, tag)) return true;
  return false;
}

// An ADTS frame header: the 12-bit sync and MPEG layer 0, which no MP3 frame has.
bool isAdtsAac(const unsigned char* head, std::int64_t size) {
  return size >= 2 && head[0] == 0xFF && (head[1] & 0xF6) == 0xF0;
}

// The MP4 family (an ISO box at the start), Matroska and WebM (the EBML magic), Ogg
// with what libsndfile does not read (Ogg FLAC, a video's soundtrack), raw AAC, WMA
// (the ASF header object) and WavPack.
bool hasFfmpegContainerTag(const unsigned char* head, std::int64_t size) {
  static const char* const boxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
  for (const char* box : boxes)
    if (startsWith(head, size, 4, box)) return true;
  static const char kAsfHeader[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
  const bool asf = size >= 16 && std::memcmp(head, kAsfHeader, 16) == 0;
  return startsWith(head, size, 0, "\x1A\x45\xDF\xA3") || startsWith(head, size, 0, "OggS") ||
         startsWith(head, size, 0, "wvpk") || asf || isAdtsAac(head, size);
}

// Ogg Opus: its first page holds a single packet, the "OpusHead" header.
bool isOggOpus(const unsigned char* head, std::int64_t size) {
  return startsWith(head, size, 0, "OggS") && startsWith(head, size, 28, "OpusHead");
}

}  // namespace

void makeSamplesSafe(float* samples, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    const float v = samples[i];
    if (std::fabs(v) <= kDecodedSampleLimit) continue;  // false for NaN too
    samples[i] = std::isfinite(v) ? std::copysign(kDecodedSampleLimit, v) : 0.0f;
  }
}

std::unique_ptr<Decoder> openDecoder(std::unique_ptr<ByteSource> bytes, bool scan, int& error) {
  unsigned char head[64] = {};
  std::int64_t got = bytes->read(head, sizeof head);
  bytes->seek(0, SEEK_SET);
  if (got <= 0) {
    error = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  // Opus through FFmpeg's own decoder, about twice as fast as libopus under libsndfile.
  if (isOggOpus(head, got)) return openFfmpegDecoder(std::move(bytes), error);
  int sndfileError = BASS_ERROR_FILEFORM;
  if (auto decoder = openSndfileDecoder(bytes, sndfileError)) return decoder;
  if (hasSndfileContainerTag(head, got)) {
    error = sndfileError;
    return nullptr;
  }
  bytes->takeReadFailure();  // the next decoder reads for itself
  bytes->seek(0, SEEK_SET);
  if (hasFfmpegContainerTag(head, got)) return openFfmpegDecoder(std::move(bytes), error);
  return openMpg123Decoder(std::move(bytes), scan, error);
}

}  // namespace tonalift::audio
