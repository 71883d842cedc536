// Separable two-pass resampling through a float intermediate. Source indices
// are mirrored at the edges and then clamped, so tiny sources and strong
// reductions never read outside; a one-pixel dimension uses the scale 1.
#include <math.h>
#include <stdint.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

#include "core/runtime/sysmem.h"
#include "graphics/bitwrap.h"

namespace {

// Resizes a four-plane byte image by filtering across and then down. build() turns the filter
// function into tap lists, one for columns and one for rows; output i owns count[i] entries of
// index and weight, beginning at start[i]. The first pass widens each source row to doubles and
// writes dw pixels of it to a float intermediate, and the second sums intermediate rows into
// destination bytes. A destination row may need intermediate rows further down, so the first pass
// runs to its end before the second begins. The SSE2, AVX2 and plain loops add the same products
// in the same tap order.
struct Contributors {
  std::vector<int32_t> start;  // offset of each output's first entry
  std::vector<int32_t> count;
  std::vector<int32_t> index;
  std::vector<double> weight;
};

// With size 5, -1 gives 1, 5 gives 4 and 6 gives 3. A single reflection can still land outside
// when the filter reaches further than the image, which is what the clamp is for: with size 2, 5
// gives -2 and then 0.
int32_t source_index(long j, long size) {
  long k = j < 0 ? -j : j < size ? j : 2 * size - 1 - j;
  return (int32_t)std::clamp(k, 0L, size - 1);
}

// The end pixels of both sizes line up, so the ratio is taken between gaps: 3 to 5 pixels gives 4
// / 2 = 2, and output 4 falls on source 2. Without the early return, a one-pixel source would
// divide by zero here and a one-pixel destination would give the scale 0, by which build()
// divides.
double axis_scale(long dst, long src) {
  if (dst <= 1 || src <= 1) return 1.0;
  return (double)(dst - 1) / (double)(src - 1);
}

// Fills the taps of one axis, replacing what c held. A false return comes before c is touched.
bool build(Contributors &c, long dstsize, long srcsize, t_bitwrap_filter filter, double support) {
  const double s = axis_scale(dstsize, srcsize);
  // When reducing, the filter is stretched over the source so that the pixels between outputs
  // still count: 101 to 51 pixels gives s = 0.5, and a support of 3 then reaches 6 source pixels
  // either way.
  const double w = s >= 1.0 ? support : support / s;
  // A span of 2w holds at most floor(2w) + 1 whole positions, so this is one more than needed: w =
  // 6 gives up to 13 taps and a room of 14.
  const long room = (long)(2.0 * w + 1.0) + 1;
  if (room <= 0 || room > (1L << 24)) return false;
  c.start.resize((size_t)dstsize);
  c.count.assign((size_t)dstsize, 0);
  c.index.clear();
  c.weight.clear();
  c.index.reserve((size_t)(dstsize * std::min(room, 64L)));
  c.weight.reserve(c.index.capacity());
  for (long i = 0; i < dstsize; ++i) {
    const double centre = (double)i / s;
    // Taken before the taps are added, so an output whose taps are all skipped still has a usable
    // offset; its count stays 0 and it sums to zero.
    c.start[(size_t)i] = (int32_t)c.index.size();
    const long lo = (long)ceil(centre - w), hi = (long)floor(centre + w);
    for (long j = lo, seen = 0; j <= hi && seen < room; ++j, ++seen) {
      // Under a stretched filter lie about 1 / s times as many taps, so the factor s keeps their
      // total weight near that of the unstretched one. At s = 0.5 a tap 4 pixels away weighs
      // filter(2) * 0.5.
      const double wt = s >= 1.0 ? filter(centre - (double)j) : filter((centre - (double)j) * s) * s;
      // Taps at the filter's zeros add nothing (sinc's zeros come out near 1e-17).
      if (fabs(wt) < 1e-13) continue;
      // The weight belongs to the position before mirroring. Two taps may therefore name the same
      // source pixel; they stay separate entries and both are added.
      c.index.push_back(source_index(j, srcsize));
      c.weight.push_back(wt);
      c.count[(size_t)i]++;
    }
  }
  return true;
}

// Plain counterpart of store_bytes(). The limits are tested first, so the cast sees only values
// between 0 and 255: 254.4 gives 254, 127.5 gives 128 and -0.3 gives 0.
[[maybe_unused]] unsigned char to_byte(double v) {
  if (v <= -0.5) return 0;
  if (v >= 254.5) return 255;
  return (unsigned char)(long)(v + 0.5);
}

#if defined(__SSE2__)
// Bytes to doubles, sixteen at a time.
void widen(const unsigned char *in, double *out, long n) {
  long i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i b = _mm_loadu_si128((const __m128i *)(in + i));
    // Interleaving with zero widens without a sign, so a byte of 200 stays 200 instead of turning
    // negative.
    const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
    const __m128i q[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero),
                          _mm_unpackhi_epi16(hi, zero)};
    for (int k = 0; k < 4; ++k) {
      _mm_storeu_pd(out + i + 4 * k, _mm_cvtepi32_pd(q[k]));
      // The conversion reads just the two low integers, so the upper two are moved down for this
      // store.
      _mm_storeu_pd(out + i + 4 * k + 2, _mm_cvtepi32_pd(_mm_unpackhi_epi64(q[k], q[k])));
    }
  }
  // With four bytes per pixel, a width that is not a multiple of 4 leaves 4, 8 or 12 bytes over.
  for (; i < n; ++i) out[i] = in[i];
}

