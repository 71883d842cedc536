// Native images: pixel, channel and block operations over BGRA memory.
#include "graphics/sketch_native.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Creates, reads, edits and copies 32-bit images directly in CPU memory, with the enum giving each
// channel's byte offset within a pixel. Public calls check the images and any coordinates or
// channel, then reach bytes through pixel_at or each_pixel, which check nothing themselves. Float
// colours become bytes through sketch_float_to_byte. Editing calls return 0, or -1 for an unusable
// argument, and raise outside_writes once pixels may have changed. Code that writes through the
// raw data pointer has to call the touch function itself, because handing out the pointer leaves
// the flag alone.
enum { BLUE = 0, GREEN = 1, RED = 2, ALPHA = 3 };

bool has_pixels(const t_sketch_native_image *x) { return x && x->data; }
// Does no bounds check, so px and py must already lie inside the image.
unsigned char *pixel_at(t_sketch_native_image *x, t_qor_int px, t_qor_int py) {
  return x->data + (size_t)py * (size_t)x->rowstride + (size_t)px * 4;
}
bool valid_channel(t_qor_int c) { return c >= 0 && c <= 3; }
unsigned char clamp_byte(long v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v); }

// Steps by rowstride between rows and by width inside them, so the padding at the end of a row is
// never passed to f.
template <typename F>
void each_pixel(t_sketch_native_image *x, F f) {
  for (int32_t y = 0; y < x->height; ++y) {
    unsigned char *p = x->data + (size_t)y * (size_t)x->rowstride;
    for (int32_t i = 0; i < x->width; ++i, p += 4) f(p);
  }
}

}  // namespace

unsigned char sketch_float_to_byte(double v) {
  if (v > 1.0) return 255;
  // Truncates instead of rounding: 0.5 gives 127.5 and is stored as 127. Only 1.0 and values
  // extremely close to it reach 255.
  if (v >= 0.0) return (unsigned char)(v * 255.0);
  return 0;  // negative, or not a number
}

t_sketch_native_image *sketch_native_image_new(t_qor_int width, t_qor_int height) {
  if (width < 1 || height < 1 || width > SKETCH_IMAGE_MAX_SIDE || height > SKETCH_IMAGE_MAX_SIDE) return nullptr;
  // Rounds the row up to a multiple of 16 bytes: a width of 5 needs 20 bytes and gets a stride of
  // 32. Other code must therefore step rows by rowstride, not by width * 4.
  const size_t stride = ((size_t)width * 4 + 15) & ~(size_t)15;
  // The largest permitted square, 16384 by 16384, takes exactly 1 << 30 bytes and still passes.
  if (stride * (size_t)height > SKETCH_IMAGE_MAX_BYTES) return nullptr;
  auto *x = (t_sketch_native_image *)sysmem_newptrclear(sizeof(t_sketch_native_image));
  if (!x) return nullptr;
  // Unlike the header, the pixel block is not requested cleared, so a caller should fill it before
  // relying on its contents.
  x->data = (unsigned char *)sysmem_newptr(stride * (size_t)height);
  if (!x->data) {
    sysmem_freeptr(x);
    return nullptr;
  }
  x->width = width;
  x->height = height;
  x->rowstride = (int32_t)stride;
  // A new image starts flagged, as its pixels did not come from OpenGL.
  x->outside_writes = 1;
  return x;
}

void sketch_native_image_free(t_sketch_native_image *x) {
  if (!x) return;
  // The pixels go first, since their address is held in the header freed next.
  if (x->data) sysmem_freeptr(x->data);
  sysmem_freeptr(x);
}

t_qor_int sketch_native_image_getwidth(t_sketch_native_image *x) { return x ? x->width : -1; }
t_qor_int sketch_native_image_getheight(t_sketch_native_image *x) { return x ? x->height : -1; }
t_qor_int sketch_native_image_getrowstride(t_sketch_native_image *x) { return x ? x->rowstride : -1; }
unsigned char *sketch_native_image_getdata(t_sketch_native_image *x) { return x ? x->data : nullptr; }
void sketch_native_image_touch(t_sketch_native_image *x) {
  if (x) x->outside_writes = 1;
}

