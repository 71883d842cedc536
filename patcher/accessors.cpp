// The flat accessor functions: each names its attribute and goes through the
// kernel's attribute access.
#include "patcher/accessors.h"
#include "core/objects/dispatch.h"

#include <algorithm>
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "settings/preferences.h"

namespace {

// An attribute name as a template argument, so that each name is looked up
// once: the accessors run in loops over every box of a patcher.
template <size_t N>
struct attr_name {
  // N is the size of the whole literal with its ending zero, so "name" gives N = 5. The array has
  // to stay public, because a class type is allowed as a template argument only when its members
  // are public.
  char text[N];
  // Not explicit, so that a plain literal in sym<"name">() converts to attr_name and N is deduced
  // from it. The ending zero is copied too, which gensym needs to find the end of the text.
  constexpr attr_name(const char (&t)[N]) { std::copy_n(t, N, text); }
};

// Each distinct text makes its own instance of this function with its own cached symbol. Template
// arguments are compared by content, so the "rect" of a patcher and the "rect" of a view share one
// instance.
template <attr_name N>
t_symbol *sym() {
  // Set on the first call and not at program start, so gensym first runs when an accessor is used.
  // The language makes this first setup thread-safe, and later calls only return the stored
  // pointer.
  static t_symbol *const s = gensym(N.text);
  return s;
}

// Reads exactly n values of an attribute into v.
t_qor_err get_values(t_object *obj, t_symbol *attr, t_qor_int n, double *v) {
  // Null arguments are turned away here, so the rect, point, size and color getters need to check
  // only their own output pointer before calling.
  if (!obj || !attr || !v) return QOR_ERR_GENERIC;
  // The count and array start out empty and are filled by the attribute getter. The array then
  // belongs to this function, which copies the numbers out and frees it.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_qor_err err = object_attr_getvalueof(obj, attr, &ac, &av);
  if (err == QOR_ERR_NONE) {
    // The count has to match exactly. A rectangle read asks for 4, so an attribute that yields 2
    // values gives an error instead of a half-filled result, and the loop can't run past the end
    // of the array. On any error v is left as it was.
    if (ac != n || !av) {
      err = QOR_ERR_GENERIC;
    } else {
      for (t_qor_int i = 0; i < n; i++) v[i] = atom_getfloat(av + i);
    }
  }
  // Outside the success branch on purpose: an array that came back with the wrong count, or along
  // with an error, has to be freed as well.
  if (av) sysmem_freeptr(av);
  return err;
}

// The writing side of get_values: packs n doubles into atoms on the stack and sets them in one
// call, so the attribute sees the whole group at once and not one coordinate at a time.
t_qor_err set_values(t_object *obj, t_symbol *attr, t_qor_int n, const double *v) {
  if (!obj || !attr || !v) return QOR_ERR_GENERIC;
  // Room for four atoms, so n may be at most 4. The callers pass 2 for points, sizes and grid, and
  // 4 for rectangles, colors and margins; a longer group needs a bigger array.
  t_atom av[4];
  // Values are rounded to single precision on the way in: 0.1 is stored as about 0.100000001,
  // while whole numbers up to 16777216 stay exact. Compare a value read back with a tolerance, not
  // for equality.
  for (t_qor_int i = 0; i < n; i++) atom_setfloat(av + i, (float)v[i]);
  return object_attr_setvalueof(obj, attr, n, av);
}

// Reads a symbol into one local atom, so unlike get_values there is no array to free. A failed
// read gives null, and callers have to expect that before they use s_name.
t_symbol *get_sym(t_object *x, t_symbol *s) {
  t_atom v = {};
  return attr_access_getown(x, s, &v) ? atom_getsym(&v) : nullptr;
}

// Drops the error code. get_values writes v only on success, so a null object, a missing attribute
// or a wrong count all give 0, the same as a stored 0. Call get_values itself where the difference
// matters.
double get_double(t_object *x, t_symbol *name) {
  double v = 0;
  get_values(x, name, 1, &v);
  return v;
}

// Sets a single value without the float cast that set_values makes, so the double reaches
// atom_setfloat as it is.
t_qor_err set_double(t_object *x, t_symbol *name, double value) {
  if (!x) return QOR_ERR_GENERIC;
  t_atom a;
  atom_setfloat(&a, value);
  return object_attr_setvalueof(x, name, 1, &a);
}

}  // namespace

// Reads into a local array first and fills r only on success, so a caller may preset r with a
// default and keep it when the read fails. The four values are taken in the order x, y, width,
// height.
t_qor_err object_attr_get_rect(t_object *obj, t_symbol *attr, t_rect *r) {
  double v[4];
  if (!r) return QOR_ERR_GENERIC;
  t_qor_err err = get_values(obj, attr, 4, v);
  if (err == QOR_ERR_NONE) *r = {v[0], v[1], v[2], v[3]};
  return err;
}

