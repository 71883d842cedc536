// Connecting and disconnecting boxes; cord look-ups, filters and the
// nearest-inlet search.
#include "patcher/patcher_connect.h"

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/inlet.h"
#include "core/objects/linklist.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher_private.h"
#include "patcher/jpatchline.h"

namespace {

// Makes, finds and frees the cords between boxes. The "connect" and "fasten" messages turn atoms
// into boxes and go through jpatcher_connectobj, which refuses a duplicate and creates the line
// object. p_lastnewline remembers the newest cord, so that "fasten" can give it midpoints and
// "lcolor" can colour it afterwards. Other functions narrow a list of candidate boxes, search it
// for the nearest inlet or outlet, and renumber or free cords when a box's inlets and outlets
// change. Loops over p_lines walk a snapshot, so a cord can be freed on the way.
const char *const k_invalid = "patcher: connect: invalid arguments";

// A box from an object atom or a box-list index; *ok false for other types.
t_object *box_from_atom(t_jpatcher *x, const t_atom *a, bool *ok) {
  *ok = true;
  if (a->a_type == A_OBJ) return a->a_w.w_obj;
  if (a->a_type == A_INT) {
    t_qor_int i = a->a_w.w_long;
    // A negative index gives null but still counts as a valid type, so the connection fails
    // without a posted message.
    return i < 0 ? nullptr : jpatcher_getnthobject(x, i);
  }
  *ok = false;
  return nullptr;
}

t_jpatchline *as_line(t_object *o) { return jpatcher_asline(o); }

void free_line(t_jpatcher *x, t_object *line) {
  // The line leaves the list first, without being freed by it, so that the object is freed once
  // and the list keeps no dead pointer.
  if (x->p_lines) linklist_chuckobject(x->p_lines, line);
  object_free(line);
}

}  // namespace

t_qor_err jpatcher_connect(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  if (argc < 4 || !argv) {
    post("%s", k_invalid);
    return QOR_ERR_GENERIC;
  }
  bool ok1 = false, ok2 = false;
  t_object *src = box_from_atom(x, &argv[0], &ok1);
  t_object *dst = box_from_atom(x, &argv[2], &ok2);
  if (!ok1 || !ok2 || argv[1].a_type != A_INT || argv[3].a_type != A_INT) {
    post("%s", k_invalid);
    return QOR_ERR_GENERIC;
  }
  // Without a fifth atom the cord follows the patcher's hide-next state. A fifth atom overrides
  // that state in both directions: -1 gives a hidden cord with no colour, 3 gives a visible cord
  // with colour 3.
  t_qor_int colour = 0, hidden = x->p_hidenextbox ? 1 : 0;
  if (argc >= 5) {
    if (argv[4].a_type != A_INT) {
      post("%s", k_invalid);
      return QOR_ERR_GENERIC;
    }
    t_qor_int c = argv[4].a_w.w_long;
    hidden = c < 0 ? 1 : 0;
    // The low 16 bits are kept, so 65537 becomes colour 1.
    colour = c < 0 ? 0 : (int16_t)(c & 0xFFFF);
  }
  return jpatcher_connectobj(x, src, argv[1].a_w.w_long, dst, argv[3].a_w.w_long, 1, colour, hidden);
}

