// Conversions between 32-bit integer samples and floats.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// An integer sample as a float: value times 2^-31.
inline float qor_sample_from_int32(int32_t value) { return (float)((double)value * (1.0 / 2147483648.0)); }

// A float stored in a 32-bit sample word, bits unchanged.
inline float qor_sample_bits_as_float(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A float sample as a 32-bit integer: times 2^31, truncated toward zero;
// magnitudes of 1.0 and more saturate, NaN is silence.
inline int32_t qor_sample_to_int32(float sample) {
  const double scaled = (double)sample * 2147483648.0;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return (int32_t)scaled;
}