// Only r is checked here, because it is read before set_values runs; a null object or attribute
// name is caught there. The four numbers go out in the order that object_attr_get_rect expects.
t_qor_err object_attr_set_rect(t_object *obj, t_symbol *attr, const t_rect *r) {
  if (!r) return QOR_ERR_GENERIC;
  double v[4] = {r->x, r->y, r->width, r->height};
  return set_values(obj, attr, 4, v);
}

// Same pattern as the rectangle getter with two values, x then y. An attribute that holds four
// values is refused, so a rectangle can't be read as a point by taking its first half.
t_qor_err object_attr_getpt(t_object *obj, t_symbol *attr, t_pt *pt) {
  double v[2];
  if (!pt) return QOR_ERR_GENERIC;
  t_qor_err err = get_values(obj, attr, 2, v);
  if (err == QOR_ERR_NONE) *pt = {v[0], v[1]};
  return err;
}

t_qor_err object_attr_setpt(t_object *obj, t_symbol *attr, const t_pt *pt) {
  if (!pt) return QOR_ERR_GENERIC;
  double v[2] = {pt->x, pt->y};
  return set_values(obj, attr, 2, v);
}

// Differs from object_attr_getpt only in the type it fills: both read two values, so nothing here
// tells a position attribute from a size attribute. The caller has to pass the right name.
t_qor_err object_attr_getsize(t_object *obj, t_symbol *attr, t_size *size) {
  double v[2];
  if (!size) return QOR_ERR_GENERIC;
  t_qor_err err = get_values(obj, attr, 2, v);
  if (err == QOR_ERR_NONE) *size = {v[0], v[1]};
  return err;
}

t_qor_err object_attr_setsize(t_object *obj, t_symbol *attr, const t_size *size) {
  if (!size) return QOR_ERR_GENERIC;
  double v[2] = {size->width, size->height};
  return set_values(obj, attr, 2, v);
}

// The braces fill t_jrgba in the order its members are declared, which has to agree with the red,
// green, blue, alpha order written by object_attr_setcolor. A color of three values without alpha
// fails the count check and leaves c unchanged.
t_qor_err object_attr_getcolor(t_object *obj, t_symbol *attr, t_jrgba *c) {
  double v[4];
  if (!c) return QOR_ERR_GENERIC;
  t_qor_err err = get_values(obj, attr, 4, v);
  if (err == QOR_ERR_NONE) *c = {v[0], v[1], v[2], v[3]};
  return err;
}

t_qor_err object_attr_setcolor(t_object *obj, t_symbol *attr, const t_jrgba *c) {
  if (!c) return QOR_ERR_GENERIC;
  double v[4] = {c->red, c->green, c->blue, c->alpha};
  return set_values(obj, attr, 4, v);
}

// ---- Patchers ------------------------------------------------------------------------

t_symbol *jpatcher_get_name(t_object *x) { return get_sym(x, sym<"name">()); }
t_symbol *jpatcher_get_title(t_object *x) { return get_sym(x, sym<"title">()); }
t_symbol *jpatcher_get_filename(t_object *x) { return get_sym(x, sym<"filename">()); }
t_symbol *jpatcher_get_filepath(t_object *x) { return get_sym(x, sym<"filepath">()); }
t_symbol *jpatcher_get_qorclass(t_object *x) { return get_sym(x, sym<"qorclass">()); }
t_symbol *jpatcher_get_parentclass(t_object *x) { return get_sym(x, sym<"parentclass">()); }
t_symbol *jpatcher_get_default_fontname(t_object *x) { return get_sym(x, sym<"default_fontname">()); }

// The symbol and number setters test x themselves and report QOR_ERR_GENERIC for null. The
// attribute call's own result is passed back otherwise, so a refused value can be seen by the
// caller.
t_qor_err jpatcher_set_name(t_object *x, t_symbol *v) { return x ? object_attr_setsym(x, sym<"name">(), v) : QOR_ERR_GENERIC; }
t_qor_err jpatcher_set_title(t_object *x, t_symbol *v) { return x ? object_attr_setsym(x, sym<"title">(), v) : QOR_ERR_GENERIC; }

// The flag getters return 0 for a null object, which can't be told from a flag that is off. Code
// that must know the difference has to test the pointer first.
char jpatcher_get_locked(t_object *x) { return x ? object_attr_getchar(x, sym<"locked">()) : 0; }
char jpatcher_get_presentation(t_object *x) { return x ? object_attr_getchar(x, sym<"presentation">()) : 0; }
char jpatcher_get_dirty(t_object *x) { return x ? object_attr_getchar(x, sym<"dirty">()) : 0; }
char jpatcher_get_bglocked(t_object *x) { return x ? object_attr_getchar(x, sym<"bglocked">()) : 0; }
char jpatcher_get_bghidden(t_object *x) { return x ? object_attr_getchar(x, sym<"bghidden">()) : 0; }
char jpatcher_get_fghidden(t_object *x) { return x ? object_attr_getchar(x, sym<"fghidden">()) : 0; }
char jpatcher_get_imprint(t_object *x) { return x ? object_attr_getchar(x, sym<"imprint">()) : 0; }
char jpatcher_get_cansave(t_object *x) { return x ? object_attr_getchar(x, sym<"cansave">()) : 0; }
char jpatcher_get_noedit(t_object *x) { return x ? object_attr_getchar(x, sym<"noedit">()) : 0; }
// Comes back as a char like the flags, although it is a number and not a yes or no.
// jpatcher_get_currentfileversion gives the value to compare it with, as a t_qor_int.
char jpatcher_get_fileversion(t_object *x) { return x ? object_attr_getchar(x, sym<"fileversion">()) : 0; }

