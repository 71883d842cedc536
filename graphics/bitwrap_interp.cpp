// Separable two-pass resampling through a float intermediate. Source indices
// are mirrored at the edges and then clamped, so tiny sources and strong
// reductions never read outside; a one-pixel dimension uses the scale 1.
#include <math.h>
#include <stdint.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

#include "core/runtime/sysmem.h"
#include "graphics/bitwrap.h"

namespace {

struct Contributors {
  std::vector<int32_t> start;  // offset of each output's first entry
  std::vector<int32_t> count;
  std::vector<int32_t> index;
  std::vector<double> weight;
};

int32_t source_index(long j, long size) {
  long k = j < 0 ? -j : j < size ? j : 2 * size - 1 - j;
  return (int32_t)std::clamp(k, 0L, size - 1);
}

double axis_scale(long dst, long src) {
  if (dst <= 1 || src <= 1) return 1.0;
  return (double)(dst - 1) / (double)(src - 1);
}

bool build(Contributors &c, long dstsize, long srcsize, t_bitwrap_filter filter, double support) {
  const double s = axis_scale(dstsize, srcsize);
  const double w = s >= 1.0 ? support : support / s;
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
    c.start[(size_t)i] = (int32_t)c.index.size();
    const long lo = (long)ceil(centre - w), hi = (long)floor(centre + w);
    for (long j = lo, seen = 0; j <= hi && seen < room; ++j, ++seen) {
      const double wt = s >= 1.0 ? filter(centre - (double)j) : filter((centre - (double)j) * s) * s;
      // Taps at the filter's zeros add nothing (sinc's zeros come out near 1e-17).
      if (fabs(wt) < 1e-13) continue;
      c.index.push_back(source_index(j, srcsize));
      c.weight.push_back(wt);
      c.count[(size_t)i]++;
    }
  }
  return true;
}

unsigned char to_byte(double v) {
  if (v <= -0.5) return 0;
  if (v >= 254.5) return 255;
  return (unsigned char)(long)(v + 0.5);
}

}  // namespace

t_atom_long bitwrap_interp(t_bitwrap *src, t_bitwrap *dst, t_bitwrap_filter filter, double support) {
  if (!src || !dst || !filter) return -1;
  if (src->planecount != dst->planecount || src->bitdepth != dst->bitdepth || src->planecount != 4) return -1;
  if (!src->data || !dst->data || src->width < 1 || src->height < 1 || dst->width < 1 || dst->height < 1) return -1;
  t_atom_long generated = 0;
  double *table = bitwrap_filter_support(filter, &support, &generated);
  if (!table) return -1;
  const long sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  t_atom_long result = 0;
  try {
    Contributors cols, rows;
    if (!build(cols, dw, sw, filter, support) || !build(rows, dh, sh, filter, support)) throw std::bad_alloc();
    // Every value of the intermediate is written before it is read.
    std::unique_ptr<float[]> mid(new float[(size_t)sh * (size_t)dw * 4]);
    // Each source row widened once, so the taps read doubles.
    std::vector<double> line((size_t)sw * 4);
    for (long y = 0; y < sh; ++y) {
      const unsigned char *row = src->data + (size_t)y * (size_t)src->rowbytes;
      for (long i = 0; i < sw * 4; ++i) line[(size_t)i] = row[i];
      float *out = mid.get() + (size_t)y * (size_t)dw * 4;
      for (long i = 0; i < dw; ++i) {
        const int32_t *idx = cols.index.data() + cols.start[(size_t)i];
        const double *wt = cols.weight.data() + cols.start[(size_t)i];
#if defined(__SSE2__)
        // The four channels in two registers of two doubles.
        __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd();
        for (int32_t k = 0; k < cols.count[(size_t)i]; ++k) {
          const double *p = line.data() + (size_t)idx[k] * 4;
          const __m128d w = _mm_set1_pd(wt[k]);
          a01 = _mm_add_pd(a01, _mm_mul_pd(_mm_loadu_pd(p), w));
          a23 = _mm_add_pd(a23, _mm_mul_pd(_mm_loadu_pd(p + 2), w));
        }
        _mm_storel_pi((__m64 *)(out + 4 * i), _mm_cvtpd_ps(a01));
        _mm_storel_pi((__m64 *)(out + 4 * i + 2), _mm_cvtpd_ps(a23));
#else
        double a[4] = {0, 0, 0, 0};
        for (int32_t k = 0; k < cols.count[(size_t)i]; ++k) {
          const double *p = line.data() + (size_t)idx[k] * 4, w = wt[k];
          for (int c = 0; c < 4; ++c) a[c] += p[c] * w;
        }
        for (int c = 0; c < 4; ++c) out[4 * i + c] = (float)a[c];
#endif
      }
    }
    std::vector<double> acc((size_t)dw * 4);
    for (long y = 0; y < dh; ++y) {
      std::fill(acc.begin(), acc.end(), 0.0);
      const int32_t *idx = rows.index.data() + rows.start[(size_t)y];
      const double *wt = rows.weight.data() + rows.start[(size_t)y];
      for (int32_t k = 0; k < rows.count[(size_t)y]; ++k) {
        const float *m = mid.get() + (size_t)idx[k] * (size_t)dw * 4;
        const double w = wt[k];
        for (long i = 0; i < dw * 4; ++i) acc[(size_t)i] += (double)m[i] * w;
      }
      unsigned char *out = dst->data + (size_t)y * (size_t)dst->rowbytes;
      for (long i = 0; i < dw * 4; ++i) out[i] = to_byte(acc[(size_t)i]);
    }
  } catch (const std::bad_alloc &) {
    result = -1;
  }
  if (generated) sysmem_freeptr(table);
  return result;
}
