// The sketch_image object: a picture in a native image, loaded from files and
// other pictures, edited by pixel and channel, scaled and handed to the
// drawing API as a surface. The cached surface follows every change.
#include "graphics/sketch_image.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/attr_typed.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/bitwrap.h"
#include "graphics/jgraphics_surface.h"
#include "graphics/qtimage.h"
#include "graphics/sketch.h"

using qor_method::as_method;

namespace {

// Set at the end of sketch_image_init, which has to run before si_new can allocate an object.
t_class *s_class;

double arg(long ac, const t_atom *av, long i, double d = 0) { return i < ac ? atom_getfloat(av + i) : d; }
t_qor_int arg_long(long ac, const t_atom *av, long i, t_qor_int d = 0) { return i < ac ? atom_getlong(av + i) : d; }
// Falls back to d when the argument is missing and also when it is not a symbol, so a number in a
// channel's place selects the default channel.
t_symbol *arg_sym(long ac, const t_atom *av, long i, const char *d) {
  return i < ac && atom_gettype(av + i) == A_SYM ? atom_getsym(av + i) : gensym(d);
}

// The memory behind a cached surface. It holds its own premultiplied copy of the pixels, so the
// surface does not depend on the native image staying alive.
struct SurfaceBlock {
  unsigned char *data;
  t_qor_int stride, height;
};
// Handed to the surface as its release function. The pixels come from sysmem_newptr and the block
// from new, so each goes back the matching way.
void release_block(void *arg) {
  auto *b = (SurfaceBlock *)arg;
  sysmem_freeptr(b->data);
  delete b;
}

// Gives up the cached surface; si_get_image_surface builds another when it is next asked for.
void drop_surface(t_sketch_image *x) {
  if (x->surface) jgraphics_surface_destroy(x->surface);
  x->surface = nullptr;
}

// Writes the picture with its colours multiplied by alpha, keeping alpha itself. The shift divides
// by 256, so 200 at alpha 128 gives 100, and a full 255 at alpha 255 gives 254. out must have the
// row stride and height of n.
void premultiply_into(t_sketch_native_image *n, unsigned char *out) {
  for (int32_t y = 0; y < n->height; ++y) {
    const unsigned char *s = n->data + (size_t)y * (size_t)n->rowstride;
    unsigned char *d = out + (size_t)y * (size_t)n->rowstride;
    for (int32_t i = 0; i < n->width; ++i, s += 4, d += 4) {
      const unsigned a = s[3];
      d[0] = (unsigned char)((s[0] * a) >> 8), d[1] = (unsigned char)((s[1] * a) >> 8),
      d[2] = (unsigned char)((s[2] * a) >> 8), d[3] = (unsigned char)a;
    }
  }
}

// After a change of the pixels: the cached surface shows the picture again.
void changed(t_sketch_image *x) {
  if (!x->surface) return;
  // Without a picture there is nothing to show, and the lines below read x->native.
  if (!x->native) {
    drop_surface(x);
    return;
  }
  t_qor_int stride = 0, pixel = 0;
  unsigned char *data = jgraphics_image_surface_lockpixels(x->surface, 0, 0, x->native->width, x->native->height,
                                                           &stride, &pixel);
  // The surface can be refilled in place only if its size and stride equal those of the picture,
  // because premultiply_into steps through both with one stride. Otherwise it is dropped and made
  // again on demand.
  const bool same = data && stride == x->native->rowstride &&
                    jgraphics_image_surface_get_width(x->surface) == x->native->width &&
                    jgraphics_image_surface_get_height(x->surface) == x->native->height;
  if (same) premultiply_into(x->native, data);
  // The lock is released before the surface may be dropped.
  if (data) jgraphics_image_surface_unlockpixels(x->surface, data);
  if (!same) drop_surface(x);
}

// Takes ownership of n and frees the old picture, so whatever is read from the old one must be
// finished before the call. The size follows n.
void replace_native(t_sketch_image *x, t_sketch_native_image *n) {
  sketch_native_image_free(x->native);
  x->native = n;
  if (n) x->size[0] = n->width, x->size[1] = n->height;
  changed(x);
}

// Starts a blank picture of x->size, black with alpha 255; the old pixels are lost. If memory runs
// out x->native stays null, which callers have to check.
void rebuild(t_sketch_image *x) {
  drop_surface(x);
  sketch_native_image_free(x->native);
  x->native = sketch_native_image_new(x->size[0], x->size[1]);
  if (!x->native) {
    error("sketch_image: could not create image");
    return;
  }
  sketch_native_image_clearchar(x->native, 0, 0, 0, 255);
}

// Replaces the picture with the one in a file. A file that is not found is reported and gives 0, a
// failure to open gives -1, and both leave the present picture alone.
long fromfile(t_sketch_image *x, t_symbol *name) {
  char filename[QOR_PATH_CHARS];
  snprintf(filename, sizeof filename, "%s", name->s_name);
  short path = 0;
  t_qor_uint type = 0;
  if (locatefile_extended(filename, &path, &type, nullptr, 0)) {
    error("sketch_image: can't find file %s", name->s_name);
    return 0;
  }
  t_qti_extra *extra = qti_extra_new();
  t_qti_world *world = nullptr;
  t_qor_err err = qtimage_open(filename, path, &world, extra);
  qti_extra_free(extra);
  if (err == -108) {
    error("sketch_image: not enough memory to open %s", name->s_name);
    return -1;
  }
  if (err) {
    error("sketch_image: %s error %d opening file", name->s_name, (int)err);
    return -1;
  }
  if (world) {
    // The rectangle is ordered top, left, bottom, right.
    const long w = world->rect[3] - world->rect[1], h = world->rect[2] - world->rect[0];
    t_sketch_native_image *n = sketch_native_image_new(w, h);
    if (n) {
      for (long y = 0; y < h; ++y)
        for (long i = 0; i < w; ++i) {
          const unsigned char *s = world->data + (size_t)y * (size_t)world->rowbytes + (size_t)i * 4;
          unsigned char *d = n->data + (size_t)y * (size_t)n->rowstride + (size_t)i * 4;
          // The decoded pixels have alpha first, then red, green and blue. The native image stores
          // blue, green, red and alpha, so the four bytes are reversed.
          d[0] = s[3], d[1] = s[2], d[2] = s[1], d[3] = s[0];
        }
      replace_native(x, n);
    }
    // The pixels have been copied by now, and the decoded image is freed whether or not the new
    // picture could be made.
    qtimage_world_free(world);
    if (n) return 0;
  }
  // Reached when the file gave no picture or there was no memory for it. An existing picture is
  // kept; an object without one gets a blank.
  if (!x->native) rebuild(x);
  return 0;
}

// The result still belongs to o and must not be freed here.
t_sketch_native_image *native_of(t_object *o) {
  return (t_sketch_native_image *)object_method(o, gensym("getnative"));
}

// Takes the size and pixels of another object: a sketch_image, a sketch, or an mgraphics surface
// or pattern. Other classes, and sources without pixels in the first two cases, give a blank
// picture and -1.
long fromobject(t_sketch_image *x, t_object *o) {
  t_symbol *cls = object_classname(o);
  if (cls == gensym("sketch_image") || cls == gensym("sketch")) {
    const bool twice = cls == gensym("sketch") && object_attr_getlong(o, gensym("fsaa"));
    t_sketch_native_image *src = native_of(o);
    if (src && src->data) {
      // An antialiased sketch is twice as large each way, so its size is halved: 640 by 480
      // becomes 320 by 240.
      x->size[0] = twice ? src->width / 2 : src->width;
      x->size[1] = twice ? src->height / 2 : src->height;
      // This frees the present picture of x, so the source must not be x itself.
      rebuild(x);
      if (!x->native) return -1;
      for (int32_t y = 0; y < x->size[1]; ++y)
        for (int32_t i = 0; i < x->size[0]; ++i) {
          unsigned char *d = x->native->data + (size_t)y * (size_t)x->native->rowstride + (size_t)i * 4;
          if (!twice) {
            memcpy(d, src->data + (size_t)y * (size_t)src->rowstride + (size_t)i * 4, 4);
          } else {
            const unsigned char *a = src->data + (size_t)(2 * y) * (size_t)src->rowstride + (size_t)(2 * i) * 4;
            const unsigned char *b = a + src->rowstride;
            // Each colour is the mean of a 2 by 2 block, rounded down: 10, 20, 30 and 41 add up to
            // 101 and give 25. Alpha is left out because it is set just below.
            for (int k = 0; k < 3; ++k) d[k] = (unsigned char)((a[k] + a[4 + k] + b[k] + b[4 + k]) >> 2);
          }
          // A sketch is taken as fully opaque, whatever its drawing left in alpha.
          if (cls == gensym("sketch")) d[3] = 255;
        }
      return 0;
    }
  } else if (cls == gensym("mgraphics") || cls == gensym("mgraphics_pattern")) {
    auto *s = (t_jsurface *)object_method(o, gensym("get_surface_private"));
    if (!s) return 0;
    const t_qor_int w = jgraphics_image_surface_get_width(s), h = jgraphics_image_surface_get_height(s);
    t_qor_int stride = 0, pixel = 0;
    const unsigned char *data = jgraphics_image_surface_lockpixels_readonly(s, 0, 0, w, h, &stride, &pixel);
    // Only four-byte pixels can be copied directly. A successful lock is released on this way out
    // too.
    if (!data || pixel != 4) {
      if (data) jgraphics_image_surface_unlockpixels_readonly(s, data);
      return 0;
    }
    x->size[0] = w, x->size[1] = h;
    rebuild(x);
    if (x->native)
      for (t_qor_int y = 0; y < h; ++y)
        memcpy(x->native->data + (size_t)y * (size_t)x->native->rowstride, data + (size_t)y * (size_t)stride,
               (size_t)w * 4);
    jgraphics_image_surface_unlockpixels_readonly(s, data);
    return 0;
  }
  rebuild(x);
  return -1;
}

// Accepts an optional file name or source object, then an optional width and height. With no
// numbers the size is 32 by 32, and a lone width is used for the height as well. A source that
// loads replaces this size with its own.
void *si_new(t_symbol *, long ac, t_atom *av) {
  auto *x = (t_sketch_image *)object_alloc(s_class);
  if (!x) return nullptr;
  x->size[0] = x->size[1] = 32;
  t_symbol *file = nullptr;
  t_object *source = nullptr;
  long first = 0;
  if (ac > 0 && atom_gettype(av) == A_SYM) file = atom_getsym(av), first = 1;
  else if (ac > 0 && atom_gettype(av) == A_OBJ) source = (t_object *)atom_getobj(av), first = 1;
  if (ac > first) {
    // Sizes below 1 are raised to 1.
    x->size[0] = std::max<t_qor_int>(1, atom_getlong(av + first));
    x->size[1] = ac > first + 1 ? std::max<t_qor_int>(1, atom_getlong(av + first + 1)) : x->size[0];
  }
  if (source)
    fromobject(x, source);
  else if (file)
    fromfile(x, file);
  else
    rebuild(x);
  return x;
}

void si_free(t_sketch_image *x) {
  drop_surface(x);
  sketch_native_image_free(x->native);
}

t_qor_err size_get(t_sketch_image *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(2, ac, av, &alloc)) return QOR_ERR_GENERIC;
  atom_setlong(*av, x->size[0]);
  atom_setlong(*av + 1, x->size[1]);
  return QOR_ERR_NONE;
}
// Setting the size throws the pixels away and starts a blank picture; si_scale is the way to
// resize with the content kept. One number makes a square.
t_qor_err size_set(t_sketch_image *x, t_object *, long ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_NONE;
  x->size[0] = atom_getlong(av);
  x->size[1] = ac > 1 ? atom_getlong(av + 1) : x->size[0];
  rebuild(x);
  return QOR_ERR_NONE;
}