t_qor_err jpatcher_set_locked(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"locked">(), v) : QOR_ERR_GENERIC; }
t_qor_err jpatcher_set_presentation(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"presentation">(), v) : QOR_ERR_GENERIC; }
t_qor_err jpatcher_set_dirty(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"dirty">(), v) : QOR_ERR_GENERIC; }
t_qor_err jpatcher_set_bglocked(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"bglocked">(), v) : QOR_ERR_GENERIC; }
t_qor_err jpatcher_set_bghidden(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"bghidden">(), v) : QOR_ERR_GENERIC; }
t_qor_err jpatcher_set_fghidden(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"fghidden">(), v) : QOR_ERR_GENERIC; }
t_qor_err jpatcher_set_imprint(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"imprint">(), v) : QOR_ERR_GENERIC; }

t_qor_int jpatcher_get_count(t_object *x) { return x ? object_attr_getlong(x, sym<"count">()) : 0; }
t_qor_int jpatcher_get_default_fontface(t_object *x) { return x ? object_attr_getlong(x, sym<"default_fontface">()) : 0; }

// The object getters give null for a null x, so calls can be nested: the box of the parent patcher
// of a top-level patcher is just null, with no test in between.
t_object *jpatcher_get_box(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"box">()) : nullptr; }
t_object *jpatcher_get_firstobject(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"firstobject">()) : nullptr; }
t_object *jpatcher_get_lastobject(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"lastobject">()) : nullptr; }
t_object *jpatcher_get_firstline(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"firstline">()) : nullptr; }
t_object *jpatcher_get_firstview(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"firstview">()) : nullptr; }
t_object *jpatcher_get_controller(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"controller">()) : nullptr; }
t_object *jpatcher_get_collective(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"collective">()) : nullptr; }

// A result of 0 means the size could not be read or is 0, so don't use it for text layout without
// a fallback.
double jpatcher_get_default_fontsize(t_object *x) { return get_double(x, sym<"default_fontsize">()); }
// The rectangle and color accessors leave out the test of x, because get_values and set_values
// already answer a null object with QOR_ERR_GENERIC.
t_qor_err jpatcher_get_rect(t_object *x, t_rect *r) { return object_attr_get_rect(x, sym<"rect">(), r); }
t_qor_err jpatcher_set_rect(t_object *x, const t_rect *r) { return object_attr_set_rect(x, sym<"rect">(), r); }
t_qor_err jpatcher_get_defrect(t_object *x, t_rect *r) { return object_attr_get_rect(x, sym<"defrect">(), r); }
t_qor_err jpatcher_set_defrect(t_object *x, const t_rect *r) { return object_attr_set_rect(x, sym<"defrect">(), r); }
t_qor_err jpatcher_get_bgcolor(t_object *x, t_jrgba *v) { return object_attr_getcolor(x, sym<"bgcolor">(), v); }
t_qor_err jpatcher_set_bgcolor(t_object *x, const t_jrgba *v) { return object_attr_setcolor(x, sym<"bgcolor">(), v); }
t_qor_err jpatcher_get_editing_bgcolor(t_object *x, t_jrgba *c) { return object_attr_getcolor(x, sym<"editing_bgcolor">(), c); }

// Either output pointer may be null when only one spacing is wanted. Both values are read before
// either is written, so on failure neither output changes.
t_qor_err jpatcher_get_gridsize(t_object *x, double *gridx, double *gridy) {
  double v[2];
  t_qor_err err = get_values(x, sym<"gridsize">(), 2, v);
  if (err != QOR_ERR_NONE) return err;
  if (gridx) *gridx = v[0];
  if (gridy) *gridy = v[1];
  return QOR_ERR_NONE;
}

// Writes both spacings together. To change only one, read the pair with jpatcher_get_gridsize and
// pass the other back, which is subject to the rounding in set_values.
t_qor_err jpatcher_set_gridsize(t_object *x, double gridx, double gridy) {
  double v[2] = {gridx, gridy};
  return set_values(x, sym<"gridsize">(), 2, v);
}

// Reads the struct field directly and not through an attribute, so ispatcher has to confirm the
// type before the cast. A box or other object passed by mistake gives null instead of a pointer
// read from the wrong layout.
t_object *jpatcher_get_parentpatcher(t_object *x) {
  return (x && ispatcher(x)) ? ((t_jpatcher *)x)->p_parentpatcher : nullptr;
}

