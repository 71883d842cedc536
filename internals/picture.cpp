// The picture object: words of legacy picture data set from old patcher
// text, and the alpha rule that turns a render over white and one over
// black into a transparent image.
#include "internals/picture.h"

#include <string.h>

#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

t_class *s_picture_class = nullptr;

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

uint32_t *words(t_picture *x) { return x->p_data ? (uint32_t *)*x->p_data : nullptr; }

void release(t_picture *x) {
  if (x->p_data) sysmem_freehandle(x->p_data);
  x->p_data = nullptr;
  x->p_length = 0;
  x->p_converted = 0;
}

void picture_free(t_picture *x) {
  release(x);
  if (gensym("#K")->s_thing == &x->p_ob) gensym("#K")->s_thing = nullptr;
}

unsigned char colour_byte(int alpha, int w, int b) {
  if (alpha == 0) return 127;
  const int v = ((alpha + w + b) * 256 - 65280) / (2 * alpha);
  return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);  // a byte: nearly opaque white would wrap to 0
}

}  // namespace

void picture_initclass(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("picture", M(picture_new), M(picture_free), sizeof(t_picture), nullptr, A_GIMME, 0);
    class_addmethod(c, M(picture_replace), "replace", A_INT, 0);
    class_addmethod(c, M(picture_set), "set", A_GIMME, 0);
    class_addmethod(c, M(picture_getpictdata), "getpictdata", A_CANT, 0);
    class_addmethod(c, M(picture_getpictsurface), "getpictsurface", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_picture_class = c;
  });
}

void *picture_new(t_symbol *, long, t_atom *) {
  picture_initclass();
  t_picture *x = (t_picture *)object_alloc(s_picture_class);
  if (!x) return nullptr;
  x->p_data = nullptr;
  x->p_length = 0;
  x->p_converted = 0;
  gensym("#K")->s_thing = &x->p_ob;
  return x;
}

void picture_replace(t_picture *x, t_qor_int n) {
  if (!x) return;
  // The size comes from old patcher text: bounded, so that a damaged or
  // hostile file cannot ask for any amount of memory.
  if (n < 0 || n > PICTURE_MAXWORDS) {
    object_error(&x->p_ob, "replace: %ld words is out of range (0 to %d)", (long)n, PICTURE_MAXWORDS);
    return;
  }
  release(x);
  if (n == 0) return;
  x->p_data = sysmem_newhandleclear((t_qor_size)n * sizeof(uint32_t));
  if (!x->p_data) {
    object_error(&x->p_ob, "replace: out of memory for %ld words", (long)n);
    return;
  }
  x->p_length = n;
}

void picture_set(t_picture *x, t_symbol *, long argc, t_atom *argv) {
  uint32_t *w = x ? words(x) : nullptr;
  if (!w || argc < 1 || !argv) return;
  const t_qor_int index = atom_getlong(argv);
  bool last = false;
  for (long i = 1; i < argc; ++i) {
    const t_qor_int at = index + i - 1;
    if (at < 0 || at >= x->p_length) continue;
    w[at] = (uint32_t)atom_getlong(argv + i);
    last = last || at == x->p_length - 1;
  }
  // The words arrive big-endian; once the last is in, all change order.
  if (last && !x->p_converted) {
    for (t_qor_int i = 0; i < x->p_length; ++i) w[i] = __builtin_bswap32(w[i]);
    x->p_converted = 1;
  }
}

void picture_getpictdata(t_picture *x, t_handle *data, t_qor_int *length) {
  if (data) *data = x ? x->p_data : nullptr;
  if (length) *length = x ? x->p_length : 0;
}

struct _jsurface *picture_getpictsurface(t_picture *) { return nullptr; }

void picture_alpha_from_renders(unsigned char *white, const unsigned char *black, t_qor_int width,
                                t_qor_int height, t_qor_int stride) {
  if (!white || !black || width <= 0 || height <= 0) return;
  // Bytes of a 32-bit ARGB pixel in memory: blue, green, red, alpha.
  enum { B = 0, G = 1, R = 2, A = 3 };
  for (t_qor_int y = 0; y < height; ++y) {
    unsigned char *wp = white + y * stride;
    const unsigned char *bp = black + y * stride;
    for (t_qor_int px = 0; px < width; ++px, wp += 4, bp += 4) {
      const int w = wp[R], b = bp[R];
      const int alpha = (b - w - 1) & 0xff;
      wp[A] = (unsigned char)alpha;
      if (b == w) continue;  // opaque: the colour as rendered
      for (int k : {B, G, R}) wp[k] = colour_byte(alpha, wp[k], bp[k]);
    }
  }
}
