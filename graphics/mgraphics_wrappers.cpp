// The classes that carry the drawing API's patterns, paths and SVG drawings
// in atoms.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "graphics/jgraphics.h"
#include "graphics/mgraphics.h"

using qor_method::as_method;

namespace {

// These stay null until wrapper_classes_init has run, and the constructors allocate from them, so
// that call must come before any wrapper is made. s_pattern also serves as the mark that the setup
// was done.
t_class *s_pattern, *s_path, *s_svg;

double num(long ac, const t_atom *av, long i, double d = 0) {
  if (i >= ac) return d;
  return atom_gettype(av + i) == A_SYM ? 0 : atom_getfloat(av + i);
}

// The atoms are ignored and no pattern is made here; pattern_wrap puts it in afterwards. An object
// created by name alone has none, which is why the methods below test for it.
void *pattern_new(t_symbol *, long, t_atom *) { return object_alloc(s_pattern); }
void pattern_free(t_mgraphics_pattern *x) {
  if (x->pattern) jgraphics_pattern_destroy(x->pattern);
}
void *path_new(t_symbol *, long, t_atom *) { return object_alloc(s_path); }
void path_free(t_mgraphics_path *x) { jgraphics_path_destroy(x->path); }

// The atoms are offset, red, green, blue and alpha. Only alpha defaults to 1, so "0.5 1 0 0" puts
// an opaque red in the middle.
void add_color_stop(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av) {
  if (ac < 1 || !x->pattern) return;
  jgraphics_pattern_add_color_stop_rgba(x->pattern, num(ac, av, 0), num(ac, av, 1), num(ac, av, 2), num(ac, av, 3),
                                        num(ac, av, 4, 1));
}

t_qor_err answer_sym(t_atom *rv, const char *name) {
  if (!rv) return QOR_ERR_GENERIC;
  atom_setsym(rv, gensym(name));
  return QOR_ERR_NONE;
}
t_qor_err get_type(t_mgraphics_pattern *x, t_symbol *, long, t_atom *, t_atom *rv) {
  static const char *const names[] = {"solid", "surface", "linear", "radial"};
  t_qor_int t = x->pattern ? jgraphics_pattern_get_type(x->pattern) : 0;
  return answer_sym(rv, names[t >= 0 && t < 4 ? t : 0]);
}
// The position of a word is the extend code itself, and both the setter and the getter rely on it,
// so the order must stay in step with the drawing API.
const char *const kExtends[] = {"none", "repeat", "reflect", "pad"};
void set_extend(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av) {
  if (!x->pattern) return;
  // An unknown word, a number or an empty message leaves 0 and so sets "none" rather than keeping
  // the present mode. "reflect" ends the loop with 2.
  t_qor_int e = 0;
  for (t_qor_int i = 0; i < 4; ++i)
    if (ac > 0 && atom_gettype(av) == A_SYM && atom_getsym(av) == gensym(kExtends[i])) e = i;
  jgraphics_pattern_set_extend(x->pattern, e);
}
t_qor_err get_extend(t_mgraphics_pattern *x, t_symbol *, long, t_atom *, t_atom *rv) {
  t_qor_int e = x->pattern ? jgraphics_pattern_get_extend(x->pattern) : 0;
  return answer_sym(rv, kExtends[e >= 0 && e < 4 ? e : 0]);
}
void set_matrix(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av) {
  if (!x->pattern) return;
  // The defaults are those of the identity matrix, so an empty message resets the pattern's matrix
  // and a lone 2 gives 2 0 0 1 0 0. The atoms have the same order as the answer of get_matrix.
  const t_jmatrix m = {num(ac, av, 0, 1), num(ac, av, 1), num(ac, av, 2), num(ac, av, 3, 1), num(ac, av, 4),
                       num(ac, av, 5)};
  jgraphics_pattern_set_matrix(x->pattern, &m);
}
t_qor_err get_matrix(t_mgraphics_pattern *x, t_symbol *, long, t_atom *, t_atom *rv) {
  t_jmatrix m = {1, 0, 0, 1, 0, 0};
  if (x->pattern) jgraphics_pattern_get_matrix(x->pattern, &m);
  const double v[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  return mgraphics_impl::answer_doubles(rv, v, 6);
}
void translate(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av) {
  if (x->pattern) jgraphics_pattern_translate(x->pattern, num(ac, av, 0), num(ac, av, 1));
}
void scale(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av) {
  // Each factor has its own default of 1, so a single number scales x only: 2 means 2 by 1, not 2
  // by 2.
  if (x->pattern) jgraphics_pattern_scale(x->pattern, num(ac, av, 0, 1), num(ac, av, 1, 1));
}
void rotate(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av) {
  if (x->pattern) jgraphics_pattern_rotate(x->pattern, num(ac, av, 0));
}
void identity(t_mgraphics_pattern *x) {
  if (x->pattern) jgraphics_pattern_identity_matrix(x->pattern);
}
void *pattern_surface(t_mgraphics_pattern *x) { return x->pattern ? jgraphics_pattern_get_surface(x->pattern) : nullptr; }

// Tells XML text from a file name by content alone. The closing tag test also accepts markup whose
// root is spelled another way, such as "<Svg></Svg>", while a name like "art/logo.svg" matches
// none of the three.
bool looks_like_svg(const char *text) { return strstr(text, "<svg") || strstr(text, "<SVG") || strstr(text, "</"); }

void *svg_new(t_symbol *, long ac, t_atom *av) {
  auto *x = (t_mgraphics_svg *)object_alloc(s_svg);
  if (!x || ac < 1 || atom_gettype(av) != A_SYM) return x;
  const char *text = atom_getsym(av)->s_name;
  if (looks_like_svg(text)) {
    x->svg = jsvg_create_from_xmlstring(text);
    if (!x->svg) error("could not create svg object from XML string");
  } else {
    char name[2048];
    // The symbol's text is shared by everyone using that symbol, so the search works on a copy.
    // Names over 2047 characters are cut. A nonzero result means not found; otherwise path holds
    // the folder that goes with name.
    snprintf(name, sizeof name, "%s", text);
    short path = 0;
    t_qor_uint type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0)) {
      error("could not locate svg file: %s", name);
    } else {
      x->svg = jsvg_create_from_file(name, path);
      if (!x->svg) error("could not create svg object for file: %s", name);
    }
  }
  // A failed load still returns an object, with no drawing in it. Callers learn of the failure
  // from loaded or from a null svg_of, not from a null object.
  x->loaded = x->svg ? 1 : 0;
  return x;
}
void svg_free(t_mgraphics_svg *x) {
  if (x->svg) jsvg_destroy(x->svg);
}
t_qor_err svg_size_get(t_mgraphics_svg *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(2, ac, av, &alloc)) return QOR_ERR_GENERIC;
  // Without a drawing the size is answered as 0 and 0, and the getter still succeeds.
  double w = 0, h = 0;
  if (x->svg) jsvg_get_size(x->svg, &w, &h);
  atom_setfloat(*av, w);
  atom_setfloat(*av + 1, h);
  return QOR_ERR_NONE;
}

}  // namespace