t_qor_int sketch_native_image_channel_sym2int(t_symbol *s) {
  static t_symbol *names[4];
  // The symbols are looked up on the first call and kept. Comparing pointers afterwards is enough
  // because gensym returns the same symbol for the same name.
  if (!names[0]) {
    names[BLUE] = gensym("blue");
    names[GREEN] = gensym("green");
    names[RED] = gensym("red");
    names[ALPHA] = gensym("alpha");
  }
  for (int c = 0; c < 4; ++c)
    if (s == names[c]) return c;
  return -1;
}

t_qor_int sketch_native_image_clearchar(t_sketch_native_image *x, unsigned char r, unsigned char g,
                                          unsigned char b, unsigned char a) {
  if (!has_pixels(x)) return -1;
  // The arguments arrive as r, g, b, a but memory holds blue first, so they are reordered here
  // once for the whole fill.
  const unsigned char v[4] = {b, g, r, a};
  each_pixel(x, [&](unsigned char *p) { memcpy(p, v, 4); });
  x->outside_writes = 1;
  return 0;
}

t_qor_int sketch_native_image_clearfloat(t_sketch_native_image *x, float r, float g, float b, float a) {
  return sketch_native_image_clearchar(x, sketch_float_to_byte(r), sketch_float_to_byte(g), sketch_float_to_byte(b),
                                       sketch_float_to_byte(a));
}

t_qor_int sketch_native_image_clearchannelchar(t_sketch_native_image *x, t_qor_int channel, unsigned char v) {
  if (!has_pixels(x) || !valid_channel(channel)) return -1;
  each_pixel(x, [&](unsigned char *p) { p[channel] = v; });
  x->outside_writes = 1;
  return 0;
}

t_qor_int sketch_native_image_clearchannelfloat(t_sketch_native_image *x, t_qor_int channel, float v) {
  return sketch_native_image_clearchannelchar(x, channel, sketch_float_to_byte(v));
}

t_qor_int sketch_native_image_setpixelfloat(t_sketch_native_image *x, t_qor_int px, t_qor_int py, float r,
                                              float g, float b, float a) {
  if (!has_pixels(x) || px < 0 || py < 0 || px >= x->width || py >= x->height) return -1;
  unsigned char *p = pixel_at(x, px, py);
  p[RED] = sketch_float_to_byte(r);
  p[GREEN] = sketch_float_to_byte(g);
  p[BLUE] = sketch_float_to_byte(b);
  p[ALPHA] = sketch_float_to_byte(a);
  x->outside_writes = 1;
  return 0;
}

t_qor_int sketch_native_image_getpixelfloat(t_sketch_native_image *x, t_qor_int px, t_qor_int py, float *r,
                                              float *g, float *b, float *a) {
  if (!has_pixels(x) || px < 0 || py < 0 || px >= x->width || py >= x->height) return -1;
  const unsigned char *p = pixel_at(x, px, py);
  // This is 1/255, the inverse of the scale used for storing. A channel set to 0.5 is held as 127
  // and reads back as about 0.498.
  const double k = 0.00392156862745098;
  if (r) *r = (float)(p[RED] * k);
  if (g) *g = (float)(p[GREEN] * k);
  if (b) *b = (float)(p[BLUE] * k);
  if (a) *a = (float)(p[ALPHA] * k);
  return 0;
}

// Setting both directions turns the picture by 180 degrees. With neither set the pixels stay as
// they are, but the image is still flagged.
t_qor_int sketch_native_image_flip(t_sketch_native_image *x, t_qor_int horizontal, t_qor_int vertical) {
  if (!has_pixels(x)) return -1;
  if (horizontal && x->width > 1) {
    for (int32_t y = 0; y < x->height; ++y) {
      uint32_t *row = (uint32_t *)pixel_at(x, 0, y);
      // Swaps whole pixels from both ends inward. At width 5 the pairs are 0 with 4 and 1 with 3,
      // and the middle column stays put.
      for (int32_t i = 0; i < x->width / 2; ++i) std::swap(row[i], row[x->width - 1 - i]);
    }
  }
  if (vertical && x->height > 1 && x->width > 0) {
    for (int32_t i = 0; i < x->height / 2; ++i)
      std::swap_ranges(pixel_at(x, 0, i), pixel_at(x, 0, i) + (size_t)x->width * 4, pixel_at(x, 0, x->height - 1 - i));
  }
  x->outside_writes = 1;
  return 0;
}