// Treats a patcher as an ordinary one unless it names another namespace: an unreadable attribute,
// an empty name and "box" all give 1, and any other name gives 0.
t_qor_int jpatcher_is_box_namespace(t_object *x) {
  t_symbol *ns = get_sym(x, sym<"classnamespace">());
  // The null test has to stay first, since the next test reads s_name. Comparing pointers is
  // enough for "box", because gensym returns the same symbol for the same text.
  return (!ns || !ns->s_name[0] || ns == sym<"box">()) ? 1 : 0;
}

// A constant that depends on no patcher; the version of a particular patcher comes from
// jpatcher_get_fileversion.
t_qor_int jpatcher_get_currentfileversion(void) { return 1; }

// ---- Boxes ---------------------------------------------------------------------------

t_symbol *jbox_get_id(t_object *x) { return get_sym(x, sym<"id">()); }
t_symbol *jbox_get_varname(t_object *x) { return get_sym(x, sym<"varname">()); }
t_symbol *jbox_get_hint(t_object *x) { return get_sym(x, sym<"hint">()); }
t_symbol *jbox_get_fontname(t_object *x) { return get_sym(x, sym<"fontname">()); }
t_symbol *jbox_get_qorclass(t_object *x) { return get_sym(x, sym<"qorclass">()); }

t_qor_err jbox_set_varname(t_object *x, t_symbol *v) { return x ? object_attr_setsym(x, sym<"varname">(), v) : QOR_ERR_GENERIC; }
t_qor_err jbox_set_hint(t_object *x, t_symbol *v) { return x ? object_attr_setsym(x, sym<"hint">(), v) : QOR_ERR_GENERIC; }
t_qor_err jbox_set_fontname(t_object *x, t_symbol *v) { return x ? object_attr_setsym(x, sym<"fontname">(), v) : QOR_ERR_GENERIC; }

// The box's own flag. Whether a view shows the presentation is a separate attribute on the view,
// and that one decides which rectangle view_rect picks.
char jbox_get_presentation(t_object *x) { return x ? object_attr_getchar(x, sym<"presentation">()) : 0; }
char jbox_get_hidden(t_object *x) { return x ? object_attr_getchar(x, sym<"hidden">()) : 0; }
char jbox_get_background(t_object *x) { return x ? object_attr_getchar(x, sym<"background">()) : 0; }
char jbox_get_ignoreclick(t_object *x) { return x ? object_attr_getchar(x, sym<"ignoreclick">()) : 0; }
char jbox_get_hinttrack(t_object *x) { return x ? object_attr_getchar(x, sym<"hinttrack">()) : 0; }
char jbox_get_mousedragdelta(t_object *x) { return x ? object_attr_getchar(x, sym<"mousedragdelta">()) : 0; }
char jbox_get_drawfirstin(t_object *x) { return x ? object_attr_getchar(x, sym<"drawfirstin">()) : 0; }
char jbox_get_drawinlast(t_object *x) { return x ? object_attr_getchar(x, sym<"drawinlast">()) : 0; }
char jbox_get_nogrow(t_object *x) { return x ? object_attr_getchar(x, sym<"nogrow">()) : 0; }
char jbox_get_growy(t_object *x) { return x ? object_attr_getchar(x, sym<"growy">()) : 0; }
char jbox_get_growboth(t_object *x) { return x ? object_attr_getchar(x, sym<"growboth">()) : 0; }
char jbox_get_canhilite(t_object *x) { return x ? object_attr_getchar(x, sym<"canhilite">()) : 0; }

t_qor_err jbox_set_presentation(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"presentation">(), v) : QOR_ERR_GENERIC; }
t_qor_err jbox_set_hidden(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"hidden">(), v) : QOR_ERR_GENERIC; }
t_qor_err jbox_set_background(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"background">(), v) : QOR_ERR_GENERIC; }
t_qor_err jbox_set_ignoreclick(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"ignoreclick">(), v) : QOR_ERR_GENERIC; }
t_qor_err jbox_set_hinttrack(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"hinttrack">(), v) : QOR_ERR_GENERIC; }
t_qor_err jbox_set_mousedragdelta(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"mousedragdelta">(), v) : QOR_ERR_GENERIC; }

t_object *jbox_get_patcher(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"patcher">()) : nullptr; }
t_object *jbox_get_textfield(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"textfield">()) : nullptr; }
t_object *jbox_get_nextobject(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"nextobject">()) : nullptr; }
t_object *jbox_get_prevobject(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"prevobject">()) : nullptr; }

