// The mgraphics object and its table of drawing messages.
#include "graphics/mgraphics.h"

#include <math.h>
#include <stddef.h>

#include <array>
#include <utility>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics.h"

using qor_method::as_method;

namespace {

// Turns messages sent to an mgraphics object into calls on its jgraphics context.
// mgraphics_initclass must run before any look-up: it makes the selector symbols, fills the hash
// table over them and binds one instance of call_entry to each row of kTable. A message then
// reaches its row directly, or through method_info when its selector is another one, and run_entry
// checks the arguments and context, reads and converts the numbers, draws, and fills if asked.
// Handlers take the rows whose arguments are not plain numbers. The conversions rest on the
// object's size, and its owner field decides who destroys the context.
t_class *s_class;

// Conversion of one argument in relative mode: x horizontal position, y
// vertical position, l length, n negated length, - none.
struct MethodInfo {
  // Null in the rows that a handler serves. The array it receives holds six doubles, so count may
  // not exceed 6 in a row that uses it.
  void (*call)(t_jgraphics *, const double *);
  // Letter i applies to argument i. The string may be shorter than count: arguments past its end
  // stay as given, and null converts nothing.
  const char *convert;
  // Receives the raw atoms, with any beyond count, and has to do its own conversion for relative
  // mode.
  void (*handler)(t_mgraphics *, t_symbol *, long, t_atom *);
  // The least number of atoms accepted. A row with a call ignores any further ones.
  long count;
  // Nonzero for the closed shapes, which are filled at once when the object's autofill is on as
  // well.
  long autofill;
};

// A number atom as a double (a symbol or any other atom reads as 0, so do
// an infinite or undefined float), read in place: this runs for every
// argument of every drawing message. Atoms hold single-precision floats, so
// nothing else lies outside the range the drawing code takes.
double number(const t_atom *a) {
  if (a->a_type == A_FLOAT) return isfinite(a->a_w.w_float) ? (double)a->a_w.w_float : 0.0;
  // An integer goes through t_qor_float first, so it is rounded to the precision of that type
  // before it is widened.
  if (a->a_type == A_INT) return (double)(t_qor_float)a->a_w.w_long;
  return 0.0;
}

// Converts in place, stopping at the shorter of n and the string. For arc, "xyl" converts the
// centre and the radius, and the two angles in v[3] and v[4] are left alone.
void convert(t_mgraphics *x, const char *kinds, double *v, long n) {
  for (long i = 0; i < n && kinds && kinds[i]; ++i) switch (kinds[i]) {
      case 'x': v[i] = mgraphics_convert_horz_to_absolute(x, v[i]); break;
      case 'y': v[i] = mgraphics_convert_vert_to_absolute(x, v[i]); break;
      case 'l': v[i] = mgraphics_convert_scale_to_absolute(x, v[i]); break;
      case 'n': v[i] = mgraphics_convert_vertscale_to_absolute(x, v[i]); break;
      default: break;
    }
}

void matrix_handler(t_mgraphics *x, t_symbol *s, long ac, t_atom *av) {
  double m[6] = {1, 0, 0, 1, 0, 0};
  for (long i = 0; i < 6 && i < ac; ++i) m[i] = number(av + i);
  // Only the last two numbers are offsets; the other four are factors and need no conversion. Both
  // offsets scale by half the height, the vertical one without a change of sign, as the "ll" of
  // translate does: at a height of 200, an offset of 1 becomes 100.
  if (x->relative_coords) m[4] *= x->size[1] * 0.5, m[5] *= x->size[1] * 0.5;
  const t_jmatrix jm = {m[0], m[1], m[2], m[3], m[4], m[5]};
  static t_symbol *const ps_transform = gensym("transform");
  if (s == ps_transform)
    jgraphics_transform(x->jgraphics, &jm);
  else
    jgraphics_set_matrix(x->jgraphics, &jm);
}

void text_handler(t_mgraphics *x, t_symbol *s, long ac, t_atom *av) {
  // Both selectors share this handler, so the symbol that arrived decides between drawing the text
  // and adding it to the path.
  static t_symbol *const ps_show_text = gensym("show_text"), *const ps_empty = gensym("");
  // Reading av without a test of ac relies on the row's count of 1, checked in run_entry. An atom
  // that is not a symbol gives an empty text.
  t_symbol *t = atom_gettype(av) == A_SYM ? atom_getsym(av) : ps_empty;
  if (s == ps_show_text)
    jgraphics_show_text(x->jgraphics, t->s_name);
  else
    jgraphics_text_path(x->jgraphics, t->s_name);
}

void set_source_handler(t_mgraphics *x, t_symbol *, long ac, t_atom *av) {
  if (atom_gettype(av) != A_OBJ) return;
  // An object that yields no pattern leaves the current source as it was.
  if (t_jpattern *p = mgraphics_impl::pattern_of((t_object *)atom_getobj(av))) jgraphics_set_source(x->jgraphics, p);
}

// The position of the atom's symbol among exactly three names. An unknown name or another kind of
// atom gives 0, the same as the first name.
long named(t_atom *a, t_symbol *const *names) {
  if (atom_gettype(a) != A_SYM) return 0;
  for (long i = 0; i < 3; ++i)
    if (atom_getsym(a) == names[i]) return i;
  return 0;
}
void line_cap_handler(t_mgraphics *x, t_symbol *, long, t_atom *av) {
  // The index found goes straight to jgraphics_set_line_cap as the cap style, so the order of the
  // names is part of the meaning: "square" passes 2.
  static t_symbol *const names[] = {gensym("butt"), gensym("round"), gensym("square")};
  jgraphics_set_line_cap(x->jgraphics, named(av, names));
}
void line_join_handler(t_mgraphics *x, t_symbol *, long, t_atom *av) {
  // Ordered by the join values for the same reason: "bevel" passes 2.
  static t_symbol *const names[] = {gensym("miter"), gensym("round"), gensym("bevel")};
  jgraphics_set_line_join(x->jgraphics, named(av, names));
}

}  // namespace