t_qor_err si_read(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  if (ac < 1 || atom_gettype(av) != A_SYM) return QOR_ERR_GENERIC;
  return fromfile(x, atom_getsym(av));
}

void si_setpixel(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  sketch_native_image_setpixelfloat(x->native, arg_long(ac, av, 0), arg_long(ac, av, 1), (float)arg(ac, av, 2),
                                    (float)arg(ac, av, 3), (float)arg(ac, av, 4), (float)arg(ac, av, 5, 1));
  // The whole cached surface is recomputed after a single pixel, so setting many pixels is cheaper
  // while no surface exists.
  changed(x);
}

t_qor_err si_getpixel(t_sketch_image *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (!rv || !x->native) return QOR_ERR_GENERIC;
  // Opaque black is the answer if the call below writes nothing.
  float c[4] = {0, 0, 0, 1};
  sketch_native_image_getpixelfloat(x->native, arg_long(ac, av, 0), arg_long(ac, av, 1), c, c + 1, c + 2, c + 3);
  t_atom a[4];
  for (int k = 0; k < 4; ++k) atom_setfloat(a + k, c[k]);
  atom_setobj(rv, atomarray_new(4, a));
  return QOR_ERR_NONE;
}

void si_clear(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  sketch_native_image_clearfloat(x->native, (float)arg(ac, av, 0), (float)arg(ac, av, 1), (float)arg(ac, av, 2),
                                 (float)arg(ac, av, 3, 1));
  changed(x);
}