// Four sums to four bytes: 0 up to -0.5, 255 from 254.5, else rounded half up.
void store_bytes(__m128d a01, __m128d a23, unsigned char *out) {
  const __m128d half = _mm_set1_pd(0.5), zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
  // Clamping comes before the conversion, so the integers already fit a byte when they are packed.
  // The conversion cuts towards zero, which the added half turns into rounding: 99.5 becomes 100,
  // 99.4 becomes 99.9 and gives 99.
  a01 = _mm_min_pd(_mm_max_pd(_mm_add_pd(a01, half), zero), top);
  a23 = _mm_min_pd(_mm_max_pd(_mm_add_pd(a23, half), zero), top);
  const __m128i v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a01), _mm_cvttpd_epi32(a23));
  const __m128i b = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
  const int word = _mm_cvtsi128_si32(b);
  // out need not lie on a four-byte boundary, so the word is copied instead of stored through an
  // int pointer.
  memcpy(out, &word, 4);
}
#endif

// One row of the intermediate: each output column sums its taps of the
// widened source row. Two columns run side by side while both have taps.
void horizontal(const Contributors &cols, const double *line, float *out, long dw) {
#if defined(__SSE2__)
  long i = 0;
  for (; i + 2 <= dw; i += 2) {
    const int32_t *ia = cols.index.data() + cols.start[(size_t)i], *ib = cols.index.data() + cols.start[(size_t)i + 1];
    const double *wa = cols.weight.data() + cols.start[(size_t)i], *wb = cols.weight.data() + cols.start[(size_t)i + 1];
    const int32_t na = cols.count[(size_t)i], nb = cols.count[(size_t)i + 1];
    __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd(), b01 = _mm_setzero_pd(), b23 = _mm_setzero_pd();
    int32_t k = 0;
    // Neighbouring columns can differ in tap count, for instance where near-zero weights were left
    // out. This loop stops at the shorter list, and at most one of the two loops after it has
    // anything left to add.
    for (; k < na && k < nb; ++k) {
      const double *p = line + (size_t)ia[k] * 4, *q = line + (size_t)ib[k] * 4;
      const __m128d w = _mm_set1_pd(wa[k]), v = _mm_set1_pd(wb[k]);
      a01 = _mm_add_pd(a01, _mm_mul_pd(_mm_loadu_pd(p), w));
      a23 = _mm_add_pd(a23, _mm_mul_pd(_mm_loadu_pd(p + 2), w));
      b01 = _mm_add_pd(b01, _mm_mul_pd(_mm_loadu_pd(q), v));
      b23 = _mm_add_pd(b23, _mm_mul_pd(_mm_loadu_pd(q + 2), v));
    }
    for (int32_t j = k; j < na; ++j) {
      const double *p = line + (size_t)ia[j] * 4;
      const __m128d w = _mm_set1_pd(wa[j]);
      a01 = _mm_add_pd(a01, _mm_mul_pd(_mm_loadu_pd(p), w));
      a23 = _mm_add_pd(a23, _mm_mul_pd(_mm_loadu_pd(p + 2), w));
    }
    for (int32_t j = k; j < nb; ++j) {
      const double *q = line + (size_t)ib[j] * 4;
      const __m128d v = _mm_set1_pd(wb[j]);
      b01 = _mm_add_pd(b01, _mm_mul_pd(_mm_loadu_pd(q), v));
      b23 = _mm_add_pd(b23, _mm_mul_pd(_mm_loadu_pd(q + 2), v));
    }
    // Sums are kept in double and rounded to float once, here. Each conversion leaves two floats
    // in its low half, and the move joins two such halves into one pixel.
    _mm_storeu_ps(out + 4 * i, _mm_movelh_ps(_mm_cvtpd_ps(a01), _mm_cvtpd_ps(a23)));
    _mm_storeu_ps(out + 4 * i + 4, _mm_movelh_ps(_mm_cvtpd_ps(b01), _mm_cvtpd_ps(b23)));
  }
  for (; i < dw; ++i) {
    const int32_t *idx = cols.index.data() + cols.start[(size_t)i];
    const double *wt = cols.weight.data() + cols.start[(size_t)i];
    __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd();
    for (int32_t k = 0; k < cols.count[(size_t)i]; ++k) {
      const double *p = line + (size_t)idx[k] * 4;
      const __m128d w = _mm_set1_pd(wt[k]);
      a01 = _mm_add_pd(a01, _mm_mul_pd(_mm_loadu_pd(p), w));
      a23 = _mm_add_pd(a23, _mm_mul_pd(_mm_loadu_pd(p + 2), w));
    }
    _mm_storeu_ps(out + 4 * i, _mm_movelh_ps(_mm_cvtpd_ps(a01), _mm_cvtpd_ps(a23)));
  }
#else
  for (long i = 0; i < dw; ++i) {
    const int32_t *idx = cols.index.data() + cols.start[(size_t)i];
    const double *wt = cols.weight.data() + cols.start[(size_t)i];
    double a[4] = {0, 0, 0, 0};
    for (int32_t k = 0; k < cols.count[(size_t)i]; ++k) {
      const double *p = line + (size_t)idx[k] * 4, w = wt[k];
      for (int c = 0; c < 4; ++c) a[c] += p[c] * w;
    }
    for (int c = 0; c < 4; ++c) out[4 * i + c] = (float)a[c];
  }
#endif
}

