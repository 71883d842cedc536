// The cord's 23 attributes, their computed getters and their setters.
#include <stddef.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline_private.h"

namespace {

constexpr t_qor_int kReadOnly = QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

// Answers n doubles through the getter's atoms.
t_qor_err answer_doubles(t_qor_int *ac, t_atom **av, t_qor_int n, const double *v) {
  char alloc = 0;
  // An empty answer sets only the count and leaves *av as it was, so callers must look at the
  // count before they touch the atoms.
  if (n == 0) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  t_qor_err err = atom_alloc_array(n, ac, av, &alloc);
  if (err) return err;
  for (t_qor_int i = 0; i < n; i++) atom_setfloat(*av + i, v[i]);
  return QOR_ERR_NONE;
}

t_qor_err answer_longs(t_qor_int *ac, t_atom **av, t_qor_int n, const t_qor_int *v) {
  char alloc = 0;
  t_qor_err err = atom_alloc_array(n, ac, av, &alloc);
  if (err) return err;
  for (t_qor_int i = 0; i < n; i++) atom_setlong(*av + i, v[i]);
  return QOR_ERR_NONE;
}

// Taking a function pointer and an untyped value lets one helper write any kind of atom. A lambda
// passed as the setter must capture nothing, or it would not convert to the pointer.
t_qor_err answer_one(t_qor_int *ac, t_atom **av, void (*set)(t_atom *, const void *), const void *v) {
  char alloc = 0;
  t_qor_err err = atom_alloc(ac, av, &alloc);
  if (err) return err;
  *ac = 1;
  set(*av, v);
  return QOR_ERR_NONE;
}

t_qor_err get_startpoint(t_jpatchline *x, t_object *, t_qor_int *ac, t_atom **av) {
  double p[2] = {0, 0};
  // A cord with neither source box nor midpoints still answers two atoms, (0, 0), together with
  // the error from jpatchline_getstartpoint. A failed atom allocation takes precedence over that
  // error.
  t_qor_err r = jpatchline_getstartpoint(x, &p[0], &p[1]);
  t_qor_err err = answer_doubles(ac, av, 2, p);
  return err ? err : r;
}

t_qor_err get_endpoint(t_jpatchline *x, t_object *, t_qor_int *ac, t_atom **av) {
  double p[2] = {0, 0};
  // While the cord is pending this is its last midpoint, or (0, 0) with an error when it has none.
  t_qor_err r = jpatchline_getendpoint(x, &p[0], &p[1]);
  t_qor_err err = answer_doubles(ac, av, 2, p);
  return err ? err : r;
}

t_qor_err get_nummidpoints(t_jpatchline *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_qor_int n = jpatchline_count(x);
  return answer_longs(ac, av, 1, &n);
}

t_qor_err get_midpoints(t_jpatchline *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_qor_int n = jpatchline_count(x);
  // The limit of 1024 values is 512 whole points. A longer list is cut short in the answer only;
  // the cord keeps all its points.
  if (n * 2 > JPATCHLINE_MAXPOINTVALUES) n = JPATCHLINE_MAXPOINTVALUES / 2;
  // The points are read as a flat run of doubles, which holds only while t_pt is exactly an x and
  // a y of type double.
  return answer_doubles(ac, av, n * 2, (const double *)jpatchline_points(x));
}

// The values read back can differ from those set: jpatchline_settrail adds the patcher's paste
// offset, snaps each point to its neighbour and may align the ends. An odd last value is dropped,
// and fewer than two atoms empty the list.
t_qor_err set_midpoints(t_jpatchline *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac > JPATCHLINE_MAXPOINTVALUES) ac = JPATCHLINE_MAXPOINTVALUES;
  jpatchline_settrail(x, (long)ac, av);
  jpatchline_notifychanged(x);
  return QOR_ERR_NONE;
}

t_qor_err get_allpoints(t_jpatchline *x, t_object *, t_qor_int *ac, t_atom **av) {
  double v[JPATCHLINE_MAXPOINTVALUES];
  t_qor_int n = 0;
  auto add = [&](double px, double py) {
    // Points go in whole or not at all. With a source box, 511 midpoints fill the 512 places, so
    // the end point is then left out.
    if (n + 2 > JPATCHLINE_MAXPOINTVALUES) return;
    v[n++] = px;
    v[n++] = py;
  };
  double px = 0, py = 0;
  // The box is tested first because jpatchline_getstartpoint falls back to the first midpoint
  // without one, and that point would then be listed twice. The end is guarded the same way. A
  // cord with both boxes and two midpoints answers 8 values: start, midpoints, end.
  if (x->l_box1) {
    jpatchline_getstartpoint(x, &px, &py);
    add(px, py);
  }
  t_pt *pts = jpatchline_points(x);
  for (t_qor_int i = 0; i < jpatchline_count(x); i++) add(pts[i].x, pts[i].y);
  if (x->l_box2) {
    jpatchline_getendpoint(x, &px, &py);
    add(px, py);
  }
  return answer_doubles(ac, av, n, v);
}