void si_clearchannel(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  sketch_native_image_clearchannelfloat(x->native, sketch_native_image_channel_sym2int(arg_sym(ac, av, 0, "red")),
                                        (float)arg(ac, av, 1, 1));
  changed(x);
}

void si_adjustchannel(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  sketch_native_image_adjustchannel(x->native, sketch_native_image_channel_sym2int(arg_sym(ac, av, 0, "red")),
                                    arg(ac, av, 1, 1), arg(ac, av, 2, 0));
  changed(x);
}

void si_flip(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  sketch_native_image_flip(x->native, arg_long(ac, av, 0, 1), arg_long(ac, av, 1, 1));
  changed(x);
}

void si_swapxy(t_sketch_image *x, t_symbol *, long, t_atom *) {
  if (!x->native) return;
  // Rows and columns trade places, so a 300 by 200 picture needs a new 200 by 300 one. If it
  // cannot be made the old one stays.
  t_sketch_native_image *n = sketch_native_image_new(x->native->height, x->native->width);
  if (!n) return;
  sketch_native_image_swapxy(n, x->native);
  replace_native(x, n);
}

void si_scale(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  if (ac < 1 || !x->native) return;
  // Each side is at least 4, and a missing height copies the width: "scale 2" gives 4 by 4.
  const t_qor_int w = std::max<t_qor_int>(4, atom_getlong(av));
  const t_qor_int h = std::max<t_qor_int>(4, ac > 1 ? atom_getlong(av + 1) : atom_getlong(av));
  t_sketch_native_image *n = sketch_native_image_new(w, h);
  if (!n) return;
  t_bitwrap src, dst;
  // Both descriptions point into the images' own memory, so neither image may be freed before the
  // resampling is done.
  sketch_native_image_to_bitwrap(x->native, &src);
  sketch_native_image_to_bitwrap(n, &dst);
  // A failed resample leaves the new memory uncleared: keep the old picture.
  if (bitwrap_interp(&src, &dst, bitwrap_filter_default(), 0) != 0) {
    sketch_native_image_free(n);
    return;
  }
  replace_native(x, n);
}

