/*
 * Lays out a WAV header in memory, low byte first whatever the host's order; its size fields
 * describe an empty file until PatchWavSizes rewrites them from the final length.
 */
#include "engine/WavHeader.h"

#include "engine/TL_AudioPlayer.h"

namespace {

void Put16(QByteArray& bytes, int offset, std::uint16_t value) {
  bytes[offset] = char(value & 0xff);
  bytes[offset + 1] = char(value >> 8);
}

void Put32(QByteArray& bytes, int offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = char((value >> (8 * i)) & 0xff);
}

constexpr int kCarrierBlockBytes = 176400;  // one second of 16-bit stereo at 44100 Hz

}  // namespace

QByteArray PcmWavHeader(int channels, int sampleRate, int bitsPerSample) {
  QByteArray header(kWavHeaderBytes, '\0');
  header.replace(0, 4, "RIFF");
  Put32(header, 4, 36);
  header.replace(8, 4, "WAVE");
  header.replace(12, 4, "fmt ");
  Put32(header, 16, 16);
  Put16(header, 20, 1);
  Put16(header, 22, std::uint16_t(channels));
  Put32(header, 24, std::uint32_t(sampleRate));
  // For 16-bit stereo at 44100 Hz: 2 * 44100 * 16 / 8 = 176400 bytes a second.
  Put32(header, 28, std::uint32_t(channels * sampleRate * bitsPerSample / 8));
  Put16(header, 32, std::uint16_t(channels * bitsPerSample / 8));
  Put16(header, 34, std::uint16_t(bitsPerSample));
  header.replace(36, 4, "data");
  Put32(header, 40, 0);
  return header;
}

// The total includes the header; below 44 the unsigned subtraction for the data size would wrap.
void PatchWavSizes(QByteArray& header, std::uint32_t totalBytes) {
  Put32(header, 4, totalBytes - 8);
  Put32(header, 40, totalBytes - kWavHeaderBytes);
}

QByteArray BuildCarrierImage(int channels, int sampleRate, int bitsPerSample) {
  QByteArray image = PcmWavHeader(channels, sampleRate, bitsPerSample);
  // The zero data has the same length whatever the format: the image is 352844 bytes, so the sizes
  // become 352836 and 352800.
  image.append(QByteArray(2 * kCarrierBlockBytes, '\0'));
  PatchWavSizes(image, std::uint32_t(image.size()));
  return image;
}