namespace mgraphics_impl {

// Takes ownership of p in every case: if the wrapper cannot be made, the pattern is destroyed
// here, so the caller must not touch p afterwards. The object is created by class name, which
// needs the class to be registered.
t_object *pattern_wrap(t_jpattern *p) {
  auto *x = (t_mgraphics_pattern *)object_new_typed(gensym("nobox"), gensym("mgraphics_pattern"), 0, nullptr);
  if (x) x->pattern = p;
  else if (p) jgraphics_pattern_destroy(p);
  return (t_object *)x;
}
t_object *path_wrap(t_jpath *p) {
  auto *x = (t_mgraphics_path *)object_new_typed(gensym("nobox"), gensym("mgraphics_path"), 0, nullptr);
  if (x) x->path = p;
  else jgraphics_path_destroy(p);
  return (t_object *)x;
}
// An atom can carry an object of some other class, so the class name is compared before the cast.
// The pattern returned still belongs to the wrapper and must not be destroyed by the caller.
t_jpattern *pattern_of(t_object *o) {
  return o && object_classname(o) == gensym("mgraphics_pattern") ? ((t_mgraphics_pattern *)o)->pattern : nullptr;
}
t_jpath *path_of(t_object *o) {
  return o && object_classname(o) == gensym("mgraphics_path") ? ((t_mgraphics_path *)o)->path : nullptr;
}
t_jsvg *svg_of(t_object *o) {
  return o && object_classname(o) == gensym("mgraphics_svg") ? ((t_mgraphics_svg *)o)->svg : nullptr;
}

void wrapper_classes_init() {
  // Repeated calls do nothing, which keeps the three classes from being registered twice.
  if (s_pattern) return;
  t_class *c = class_new("mgraphics_pattern", as_method(pattern_new), as_method(pattern_free),
                         sizeof(t_mgraphics_pattern), nullptr, A_GIMME, 0);
  class_addmethod(c, as_method(add_color_stop), "add_color_stop_rgba", A_GIMME, 0);
  class_addmethod(c, as_method(get_type), "get_type", A_GIMMERET, 0);
  class_addmethod(c, as_method(set_extend), "set_extend", A_GIMME, 0);
  class_addmethod(c, as_method(get_extend), "get_extend", A_GIMMERET, 0);
  class_addmethod(c, as_method(set_matrix), "set_matrix", A_GIMME, 0);
  class_addmethod(c, as_method(get_matrix), "get_matrix", A_GIMMERET, 0);
  class_addmethod(c, as_method(translate), "translate", A_GIMME, 0);
  class_addmethod(c, as_method(scale), "scale", A_GIMME, 0);
  class_addmethod(c, as_method(rotate), "rotate", A_GIMME, 0);
  class_addmethod(c, as_method(identity), "identity_matrix", 0);
  class_addmethod(c, as_method(pattern_surface), "get_surface_private", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_pattern = c;
  c = class_new("mgraphics_path", as_method(path_new), as_method(path_free), sizeof(t_mgraphics_path), nullptr,
                A_GIMME, 0);
  class_register(gensym("nobox"), c);
  s_path = c;
  c = class_new("mgraphics_svg", as_method(svg_new), as_method(svg_free), sizeof(t_mgraphics_svg), nullptr, A_GIMME,
                0);
  // Of the three wrappers only this one has attributes, and so it alone has an obex field, whose
  // offset is set before they are added.
  class_obexoffset_set(c, offsetof(t_mgraphics_svg, obex));
  class_addattr(c, attr_offset_new("loaded", gensym("long"), 0, nullptr, nullptr, offsetof(t_mgraphics_svg, loaded)));
  // The size is worked out by svg_size_get on each query and has no field in the struct, while
  // loaded is read straight from its field.
  class_addattr(c, attr_offset_array_new("size", gensym("float"), 2, 0x202, as_method(svg_size_get), nullptr, 0, 0));
  class_register(gensym("nobox"), c);
  s_svg = c;
}

}  // namespace mgraphics_impl