// Serves copypixels and blendpixels, told apart by the message name. The source may be a
// sketch_image or a sketch; other objects are ignored.
void copy_or_blend(t_sketch_image *x, t_symbol *s, long ac, t_atom *av) {
  if (ac < 1 || atom_gettype(av) != A_OBJ || !atom_getobj(av) || !x->native) return;
  t_object *o = (t_object *)atom_getobj(av);
  t_symbol *cls = object_classname(o);
  if (cls != gensym("sketch_image") && cls != gensym("sketch")) return;
  t_sketch_native_image *src = native_of(o);
  const bool blend = s == gensym("blendpixels");
  long i = 1;
  // Only blendpixels carries an opacity, and reading it moves i on by one, so the six numbers that
  // follow start at argument 2 instead of 1.
  const double opacity = blend ? arg(ac, av, i++, 1) : 1;
  t_qor_int v[6];
  for (long k = 0; k < 6; ++k) v[k] = arg_long(ac, av, i + k);
  t_qor_int flags = blend ? SKETCH_COPY_BLEND : 0;
  if (cls == gensym("sketch")) {
    // Matches fromobject: the alpha of a sketch is not used, and an antialiased one is marked as
    // double size.
    flags |= SKETCH_COPY_IGNORE_ALPHA;
    if (object_attr_getlong(o, gensym("fsaa"))) flags |= SKETCH_COPY_SOURCE_DOUBLE;
  }
  // v[4] and v[5] are passed as the size on both sides, so the message has no way to ask for
  // scaling.
  sketch_native_image_copypixels(x->native, src, flags, v[0], v[1], v[4], v[5], v[2], v[3], v[4], v[5], opacity);
  changed(x);
}

