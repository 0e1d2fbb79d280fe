#include "pulled_source.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tonalift::test {

long PulledSource::read(float** channels, long frames, void* user) {
  auto& self = *static_cast<PulledSource*>(user);
  if (!self.insideProcess) ++self.callsOutsideProcess;
  if (std::this_thread::get_id() != self.processThread) ++self.callsOnOtherThreads;
  self.largestRequest = std::max(self.largestRequest, frames);
  for (long i = 0; i < frames; ++i) {
    const std::size_t at = self.position + std::size_t(i);
    channels[0][i] = at < self.signal.size() ? self.signal[at] : 0.0f;
  }
  self.position += std::size_t(frames);
  return frames;
}

DiracInstance* createPreview(PulledSource& source) {
  return DiracCreate(kDiracLambdaPreview, kDiracQualityPreview, 1, 44100.0f, &PulledSource::read, &source);
}

std::vector<float> pull(DiracInstance* instance, PulledSource& source, std::size_t frames, long block) {
  std::vector<float> out;
  out.reserve(frames + std::size_t(block));
  std::vector<float> buffer(static_cast<std::size_t>(block));
  float* channels[1] = {buffer.data()};
  source.processThread = std::this_thread::get_id();
  while (out.size() < frames) {
    source.insideProcess = true;
    const long rc = DiracProcess(channels, block, instance);
    source.insideProcess = false;
    EXPECT_GE(rc, 0);
    if (rc < 0) break;
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  out.resize(frames);
  return out;
}

}  // namespace tonalift::test
