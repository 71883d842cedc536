// 80-bit extended floats as AIFF stores its sample rate.
#include <math.h>
#include <string.h>

#include "core/files/soundfile_private.h"

using namespace qor_soundfile;

namespace {

// Converts between doubles and 10-byte extended floats: a sign bit, a 15-bit exponent biased by
// 16383, and a 64-bit mantissa with an explicit leading one. Both decoders go through split, which
// cuts the bytes into sign, exponent and two 32-bit mantissa halves, and they differ in how they
// treat special values.
void put_be32(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

struct fields {
  bool negative;
  int exponent;
  uint32_t high, low;
};

fields split(const unsigned char *b) {
  return {(b[0] & 0x80) != 0, (b[0] & 0x7F) << 8 | b[1], be32(b + 2), be32(b + 6)};
}

}  // namespace

void double_to_ieee_80(double value, unsigned char *bytes) {
  if (!bytes) return;
  memset(bytes, 0, 10);
  if (value == 0.0) return;
  int sign = signbit(value) ? 0x8000 : 0;
  double a = fabs(value);
  int exponent;
  uint32_t high, low;
  if (isnan(a)) {
    exponent = 0x7FFF;
    high = 0xC0000000u;
    low = 0;
  } else if (isinf(a)) {
    exponent = 0x7FFF;
    high = 0x80000000u;
    low = 0;
  } else {
    // a = f * 2^e2 with f in [0.5, 1): the leading one sits at 2^(e2 - 1).
    int e2;
    double f = frexp(a, &e2);
    // For 44100, frexp gives e2 = 16, so the exponent is 16398 (0x400E) and the high half is
    // 0xAC440000.
    exponent = e2 - 1 + 16383;
    double m = ldexp(f, 32);  // in [2^31, 2^32): exact in a double
    high = (uint32_t)m;
    // What the high half could not hold, moved up by 32 bits; a double has at most 21 bits left
    // here.
    low = (uint32_t)ldexp(m - high, 32);
  }
  int word = sign | exponent;
  bytes[0] = (unsigned char)(word >> 8);
  bytes[1] = (unsigned char)word;
  put_be32(bytes + 2, high);
  put_be32(bytes + 6, low);
}

double aiff_extended80ToDouble(const unsigned char *bytes) {
  if (!bytes) return 0.0;
  fields f = split(bytes);
  if (f.exponent == 0 && f.high == 0 && f.low == 0) return 0.0;
  // The exponent of infinities and NaNs; they come back as 1.0 whatever the sign.
  if (f.exponent == 0x7FFF) return 1.0;
  // 16414 is the bias 16383 plus 31, the place of the leading one in the high half; the low half
  // lies 32 bits further down. For 44100 this is 0xAC440000 * 2^-16.
  double v = ldexp((double)f.high, f.exponent - 16414) + ldexp((double)f.low, f.exponent - 16446);
  return f.negative ? -v : v;
}

double ieee_80_to_double(const unsigned char *bytes) {
  if (!bytes) return 0.0;
  fields f = split(bytes);
  if (!f.negative && f.exponent == 0 && f.high == 0 && f.low == 0) return 0.0;
  double v = ldexp(ldexp((double)f.low, -63) + ldexp((double)f.high, -31), f.exponent - 16383);
  return f.negative ? -v : v;
}