t_qor_err channel_copy(t_sketch_image *x, t_symbol *s, long ac, t_atom *av) {
  if (ac < 1 || atom_gettype(av) != A_OBJ || !atom_getobj(av)) return QOR_ERR_GENERIC;
  t_object *o = (t_object *)atom_getobj(av);
  if (object_classname(o) != gensym("sketch_image")) return QOR_ERR_GENERIC;
  const bool blend = s == gensym("blendchannel");
  long i = 1;
  // As in copy_or_blend, the extra number of the blend form shifts the arguments after it.
  const double amount = blend ? arg(ac, av, i++, 1) : 1;
  // The message names the source channel first and the destination second, while the call below
  // takes them the other way round.
  const t_qor_int sc = sketch_native_image_channel_sym2int(arg_sym(ac, av, i, "red"));
  const t_qor_int dc = sketch_native_image_channel_sym2int(arg_sym(ac, av, i + 1, "red"));
  // A negative index marks a name that is no channel.
  if (sc < 0 || dc < 0) return QOR_ERR_GENERIC;
  t_qor_int flags = (arg_long(ac, av, i + 2) ? SKETCH_CHANNEL_INVERT : 0) | (blend ? SKETCH_COPY_BLEND : 0);
  t_qor_int r = sketch_native_image_copychannel(x->native, ((t_sketch_image *)o)->native, flags, dc, sc, amount);
  changed(x);
  return r;
}

// Sets alpha from the distance of each pixel to a key colour. The arguments are the key's red,
// green and blue, the tolerance, the width of the fade, the alpha inside and the alpha outside,
// which defaults to 1.
void si_alphachroma(t_sketch_image *x, t_symbol *, long ac, t_atom *av) {
  if (!x->native) return;
  auto unit = [](double v) { return v < 0 ? 0 : v > 1 ? 1 : v; };
  const long kr = (long)(unit(arg(ac, av, 0)) * 255), kg = (long)(unit(arg(ac, av, 1)) * 255),
             kb = (long)(unit(arg(ac, av, 2)) * 255);
  // These two are not limited to 1, because the distance adds three channels and reaches 765. A
  // tolerance of 3 gives 768 and covers every colour.
  const long T = (long)(fabs(arg(ac, av, 3)) * 256), F = (long)(fabs(arg(ac, av, 4)) * 256);
  const long I = (long)(unit(arg(ac, av, 5)) * 255), O = (long)(unit(arg(ac, av, 6, 1)) * 255);
  t_sketch_native_image *n = x->native;
  for (int32_t y = 0; y < n->height; ++y) {
    unsigned char *p = n->data + (size_t)y * (size_t)n->rowstride;
    for (int32_t i = 0; i < n->width; ++i, p += 4) {
      const long d = labs(p[2] - kr) + labs(p[1] - kg) + labs(p[0] - kb);
      // Up to T the alpha is I, from T + F on it is O, and it runs in a straight line between.
      // With T 25, F 51, I 0 and O 255, a distance of 50 gives 25 * 256 / 51 = 125, then 125 * 255
      // >> 8 = 124. When F is 0 the first two cases cover all distances, so the division is not
      // reached.
      long a;
      if (d <= T)
        a = I;
      else if (d >= T + F)
        a = O;
      else
        a = I + (((((d - T) * 256) / F) * (O - I)) >> 8);
      p[3] = (unsigned char)std::clamp(a, 0L, 255L);
    }
  }
  changed(x);
}

