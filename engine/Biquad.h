// A second-order IIR section with the audio cookbook's low-pass, high-pass and
// all-pass designs (bilinear transform, prewarped at the corner). State in double:
// a 150 Hz corner at 44.1 kHz puts the poles close to the unit circle, where float
// state adds audible noise.
#pragma once

#include <cmath>

class TBiquad {
 public:
  enum class Kind { LowPass, HighPass, AllPass };

  TBiquad() = default;
  TBiquad(Kind kind, double cornerHz, double q, double rate) {
    const double w0 = 2.0 * M_PI * cornerHz / rate;
    const double alpha = std::sin(w0) / (2.0 * q), cosW0 = std::cos(w0);
    const double a0 = 1.0 + alpha;
    switch (kind) {
      case Kind::LowPass:
        b0_ = b2_ = (1.0 - cosW0) / 2.0;
        b1_ = 1.0 - cosW0;
        break;
      case Kind::HighPass:
        b0_ = b2_ = (1.0 + cosW0) / 2.0;
        b1_ = -(1.0 + cosW0);
        break;
      case Kind::AllPass:
        b0_ = 1.0 - alpha;
        b1_ = -2.0 * cosW0;
        b2_ = 1.0 + alpha;
        break;
    }
    b0_ /= a0;
    b1_ /= a0;
    b2_ /= a0;
    a1_ = -2.0 * cosW0 / a0;
    a2_ = (1.0 - alpha) / a0;
  }

  // Transposed direct form II.
  double Run(double x) {
    const double y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
  }
  void Clear() { z1_ = z2_ = 0.0; }

 private:
  double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
  double z1_ = 0.0, z2_ = 0.0;
};
