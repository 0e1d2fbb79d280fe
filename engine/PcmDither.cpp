#include "engine/PcmDither.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Knuth's 64-bit MMIX linear congruential generator, s' = a s + c (mod 2^64); only its
// well-distributed upper 32 bits are used. Four successive states are computed straight
// from the current one (a^k s + c_k), so two samples cost one step of latency instead of
// four: the same sequence as stepping one by one.
struct Lcg {
  static constexpr std::uint64_t a = 6364136223846793005u;
  static constexpr std::uint64_t c = 1442695040888963407u;
  static constexpr std::uint64_t a2 = a * a, a3 = a2 * a, a4 = a3 * a;
  static constexpr std::uint64_t c2 = c * (a + 1), c3 = c * (a2 + a + 1), c4 = c * (a3 + a2 + a + 1);
  std::uint64_t state = 20240601u;  // seeded once, never reseeded
};

struct DitherSource {
  std::mutex lock;
  Lcg generator;
};

DitherSource& Source() {
  static DitherSource source;
  return source;
}

constexpr float kTwoToMinus24 = 1.0f / 16777216.0f;
constexpr float kDitherScale = 1.0f / 36409.0f;
constexpr int kChunk = 512;

// A uniform number from [0, 1) in steps of 2^-24 (exact in single precision) from the
// upper bits of one generator state.
float Uniform(std::uint64_t state) { return float(std::uint32_t(state >> 40)) * kTwoToMinus24; }

// The dither values for n samples, two generator states each; returns the new state.
std::uint64_t Dither(std::uint64_t s, float* d, int n) {
  int i = 0;
  for (; i + 1 < n; i += 2) {
    const std::uint64_t s1 = Lcg::a * s + Lcg::c, s2 = Lcg::a2 * s + Lcg::c2;
    const std::uint64_t s3 = Lcg::a3 * s + Lcg::c3, s4 = Lcg::a4 * s + Lcg::c4;
    d[i] = (Uniform(s1) - Uniform(s2)) * kDitherScale;
    d[i + 1] = (Uniform(s3) - Uniform(s4)) * kDitherScale;
    s = s4;
  }
  if (i < n) {
    const std::uint64_t s1 = Lcg::a * s + Lcg::c, s2 = Lcg::a2 * s + Lcg::c2;
    d[i] = (Uniform(s1) - Uniform(s2)) * kDitherScale;
    s = s2;
  }
  return s;
}

// out[i] = (x[i] + d[i]) x 32,768 rounded halves to even, clipped to 16 bits; NaN is 0.
// Both ways round by the default rounding mode (to nearest, ties to even), as lrint does.
void ToPcm16(const float* x, const float* d, std::int16_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
  for (; i + 8 <= n; i += 8) {
    __m128 a = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(d + i)), scale);
    __m128 b = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(x + i + 4), _mm_loadu_ps(d + i + 4)), scale);
    a = _mm_min_ps(_mm_max_ps(_mm_and_ps(a, _mm_cmpord_ps(a, a)), low), high);
    b = _mm_min_ps(_mm_max_ps(_mm_and_ps(b, _mm_cmpord_ps(b, b)), low), high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
  }
#endif
  for (; i < n; ++i) {
    const float v = (x[i] + d[i]) * 32768.0f;
    out[i] = v == v ? static_cast<std::int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f))) : 0;
  }
}

}  // namespace

void DitherTo16(const float* in, std::int16_t* out, int n) {
  DitherSource& source = Source();
  std::lock_guard guard(source.lock);
  float d[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int m = std::min(kChunk, n - done);
    source.generator.state = Dither(source.generator.state, d, m);
    ToPcm16(in + done, d, out + done, m);
  }
}