// The border byte has no attribute: read and written directly.
char jbox_get_outline(t_object *x) { return x ? ((t_jbox *)x)->b_outline : 0; }
// Any nonzero v is stored as 1, so passing 5 makes jbox_get_outline return 1.
t_qor_err jbox_set_outline(t_object *x, char v) {
  if (!x) return QOR_ERR_GENERIC;
  ((t_jbox *)x)->b_outline = v != 0;
  // The byte is written behind the attribute system's back, so the redraw has to be asked for
  // here; without it the box could keep its old border on screen.
  jbox_redraw((t_jbox *)x);
  return QOR_ERR_NONE;
}

double jbox_get_fontsize(t_object *x) { return get_double(x, sym<"fontsize">()); }
t_qor_err jbox_set_fontsize(t_object *x, double size) { return set_double(x, sym<"fontsize">(), size); }

t_qor_err jbox_get_patching_rect(t_object *x, t_rect *r) { return object_attr_get_rect(x, sym<"patching_rect">(), r); }
t_qor_err jbox_set_patching_rect(t_object *x, const t_rect *r) { return object_attr_set_rect(x, sym<"patching_rect">(), r); }
t_qor_err jbox_get_presentation_rect(t_object *x, t_rect *r) { return object_attr_get_rect(x, sym<"presentation_rect">(), r); }
t_qor_err jbox_set_presentation_rect(t_object *x, const t_rect *r) { return object_attr_set_rect(x, sym<"presentation_rect">(), r); }
t_qor_err jbox_get_color(t_object *x, t_jrgba *v) { return object_attr_getcolor(x, sym<"color">(), v); }
t_qor_err jbox_set_color(t_object *x, const t_jrgba *v) { return object_attr_setcolor(x, sym<"color">(), v); }

// The caller chooses the attribute, which has to hold exactly four values for the read to work. A
// null name gives QOR_ERR_GENERIC.
t_qor_err jbox_get_rect_for_sym(t_object *x, t_symbol *attr, t_rect *r) { return object_attr_get_rect(x, attr, r); }
t_qor_err jbox_set_rect_for_sym(t_object *x, t_symbol *attr, const t_rect *r) {
  return object_attr_set_rect(x, attr, r);
}

// Picks the rectangle attribute that a view uses: with its presentation flag on,
// presentation_rect, else patching_rect. A null view counts as patching. The getter and setter
// below share this choice, so a rectangle read for a view is written back to the same attribute.
static t_symbol *view_rect(t_object *view) {
  return (view && object_attr_getchar(view, sym<"presentation">())) ? sym<"presentation_rect">() : sym<"patching_rect">();
}

// x is the box and view only selects the attribute, so the same box can give two different
// rectangles for two views of one patcher.
t_qor_err jbox_get_rect_for_view(t_object *x, t_object *view, t_rect *r) {
  return object_attr_get_rect(x, view_rect(view), r);
}

t_qor_err jbox_set_rect_for_view(t_object *x, t_object *view, const t_rect *r) {
  return object_attr_set_rect(x, view_rect(view), r);
}

// Gives the box the same rectangle in both modes, presentation first. If that write fails, the
// patching rectangle isn't touched; if the second fails, the first stays changed, as nothing is
// rolled back. Use jbox_set_rect_for_view to move the box in one mode only.
t_qor_err jbox_set_rect(t_object *x, const t_rect *r) {
  t_qor_err err = object_attr_set_rect(x, sym<"presentation_rect">(), r);
  return err == QOR_ERR_NONE ? object_attr_set_rect(x, sym<"patching_rect">(), r) : err;
}

// In this group v is a plain array that must hold two doubles; its length can't be checked here.
// Position and size are attributes of their own, so moving a box this way doesn't require reading
// its rectangle first.
t_qor_err jbox_get_patching_position(t_object *x, double *v) { return get_values(x, sym<"patching_position">(), 2, v); }
t_qor_err jbox_set_patching_position(t_object *x, const double *v) { return set_values(x, sym<"patching_position">(), 2, v); }
t_qor_err jbox_get_presentation_position(t_object *x, double *v) { return get_values(x, sym<"presentation_position">(), 2, v); }
t_qor_err jbox_set_presentation_position(t_object *x, const double *v) { return set_values(x, sym<"presentation_position">(), 2, v); }
t_qor_err jbox_get_patching_size(t_object *x, double *v) { return get_values(x, sym<"patching_size">(), 2, v); }
t_qor_err jbox_set_patching_size(t_object *x, const double *v) { return set_values(x, sym<"patching_size">(), 2, v); }
t_qor_err jbox_get_presentation_size(t_object *x, double *v) { return get_values(x, sym<"presentation_size">(), 2, v); }
t_qor_err jbox_set_presentation_size(t_object *x, const double *v) { return set_values(x, sym<"presentation_size">(), 2, v); }

// Same order and same early stop as jbox_set_rect: presentation, then patching only after success.
// An error can therefore leave the two positions different.
t_qor_err jbox_set_position(t_object *x, const double *pos) {
  t_qor_err err = jbox_set_presentation_position(x, pos);
  return err == QOR_ERR_NONE ? jbox_set_patching_position(x, pos) : err;
}