// One destination row from the taps' rows of the intermediate; the sums of
// two pixels stay in registers across the taps.
void vertical(const int32_t *idx, const double *wt, int32_t taps, const float *mid, long dw, unsigned char *out) {
  // The intermediate has no padding between rows, so a tap's row begins at its index times dw
  // pixels of four floats.
  const size_t stride = (size_t)dw * 4;
#if defined(__SSE2__)
  long i = 0;
  for (; i + 2 <= dw; i += 2) {
    __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd(), b01 = _mm_setzero_pd(), b23 = _mm_setzero_pd();
    for (int32_t k = 0; k < taps; ++k) {
      const float *m = mid + (size_t)idx[k] * stride + 4 * i;
      const __m128d w = _mm_set1_pd(wt[k]);
      const __m128 p = _mm_loadu_ps(m), q = _mm_loadu_ps(m + 4);
      a01 = _mm_add_pd(a01, _mm_mul_pd(_mm_cvtps_pd(p), w));
      // Only the two low floats are widened at a time, so the upper planes are first moved down.
      a23 = _mm_add_pd(a23, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(p, p)), w));
      b01 = _mm_add_pd(b01, _mm_mul_pd(_mm_cvtps_pd(q), w));
      b23 = _mm_add_pd(b23, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(q, q)), w));
    }
    store_bytes(a01, a23, out + 4 * i);
    store_bytes(b01, b23, out + 4 * i + 4);
  }
  for (; i < dw; ++i) {
    __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd();
    for (int32_t k = 0; k < taps; ++k) {
      const __m128 p = _mm_loadu_ps(mid + (size_t)idx[k] * stride + 4 * i);
      const __m128d w = _mm_set1_pd(wt[k]);
      a01 = _mm_add_pd(a01, _mm_mul_pd(_mm_cvtps_pd(p), w));
      a23 = _mm_add_pd(a23, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(p, p)), w));
    }
    store_bytes(a01, a23, out + 4 * i);
  }
