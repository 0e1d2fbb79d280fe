#include "engine/PcmDither.h"

#include <cmath>
#include <mutex>
#include <random>

namespace {

struct DitherSource {
  std::mutex lock;
  std::mt19937 generator{20240601u};
};

DitherSource& Source() {
  static DitherSource source;
  return source;
}

}  // namespace

void DitherTo16(const float* in, std::int16_t* out, int n) {
  DitherSource& source = Source();
  std::lock_guard guard(source.lock);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int i = 0; i < n; ++i) {
    const double r1 = uniform(source.generator);
    const double r2 = uniform(source.generator);
    const float d = static_cast<float>((r1 - r2) / 36409.0);
    const float v = std::nearbyint((in[i] + d) * 32768.0f);
    out[i] = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : v == v ? static_cast<std::int16_t>(v) : 0;
  }
}