// The image of the first atoms: a registered object or a sketch_image read
// from a file of that name (a temporary the caller frees), asked for its
// surface. Consumes the atoms it used.
t_jsurface *mgraphics_image_surface_from_args(long *ac, t_atom **av, t_object **temporary);

namespace {

void set_source_surface_handler(t_mgraphics *x, t_symbol *, long ac, t_atom *av) {
  t_object *temp = nullptr;
  // Moves ac and av past the atoms that named the image, so what remains is the optional offset.
  t_jsurface *s = mgraphics_image_surface_from_args(&ac, &av, &temp);
  // A missing offset counts as 0. The offsets are passed on as given, in relative mode too.
  const double ox = ac > 0 ? number(av) : 0, oy = ac > 1 ? number(av + 1) : 0;
  if (s) jgraphics_set_source_surface(x->jgraphics, s, ox, oy);
  // Freed only after the surface has been set as the source, because the surface was obtained from
  // this object.
  if (temp) object_free(temp);
}

// A lambda without captures converts to the plain function pointer of MethodInfo. Its body can use
// only g and v.
#define CALL(body) [](t_jgraphics *g, const double *v) { body; }
// A row's index is its identity: kSelectors, s_selectors and kEntryMethods all use the same one,
// so a row is added or moved together with its selector.
constexpr MethodInfo kTable[] = {
    {CALL(jgraphics_new_path(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_close_path(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_path_roundcorners(g, v[0])), "l", nullptr, 1, 0},
    {CALL(jgraphics_arc(g, v[0], v[1], v[2], v[3], v[4])), "xyl", nullptr, 5, 0},
    {CALL(jgraphics_ovalarc(g, v[0], v[1], v[2], v[3], v[4], v[5])), "xyll", nullptr, 6, 0},
    {CALL(jgraphics_arc_negative(g, v[0], v[1], v[2], v[3], v[4])), "xyl", nullptr, 5, 0},
    {CALL(jgraphics_curve_to(g, v[0], v[1], v[2], v[3], v[4], v[5])), "xyxyxy", nullptr, 6, 0},
    {CALL(jgraphics_rel_curve_to(g, v[0], v[1], v[2], v[3], v[4], v[5])), "lnlnln", nullptr, 6, 0},
    {CALL(jgraphics_line_to(g, v[0], v[1])), "xy", nullptr, 2, 0},
    {CALL(jgraphics_rel_line_to(g, v[0], v[1])), "ln", nullptr, 2, 0},
    {CALL(jgraphics_move_to(g, v[0], v[1])), "xy", nullptr, 2, 0},
    {CALL(jgraphics_rel_move_to(g, v[0], v[1])), "ln", nullptr, 2, 0},
    {CALL(jgraphics_rectangle(g, v[0], v[1], v[2], v[3])), "xyll", nullptr, 4, 1},
    {CALL(jgraphics_rectangle_rounded(g, v[0], v[1], v[2], v[3], v[4], v[5])), "xyllll", nullptr, 6, 1},
    {CALL(jgraphics_ellipse(g, v[0], v[1], v[2], v[3])), "xyll", nullptr, 4, 1},
    {CALL(jgraphics_set_font_size(g, v[0])), nullptr, nullptr, 1, 0},
    {nullptr, nullptr, text_handler, 1, 0},
    {nullptr, nullptr, text_handler, 1, 0},
    {CALL(jgraphics_translate(g, v[0], v[1])), "ll", nullptr, 2, 0},
    {CALL(jgraphics_scale(g, v[0], v[1])), nullptr, nullptr, 2, 0},
    {CALL(jgraphics_rotate(g, v[0])), nullptr, nullptr, 1, 0},
    {nullptr, nullptr, matrix_handler, 6, 0},
    {nullptr, nullptr, matrix_handler, 6, 0},
    {CALL(jgraphics_identity_matrix(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_save(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_restore(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_push_group(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_pop_group_to_source(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_set_source_rgba(g, v[0], v[1], v[2], v[3])), nullptr, nullptr, 4, 0},
    {CALL(jgraphics_set_source_rgb(g, v[0], v[1], v[2])), nullptr, nullptr, 3, 0},
    {nullptr, nullptr, set_source_handler, 1, 0},
    {nullptr, nullptr, set_source_surface_handler, 1, 0},
    {CALL(jgraphics_scale_source_rgba(g, v[0], v[1], v[2], v[3])), nullptr, nullptr, 4, 0},
    {CALL(jgraphics_translate_source_rgba(g, v[0], v[1], v[2], v[3])), nullptr, nullptr, 4, 0},
    {nullptr, nullptr, line_cap_handler, 1, 0},
    {nullptr, nullptr, line_join_handler, 1, 0},
    {CALL(jgraphics_set_line_width(g, v[0])), "l", nullptr, 1, 0},
    {CALL(jgraphics_fill(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_fill_preserve(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_fill_with_alpha(g, v[0])), nullptr, nullptr, 1, 0},
    {CALL(jgraphics_fill_preserve_with_alpha(g, v[0])), nullptr, nullptr, 1, 0},
    {CALL(jgraphics_paint(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_paint_with_alpha(g, v[0])), nullptr, nullptr, 1, 0},
    {CALL(jgraphics_stroke(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_stroke_preserve(g)), nullptr, nullptr, 0, 0},
    {CALL(jgraphics_stroke_with_alpha(g, v[0])), nullptr, nullptr, 1, 0},
    {CALL(jgraphics_stroke_preserve_with_alpha(g, v[0])), nullptr, nullptr, 1, 0},
};
#undef CALL
// The selectors of kTable, in its order.
const char *const kSelectors[] = {
    "new_path", "close_path", "path_roundcorners", "arc", "ovalarc", "arc_negative", "curve_to", "rel_curve_to",
    "line_to", "rel_line_to", "move_to", "rel_move_to", "rectangle", "rectangle_rounded", "ellipse",
    "set_font_size", "show_text", "text_path", "translate", "scale", "rotate", "transform", "set_matrix",
    "identity_matrix", "save", "restore", "push_group", "pop_group_to_source", "set_source_rgba",
    "set_source_rgb", "set_source", "set_source_surface", "scale_source_rgba", "translate_source_rgba",
    "set_line_cap", "set_line_join", "set_line_width", "fill", "fill_preserve", "fill_with_alpha",
    "fill_preserve_with_alpha", "paint", "paint_with_alpha", "stroke", "stroke_preserve", "stroke_with_alpha",
    "stroke_preserve_with_alpha"};
// Compares the lengths only. Two selectors swapped within the list would still compile and would
// then draw each other's shapes.
static_assert(sizeof kSelectors / sizeof kSelectors[0] == sizeof kTable / sizeof kTable[0]);
constexpr size_t kEntries = sizeof kTable / sizeof kTable[0];

// Inlined into call_entry, where the row is a compile-time constant, so the tests on its fields
// can be resolved for each entry.
__attribute__((always_inline)) inline void run_entry(t_mgraphics *x, const MethodInfo &m, t_symbol *s, long ac,
                                                     t_atom *av) {
  // Comes before any atom is read: the loop below and the handlers index av up to count without
  // testing again.
  if (ac < m.count) {
    error("mgraphics: not enough arguments for %s", s->s_name);
    return;
  }
  if (!x->jgraphics) {
    error("mgraphics: no jgraphics context");
    return;
  }
  if (m.handler) {
    m.handler(x, s, ac, av);
  } else if (m.call) {
    double v[6] = {0, 0, 0, 0, 0, 0};
#pragma GCC unroll 6
    for (long i = 0; i < m.count; ++i) v[i] = number(av + i);
    // Needs the numbers read first, since it rewrites v. Handlers never pass through here.
    if (x->relative_coords) convert(x, m.convert, v, m.count);
    m.call(x->jgraphics, v);
  }
  // Reached after handlers as well, though only the rectangle, rectangle_rounded and ellipse rows
  // set the flag.
  if (m.autofill && x->autofill) jgraphics_fill(x->jgraphics);
}

// The table's selectors as symbols, made with the class; open addressing
// over their addresses finds the entry of any other selector.
t_symbol *s_selectors[kEntries];
// Tied to info_slot, whose shift leaves 7 bits, or 0 to 127. A different slot count needs a
// different shift.
constexpr size_t kInfoSlots = 128;
// At least half the slots stay empty, which keeps probes short and ensures that a search for an
// unknown selector ends.
static_assert(kInfoSlots >= 2 * kEntries);
int s_by_selector[kInfoSlots];  // entry index + 1, 0 for an empty slot

// Multiplies modulo 2^64 and keeps the top 7 bits, which depend on all the lower bits of the
// address.
size_t info_slot(const t_symbol *s) { return (size_t)(((uintptr_t)s * 0x9E3779B97F4A7C15ull) >> 57); }

// Needs s_selectors[entry] to be set already. Probing stops at an empty slot or at one holding the
// same symbol, in which case the later entry replaces the earlier.
void selector_add(size_t entry) {
  size_t i = info_slot(s_selectors[entry]);
  while (s_by_selector[i] && s_selectors[s_by_selector[i] - 1] != s_selectors[entry]) i = (i + 1) % kInfoSlots;
  s_by_selector[i] = (int)entry + 1;
}

// Follows the same probe sequence as selector_add. An empty slot proves the selector absent, which
// holds because entries are never removed.
const MethodInfo *method_info(const t_symbol *s) {
  for (size_t i = info_slot(s);; i = (i + 1) % kInfoSlots) {
    const int e = s_by_selector[i];
    if (!e) return nullptr;
    if (s_selectors[e - 1] == s) return &kTable[e - 1];
  }
}

// The dispatcher for a selector that is not the one its method was bound
// to: the entry is looked up by the selector.
__attribute__((noinline)) void call_jgraphics_method(t_mgraphics *x, t_symbol *s, long ac, t_atom *av) {
  const MethodInfo *m = method_info(s);
  if (!m) {
    error("mgraphics: %s is an unrecognized method", s->s_name);
    return;
  }
  run_entry(x, *m, s, ac, av);
}

// The dispatcher as bound to entry I: the message that reaches it by its
// selector finds its entry without a second look-up.
template <size_t I>
void call_entry(t_mgraphics *x, t_symbol *s, long ac, t_atom *av) {
  // Symbols are compared by address. A mismatch means the method was called under another name, so
  // the row is chosen by that name instead of by I.
  if (__builtin_expect(s != s_selectors[I], 0)) return call_jgraphics_method(x, s, ac, av);
  run_entry(x, kTable[I], s, ac, av);
}

using t_entry_method = void (*)(t_mgraphics *, t_symbol *, long, t_atom *);
template <size_t... I>
constexpr std::array<t_entry_method, sizeof...(I)> entry_methods(std::index_sequence<I...>) {
  return {{&call_entry<I>...}};
}
constexpr std::array<t_entry_method, kEntries> kEntryMethods = entry_methods(std::make_index_sequence<kEntries>());

void mgraphics_free(t_mgraphics *x) {
  // A context is destroyed here only when there is no owner; otherwise it is left to the owner and
  // just the pointer is dropped.
  if (!x->owner && x->jgraphics) jgraphics_destroy(x->jgraphics);
  x->jgraphics = nullptr;
}

// Bound to the "init" message. It turns off the autosketch that mgraphics_new turned on and leaves
// autofill and relative_coords untouched.
void mgraphics_init(t_mgraphics *x) {
  x->autosketch = 0;
  x->autopaint = 1;
}

}  // namespace

t_mgraphics *mgraphics_new(t_symbol *, t_qor_int ac, t_atom *av) {
  if (!s_class) mgraphics_initclass();
  auto *x = (t_mgraphics *)object_alloc(s_class);
  if (!x) return nullptr;
  x->autosketch = 1;
  // Given an owner object, the function returns before it sets a size or makes a context.
  if (ac > 0 && atom_gettype(av) == A_OBJ) {
    x->owner = (t_object *)atom_getobj(av);
    return x;
  }
  t_qor_int w = 64, h = 64;
  if (ac > 0) {
    w = atom_getlong(av);
    // A single number makes a square: 320 gives 320 by 320, and no arguments give 64 by 64.
    h = ac > 1 ? atom_getlong(av + 1) : w;
  }
  // At least 1 each way, which also keeps the conversions from dividing by a zero height.
  x->size[0] = w <= 0 ? 1 : w;
  x->size[1] = h <= 0 ? 1 : h;
  t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, x->size[0], x->size[1]);
  if (surface) {
    x->jgraphics = jgraphics_create(surface);
    // The local handle is given up once the context exists; the object keeps only the context. If
    // no surface was made, the object is still returned, and run_entry reports the lack of a
    // context.
    jgraphics_surface_destroy(surface);
  }
  return x;
}

// Relative x runs from -a to a, where a is width over height, with 0 in the middle. At 200 by 100,
// a is 2: -2 gives 0, 0 gives 100 and 2 gives 200.
double mgraphics_convert_horz_to_absolute(t_mgraphics *x, double v) {
  const double w = (double)x->size[0], a = w / (double)x->size[1];
  return (v + a) * w / (2 * a);
}
// Relative y points up, from 1 at the top to -1 at the bottom: at a height of 100, 1 gives 0 and
// -1 gives 100.
double mgraphics_convert_vert_to_absolute(t_mgraphics *x, double v) { return (double)x->size[1] * (1 - v) * 0.5; }
double mgraphics_convert_scale_to_absolute(t_mgraphics *x, double v) { return (double)x->size[1] * v * 0.5; }
double mgraphics_convert_vertscale_to_absolute(t_mgraphics *x, double v) { return (double)x->size[1] * v * -0.5; }
double mgraphics_convert_absolute_to_scale(t_mgraphics *x, double v) { return v * 2 / (double)x->size[1]; }
double mgraphics_convert_scale_to_relative(t_mgraphics *x, double v) { return v * 2 / (double)x->size[1]; }
// Inverse of mgraphics_convert_horz_to_absolute: at 200 by 100, 200 gives 200 * 2 * 2 / 200 - 2 =
// 2.
double mgraphics_convert_horz_to_relative(t_mgraphics *x, double v) {
  const double w = (double)x->size[0], a = w / (double)x->size[1];
  return v * a * 2 / w - a;
}
double mgraphics_convert_vert_to_relative(t_mgraphics *x, double v) { return v * -2 / (double)x->size[1] + 1; }

void mgraphics_add_direct_methods(t_class *c);

void mgraphics_initclass(void) {
  // Makes repeated calls harmless; mgraphics_new also calls this when the class does not exist
  // yet.
  if (s_class) return;
  t_class *c = class_new("mgraphics", as_method(mgraphics_new), as_method(mgraphics_free), sizeof(t_mgraphics),
                         nullptr, A_GIMME, 0);
  class_obexoffset_set(c, offsetof(t_mgraphics, obex));
  t_symbol *lng = gensym("long");
  // The attributes reach the fields by offset, with no accessor functions given, so the type named
  // here and the field's own type have to change together.
  class_addattr(c, attr_offset_new("autosketch", lng, 0, nullptr, nullptr, offsetof(t_mgraphics, autosketch)));
  class_addattr(c, attr_offset_new("autopaint", lng, 0, nullptr, nullptr, offsetof(t_mgraphics, autopaint)));
  class_addattr(c, attr_offset_new("autofill", lng, 0, nullptr, nullptr, offsetof(t_mgraphics, autofill)));
  class_addattr(c, attr_offset_new("relative_coords", lng, 0, nullptr, nullptr, offsetof(t_mgraphics, relative_coords)));
  class_addattr(c, attr_offset_array_new("size", lng, 2, 0, nullptr, nullptr, 0, offsetof(t_mgraphics, size)));
  class_addattr(c, attr_offset_new("jgraphics", gensym("object"), 0x300, nullptr, nullptr, offsetof(t_mgraphics, jgraphics)));
  for (size_t i = 0; i < kEntries; ++i) {
    // The symbol has to be stored before selector_add, which hashes it and compares it with those
    // already placed.
    s_selectors[i] = gensym(kSelectors[i]);
    selector_add(i);
    class_addmethod(c, as_method(kEntryMethods[i]), kSelectors[i], A_GIMME, 0);
  }
  class_addmethod(c, as_method(mgraphics_init), "init", 0);
  mgraphics_add_direct_methods(c);
  class_register(gensym("nobox"), c);
  s_class = c;
  mgraphics_impl::wrapper_classes_init();
}
