/*
 * Mixes each block read from a decode channel down to mono for the key detector and checks by
 * frame position that the blocks join up. The procedure is registered with the object's own
 * address, so the object has to stay in place until its destructor removes it.
 */
#include "engine/KeyFeed.h"

namespace {

BASS_CHANNELINFO InfoOf(DWORD channel) {
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(channel, &info)) info = BASS_CHANNELINFO{};
  return info;
}

}  // namespace

TKeyFeed::TKeyFeed(DWORD channel) : TKeyFeed(channel, InfoOf(channel)) {}

TKeyFeed::TKeyFeed(DWORD channel, const BASS_CHANNELINFO& info)
    : FChannel(channel),
      FChannels(info.chans),
      FBytesPerFrame(info.chans * ((info.flags & BASS_SAMPLE_FLOAT) ? 4u : 2u)),
      FDetector(info.freq > 0 ? static_cast<int>(info.freq) : 44100) {
  // With no channel info the procedure is not set, so Feed never divides by zero channels and
  // InOrder reports false.
  if (info.chans > 0) FDsp = BASS_ChannelSetDSP(channel, &TKeyFeed::Feed, this, 0);
}

TKeyFeed::~TKeyFeed() {
  if (FDsp != 0) BASS_ChannelRemoveDSP(FChannel, FDsp);
}

// Runs on the thread reading the channel. DSP blocks are float whatever the channel's
// own format.
void TKeyFeed::Feed(HDSP, DWORD channel, void* buffer, DWORD length, void* user) {
  auto& feed = *static_cast<TKeyFeed*>(user);
  const std::size_t frames = length / (sizeof(float) * feed.FChannels);
  // For 16-bit stereo, position 4096 is frame 1024, while a float block of 4096 bytes holds 512
  // frames.
  const QWORD end = BASS_ChannelGetPosition(channel, BASS_POS_BYTE) / feed.FBytesPerFrame;
  if (end - frames != feed.FNextFrame) feed.FInOrder = false;
  feed.FNextFrame = end;
  const auto* samples = static_cast<const float*>(buffer);
  feed.FMono.resize(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (DWORD c = 0; c < feed.FChannels; ++c) sum += samples[f * feed.FChannels + c];
    feed.FMono[f] = sum / static_cast<float>(feed.FChannels);
  }
  feed.FDetector.process(feed.FMono.data(), frames);
}
