#include "platform/audio/decoder.h"

#include <cstring>

#include "platform/audio/audio_layer.h"

namespace tonalift::audio {
namespace {

// Containers that libsndfile owns: when it refuses one of these, it is not MPEG audio.
bool hasSndfileContainerTag(const unsigned char* head, std::int64_t size) {
  static const char* const tags[] = {"RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS", "caff", "BW64"};
  if (size < 4) return false;
  for (const char* tag : tags)
    if (std::memcmp(head, tag, 4) == 0) return true;
  return false;
}

}  // namespace

std::unique_ptr<Decoder> openDecoder(std::unique_ptr<ByteSource> bytes, bool scan, int& error) {
  unsigned char head[12] = {};
  std::int64_t got = bytes->read(head, sizeof head);
  bytes->seek(0, SEEK_SET);
  if (got <= 0) {
    error = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  int sndfileError = BASS_ERROR_FILEFORM;
  if (auto decoder = openSndfileDecoder(bytes, sndfileError)) return decoder;
  if (hasSndfileContainerTag(head, got)) {
    error = sndfileError;
    return nullptr;
  }
  bytes->seek(0, SEEK_SET);
  return openMpg123Decoder(std::move(bytes), scan, error);
}

}  // namespace tonalift::audio