// Resizes in both modes and passes no position. As with jbox_set_position, a failure of the second
// write leaves the first one in place.
t_qor_err jbox_set_size(t_object *x, const double *size) {
  t_qor_err err = jbox_set_presentation_size(x, size);
  return err == QOR_ERR_NONE ? jbox_set_patching_size(x, size) : err;
}

// Reads b_firstin straight from the struct, so x must really be a box: only null is tested, not
// the type. jbox_get_dragtarget uses this as its fallback.
t_object *jbox_get_object(t_object *x) { return x ? ((t_jbox *)x)->b_firstin : nullptr; }

// Makes a copy that the box owns, so the caller's text may go away after the set call. Null text
// and failed memory both give null, which the getters turn into an empty string.
static char *copy_text(const char *text) {
  if (!text) return nullptr;
  size_t n = strlen(text);
  // One byte more than strlen for the ending zero: "abc" has length 3 and takes 4 bytes, and the
  // memcpy below copies all 4.
  char *c = (char *)sysmem_newptr((t_qor_size)(n + 1));
  if (c) memcpy(c, text, n + 1);
  return c;
}

// Gives text in every case, never null, so callers can print or measure it directly. The pointer
// is the box's own buffer: don't free it, and copy it if it has to outlive the next
// jbox_set_hintstring, which frees it.
const char *jbox_get_hintstring(t_object *x) {
  const char *h = x ? ((t_jbox *)x)->b_hint : nullptr;
  return h ? h : "";
}

// Replaces the owned copy. Null text clears the hint, since copy_text then returns null and the
// getter shows an empty string. This field is separate from the "hint" attribute call made by
// jbox_set_hint.
void jbox_set_hintstring(t_object *x, const char *text) {
  if (!x) return;
  t_jbox *b = (t_jbox *)x;
  if (b->b_hint) sysmem_freeptr(b->b_hint);
  b->b_hint = copy_text(text);
}

// Follows the same rules as jbox_get_hintstring: never null, owned by the box, and valid until the
// annotation is set again.
const char *jbox_get_annotation(t_object *x) {
  const char *a = x ? ((t_jbox *)x)->b_annotation : nullptr;
  return a ? a : "";
}

// The old buffer is freed before its pointer is overwritten, otherwise each change would leak one
// string. It comes from sysmem_newptr in copy_text, so any other code that fills b_annotation has
// to allocate it the same way.
void jbox_set_annotation(t_object *x, const char *text) {
  if (!x) return;
  t_jbox *b = (t_jbox *)x;
  if (b->b_annotation) sysmem_freeptr(b->b_annotation);
  b->b_annotation = copy_text(text);
}

t_symbol *jbox_get_prototypename(t_object *x) { return x ? ((t_jbox *)x)->b_prototypename : nullptr; }
// Stores the symbol pointer itself. Symbols aren't owned by the box, so nothing is copied or freed
// here, unlike the hint and annotation texts. Null clears the name.
void jbox_set_prototypename(t_object *x, t_symbol *name) {
  if (x) ((t_jbox *)x)->b_prototypename = name;
}

// Asks the box through its "understands" message. With a selector it is the one argument; with
// null the message goes out with no arguments, and the box decides what to answer.
t_qor_int jbox_get_understanding(t_object *x, t_symbol *selector) {
  if (!x) return 0;
  t_atom arg, rv;
  atom_setsym(&arg, selector);
  // The answer is preset to 0, so a call that leaves rv unwritten reads as not understood instead
  // of returning stack garbage.
  atom_setlong(&rv, 0);
  object_method_typed(x, sym<"understands">(), selector ? 1 : 0, &arg, &rv);
  return atom_getlong(&rv);
}

// Returns null when completion is switched off in the preferences or the box has no
// "autocompletion" method. The method is looked up before sending, so boxes without it are never
// sent the message.
t_object *jbox_get_autocompletion(t_object *x) {
  if (!x || !preferences_getchar("autocompletion") || !zgetfn(x, sym<"autocompletion">())) return nullptr;
  t_object *provider = nullptr;
  // The method hands its result back through the address of provider and not as a return value.
  // One that declines can leave it alone, and the preset null is returned.
  object_method(x, sym<"autocompletion">(), &provider);
  return provider;
}

// Lets a box name another object as the target of a drag. A method that exists has the last word,
// even when it returns null; only a box without one falls back to its contained object, and flag
// is then ignored.
t_object *jbox_get_dragtarget(t_object *x, t_qor_int flag) {
  if (!x) return nullptr;
  // The template arguments spell out the method's real signature, pointer result, object and
  // integer, so the call passes flag with the right type. A "dragtarget" method has to be written
  // to match.
  if (method m = zgetfn(x, sym<"dragtarget">())) return (t_object *)dispatch_call<void *, t_object *, t_qor_int>(m, x, flag);
  return jbox_get_object(x);
}

// ---- Patch cords -------------------------------------------------------------------------