// Transposes: the pixel at column n, row r of dst comes from column r, row n of src. Sizes need
// not match, since only the common part is written. dst and src must be different images, because
// in place a pixel would be overwritten before its mirror partner had been read.
t_qor_int sketch_native_image_swapxy(t_sketch_native_image *dst, t_sketch_native_image *src) {
  if (!has_pixels(dst) || !has_pixels(src)) return -1;
  int32_t rows = std::min(src->width, dst->height), cols = std::min(src->height, dst->width);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t n = 0; n < cols; ++n) memcpy(pixel_at(dst, n, r), pixel_at(src, r, n), 4);
  dst->outside_writes = 1;
  return 0;
}

t_qor_int sketch_native_image_adjustchannel(t_sketch_native_image *x, t_qor_int channel, double scale,
                                              double offset) {
  if (!has_pixels(x) || !valid_channel(channel)) return -1;
  // Works in fixed point with 256 as a scale of 1. A scale of 1.5 becomes 384 and an offset of 0.1
  // becomes 25, so a value of 100 turns into 150 + 25 = 175. The sum is then clamped to a byte.
  const long s = (long)(scale * 256.0), o = (long)(offset * 255.0);
  each_pixel(x, [&](unsigned char *p) { p[channel] = clamp_byte(o + ((s * (long)p[channel]) >> 8)); });
  x->outside_writes = 1;
  return 0;
}

t_qor_int sketch_native_image_copychannel(t_sketch_native_image *dst, t_sketch_native_image *src, t_qor_int flags,
                                            t_qor_int dstchannel, t_qor_int srcchannel, double amount) {
  if (!has_pixels(dst) || !has_pixels(src) || !valid_channel(dstchannel) || !valid_channel(srcchannel)) return -1;
  const int32_t w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
  // The amount counts only with SKETCH_COPY_BLEND; otherwise the source value replaces the old
  // one. An amount from 0 to 1 keeps the mix within a byte: 0.5 gives f = 128, and 200 over 100
  // yields 150.
  const long f = (long)(amount * 256.0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < w; ++i) {
      long s = pixel_at(src, i, y)[srcchannel];
      if (flags & SKETCH_CHANNEL_INVERT) s = 255 - s;
      unsigned char *d = pixel_at(dst, i, y) + dstchannel;
      *d = (flags & SKETCH_COPY_BLEND) ? (unsigned char)((f * s + (256 - f) * (long)*d) >> 8) : (unsigned char)s;
    }
  dst->outside_writes = 1;
  return 0;
}

namespace {

// One source pixel, averaged over a 2 x 2 block of a double-size source.
void source_pixel(t_sketch_native_image *src, bool twice, int32_t sx, int32_t sy, unsigned char out[4]) {
  if (!twice) {
    memcpy(out, pixel_at(src, sx, sy), 4);
    return;
  }
  // a is the upper row of the block and c the lower, with a[4 + k] and c[4 + k] the right-hand
  // neighbours. The sum is at most 1020, so the shift by 2 always fits a byte.
  const unsigned char *a = pixel_at(src, 2 * sx, 2 * sy), *c = pixel_at(src, 2 * sx, 2 * sy + 1);
  for (int k = 0; k < 4; ++k) out[k] = (unsigned char)((a[k] + a[4 + k] + c[k] + c[4 + k]) >> 2);
}

// Without blending, the pixel is copied whole, or its alpha is replaced by c when source alpha is
// ignored. With blending, c is the weight of the source, and the destination's alpha stays
// unchanged.
void put_pixel(unsigned char *d, const unsigned char s[4], long flags, long c) {
  if (!(flags & SKETCH_COPY_BLEND)) {
    if (flags & SKETCH_COPY_IGNORE_ALPHA) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = (unsigned char)c;
    } else {
      memcpy(d, s, 4);
    }
    return;
  }
  long dd = c;
  if (!(flags & SKETCH_COPY_IGNORE_ALPHA)) dd = ((long)s[ALPHA] * dd) >> 8;
  // A weight of 255 is raised to 256 so that a fully opaque pixel replaces the old colour exactly
  // instead of leaving 1/256 of it behind.
  const long e = dd == 255 ? 256 : dd;
  for (int k = 0; k < 3; ++k) d[k] = (unsigned char)((e * s[k] + (256 - e) * d[k]) >> 8);
}

