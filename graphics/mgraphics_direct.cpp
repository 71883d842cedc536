// The mgraphics messages outside the drawing table: paths, text, patterns,
// matrices, images, SVG drawings and queries answered through return atoms.
#include <math.h>

#include <algorithm>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics.h"
#include "graphics/mgraphics.h"
#include "graphics/graphics_hooks.h"

using qor_method::as_method;
using namespace mgraphics_impl;

// The surface of the image named or given by the first atoms.
t_jsurface *mgraphics_image_surface_from_args(long *ac, t_atom **av, t_object **temporary) {
  *temporary = nullptr;
  if (*ac < 1) return nullptr;
  // The leading word is optional, so "vyx_matrix foo 0 0 10 10" and "foo 0 0 10 10" both reach the
  // lookup with foo first. The count is tested again after the skip because the word on its own
  // leaves nothing to read.
  if (atom_gettype(*av) == A_SYM && atom_getsym(*av) == gensym("vyx_matrix")) ++*av, --*ac;
  if (*ac < 1) return nullptr;
  t_object *o = nullptr;
  if (atom_gettype(*av) == A_SYM) {
    o = (t_object *)object_findregistered(gensym("glimra"), atom_getsym(*av));
    // A name with no registered object is used to build an image from that single atom. The new
    // object is handed back through temporary, and the caller must free it, but only after its
    // last use of the returned surface.
    if (!o) o = *temporary = (t_object *)object_new_typed(gensym("nobox"), gensym("sketch_image"), 1, *av);
  } else if (atom_gettype(*av) == A_OBJ) {
    o = (t_object *)atom_getobj(*av);
  }
  // The image atom is consumed whatever its type, so the caller's own count and pointer now start
  // at the numbers that follow it. A number in this place is consumed too and yields no surface.
  ++*av, --*ac;
  return o ? (t_jsurface *)object_method(o, gensym("get_image_surface")) : nullptr;
}

