// Conversions between 32-bit integer samples and floats.
#pragma once

#include <cmath>
#include <cstddef>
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

// Channel buffers of integer samples to interleaved floats (frame j of
// channel i at j * channels + i).
inline void qor_interleave_int32(const int32_t *const *channels, size_t count, size_t frames, float *out) {
  const float scale = 1.0f / 2147483648.0f;  // a power of two: exact
  if (count == 2) {
    const int32_t *left = channels[0], *right = channels[1];
    for (size_t j = 0; j < frames; j++) {
      out[2 * j] = (float)left[j] * scale;
      out[2 * j + 1] = (float)right[j] * scale;
    }
    return;
  }
  for (size_t i = 0; i < count; i++)
    for (size_t j = 0; j < frames; j++) out[j * count + i] = (float)channels[i][j] * scale;
}

// The same for buffers that hold float bits.
inline void qor_interleave_float_bits(const int32_t *const *channels, size_t count, size_t frames, float *out) {
  for (size_t i = 0; i < count; i++)
    for (size_t j = 0; j < frames; j++) out[j * count + i] = qor_sample_bits_as_float(channels[i][j]);
}