t_qor_err get_pending(t_jpatchline *x, t_object *, t_qor_int *ac, t_atom **av) {
  // Only the destination counts here; a cord without a source box is not pending.
  t_qor_int pending = x->l_box2 ? 0 : 1;
  return answer_longs(ac, av, 1, &pending);
}

t_qor_err set_hidden(t_jpatchline *x, t_object *, t_qor_int ac, t_atom *av) {
  // Any nonzero value is stored as 1, and a call without atoms clears the flag. The notification
  // goes out even when the value stays the same.
  x->l_hidden = ac > 0 && av && atom_getlong(av) != 0;
  jpatchline_linenotify(x, jpatchline_syms().hidden);
  return QOR_ERR_NONE;
}

t_qor_err set_color(t_jpatchline *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 3 || !av) return QOR_ERR_GENERIC;
  // Three values make an opaque colour, since alpha defaults to 1.0; fewer than three are refused
  // with an error and the old colour stays.
  t_jrgba c = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), ac > 3 ? atom_getfloat(av + 3) : 1.0};
  jpatchline_setcolor(x, &c);
  return QOR_ERR_NONE;
}

t_qor_err get_nextline(t_jpatchline *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_object *next = nullptr;
  t_jpatcher *p = (t_jpatcher *)x->l_patcher;
  if (p && p->p_lines) {
    // The cord does not store its place in the patcher's list, so it is searched for at each call.
    // Without a patcher or a line list, or when the cord is not found, the answer is a null object
    // and no error.
    t_qor_int i = linklist_objptr2index(p->p_lines, x);
    if (i >= 0) next = (t_object *)linklist_getindex(p->p_lines, i + 1);
  }
  return answer_one(ac, av, [](t_atom *a, const void *v) { atom_setobj(a, (void *)v); }, next);
}

t_qor_err get_wiretap_info(t_jpatchline *x, t_object *, t_qor_int *ac, t_atom **av) {
  // The pair is id first, then flags, the same order set_wiretap_info reads. The struct holds the
  // flags before the id, so the two cannot be read straight from the offset given at registration.
  t_qor_int v[2] = {x->l_wiretapid, x->l_wiretapflags};
  return answer_longs(ac, av, 2, v);
}

t_qor_err set_wiretap_info(t_jpatchline *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 2 || !av) return QOR_ERR_NONE;
  t_qor_int id = atom_getlong(av), flags = atom_getlong(av + 1);
  // The pair 0 0 removes the watchpoint, and any other pair adds one, so 0 1 still adds. Writing
  // back the answer of a cord whose id and flags are both 0 therefore creates nothing.
  if (id || flags) jpatchline_addwiretap(x, id, flags);
  else jpatchline_removewiretap(x);
  return QOR_ERR_NONE;
}

t_qor_err set_disabled(t_jpatchline *x, t_object *, t_qor_int ac, t_atom *av) {
  t_qor_int v = ac > 0 && av ? atom_getlong(av) : 0;
  // Leaving early on an equal value avoids unplugging or plugging twice. The field is stored
  // before either call, so both run with the new state in place.
  if (v == x->l_disabled) return QOR_ERR_NONE;
  x->l_disabled = v;
  if (v) jpatchline_unplug(x);
  else jpatchline_plugin(x);
  // The outlet is looked up through the source box because l_outlet is null while the cord is
  // unplugged, which is the case right after disabling.
  if (x->l_box1)
    if (void *o = jbox_getoutlet((t_jbox *)x->l_box1, x->l_outletnum)) outlet_notify(o);
  return QOR_ERR_NONE;
}

t_qor_err set_defpaintmethod(t_jpatchline *x, t_object *, t_qor_int ac, t_atom *av) {
  x->l_defpaintmethod = ac > 0 && av ? atom_getsym(av) : nullptr;
  // The paint method is chosen once and kept in l_paintmethod, so it has to be chosen again here
  // for a new default to show.
  jpatchline_initpaintmethod(x);
  return QOR_ERR_NONE;
}

