// The 44-byte integer PCM WAV header used by the temporary file and the carrier
// image, and the patching of its two size fields once the data is complete.
#pragma once

#include <QByteArray>
#include <cstdint>

constexpr int kWavHeaderBytes = 44;

// A header with the RIFF size written as 36 and the data size as 0.
QByteArray PcmWavHeader(int channels, int sampleRate, int bitsPerSample);

// The RIFF size (total − 8) and data size (total − 44) for a file of `totalBytes`.
void PatchWavSizes(QByteArray& header, std::uint32_t totalBytes);

// The carrier image: a 44-byte PCM WAV header with the given format followed by two
// blocks of 176,400 zero bytes, size fields patched.
QByteArray BuildCarrierImage(int channels, int sampleRate, int bitsPerSample);