// The matrix/video family is not on this system.
t_qor_err si_namedmatrix(t_sketch_image *, t_symbol *, long, t_atom *) { return QOR_ERR_GENERIC; }

// Lends out the picture without giving it away. Messages such as read, scale, swapxy or a new size
// free it, so callers should ask again instead of keeping the pointer.
void *si_getnative(t_sketch_image *x) { return x->native; }

// Builds the surface on first request and returns the same one afterwards; changed() keeps it up
// to date. x keeps ownership of it.
void *si_get_image_surface(t_sketch_image *x) {
  if (x->surface || !x->native) return x->surface;
  const size_t bytes = (size_t)x->native->rowstride * (size_t)x->native->height;
  auto *block = new SurfaceBlock{(unsigned char *)sysmem_newptr(bytes), x->native->rowstride, x->native->height};
  if (!block->data) {
    delete block;
    return nullptr;
  }
  premultiply_into(x->native, block->data);
  // From here the surface owns the block and frees it through release_block.
  x->surface = jgraphics_image_surface_create_for_data_premult(block->data, 0, x->native->width, x->native->height,
                                                               x->native->rowstride, release_block, block);
  // Without a surface nobody else would free the block.
  if (!x->surface) release_block(block);
  return x->surface;
}

}  // namespace

// Describes the image's pixels without copying them, so b is usable only as long as x keeps its
// memory.
t_qor_int sketch_native_image_to_bitwrap(t_sketch_native_image *x, t_bitwrap *b) {
  if (!x || !b) return -1;
  bitwrap_set(b, x->data, x->width, x->height, x->rowstride, 4, 8);
  b->reserved[1] = 0;
  return 0;
}

// Registers the class once; later calls return at the first line.
void sketch_image_init(void) {
  if (s_class) return;
  t_class *c = class_new("sketch_image", as_method(si_new), as_method(si_free), sizeof(t_sketch_image), nullptr,
                         A_GIMME, 0);
  class_obexoffset_set(c, offsetof(t_sketch_image, obex));
  class_addattr(c, attr_offset_array_new("size", gensym("long"), 2, 0, as_method(size_get), as_method(size_set), 0,
                                         offsetof(t_sketch_image, size)));
  class_addmethod(c, as_method(si_read), "read", A_GIMME, 0);
  class_addmethod(c, as_method(si_setpixel), "setpixel", A_GIMME, 0);
  class_addmethod(c, as_method(si_getpixel), "getpixel", A_GIMMERET, 0);
  class_addmethod(c, as_method(si_clear), "clear", A_GIMME, 0);
  class_addmethod(c, as_method(si_clearchannel), "clearchannel", A_GIMME, 0);
  class_addmethod(c, as_method(si_alphachroma), "alphachroma", A_GIMME, 0);
  // Both names lead to one function, which reads the name to choose between copying and blending.
  // The two channel messages below work the same way.
  class_addmethod(c, as_method(copy_or_blend), "blendpixels", A_GIMME, 0);
  class_addmethod(c, as_method(copy_or_blend), "copypixels", A_GIMME, 0);
  class_addmethod(c, as_method(channel_copy), "blendchannel", A_GIMMERET, 0);
  class_addmethod(c, as_method(channel_copy), "copychannel", A_GIMMERET, 0);
  class_addmethod(c, as_method(si_flip), "flip", A_GIMME, 0);
  class_addmethod(c, as_method(si_adjustchannel), "adjustchannel", A_GIMME, 0);
  class_addmethod(c, as_method(si_swapxy), "swapxy", A_GIMME, 0);
  class_addmethod(c, as_method(si_scale), "scale", A_GIMME, 0);
  class_addmethod(c, as_method(si_namedmatrix), "fromnamedmatrix", A_GIMMERET, 0);
  class_addmethod(c, as_method(si_namedmatrix), "tonamedmatrix", A_GIMMERET, 0);
  // These two return raw pointers for other code in the program, such as native_of, and are not
  // meant to be sent as ordinary messages.
  class_addmethod(c, as_method(si_getnative), "getnative", A_CANT, 0);
  class_addmethod(c, as_method(si_get_image_surface), "get_image_surface", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_class = c;
}
