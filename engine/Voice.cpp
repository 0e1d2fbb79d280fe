// The voice reduction on the stream that plays, after the HQ engine's own output DSP
// and on the LQ tempo stream's output, so that key, tempo, the loop and the rendered
// loop reach it as heard. The count-in's clicks are mixed in by the audio layer after
// the stream's DSP chain, so they stay whole.
#include "engine/TL_AudioPlayer.h"

namespace {

// Below the HQ output DSP's 10000: the reduction takes what it put on the carrier.
constexpr int kVoiceReductionPriority = 100;

}  // namespace

void TAudioPlayer::AttachVoiceReduction() {
  FVoiceReductionDsp = 0;
  BASS_CHANNELINFO info{};
  if (FSongChannels != 2 || !BASS_ChannelGetInfo(FOutStream, &info) || info.chans != 2) return;
  FVoiceReduction.Reset(double(info.freq));
  FVoiceReductionDsp = BASS_ChannelSetDSP(FOutStream, &TVoiceReduction::Dsp, &FVoiceReduction, kVoiceReductionPriority);
}

void TAudioPlayer::SetVoiceReduction(bool on) {
  if (CanReduceVoice()) FVoiceReduction.SetOn(on);
}

bool TAudioPlayer::VoiceReductionOn() const { return CanReduceVoice() && FVoiceReduction.On(); }