#else
  for (long i = 0; i < dw * 4; ++i) {
    double a = 0;
    for (int32_t k = 0; k < taps; ++k) a += (double)mid[(size_t)idx[k] * stride + (size_t)i] * wt[k];
    out[i] = to_byte(a);
  }
#endif
}


#if defined(__x86_64__) && defined(__GNUC__)
#define BITWRAP_AVX 1
// The same sums four lanes wide (separate multiply and add, so every value
// rounds as in the two-lane code); used when the processor has AVX2.
__attribute__((target("avx2"))) void horizontal_avx(const Contributors &cols, const double *line, float *out,
                                                    long dw) {
  long i = 0;
  for (; i + 2 <= dw; i += 2) {
    const int32_t *ia = cols.index.data() + cols.start[(size_t)i], *ib = cols.index.data() + cols.start[(size_t)i + 1];
    const double *wa = cols.weight.data() + cols.start[(size_t)i], *wb = cols.weight.data() + cols.start[(size_t)i + 1];
    const int32_t na = cols.count[(size_t)i], nb = cols.count[(size_t)i + 1];
    __m256d a = _mm256_setzero_pd(), b = _mm256_setzero_pd();
    int32_t k = 0;
    for (; k < na && k < nb; ++k) {
      a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_loadu_pd(line + (size_t)ia[k] * 4), _mm256_set1_pd(wa[k])));
      b = _mm256_add_pd(b, _mm256_mul_pd(_mm256_loadu_pd(line + (size_t)ib[k] * 4), _mm256_set1_pd(wb[k])));
    }
    for (int32_t j = k; j < na; ++j)
      a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_loadu_pd(line + (size_t)ia[j] * 4), _mm256_set1_pd(wa[j])));
    for (int32_t j = k; j < nb; ++j)
      b = _mm256_add_pd(b, _mm256_mul_pd(_mm256_loadu_pd(line + (size_t)ib[j] * 4), _mm256_set1_pd(wb[j])));
    _mm_storeu_ps(out + 4 * i, _mm256_cvtpd_ps(a));
    _mm_storeu_ps(out + 4 * i + 4, _mm256_cvtpd_ps(b));
  }
  for (; i < dw; ++i) {
    const int32_t *idx = cols.index.data() + cols.start[(size_t)i];
    const double *wt = cols.weight.data() + cols.start[(size_t)i];
    __m256d a = _mm256_setzero_pd();
    for (int32_t k = 0; k < cols.count[(size_t)i]; ++k)
      a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_loadu_pd(line + (size_t)idx[k] * 4), _mm256_set1_pd(wt[k])));
    _mm_storeu_ps(out + 4 * i, _mm256_cvtpd_ps(a));
  }
}

// Clamps and rounds as store_bytes() does, but one conversion already yields all four integers, so
// there are no halves to join.
__attribute__((target("avx2"))) void store_bytes_avx(__m256d a, unsigned char *out) {
  a = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(a, _mm256_set1_pd(0.5)), _mm256_setzero_pd()), _mm256_set1_pd(255.0));
  const __m128i v = _mm256_cvttpd_epi32(a);
  const int word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128()));
  memcpy(out, &word, 4);
}