namespace {

// A missing atom gives the default d, but a symbol that is present gives 0 even when d is
// something else. As alpha with default 1, no atom means opaque and a stray word means 0.
double num(long ac, const t_atom *av, long i, double d = 0) {
  if (i >= ac || atom_gettype(av + i) == A_SYM) return i >= ac ? d : 0;
  return atom_getfloat(av + i);
}

// Without a return atom the answer is dropped.
t_qor_err answer_object(t_atom *rv, t_object *o) {
  // Nothing to hand over counts as success and leaves rv untouched. With no rv the new wrapper is
  // freed at once, and its class's free method then destroys the pattern or path it owns.
  if (!o) return QOR_ERR_NONE;
  if (!rv) {
    object_free(o);
    return QOR_ERR_NONE;
  }
  atom_setobj(rv, o);
  return QOR_ERR_NONE;
}

t_qor_err copy_path(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv) {
  if (!x->jgraphics) return QOR_ERR_GENERIC;
  t_jpath *p = jgraphics_copy_path(x->jgraphics);
  if (!p) return QOR_ERR_GENERIC;
  return answer_object(rv, path_wrap(p));
}

// Anything but a path wrapper is ignored, because path_of checks the class name before giving out
// the path. The wrapper keeps its path, so the same object can be appended again.
void append_path(t_mgraphics *x, t_symbol *, long ac, t_atom *av) {
  if (!x->jgraphics || ac < 1 || atom_gettype(av) != A_OBJ) return;
  if (t_jpath *p = path_of((t_object *)atom_getobj(av))) jgraphics_append_path(x->jgraphics, p);
}

t_qor_err get_current_point(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv) {
  double p[2] = {0, 0};
  if (x->jgraphics) jgraphics_get_current_point(x->jgraphics, p, p + 1);
  // The conversion also runs when there is no context. The zero point is then the top left corner,
  // which on a 200 x 100 object is answered as -2 and 1.
  if (x->relative_coords)
    p[0] = mgraphics_convert_horz_to_relative(x, p[0]), p[1] = mgraphics_convert_vert_to_relative(x, p[1]);
  return answer_doubles(rv, p, 2);
}

void select_font_face(t_mgraphics *x, t_symbol *, long ac, t_atom *av) {
  if (!x->jgraphics || ac < 1 || atom_gettype(av) != A_SYM) return;
  t_qor_int slant = 0, weight = 0;
  // Only the two atoms after the face name are looked at, in either order, so "bold italic" and
  // "italic bold" both set both flags. Numbers and unknown words leave the normal setting in
  // place.
  for (long i = 1; i < 3 && i < ac; ++i) {
    if (atom_gettype(av + i) != A_SYM) continue;
    if (atom_getsym(av + i) == gensym("italic")) slant = 1;
    if (atom_getsym(av + i) == gensym("bold")) weight = 1;
  }
  jgraphics_select_font_face(x->jgraphics, atom_getsym(av)->s_name, slant, weight);
}

t_qor_err font_extents(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv) {
  if (!x->jgraphics) return QOR_ERR_GENERIC;
  t_jfont_extents e;
  jgraphics_font_extents(x->jgraphics, &e);
  const double v[3] = {e.ascent, e.descent, e.height};
  return answer_doubles(rv, v, 3);
}

// The answer is width and then height, in the units of the context. They are not converted when
// relative coordinates are on.
t_qor_err text_measure(t_mgraphics *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (!x->jgraphics || ac < 1 || atom_gettype(av) != A_SYM) return QOR_ERR_GENERIC;
  double v[2] = {0, 0};
  jgraphics_text_measure(x->jgraphics, atom_getsym(av)->s_name, v, v + 1);
  return answer_doubles(rv, v, 2);
}


t_qor_err getfontlist(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv) {
  t_qor_int count = 0;
  t_symbol **names = nullptr;
  t_qor_err err = jfont_getfontlist(&count, &names);
  if (err) return err;
  if (count <= 0 || !names) {
    object_error((t_object *)x, "no fonts available");
    if (names) sysmem_freeptr(names);
    return QOR_ERR_GENERIC;
  }
  // The list has to be built before the names array is freed, since it reads the symbol pointers
  // out of that array. This function owns the array and frees it on the empty path above as well.
  t_atomarray *list = rv ? mgraphics_fontlist_array(count, names) : nullptr;
  sysmem_freeptr(names);
  if (list) atom_setobj(rv, list);
  return QOR_ERR_NONE;
}

t_qor_err pattern_create_rgba(t_mgraphics *, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (ac < 1) return QOR_ERR_NONE;
  // Absent colour parts count as 0 and an absent alpha as 1, so the single atom 1 makes an opaque
  // red. With no atoms at all the message succeeds without an answer.
  t_jpattern *p = jgraphics_pattern_create_rgba(num(ac, av, 0), num(ac, av, 1), num(ac, av, 2), num(ac, av, 3, 1));
  return p ? answer_object(rv, pattern_wrap(p)) : QOR_ERR_NONE;
}
t_qor_err pattern_create_linear(t_mgraphics *, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (ac < 1) return QOR_ERR_NONE;
  t_jpattern *p = jgraphics_pattern_create_linear(num(ac, av, 0), num(ac, av, 1), num(ac, av, 2), num(ac, av, 3));
  return p ? answer_object(rv, pattern_wrap(p)) : QOR_ERR_NONE;
}
t_qor_err pattern_create_radial(t_mgraphics *, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (ac < 1) return QOR_ERR_NONE;
  // The six numbers are passed on in the order given, and missing ones become 0. They are not
  // converted from relative coordinates, and the same holds for the linear pattern.
  t_jpattern *p = jgraphics_pattern_create_radial(num(ac, av, 0), num(ac, av, 1), num(ac, av, 2), num(ac, av, 3),
                                                  num(ac, av, 4), num(ac, av, 5));
  return p ? answer_object(rv, pattern_wrap(p)) : QOR_ERR_NONE;
}
t_qor_err pattern_create_for_surface(t_mgraphics *, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  t_object *temp = nullptr;
  t_jsurface *s = mgraphics_image_surface_from_args(&ac, &av, &temp);
  t_jpattern *p = s ? jgraphics_pattern_create_for_surface(s) : nullptr;
  // A temporary image is released only once the pattern has been made from its surface, and it is
  // released on the failure path too. A registered image never lands in temp and so is left alone.
  if (temp) object_free(temp);
  return p ? answer_object(rv, pattern_wrap(p)) : QOR_ERR_NONE;
}

t_qor_err get_matrix(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv) {
  t_jmatrix m = {1, 0, 0, 1, 0, 0};
  if (x->jgraphics) jgraphics_get_matrix(x->jgraphics, &m);
  double v[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  // Only the two offsets are lengths; the other four entries are plain factors and stay as they
  // are. Both offsets are divided by half the height, so 50 on an object 100 high becomes 1,
  // whatever its width.
  if (x->relative_coords) v[4] = v[4] * 2 / (double)x->size[1], v[5] = v[5] * 2 / (double)x->size[1];
  return answer_doubles(rv, v, 6);
}

// One handler serves two messages and tells them apart by the message symbol. Any name other than
// user_to_device takes the inverse mapping, so a further name registered for it would do that as
// well.
t_qor_err map_point(t_mgraphics *x, t_symbol *s, long ac, t_atom *av, t_atom *rv) {
  if (!x->jgraphics) return QOR_ERR_GENERIC;
  double p[2] = {num(ac, av, 0), num(ac, av, 1)};
  if (s == gensym("user_to_device"))
    jgraphics_user_to_device(x->jgraphics, p, p + 1);
  else
    jgraphics_device_to_user(x->jgraphics, p, p + 1);
  if (x->relative_coords)
    p[0] = mgraphics_convert_horz_to_relative(x, p[0]), p[1] = mgraphics_convert_vert_to_relative(x, p[1]);
  return answer_doubles(rv, p, 2);
}

void *get_surface_private(t_mgraphics *x) { return x->jgraphics ? jgraphics_get_target(x->jgraphics) : nullptr; }

t_qor_err pop_group(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv) {
  if (!x->jgraphics) return QOR_ERR_GENERIC;
  t_jpattern *p = jgraphics_pop_group(x->jgraphics);
  return p ? answer_object(rv, pattern_wrap(p)) : QOR_ERR_NONE;
}

// A code outside 0 to 2 is answered with the first name, which is also what the getters below give
// when there is no context. Unlike answer_object, a missing rv is reported as an error here.
t_qor_err answer_name(t_atom *rv, t_qor_int v, const char *const names[3]) {
  if (!rv) return QOR_ERR_GENERIC;
  atom_setsym(rv, gensym(names[v >= 0 && v < 3 ? v : 0]));
  return QOR_ERR_NONE;
}
t_qor_err get_line_cap(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv) {
  static const char *const names[] = {"butt", "round", "square"};
  return answer_name(rv, x->jgraphics ? jgraphics_get_line_cap(x->jgraphics) : 0, names);
}
t_qor_err get_line_join(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv) {
  static const char *const names[] = {"miter", "round", "bevel"};
  return answer_name(rv, x->jgraphics ? jgraphics_get_line_join(x->jgraphics) : 0, names);
}
t_qor_err get_line_width(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv) {
  if (!x->jgraphics) return QOR_ERR_GENERIC;
  if (!rv) return QOR_ERR_NONE;
  atom_setfloat(rv, jgraphics_get_line_width(x->jgraphics));
  return QOR_ERR_NONE;
}

void image_surface_draw(t_mgraphics *x, t_symbol *, long ac, t_atom *av) {
  const long given = ac;
  t_object *temp = nullptr;
  t_jsurface *s = mgraphics_image_surface_from_args(&ac, &av, &temp);
  if (s && x->jgraphics) {
    t_rect src = {0, 0, (double)jgraphics_image_surface_get_width(s), (double)jgraphics_image_surface_get_height(s)};
    // The first four numbers after the image are the source rectangle and the next four the
    // destination. With fewer than four the whole image is the source, and with four to seven the
    // destination repeats the source.
    if (given >= 5 && ac >= 4) src = {num(ac, av, 0), num(ac, av, 1), num(ac, av, 2), num(ac, av, 3)};
    t_rect dst = src;
    if (given >= 9 && ac >= 8) dst = {num(ac, av, 4), num(ac, av, 5), num(ac, av, 6), num(ac, av, 7)};
    // Only the destination is converted, as the source is measured in the image's own pixels.
    // Width and height go through the scale conversion because they are lengths, while x and y are
    // positions with an origin.
    if (x->relative_coords) {
      dst.x = mgraphics_convert_horz_to_absolute(x, dst.x);
      dst.y = mgraphics_convert_vert_to_absolute(x, dst.y);
      dst.width = mgraphics_convert_scale_to_absolute(x, dst.width);
      dst.height = mgraphics_convert_scale_to_absolute(x, dst.height);
    }
    jgraphics_image_surface_draw(x->jgraphics, s, src, dst);
  }
  if (temp) object_free(temp);
}

void image_surface_draw_fast(t_mgraphics *x, t_symbol *, long ac, t_atom *av) {
  t_object *temp = nullptr;
  t_jsurface *s = mgraphics_image_surface_from_args(&ac, &av, &temp);
  if (s && x->jgraphics) jgraphics_image_surface_draw_fast(x->jgraphics, s);
  if (temp) object_free(temp);
}

void svg_render(t_mgraphics *x, t_symbol *, long ac, t_atom *av) {
  if (!x->jgraphics || ac < 1) return;
  // An object is drawn only if it is an SVG wrapper, and it stays with its owner. Other atoms go
  // to the constructor of mgraphics_svg, so a symbol may be XML text or a file name, and that
  // object lives for this one drawing.
  if (atom_gettype(av) == A_OBJ) {
    if (t_jsvg *svg = svg_of((t_object *)atom_getobj(av))) jsvg_render(svg, x->jgraphics);
    return;
  }
  t_object *temp = (t_object *)object_new_typed(gensym("nobox"), gensym("mgraphics_svg"), ac, av);
  if (!temp) return;
  if (t_jsvg *svg = svg_of(temp)) jsvg_render(svg, x->jgraphics);
  object_free(temp);
}

t_qor_err in_fill(t_mgraphics *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  // The arguments are checked before the context, so a short message is reported on the console
  // even when nothing can be drawn at the moment.
  if (ac < 2) {
    error("mgraphics: in_fill needs x and y args");
    return QOR_ERR_GENERIC;
  }
  if (!x->jgraphics) return QOR_ERR_GENERIC;
  if (!rv) return QOR_ERR_NONE;
  double px = num(ac, av, 0), py = num(ac, av, 1);
  if (x->relative_coords) px = mgraphics_convert_horz_to_absolute(x, px), py = mgraphics_convert_vert_to_absolute(x, py);
  atom_setlong(rv, jgraphics_in_fill(x->jgraphics, px, py));
  return QOR_ERR_NONE;
}

t_qor_err fill_extents(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv) {
  double v[4] = {0, 0, 0, 0};
  if (x->jgraphics) jgraphics_fill_extents(x->jgraphics, v, v + 1, v + 2, v + 3);
  if (x->relative_coords)
    for (int i = 0; i < 4; i += 2)
      v[i] = mgraphics_convert_horz_to_relative(x, v[i]), v[i + 1] = mgraphics_convert_vert_to_relative(x, v[i + 1]);
  return answer_doubles(rv, v, 4);
}

void redraw(t_mgraphics *x) {
  if (x->owner) graphicshook_box_redraw((t_object *)x->owner);
}

}  // namespace

t_atomarray *mgraphics_fontlist_array(t_qor_int count, t_symbol **names) {
  const t_qor_int limit = 512;
  // The cap is applied before the vector is sized: 700 names give 512 atoms. A negative count
  // passes through min unchanged and is caught by the next test.
  const t_qor_int n = std::min(count, limit);
  if (n <= 0 || !names) return nullptr;
  std::vector<t_atom> atoms((size_t)n);
  for (t_qor_int i = 0; i < n; ++i) atom_setsym(&atoms[(size_t)i], names[i]);
  return atomarray_new(n, atoms.data());
}

t_qor_err mgraphics_impl::answer_doubles(t_atom *rv, const double *v, long n) {
  if (!rv) return QOR_ERR_NONE;
  // The buffer holds six atoms, enough for a matrix, which is the longest answer given here. A
  // caller with more values needs a larger buffer first, because n is not checked.
  t_atom a[6];
  for (long i = 0; i < n; ++i) atom_setfloat(a + i, v[i]);
  atom_setobj(rv, atomarray_new(n, a));
  return QOR_ERR_NONE;
}

void mgraphics_add_direct_methods(t_class *c) {
  // The type of each row must fit the handler's parameters, since the cast to method hides them
  // from the compiler. A_GIMMERET handlers take a final return atom, A_GIMME handlers do not, and
  // type 0 passes only the object.
  const struct {
    method fn;
    const char *name;
    long type;
  } methods[] = {
      {as_method(copy_path), "copy_path", A_GIMMERET},
      {as_method(append_path), "append_path", A_GIMME},
      {as_method(get_current_point), "get_current_point", A_GIMMERET},
      {as_method(select_font_face), "select_font_face", A_GIMME},
      {as_method(font_extents), "font_extents", A_GIMMERET},
      {as_method(text_measure), "text_measure", A_GIMMERET},
      {as_method(getfontlist), "getfontlist", A_GIMMERET},
      {as_method(pattern_create_rgba), "pattern_create_rgba", A_GIMMERET},
      {as_method(pattern_create_for_surface), "pattern_create_for_surface", A_GIMMERET},
      {as_method(pattern_create_linear), "pattern_create_linear", A_GIMMERET},
      {as_method(pattern_create_radial), "pattern_create_radial", A_GIMMERET},
      {as_method(get_matrix), "get_matrix", A_GIMMERET},
      {as_method(map_point), "user_to_device", A_GIMMERET},
      {as_method(map_point), "device_to_user", A_GIMMERET},
      {as_method(get_surface_private), "get_surface_private", A_CANT},
      {as_method(pop_group), "pop_group", A_GIMMERET},
      {as_method(get_line_cap), "get_line_cap", A_GIMMERET},
      {as_method(get_line_join), "get_line_join", A_GIMMERET},
      {as_method(get_line_width), "get_line_width", A_GIMMERET},
      {as_method(image_surface_draw), "image_surface_draw", A_GIMME},
      {as_method(image_surface_draw_fast), "image_surface_draw_fast", A_GIMME},
      {as_method(svg_render), "svg_render", A_GIMME},
      {as_method(in_fill), "in_fill", A_GIMMERET},
      {as_method(fill_extents), "fill_extents", A_GIMMERET},
      {as_method(redraw), "redraw", 0},
  };
  for (const auto &m : methods) class_addmethod(c, m.fn, m.name, m.type, 0);
}