char jpatchline_get_hidden(t_object *x) { return x ? object_attr_getchar(x, sym<"hidden">()) : 0; }
char jpatchline_get_straightstart(t_object *x) { return x ? object_attr_getchar(x, sym<"straightstart">()) : 0; }
char jpatchline_get_straightend(t_object *x) { return x ? object_attr_getchar(x, sym<"straightend">()) : 0; }

t_qor_err jpatchline_set_hidden(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"hidden">(), v) : QOR_ERR_GENERIC; }
t_qor_err jpatchline_set_straightstart(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"straightstart">(), v) : QOR_ERR_GENERIC; }
t_qor_err jpatchline_set_straightend(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"straightend">(), v) : QOR_ERR_GENERIC; }

char jpatchline_get_pending(t_object *x) { return x ? object_attr_getchar(x, sym<"pending">()) : 0; }

t_object *jpatchline_get_box1(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"box1">()) : nullptr; }
t_object *jpatchline_get_box2(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"box2">()) : nullptr; }
// Returns 0 for a null cord, which is also a possible outlet number, so check the cord itself
// before trusting the index. The inlet number below works the same way.
t_qor_int jpatchline_get_outletnum(t_object *x) { return x ? object_attr_getlong(x, sym<"outletnum">()) : 0; }
t_qor_int jpatchline_get_inletnum(t_object *x) { return x ? object_attr_getlong(x, sym<"inletnum">()) : 0; }
t_qor_int jpatchline_get_nummidpoints(t_object *x) { return x ? object_attr_getlong(x, sym<"nummidpoints">()) : 0; }

t_object *jpatchline_get_nextline(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"nextline">()) : nullptr; }
t_object *jpatchline_get_wiretap(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"wiretap">()) : nullptr; }

// Goes through get_double, so 0 stands for a failed read as well as for a threshold of 0.
double jpatchline_get_straightthresh(t_object *x) { return get_double(x, sym<"straightthresh">()); }
t_qor_err jpatchline_set_straightthresh(t_object *x, double v) { return set_double(x, sym<"straightthresh">(), v); }
t_qor_err jpatchline_get_color(t_object *x, t_jrgba *v) { return object_attr_getcolor(x, sym<"color">(), v); }
t_qor_err jpatchline_set_color(t_object *x, const t_jrgba *v) { return object_attr_setcolor(x, sym<"color">(), v); }

// Shared by the start and end point getters, which differ only in the attribute name. Null px or
// py skips that coordinate, and on failure both outputs keep their old values.
static t_qor_err line_point(t_object *x, t_symbol *name, double *px, double *py) {
  if (!x) return QOR_ERR_GENERIC;
  double v[2];
  t_qor_err err = get_values(x, name, 2, v);
  if (err != QOR_ERR_NONE) return err;
  if (px) *px = v[0];
  if (py) *py = v[1];
  return QOR_ERR_NONE;
}

t_qor_err jpatchline_get_startpoint(t_object *x, double *px, double *py) { return line_point(x, sym<"startpoint">(), px, py); }
t_qor_err jpatchline_get_endpoint(t_object *x, double *px, double *py) { return line_point(x, sym<"endpoint">(), px, py); }

// ---- Watchpoints -------------------------------------------------------------------------

t_qor_int wiretap_get_id(t_object *x) { return x ? object_attr_getlong(x, sym<"id">()) : 0; }
t_qor_int wiretap_get_flags(t_object *x) { return x ? object_attr_getlong(x, sym<"flags">()) : 0; }
// Replaces the whole flags value. To change a single bit, read the others with wiretap_get_flags
// and combine them first, or they are lost.
t_qor_err wiretap_set_flags(t_object *x, t_qor_int v) { return x ? object_attr_setlong(x, sym<"flags">(), v) : QOR_ERR_GENERIC; }

// ---- Patcher views -----------------------------------------------------------------------

char patcherview_get_presentation(t_object *x) { return x ? object_attr_getchar(x, sym<"presentation">()) : 0; }
char patcherview_get_locked(t_object *x) { return x ? object_attr_getchar(x, sym<"locked">()) : 0; }
char patcherview_get_visible(t_object *x) { return x ? object_attr_getchar(x, sym<"visible">()) : 0; }

t_qor_err patcherview_set_presentation(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"presentation">(), v) : QOR_ERR_GENERIC; }
t_qor_err patcherview_set_locked(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"locked">(), v) : QOR_ERR_GENERIC; }
t_qor_err patcherview_set_visible(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"visible">(), v) : QOR_ERR_GENERIC; }

// A failed read gives 0 here too, so test for it before dividing a screen coordinate by the zoom.
double patcherview_get_zoomfactor(t_object *x) { return get_double(x, sym<"zoomfactor">()); }
t_qor_err patcherview_set_zoomfactor(t_object *x, double v) { return set_double(x, sym<"zoomfactor">(), v); }
t_qor_err patcherview_get_rect(t_object *x, t_rect *r) { return object_attr_get_rect(x, sym<"rect">(), r); }
t_qor_err patcherview_set_rect(t_object *x, const t_rect *r) { return object_attr_set_rect(x, sym<"rect">(), r); }
t_object *patcherview_get_patcher(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"patcher">()) : nullptr; }
t_object *patcherview_get_nextview(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"nextview">()) : nullptr; }
t_object *patcherview_get_topview(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"topview">()) : nullptr; }

