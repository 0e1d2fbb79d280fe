// The song's waveform overview and beats, taken from the BPM detection's decode pass:
// a DSP procedure on the detection's channel adds every block it decodes to FPeaks,
// and the parts of the song the detection leaves out (before its span and after it)
// are read on the same channel, so that the song is decoded once, in order, from its
// first frame to its last. A stereo song's channels are compared on the same pass
// (FStereoSpread), for the voice reduction.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"

namespace {

constexpr DWORD kReadBytes = 64 * 1024;

// Runs on the thread that reads the channel: the UI thread, inside the detection.
void AddToPeaks(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  auto* peaks = static_cast<TSongPeaks*>(user);
  peaks->Add(static_cast<const float*>(buffer), long(length / sizeof(float)) / peaks->Channels());
}

DWORD BytesPerFrame(const BASS_CHANNELINFO& info) {
  return info.chans * ((info.flags & BASS_SAMPLE_FLOAT) ? 4u : 2u);
}

// Reads `channel` on from where it stands, up to `frames` frames (to its end when
// negative), so that its DSP procedures see them.
void ReadOn(DWORD channel, const BASS_CHANNELINFO& info, std::int64_t frames) {
  std::vector<char> scratch(kReadBytes);
  const std::int64_t frameBytes = BytesPerFrame(info);
  std::int64_t left = frames < 0 ? INT64_MAX : frames * frameBytes;
  while (left > 0) {
    const DWORD want = DWORD(std::min<std::int64_t>(left, kReadBytes / frameBytes * frameBytes));
    const DWORD got = BASS_ChannelGetData(channel, scratch.data(), want);
    if (got == DWORD(-1) || got == 0) return;
    left -= got;
    if (got < want) return;
  }
}

}  // namespace

HDSP TAudioPlayer::BeginOverview(DWORD channel) {
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(channel, &info)) return 0;
  const QWORD length = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
  FPeaks.Start(int(info.freq), int(info.chans), std::int64_t(length / BytesPerFrame(info)));
  const HDSP dsp = BASS_ChannelSetDSP(channel, &AddToPeaks, &FPeaks, 0);
  FStereoSpreadDsp = dsp && info.chans == 2 ? BASS_ChannelSetDSP(channel, &TStereoSpread::Dsp, &FStereoSpread, 0) : 0;
  if (dsp) ReadOn(channel, info, std::llrint(kTempoSpanStartSeconds * info.freq));
  return dsp;
}

void TAudioPlayer::EndOverview(DWORD channel, HDSP dsp) {
  BASS_CHANNELINFO info{};
  if (!dsp || !BASS_ChannelGetInfo(channel, &info)) return;
  // On from the last frame added, wherever the detection stopped.
  if (BASS_ChannelSetPosition(channel, QWORD(FPeaks.FramesAdded()) * BytesPerFrame(info), BASS_POS_BYTE))
    ReadOn(channel, info, -1);
  BASS_ChannelRemoveDSP(channel, dsp);
  if (FStereoSpreadDsp) BASS_ChannelRemoveDSP(channel, FStereoSpreadDsp);
  // Judged on the whole song only.
  if (FStereoSpreadDsp && FPeaks.Complete() && FStereoSpread.ChannelsAlike()) {
    FChannelsAlike = true;
    FVoiceReduction.SetOn(false);
  }
  FStereoSpreadDsp = 0;
  FBeatsMs.clear();
  for (double beat : tonalift::audio::bpmBeatTimes(channel)) FBeatsMs.push_back(MillisecondsOf(beat));
}