__attribute__((target("avx2"))) void vertical_avx(const int32_t *idx, const double *wt, int32_t taps,
                                                  const float *mid, long dw, unsigned char *out) {
  const size_t stride = (size_t)dw * 4;
  long i = 0;
  for (; i + 4 <= dw; i += 4) {
    __m256d a = _mm256_setzero_pd(), b = _mm256_setzero_pd(), c = _mm256_setzero_pd(), d = _mm256_setzero_pd();
    for (int32_t k = 0; k < taps; ++k) {
      const float *m = mid + (size_t)idx[k] * stride + 4 * i;
      const __m256d w = _mm256_set1_pd(wt[k]);
      a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(m)), w));
      b = _mm256_add_pd(b, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(m + 4)), w));
      c = _mm256_add_pd(c, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(m + 8)), w));
      d = _mm256_add_pd(d, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(m + 12)), w));
    }
    store_bytes_avx(a, out + 4 * i);
    store_bytes_avx(b, out + 4 * i + 4);
    store_bytes_avx(c, out + 4 * i + 8);
    store_bytes_avx(d, out + 4 * i + 12);
  }
  for (; i < dw; ++i) {
    __m256d a = _mm256_setzero_pd();
    for (int32_t k = 0; k < taps; ++k)
      a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(mid + (size_t)idx[k] * stride + 4 * i)),
                                         _mm256_set1_pd(wt[k])));
    store_bytes_avx(a, out + 4 * i);
  }
}

// The processor is asked at the first call and the answer kept, so the passes can test it for each
// row at little cost.
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

}  // namespace

t_qor_int bitwrap_interp(t_bitwrap *src, t_bitwrap *dst, t_bitwrap_filter filter, double support) {
  if (!src || !dst || !filter) return -1;
  // Both passes step four values per pixel, which is why any other plane count is refused.
  if (src->planecount != dst->planecount || src->bitdepth != dst->bitdepth || src->planecount != 4) return -1;
  if (!src->data || !dst->data || src->width < 1 || src->height < 1 || dst->width < 1 || dst->height < 1) return -1;
  t_qor_int generated = 0;
  // support goes in by address, so build() works with whatever value this call leaves there.
  double *table = bitwrap_filter_support(filter, &support, &generated);
  if (!table) return -1;
  const long sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  t_qor_int result = 0;
  try {
    Contributors cols, rows;
    // A refused reach is thrown as an allocation failure to share its way out: the result is -1
    // and a generated table is still freed. The buffers are all allocated ahead of the two loops,
    // so a bad_alloc leaves the destination's pixels as they were.
    if (!build(cols, dw, sw, filter, support) || !build(rows, dh, sh, filter, support)) throw std::bad_alloc();
    // Every value of the intermediate is written before it is read.
    std::unique_ptr<float[]> mid(new float[(size_t)sh * (size_t)dw * 4]);
    // Each source row widened once, so the taps read doubles.
    std::vector<double> line((size_t)sw * 4);
    // Source pixels are read in this loop alone and destination pixels are written in the next,
    // which works from the intermediate.
    for (long y = 0; y < sh; ++y) {
      const unsigned char *row = src->data + (size_t)y * (size_t)src->rowbytes;
#if defined(__SSE2__)
      widen(row, line.data(), sw * 4);
#else
      for (long i = 0; i < sw * 4; ++i) line[(size_t)i] = row[i];
#endif
      float *out = mid.get() + (size_t)y * (size_t)dw * 4;
#if defined(BITWRAP_AVX)
      if (has_avx2()) {
        horizontal_avx(cols, line.data(), out, dw);
        continue;
      }
#endif
      horizontal(cols, line.data(), out, dw);
    }
    // One tap list serves a whole destination row, since its pixels all lie at the same height.
    for (long y = 0; y < dh; ++y) {
      const int32_t *idx = rows.index.data() + rows.start[(size_t)y];
      const double *wt = rows.weight.data() + rows.start[(size_t)y];
      unsigned char *out = dst->data + (size_t)y * (size_t)dst->rowbytes;
#if defined(BITWRAP_AVX)
      if (has_avx2()) {
        vertical_avx(idx, wt, rows.count[(size_t)y], mid.get(), dw, out);
        continue;
      }
#endif
      vertical(idx, wt, rows.count[(size_t)y], mid.get(), dw, out);
    }
  } catch (const std::bad_alloc &) {
    result = -1;
  }
  // Placed after the catch so that the table is released on failure too; one that was not
  // generated is left alone.
  if (generated) sysmem_freeptr(table);
  return result;
}