// ---- Text fields -------------------------------------------------------------------------

char textfield_get_autofixwidth(t_object *x) { return x ? object_attr_getchar(x, sym<"autofixwidth">()) : 0; }
// Kept as a char but not passed through a yes or no test, and its setter hands v on unchanged,
// unlike jbox_set_outline, which reduces its value to 0 or 1.
char textfield_get_justification(t_object *x) { return x ? object_attr_getchar(x, sym<"justification">()) : 0; }
char textfield_get_underline(t_object *x) { return x ? object_attr_getchar(x, sym<"underline">()) : 0; }
char textfield_get_wantstab(t_object *x) { return x ? object_attr_getchar(x, sym<"wantstab">()) : 0; }
char textfield_get_wantsreturn(t_object *x) { return x ? object_attr_getchar(x, sym<"wantsreturn">()) : 0; }
char textfield_get_autoscroll(t_object *x) { return x ? object_attr_getchar(x, sym<"autoscroll">()) : 0; }
char textfield_get_useellipsis(t_object *x) { return x ? object_attr_getchar(x, sym<"useellipsis">()) : 0; }
char textfield_get_wordwrap(t_object *x) { return x ? object_attr_getchar(x, sym<"wordwrap">()) : 0; }
char textfield_get_readonly(t_object *x) { return x ? object_attr_getchar(x, sym<"readonly">()) : 0; }
char textfield_get_noactivate(t_object *x) { return x ? object_attr_getchar(x, sym<"noactivate">()) : 0; }
char textfield_get_selectallonedit(t_object *x) { return x ? object_attr_getchar(x, sym<"selectallonedit">()) : 0; }
char textfield_get_editonclick(t_object *x) { return x ? object_attr_getchar(x, sym<"editonclick">()) : 0; }

t_qor_err textfield_set_autofixwidth(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"autofixwidth">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_justification(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"justification">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_underline(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"underline">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_wantstab(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"wantstab">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_wantsreturn(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"wantsreturn">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_autoscroll(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"autoscroll">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_useellipsis(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"useellipsis">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_wordwrap(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"wordwrap">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_readonly(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"readonly">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_noactivate(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"noactivate">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_selectallonedit(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"selectallonedit">(), v) : QOR_ERR_GENERIC; }
t_qor_err textfield_set_editonclick(t_object *x, char v) { return x ? object_attr_setchar(x, sym<"editonclick">(), v) : QOR_ERR_GENERIC; }

// Null when the attribute can't be read, so test it before using its text.
t_symbol *textfield_get_emptytext(t_object *x) { return get_sym(x, sym<"emptytext">()); }

t_qor_err textfield_set_emptytext(t_object *x, t_symbol *v) { return x ? object_attr_setsym(x, sym<"emptytext">(), v) : QOR_ERR_GENERIC; }

t_qor_err textfield_get_bgcolor(t_object *x, t_jrgba *v) { return object_attr_getcolor(x, sym<"bgcolor">(), v); }
t_qor_err textfield_set_bgcolor(t_object *x, const t_jrgba *v) { return object_attr_setcolor(x, sym<"bgcolor">(), v); }
t_qor_err textfield_get_textcolor(t_object *x, t_jrgba *v) { return object_attr_getcolor(x, sym<"textcolor">(), v); }
t_qor_err textfield_set_textcolor(t_object *x, const t_jrgba *v) { return object_attr_setcolor(x, sym<"textcolor">(), v); }
t_object *textfield_get_owner(t_object *x) { return x ? (t_object *)object_attr_getobj(x, sym<"owner">()) : nullptr; }

// The four values come in the order left, top, right, bottom, which is not the x, y, width, height
// order of a rectangle. Any output pointer may be null, and none is written unless all four values
// were read.
t_qor_err textfield_get_textmargins(t_object *x, double *left, double *top, double *right, double *bottom) {
  double v[4];
  t_qor_err err = get_values(x, sym<"textmargins">(), 4, v);
  if (err != QOR_ERR_NONE) return err;
  if (left) *left = v[0];
  if (top) *top = v[1];
  if (right) *right = v[2];
  if (bottom) *bottom = v[3];
  return QOR_ERR_NONE;
}

// Writes all four margins at once in the getter's order. To change only the left one, read the
// rest with textfield_get_textmargins first and pass them back unchanged.
t_qor_err textfield_set_textmargins(t_object *x, double left, double top, double right, double bottom) {
  if (!x) return QOR_ERR_GENERIC;
  double v[4] = {left, top, right, bottom};
  return set_values(x, sym<"textmargins">(), 4, v);
}