t_qor_err set_editactive(t_jpatchline *x, t_object *, t_qor_int ac, t_atom *av) {
  char v = ac > 0 && av ? (char)atom_getlong(av) : 0;
  // An unchanged value sends no notification. A change is announced under the colour symbol, not
  // under a name of its own.
  if (v == x->l_editactive) return QOR_ERR_NONE;
  x->l_editactive = v;
  jpatchline_linenotify(x, jpatchline_syms().color);
  return QOR_ERR_NONE;
}

t_object *offset_attr(const char *name, const char *type, t_qor_int flags, method get, method set, size_t off) {
  return attr_offset_new(name, gensym(type), flags, get, set, (t_qor_int)off);
}

t_object *array_attr(const char *name, t_qor_int size, t_qor_int flags, method get, method set, size_t off) {
  return attr_offset_array_new(name, gensym("float64"), size, flags, get, set, 0, (t_qor_int)off);
}

}  // namespace

// An entry with no getter relies on its offset, so its type name must match the field: "char" for
// the one-byte flags, "long" for t_qor_int. Changing a field's type in the struct means changing
// its entry here too.
void jpatchline_addattributes(t_class *c) {
  const size_t none = offsetof(t_jpatchline, l_bounds);  // computed: the offset is not read
  class_addattr(c, array_attr("startpoint", 2, kReadOnly, M(get_startpoint), nullptr, none));
  class_addattr(c, array_attr("endpoint", 2, kReadOnly, M(get_endpoint), nullptr, none));
  class_addattr(c, offset_attr("nummidpoints", "long", kReadOnly, M(get_nummidpoints), nullptr, none));
  class_addattr(c, array_attr("midpoints", JPATCHLINE_MAXPOINTVALUES, 0, M(get_midpoints), M(set_midpoints), none));
  class_addattr(c, array_attr("allpoints", JPATCHLINE_MAXPOINTVALUES, kReadOnly, M(get_allpoints), nullptr, none));
  class_addattr(c, offset_attr("box1", "object", kReadOnly, nullptr, nullptr, offsetof(t_jpatchline, l_box1)));
  class_addattr(c, offset_attr("outletnum", "long", kReadOnly, nullptr, nullptr, offsetof(t_jpatchline, l_outletnum)));
  class_addattr(c, offset_attr("box2", "object", kReadOnly, nullptr, nullptr, offsetof(t_jpatchline, l_box2)));
  class_addattr(c, offset_attr("inletnum", "long", kReadOnly, nullptr, nullptr, offsetof(t_jpatchline, l_inletnum)));
  class_addattr(c, offset_attr("pending", "char", kReadOnly, M(get_pending), nullptr, none));
  class_addattr(c, offset_attr("hidden", "char", 0, nullptr, M(set_hidden), offsetof(t_jpatchline, l_hidden)));
  class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, M(set_color), 0,
                                         offsetof(t_jpatchline, l_color)));
  class_addattr(c, offset_attr("straightthresh", "float64", 0, nullptr, nullptr,
                               offsetof(t_jpatchline, l_straightthresh)));
  // These two flags have no setter, so setting one moves no midpoint here. The points follow when
  // jpatchline_dostraighten next runs, for instance from jpatchline_offsetmidpoints.
  class_addattr(c, offset_attr("straightstart", "char", 0, nullptr, nullptr, offsetof(t_jpatchline, l_straightstart)));
  class_addattr(c, offset_attr("straightend", "char", 0, nullptr, nullptr, offsetof(t_jpatchline, l_straightend)));
  class_addattr(c, offset_attr("nextline", "object", kReadOnly, M(get_nextline), nullptr, none));
  class_addattr(c, offset_attr("wiretap", "object", kReadOnly, nullptr, nullptr, offsetof(t_jpatchline, l_wiretap)));
  class_addattr(c, attr_offset_array_new("wiretap_info", gensym("long"), 2, 0, M(get_wiretap_info),
                                         M(set_wiretap_info), 0, offsetof(t_jpatchline, l_wiretapid)));
  class_addattr(c, offset_attr("inlet", "object", kReadOnly, nullptr, nullptr, offsetof(t_jpatchline, l_inlet)));
  class_addattr(c, offset_attr("outlet", "object", kReadOnly, nullptr, nullptr, offsetof(t_jpatchline, l_outlet)));
  class_addattr(c, offset_attr("disabled", "long", 0, nullptr, M(set_disabled), offsetof(t_jpatchline, l_disabled)));
  class_addattr(c, offset_attr("defpaintmethod", "symbol", 0, nullptr, M(set_defpaintmethod),
                               offsetof(t_jpatchline, l_defpaintmethod)));
  class_addattr(c, offset_attr("editactive", "char", 0, nullptr, M(set_editactive),
                               offsetof(t_jpatchline, l_editactive)));
}