t_qor_err jpatcher_connectobj(t_jpatcher *x, t_object *src, t_qor_int outlet, t_object *dst, t_qor_int inlet,
                              t_qor_int, t_qor_int colour, t_qor_int hidden) {
  if (!x || !src || !dst) return QOR_ERR_GENERIC;
  // The duplicate test comes before creation, so a refused call leaves p_lastnewline untouched.
  if (jpatcher_getpatchline(x, src, outlet, dst, inlet)) return QOR_ERR_GENERIC;
  t_atom a[5];
  atom_setobj(&a[0], &x->p_ob);
  atom_setobj(&a[1], src);
  atom_setlong(&a[2], outlet);
  atom_setobj(&a[3], dst);
  atom_setlong(&a[4], inlet);
  t_object *line = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, a);
  // Stored before the null test: after a failed creation it is null, and "lcolor" then does
  // nothing instead of recolouring an older cord.
  x->p_lastnewline = line;
  if (!line) return QOR_ERR_GENERIC;
  const int16_t c = (int16_t)colour;
  if (c != 0) {
    t_jrgba rgba;
    // Colour numbers start at 1 here while the palette starts at 0, so colour 3 takes palette
    // entry 2. Colour 0 leaves the line's colour alone.
    jbox_palettecolor(c - 1, &rgba);
    jpatchline_setcolor(as_line(line), &rgba);
  }
  if ((int16_t)hidden != 0) jpatchline_set_hidden(line, 1);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_disconnect(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  // Cords are not removed while the message debugger is stepping.
  if (!x || g_msg_debug_stepping) return QOR_ERR_GENERIC;
  if (argc < 4 || !argv || !x->p_lines) return QOR_ERR_GENERIC;
  // The boxes must come as object atoms here; box-list indexes are not resolved as they are in
  // "connect".
  t_object *src = (t_object *)atom_getobj(&argv[0]), *dst = (t_object *)atom_getobj(&argv[2]);
  const t_qor_int outlet = atom_getlong(&argv[1]), inlet = atom_getlong(&argv[3]);
  t_object *line = jpatcher_getpatchline(x, src, outlet, dst, inlet);
  if (!line) return QOR_ERR_GENERIC;
  free_line(x, line);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_fasten(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  // Cleared first, so that a cord found here after connecting is surely the one just made.
  x->p_lastnewline = nullptr;
  // At most four atoms are handed on, otherwise the first midpoint coordinate would be read as the
  // colour.
  if (jpatcher_connect(x, s, argc < 4 ? argc : 4, argv) != QOR_ERR_NONE || !x->p_lastnewline)
    return QOR_ERR_GENERIC;
  // Midpoints come in x, y pairs and an odd last value is dropped: with 9 atoms, 5 follow the
  // connection and 4 are used.
  const long count = ((argc - 4) / 2) * 2;
  if (count <= 0) return QOR_ERR_NONE;
  t_atom points[JPATCHLINE_MAXPOINTVALUES];
  // Values beyond the size of the local array are ignored.
  const long n = count < JPATCHLINE_MAXPOINTVALUES ? count : JPATCHLINE_MAXPOINTVALUES;
  for (long i = 0; i < n; i++) atom_setfloat(&points[i], (double)atom_getlong(&argv[4 + i]));
  object_attr_setvalueof(x->p_lastnewline, gensym("midpoints"), n, points);
  return QOR_ERR_NONE;
}

// Recolours the newest cord: 1 is a fixed grey, 0 or less the patcher's default cord colour, and
// from 2 upwards n is used directly as the palette index.
void jpatcher_lcolor(t_jpatcher *x, t_qor_int n) {
  if (!x || !x->p_lastnewline) return;
  t_jrgba c;
  if (n == 1) c = {0.6667, 0.6667, 0.6667, 1.0};
  else if (n <= 0) c = x->p_default_plcolor;
  else jbox_palettecolor(n, &c);
  jpatchline_setcolor(as_line(x->p_lastnewline), &c);
}

t_object *jpatcher_getpatchline(t_jpatcher *x, t_object *src, t_qor_int outlet, t_object *dst,
                                t_qor_int inlet) {
  if (!x || !x->p_lines) return nullptr;
  // The four values travel through the search's untyped argument, because the callback is a lambda
  // without captures.
  struct wanted {
    t_object *src, *dst;
    t_qor_int outlet, inlet;
  } w = {src, dst, outlet, inlet};
  // Only the cords from src are looked at: old-format text asks this once
  // per cord.
  auto same = [](t_object *o, void *arg) -> bool {
    const wanted *w = (const wanted *)arg;
    const t_jpatchline *l = as_line(o);
    return l && l->l_box1 == w->src && l->l_box2 == w->dst && l->l_outletnum == w->outlet &&
           l->l_inletnum == w->inlet;
  };
  return jpatcher_cordindex_find(x, src, same, &w);
}

t_object *jpatcher_linefromobjects(t_jpatcher *x, t_object *srcobject, t_object *dstobject, t_qor_int outlet,
                                   t_qor_int) {
  if (!x || !x->p_lines) return nullptr;
  for (t_object *o : jpatcher_snapshot(x->p_lines)) {
    t_jpatchline *l = as_line(o);
    // A cord lacking a box at either end is skipped before its boxes are asked for their objects.
    if (l && l->l_box1 && l->l_box2 && jpatcher_boxobject(l->l_box1) == srcobject &&
        jpatcher_boxobject(l->l_box2) == dstobject && l->l_outletnum == outlet)
      return o;
  }
  return nullptr;
}

namespace {

// Compacts the list in place. The write position never passes the read position, so no unread atom
// is overwritten: of A, B, C with B refused, A and C remain in front and *n becomes 2.
template <class Keep>
t_qor_err filter(t_jpatcher *x, t_object *box, long *n, t_atom *atoms, Keep keep) {
  if (!x || !box || !n || !atoms) return QOR_ERR_GENERIC;
  long kept = 0;
  for (long i = 0; i < *n; i++) {
    t_object *c = (t_object *)atom_getobj(&atoms[i]);
    if (c && keep((t_jbox *)c)) atoms[kept++] = atoms[i];
  }
  *n = kept;
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_err jpatcher_inletcanconnect(t_jpatcher *x, t_object *box, t_qor_int inlet, long *n, t_atom *atoms) {
  return filter(x, box, n, atoms, [&](t_jbox *c) { return jbox_inletcanconnect(c, (t_jbox *)box, inlet) != 0; });
}

t_qor_err jpatcher_outletcanconnect(t_jpatcher *x, t_object *box, t_qor_int outlet, long *n, t_atom *atoms) {
  return filter(x, box, n, atoms,
                [&](t_jbox *c) { return jbox_outletcanconnect(c, (t_jbox *)box, outlet) != 0; });
}

t_qor_err jpatcher_nearestconnectableio(t_jpatcher *x, t_object *view, double px, double py, t_object *frombox,
                                        t_qor_int fromindex, t_qor_int wantinlets, long n, t_atom *atoms,
                                        t_object **box, t_qor_int *index) {
  // Preset so that a search without a match returns no error but leaves a null box and index -1;
  // callers must check the box.
  if (box) *box = nullptr;
  if (index) *index = -1;
  if (!x || !atoms) return QOR_ERR_GENERIC;
  // Distances are compared squared, so this start value also sets a limit: a centre 100000 units
  // away or more is not found.
  double best = 10000000000.0;
  for (long k = 0; k < n; k++) {
    t_object *c = (t_object *)atom_getobj(&atoms[k]);
    if (!c || c == frombox) continue;
    t_jbox *cb = (t_jbox *)c;
    const t_qor_int count = wantinlets ? jbox_numinlets(cb) : jbox_numoutlets(cb);
    t_rect br;
    if (jbox_get_rect_for_view(c, view, &br) != QOR_ERR_NONE) continue;
    for (t_qor_int i = 0; i < count; i++) {
      if (frombox) {
        // The box with the inlet goes first and the box with the outlet second, then the outlet
        // and inlet numbers. That is why the boxes and the two indexes swap places when outlets
        // are searched.
        const t_qor_int can = wantinlets ? jbox_outletcanconnecttoinlet(cb, (t_jbox *)frombox, fromindex, i)
                                           : jbox_outletcanconnecttoinlet((t_jbox *)frombox, cb, i, fromindex);
        if (!can) continue;
      }
      t_rect r;
      double corner = 0;
      if (jbox_ioplacement(cb, view, i, &r, &corner, wantinlets ? 0 : 1) != QOR_ERR_NONE) continue;
      // The placement is relative to the box, so the box's corner is added: a box at x 100 with an
      // inlet at 10 and width 8 has its centre at 114.
      const double cx = br.x + r.x + r.width / 2, cy = br.y + r.y + r.height / 2;
      const double d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
      // On equal distance the earlier candidate stays.
      if (d < best) {
        best = d;
        if (box) *box = c;
        if (index) *index = i;
      }
    }
  }
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_nearestinlet(t_jpatcher *x, t_object *view, double px, double py, long n, t_atom *atoms,
                                t_object **box, t_qor_int *index) {
  // With a null source box, nothing is tested for connectability and no box is left out.
  return jpatcher_nearestconnectableio(x, view, px, py, nullptr, 0, 1, n, atoms, box, index);
}

t_qor_err jpatcher_nearestoutlet(t_jpatcher *x, t_object *view, double px, double py, long n, t_atom *atoms,
                                 t_object **box, t_qor_int *index) {
  return jpatcher_nearestconnectableio(x, view, px, py, nullptr, 0, 0, n, atoms, box, index);
}

t_qor_err jpatcher_nearestconnectableinlet(t_jpatcher *x, t_object *view, double px, double py, t_object *frombox,
                                           t_qor_int outlet, long n, t_atom *atoms, t_object **box,
                                           t_qor_int *index) {
  return jpatcher_nearestconnectableio(x, view, px, py, frombox, outlet, 1, n, atoms, box, index);
}

t_qor_err jpatcher_nearestconnectableoutlet(t_jpatcher *x, t_object *view, double px, double py, t_object *frombox,
                                            t_qor_int inlet, long n, t_atom *atoms, t_object **box,
                                            t_qor_int *index) {
  return jpatcher_nearestconnectableio(x, view, px, py, frombox, inlet, 0, n, atoms, box, index);
}

// Works in a fixed order: the attached cords go first, so that none still points to the inlet or
// outlet when that is deleted.
t_qor_err jpatcher_freelinesconnectedto(t_jpatcher *x, t_object *box, t_qor_int removeiolet, void *iolet) {
  if (!x || !box || !iolet) return QOR_ERR_GENERIC;
  for (t_object *o : jpatcher_snapshot(x->p_lines)) {
    t_jpatchline *l = as_line(o);
    if (l && (l->l_outlet == iolet || l->l_inlet == iolet)) free_line(x, o);
  }
  if (!removeiolet) return QOR_ERR_NONE;
  t_jbox *b = (t_jbox *)box;
  // The pointer is untyped, so the box's own index look-ups decide which delete function fits.
  if (jbox_getinletindex(b, iolet) >= 0) inlet_delete(iolet);
  else if (jbox_getoutletindex(b, iolet) >= 0) outlet_delete(iolet);
  jbox_io(b);
  // Runs after the box has rebuilt its inlets and outlets, because the cords take their new
  // numbers from that state.
  jpatcher_updateconnectedlines(x, box);
  jpatcher_boxnotify(x, box, gensym("inletoutlet"));
  jbox_redraw(b);
  return QOR_ERR_NONE;
}

void jpatcher_freeconnectedlines(t_jpatcher *x, t_object *box) {
  if (x && box) jpatcher_freelinesofbox(x, box);
}

void jpatcher_updateconnectedlines(t_jpatcher *x, t_object *box) {
  if (!x || !box) return;
  for (t_object *o : jpatcher_snapshot(x->p_lines)) {
    t_jpatchline *l = as_line(o);
    if (!l || (l->l_box1 != box && l->l_box2 != box)) continue;
    // Numbers stored in a cord go stale when inlets or outlets are added or removed: once inlet 0
    // is deleted, a cord at inlet 2 belongs to inlet 1.
    jpatchline_updateinletnum(l, 0);
    jpatchline_updateoutletnum(l, 0);
    // For a cord arriving at this box, the outlet it comes from belongs to another box and is
    // sorted again as well.
    if (l->l_box2 == box && l->l_outlet && l->l_box1) {
      jbox_sort_outlet((t_jbox *)l->l_box1, l->l_outlet);
      jpatchline_patchlineupdate(l, 2);
    }
    jpatcher_updateline(x, o);
  }
}

void jpatcher_updatelines(t_jpatcher *x) {
  if (!x) return;
  for (t_object *o : jpatcher_snapshot(x->p_lines)) jpatchline_notifychanged((t_jpatchline *)o);
}

void jpatcher_connect_initclass(void) {
  t_class *c = jpatcher_class();
  // The presence of "connect" shows that the messages were added before, so repeated calls are
  // harmless.
  if (!c || class_mess(c, gensym("connect"))) return;
  class_addmethod(c, QOR_METHOD(jpatcher_connect), "connect", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_disconnect), "disconnect", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_fasten), "fasten", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_lcolor), "lcolor", A_INT, 0);
  // These last two take raw pointers, so they are registered for calls from C and not as typed
  // messages.
  class_addmethod(c, QOR_METHOD(jpatcher_linefromobjects), "linefromobjects", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_freelinesconnectedto), "freelinesconnectedto", A_CANT, 0);
}