// Clips one axis; false when nothing is left.
bool clip_axis(long &x, long &sx, long &n, long dstsize, long srcsize) {
  // x1 is the part hanging off the low edge, as a negative count. With x = -3, sx = 0, n = 10, a
  // destination of 8 and a source of 20, the result is x = 0, sx = 3, n = 7. sx has to move before
  // n is limited by what remains of the source.
  long x0 = std::max(x, 0L), x1 = std::min(x, 0L);
  n = std::min(n + x1, dstsize - x0);
  sx -= x1;
  x = x0;
  n = std::min(n, srcsize - sx);
  return n > 0 && x >= 0 && x < dstsize && sx >= 0 && sx < srcsize;
}

}  // namespace

t_qor_int sketch_native_image_copypixels(t_sketch_native_image *dst, t_sketch_native_image *src, t_qor_int flags,
                                           t_qor_int x, t_qor_int y, t_qor_int w, t_qor_int h, t_qor_int sx,
                                           t_qor_int sy, t_qor_int sw, t_qor_int sh, double opacity) {
  if (!has_pixels(dst) || !has_pixels(src)) return -1;
  const bool srctwice = flags & SKETCH_COPY_SOURCE_DOUBLE, dsttwice = flags & SKETCH_COPY_DEST_DOUBLE;
  // Positions and sizes count in logical pixels, half the stored ones for a doubled image. An odd
  // last row or column is left out: 101 becomes 50.
  const long dw = dsttwice ? dst->width >> 1 : dst->width, dh = dsttwice ? dst->height >> 1 : dst->height;
  const long srcw = srctwice ? src->width >> 1 : src->width, srch = srctwice ? src->height >> 1 : src->height;
  long X = x, Y = y, SX = sx < 0 ? 0 : sx, SY = sy < 0 ? 0 : sy;
  if (X > dw || Y > dh || SX > srcw || SY > srch) return 0;
  long n = sw > 0 ? sw : srcw, m = sh > 0 ? sh : srch;
  // w and h serve only this test for a target wholly left of or above the image. The copied size
  // comes from sw and sh, so nothing is stretched.
  if (X + (w > 0 ? w : srcw) <= 0 || Y + (h > 0 ? h : srch) <= 0) return 0;
  if (SX + n <= 0 || SY + m <= 0) return 0;
  if (!clip_axis(X, SX, n, dw, srcw) || !clip_axis(Y, SY, m, dh, srch)) return 0;
  opacity = opacity < 0 ? 0 : opacity > 1 ? 1 : opacity;
  // Full opacity is 255 when source alpha is ignored, as c may be stored as an alpha byte.
  // Otherwise it is 256, so that multiplying by an alpha of 255 and shifting gives 255 again.
  const long c = (long)(opacity * ((flags & SKETCH_COPY_IGNORE_ALPHA) ? 255.0 : 256.0));
  unsigned char s[4];
  for (long r = 0; r < m; ++r)
    for (long i = 0; i < n; ++i) {
      source_pixel(src, srctwice, (int32_t)(SX + i), (int32_t)(SY + r), s);
      if (!dsttwice) {
        put_pixel(pixel_at(dst, X + i, Y + r), s, flags, c);
        continue;
      }
      const long bx = 2 * (X + i), by = 2 * (Y + r);
      // k runs over the 2 x 2 block: bit 0 picks the column and bit 1 the row.
      for (int k = 0; k < 4; ++k) put_pixel(pixel_at(dst, bx + (k & 1), by + (k >> 1)), s, flags, c);
    }
  dst->outside_writes = 1;
  return 0;
}
