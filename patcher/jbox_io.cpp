// Box inlets and outlets: mirroring the held object's chains, placement,
// drawing parameters, dynamic changes, the order of an outlet's connections
// and whether a connection may be made.
#include <cmath>
#include "core/objects/dispatch.h"
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/critical.h"
#include "core/objects/inlet.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox_attrs_private.h"
#include "patcher/jbox_private.h"
#include "patcher/jpatchline.h"

namespace {

// The chain's head is typed as a struct inlet pointer in the object header; its nodes are walked
// here as t_inlet through next.
t_inlet *first_proxy(t_jbox *x) { return (t_inlet *)x->b_ob.o_inlet; }

t_qor_int proxy_count(t_jbox *x) {
  t_qor_int n = 0;
  for (t_inlet *i = first_proxy(x); i; i = i->next) n++;
  return n;
}

// False also when the object has no class, so such an object gets no inlet 0 of its own and only
// its proxies are counted.
bool class_has_first_inlet(t_object *obj) {
  t_class *c = object_class(obj);
  return c && !c->c_noinlet;
}

// The box's patcher, or null; the placement constants default when none.
struct io_constants {
  // Used as they stand for a box without a patcher; otherwise constants_of replaces all four, so
  // placement never mixes defaults with patcher values.
  double tw = 9.0, ratio = 0.85, inset = 5.0, corner = 3.0;
};

io_constants constants_of(t_jbox *x) {
  io_constants k;
  if (t_jpatcher *p = jbox_patcher(x)) {
    k.tw = p->p_inlettargetwidth;
    k.ratio = p->p_inletscaleratio;
    k.inset = p->p_inletinset;
    k.corner = p->p_boxdraw.inletcorner;
  }
  return k;
}

// The placement index of a proxy inlet of box (inlet 0 is the held object
// when drawfirstin), or -1.
t_qor_int inlet_place_index(t_jbox *box, void *inlet) {
  // jbox_getinletindex counts proxies from 1 and gives 0 for none. With b_drawfirstin set, proxy 1
  // lands at place 1, since place 0 belongs to the held object; without it, proxy 1 lands at place
  // 0.
  t_qor_int n = jbox_getinletindex(box, inlet);
  if (n <= 0) return -1;
  return n - 1 + (box->b_drawfirstin ? 1 : 0);
}

// The box of an inlet or outlet box of class `cls` inside the subpatcher
// held by x whose "inlet" (or "outlet") attribute is `io`.
t_jbox *io_box_in_subpatcher(t_jbox *x, t_symbol *cls, void *io) {
  // Anything but a patcher in b_firstin ends the search, so callers may pass the box of any
  // object, or null.
  t_object *sub = x ? x->b_firstin : nullptr;
  if (!sub || !ispatcher(sub)) return nullptr;
  t_jpatcher *p = (t_jpatcher *)sub;
  const bool isin = cls == jbox_sym().inlet;
  t_qor_int n = linklist_getsize(p->p_boxes);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *b = (t_object *)linklist_getindex(p->p_boxes, i);
    if (!b || object_classname(b) != cls) continue;
    // The match is by identity of the inlet or outlet record. A box whose attribute can't be read
    // is passed over and the search goes on.
    t_object *found = nullptr;
    t_qor_err err = isin ? jinlet_get_inlet(b, &found) : joutlet_get_outlet(b, &found);
    if (err == QOR_ERR_NONE && found == io) return (t_jbox *)b;
  }
  return nullptr;
}

// Re-sorts one chain of `head` (inlets or outlets of a box holding a
// subpatcher) so that `item` stands before the first whose x is >= its own.
template <typename T>
T *relink(T *head, T *item, double (*xof)(void *)) {
  // The chain is copied without the item, so the item may be already linked or new to it. With
  // others at x 10 and 40, an item at 25 goes before the 40; one at 40 also goes before it; one at
  // 50 keeps the default place at the end.
  std::vector<T *> items;
  for (T *i = head; i; i = i->next)
    if (i != item) items.push_back(i);
  const double ix = xof(item);
  size_t at = items.size();
  for (size_t k = 0; k < items.size(); k++)
    if (xof(items[k]) >= ix) {
      at = k;
      break;
    }
  items.insert(items.begin() + (long)at, item);
  // Every next is rewritten, the last to null, so no link from the item's former place survives.
  // The caller must store the returned head, which may have changed.
  for (size_t k = 0; k < items.size(); k++) items[k]->next = k + 1 < items.size() ? items[k + 1] : nullptr;
  return items.front();
}

// The box that holds an object (its "#B"), or null.
t_jbox *box_of(t_object *obj) {
  if (!obj) return nullptr;
  t_object *b = nullptr;
  object_obex_lookup(obj, jbox_sym().poundB, &b);
  return (t_jbox *)b;
}

}  // namespace

// ---- Drawing parameters and placement ---------------------------------------------

void jbox_getdrawparams(t_jbox *x, t_object *view, t_jboxdrawparams *params) {
  if (!x || !params) return;
  // These values stand in only when the box has no patcher; otherwise the patcher's box drawing
  // defaults replace the whole struct.
  t_jpatcher_boxdrawdefaults d = {3.0, 3.0, 0, 3.0, 0, 0, 1.0, {146 / 255.0, 146 / 255.0, 146 / 255.0, 1}, {1, 1, 1, 0}};
  if (t_jpatcher *p = jbox_patcher(x)) d = p->p_boxdraw;
  params->d_inletheight = (float)d.inletheight;
  params->d_inletvoffset = (float)d.inlettop;
  params->d_outletheight = (float)d.outletheight;
  params->d_outletvoffset = (float)d.outletbottom;
  params->d_spare = 0;
  params->d_cornersize = (float)d.cornersize;
  params->d_borderthickness = x->b_outline ? (float)d.borderthickness : 0.0f;
  params->d_bordercolor = d.bordercolor;
  params->d_boxfillcolor = d.bodycolor;
  // The class's own method runs last, on a struct that is already filled, so it need set only the
  // fields it wants to differ.
  if (method m = zgetfn((t_object *)x, jbox_sym().getdrawparams))
    dispatch_call<void, t_jbox *, t_object *, t_jboxdrawparams *>(m, x, view, params);
}

// Places one inlet or outlet in coordinates relative to the box, for an index counted from 0.
// Height and y come from the drawing parameters and are set before the width cases, because two of
// the narrow cases return early. On an index out of range neither r nor cornerradius is written.
t_qor_err jbox_ioplacement(t_jbox *x, t_object *view, t_qor_int index, t_rect *r, double *cornerradius,
                           t_qor_int isoutlet) {
  if (!x || !r) return QOR_ERR_GENERIC;
  const t_qor_int n = isoutlet ? jbox_numoutlets(x) : jbox_numinlets(x);
  if (index < 0 || index >= n) return QOR_ERR_GENERIC;
  const io_constants k = constants_of(x);
  t_jboxdrawparams dp;
  jbox_getdrawparams(x, view, &dp);
  if (cornerradius) *cornerradius = k.corner;
  const double w = x->b_patching_rect.width;
  if (isoutlet) {
    r->height = dp.d_outletheight;
    r->y = x->b_patching_rect.height - dp.d_outletheight - dp.d_outletvoffset;
  } else {
    r->height = dp.d_inletheight;
    r->y = dp.d_inletvoffset;
  }
  // The distance from the box's edge to the centre of the first place: half a target width plus
  // the inset, 9.5 with the defaults.
  double o = k.tw * 0.5 + k.inset;
  double width;
  if (n >= 2) {
    // The width shrinks with the number of places and is held between 4 and the target width. With
    // the defaults, 2 places in a box 100 wide give about 59.9, cut to 9; 5 places in a box 50
    // wide give about 6.3.
    width = k.ratio * (w - 2 * o) / ((double)n - k.ratio);
    if (width > k.tw) {
      width = k.tw;
    } else if (width < 4.0) {
      width = 4.0;
      if (w - 2 * o + 4.0 < (double)n * 4.0) {
        // At the minimum width the places may still not fit between the usual margins, so the
        // margin shrinks until neighbours just touch. For 10 places in a box 40 wide, o becomes
        // (40 - 36) / 2 = 2, and the centres run from 2 to 38 in steps of 4. The corner size sets
        // the least margin.
        o = (w - 4.0 * (double)(n - 1)) * 0.5;
        if (o < 0.3 * dp.d_cornersize) o = 0.3 * dp.d_cornersize;
      }
    }
  } else if (k.tw * 0.5 + o > w - 3.0) {
    // A single place keeps its centre and narrows evenly so that its right edge stays 3 short of
    // the box's edge. With the defaults and a box 16 wide, rem is 3.5, the width 7, and the place
    // spans 6 to 13.
    const double rem = w - o - 3.0;
    if (rem >= 3.0) {
      width = 2 * rem;
    } else if (w > 10.0) {
      r->x = w - 9.0;
      r->width = 6.0;
      return QOR_ERR_NONE;
    } else {
      // In a box at most 10 wide the place scales with the box: at width 5 it starts at 0.5 and is
      // 4 wide.
      r->x = 0.1 * w;
      r->width = 0.8 * w > 6.0 ? 6.0 : 0.8 * w;
      return QOR_ERR_NONE;
    }
  } else {
    width = k.tw;
  }
  // The first and last centres lie o from either edge and the rest are spread evenly between. With
  // 2 places, a box 100 wide and o at 9.5, the centres are 9.5 and 90.5. The test on n also keeps
  // the division from having a zero divisor.
  const double centre = (index > 0 && n > 1) ? o + (double)index * (w - 2 * o) / (double)(n - 1) : o;
  r->width = width;
  r->x = centre - width / 2;
  if (r->x < 0) r->x = 0;
  return QOR_ERR_NONE;
}

// The width that gives the longer of the two rows full-size places with half a place between
// neighbours, plus both insets. With the defaults and 3 inlets this is 10 + 27 + 9 = 46.
double jbox_iowidth(t_jbox *x) {
  if (!x || !x->b_patcher) return 0;
  const io_constants k = constants_of(x);
  t_qor_int ni = jbox_numinlets(x), no = jbox_numoutlets(x);
  double m = (double)(ni > no ? ni : no);
  return 2 * k.inset + m * k.tw + (m - 1) * k.tw * 0.5;
}

// Inlet and outlet records carry no position field here: their positions are
// the placements, computed on demand (jbox_inlet_loc).
void jbox_updateinletoutletxpos(t_jbox *) {}

// ---- Mirroring the held object -----------------------------------------------------

void jbox_io(t_jbox *x) {
  if (!x) return;
  if (t_object *held = x->b_firstin) {
    // The box shares the held object's records rather than copying them, so its heads go stale
    // when the held object's heads change and this must run again. A box that holds itself keeps
    // its own inlet chain, which already is the one wanted.
    x->b_ob.o_inlet = held == (t_object *)x ? x->b_ob.o_inlet : (struct inlet *)inlet_nth(held, 1);
    x->b_ob.o_outlet = held->o_outlet;
  } else {
    x->b_ob.o_inlet = nullptr;
    x->b_ob.o_outlet = nullptr;
  }
  jbox_updateinletoutletxpos(x);
}

void jbox_iosetup(t_jbox *x, t_object *obj) {
  if (!x) return;
  // The flag is only ever set here, not cleared; jbox_setinlet is what resets it. The chains come
  // from b_firstin, not from obj.
  if (obj && class_has_first_inlet(obj)) x->b_drawfirstin = 1;
  jbox_io(x);
}

void jbox_setinlet(t_jbox *x, t_object *obj) {
  if (!x) return;
  jbox_redraw(x);
  x->b_drawfirstin = 0;
  // Emptying a chain mirrored from the box itself would lose its proxies.
  if (x->b_firstin != (t_object *)x) {
    // The heads belong to the former held object and must not outlive its place in b_firstin. The
    // test above has to come before b_firstin is overwritten.
    x->b_ob.o_inlet = nullptr;
    x->b_ob.o_outlet = nullptr;
  }
  x->b_firstin = obj;
  if (!obj) return;
  // An object with an imbed method takes over the rest of the setup: neither the first-inlet flag
  // nor the mirroring is done here for it.
  if (method imbed = zgetfn(obj, jbox_sym().imbed)) {
    dispatch_call<void, t_object *, t_jbox *>(imbed, obj, x);
    return;
  }
  if (class_has_first_inlet(obj)) x->b_drawfirstin = 1;
  jbox_io(x);
}

// ---- Counting and finding ------------------------------------------------------------

t_qor_int jbox_numinlets(t_jbox *x) {
  // Without a held object the count is 0 whatever the chain or flag says. The finders below make
  // the same test, so counts and lookups agree.
  if (!x || !x->b_firstin) return 0;
  return (x->b_drawfirstin ? 1 : 0) + proxy_count(x);
}

t_qor_int jbox_numoutlets(t_jbox *x) {
  if (!x || !x->b_firstin) return 0;
  t_qor_int n = 0;
  for (t_outlet *o = (t_outlet *)x->b_ob.o_outlet; o; o = o->next) n++;
  return n;
}

// Counts from 0. With b_drawfirstin set, number 0 answers the held object itself, not an inlet
// record, so callers must not cast the result to t_inlet unchecked.
void *jbox_getinlet(t_jbox *x, t_qor_int n) {
  if (!x || !x->b_firstin || n < 0) return nullptr;
  if (x->b_drawfirstin) {
    if (n == 0) return x->b_firstin;
    n--;
  }
  for (t_inlet *i = first_proxy(x); i; i = i->next, n--)
    if (n == 0) return i;
  return nullptr;
}

void *jbox_getoutlet(t_jbox *x, t_qor_int n) {
  if (!x || !x->b_firstin || n < 0) return nullptr;
  for (t_outlet *o = (t_outlet *)x->b_ob.o_outlet; o; o = o->next, n--)
    if (n == 0) return o;
  return nullptr;
}

// Counts proxies from 1; 0 means not found, which is also the answer for the held object. With
// b_drawfirstin set the result can be passed straight to jbox_getinlet; without it, subtract 1
// first.
t_qor_int jbox_getinletindex(t_jbox *x, void *inlet) {
  if (!x || !x->b_firstin || !inlet) return 0;
  t_qor_int k = 1;
  for (t_inlet *i = first_proxy(x); i; i = i->next, k++)
    if (i == inlet) return k;
  return 0;
}

// Counts from 1 with 0 for not found, while jbox_getoutlet counts from 0: the first outlet is 1
// here and 0 there.
t_qor_int jbox_getoutletindex(t_jbox *x, void *outlet) {
  if (!x || !x->b_firstin || !outlet) return 0;
  t_qor_int k = 1;
  for (t_outlet *o = (t_outlet *)x->b_ob.o_outlet; o; o = o->next, k++)
    if (o == outlet) return k;
  return 0;
}

// ---- Dynamic inlets and outlets ---------------------------------------------------------

void jbox_dynlet_begin(t_jbox *) { critical_enter(nullptr); }

// Must pair with jbox_dynlet_begin, which entered the critical region. The update runs before the
// exit, so the mirrored heads are renewed while the region is still held.
void jbox_dynlet_end(t_jbox *x) {
  jbox_dynlet_update(x);
  critical_exit(nullptr);
}

// Cords follow the inlet and outlet objects they are attached to, so they
// survive inlets and outlets inserted or removed before theirs.
void jbox_dynlet_update(t_jbox *x) {
  if (!x) return;
  // The heads are mirrored anew first, so that the renumbering, the notice and the redraw that
  // follow find the current chains.
  jbox_io(x);
  jbox_updatelinenumbers(x, true, true);
  jbox_notice(x, jbox_sym().inletoutlet);
  jbox_redraw(x);
}

// ---- Inlets and outlets of a box that holds a subpatcher ------------------------------------

double jbox_jinlet_x(void *inlet) {
  t_inlet *i = (t_inlet *)inlet;
  t_jbox *holder = i ? box_of(i->owner) : nullptr;
  t_jbox *b = io_box_in_subpatcher(holder, jbox_sym().inlet, inlet);
  return b ? b->b_patching_rect.x : 0;
}

double jbox_joutlet_x(void *outlet) {
  t_outlet *o = (t_outlet *)outlet;
  t_jbox *holder = o ? box_of(o->owner) : nullptr;
  t_jbox *b = io_box_in_subpatcher(holder, jbox_sym().outlet, outlet);
  return b ? b->b_patching_rect.x : 0;
}

void jbox_inrelink(t_jbox *x, void *inlet) {
  if (!x || !inlet || !x->b_firstin) return;
  t_object *held = x->b_firstin;
  t_inlet *head = (t_inlet *)inlet_nth(held, 1);
  t_inlet *sorted = relink<t_inlet>(head, (t_inlet *)inlet, jbox_jinlet_x);
  // The sort may put another record in front, so the held object's head is changed before jbox_io
  // copies it to the box.
  if (held->o_inlet == (struct inlet *)head) held->o_inlet = sorted;
  jbox_io(x);
}

void jbox_outrelink(t_jbox *x, void *outlet) {
  if (!x || !outlet || !x->b_firstin) return;
  t_object *held = x->b_firstin;
  held->o_outlet = relink<t_outlet>((t_outlet *)held->o_outlet, (t_outlet *)outlet, jbox_joutlet_x);
  jbox_io(x);
}

// Reorders first and renumbers after, since the cords' inlet numbers depend on the new order. Only
// the inlet side is renumbered; jbox_moveoutlet does the same for outlets.
void jbox_moveinlet(t_jbox *x, void *inlet) {
  if (!x || !inlet) return;
  jbox_inrelink(x, inlet);
  jbox_updatelinenumbers(x, true, false);
  jbox_notice(x, jbox_sym().inletoutlet);
  jbox_redraw(x);
}

void jbox_moveoutlet(t_jbox *x, void *outlet) {
  if (!x || !outlet) return;
  jbox_outrelink(x, outlet);
  jbox_updatelinenumbers(x, false, true);
  jbox_notice(x, jbox_sym().inletoutlet);
  jbox_redraw(x);
}

void jbox_inlet(t_jbox *x, void *inlet) {
  if (!x) return;
  // The box's head is read again from the held object before sorting, because the chain may have
  // gained this inlet since it was last mirrored.
  if (x->b_firstin) x->b_ob.o_inlet = (struct inlet *)inlet_nth(x->b_firstin, 1);
  jbox_moveinlet(x, inlet);
}

void jbox_outlet(t_jbox *x, void *outlet) {
  if (!x) return;
  if (x->b_firstin) x->b_ob.o_outlet = x->b_firstin->o_outlet;
  jbox_moveoutlet(x, outlet);
}

t_qor_int jbox_isinlet(t_jbox *x) { return x && object_classname(x) == jbox_sym().inlet; }

// Reads an attribute that must hold exactly one atom; any other count is an error. On failure *io
// is left as it was, so callers should set it beforehand. The atoms are freed on both paths.
static t_qor_err io_attribute(t_object *box, t_symbol *name, t_object **io) {
  if (!box || !io) return QOR_ERR_INVALID_PTR;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_qor_err err = object_attr_getvalueof(box, name, &ac, &av);
  if (err == QOR_ERR_NONE) {
    if (ac == 1 && av)
      *io = (t_object *)atom_getobj(av);
    else
      err = QOR_ERR_GENERIC;
  }
  if (av) sysmem_freeptr(av);
  return err;
}

t_qor_err jinlet_get_inlet(t_object *box, t_object **inlet) { return io_attribute(box, jbox_sym().inlet, inlet); }
t_qor_err joutlet_get_outlet(t_object *box, t_object **outlet) {
  return io_attribute(box, jbox_sym().outlet, outlet);
}

// ---- Order of an outlet's connections ------------------------------------------------------

void jbox_inlet_loc(t_object *, t_object *dest, double *x, double *y) {
  double px = 0, py = 0;
  if (dest && object_classname(dest) == jbox_sym().inlet) {
    t_inlet *i = (t_inlet *)dest;
    if (t_jbox *box = box_of(i->owner)) {
      t_rect r;
      // Only a proxy record gets an offset within its box; any other target, the held object
      // included, counts as its box's left edge. For a box at x 100 and width 100 with a drawn
      // first inlet and one proxy, the defaults place the proxy at 86, giving 186.
      t_qor_int idx = inlet_place_index(box, i);
      double ix = (idx >= 0 && jbox_ioplacement(box, nullptr, idx, &r, nullptr, 0) == QOR_ERR_NONE)
                      ? std::trunc(r.x)
                      : 0;
      px = ix + box->b_patching_rect.x;
      py = box->b_patching_rect.y;
    }
  } else if (t_jbox *box = box_of(dest)) {
    px = box->b_patching_rect.x;
    py = box->b_patching_rect.y;
  }
  if (x) *x = px;
  if (y) *y = py;
}

// Positive when a's target lies to the left of b's, or above it at the same x; jbox_sort_outlet
// therefore orders connections from right to left, then from bottom to top. Targets at 10 and 50
// give 40.
t_qor_int jbox_compare_inlets(t_object *patcher, void *a, void *b) {
  double ax, ay, bx, by;
  jbox_inlet_loc(patcher, (t_object *)((t_dll *)a)->target, &ax, &ay);
  jbox_inlet_loc(patcher, (t_object *)((t_dll *)b)->target, &bx, &by);
  if (ax != bx) return (t_qor_int)(bx - ax);
  return (t_qor_int)(by - ay);
}

void jbox_sort_outlet(t_jbox *x, void *outlet) {
  t_outlet *o = (t_outlet *)outlet;
  if (!o) return;
  t_object *patcher = x ? x->b_patcher : nullptr;
  // The region is held while the links are rewritten, and each way out after this point must leave
  // it.
  critical_enter(nullptr);
  // One connection is in order as it stands.
  if (o->connections && !o->connections->next) {
    o->connections->prev = nullptr;
    critical_exit(nullptr);
    return;
  }
  std::vector<t_dll *> sorted;
  for (t_dll *c = o->connections; c; c = c->next) {
    size_t at = sorted.size();
    // An insertion before the first connection that compares as positive. Targets at x 10, 50 and
    // 30 build up as 10, then 50 10, then 50 30 10. Ties are not positive, so equal targets keep
    // their former order.
    for (size_t k = 0; k < sorted.size(); k++)
      if (jbox_compare_inlets(patcher, sorted[k], c) > 0) {
        at = k;
        break;
      }
    sorted.insert(sorted.begin() + (long)at, c);
  }
  // Links are written only after the whole chain has been walked, because the walk above still
  // follows the old next pointers.
  for (size_t k = 0; k < sorted.size(); k++) {
    sorted[k]->prev = k ? sorted[k - 1] : nullptr;
    sorted[k]->next = k + 1 < sorted.size() ? sorted[k + 1] : nullptr;
  }
  o->connections = sorted.empty() ? nullptr : sorted.front();
  critical_exit(nullptr);
}

// ---- May a connection be made --------------------------------------------------------------

t_qor_int jbox_outletcanconnecttoinlet(t_jbox *inbox, t_jbox *outbox, t_qor_int outletnum,
                                         t_qor_int inletnum) {
  if (!inbox || !outbox || inbox == outbox) return 0;
  const t_qor_int ni = jbox_numinlets(inbox), no = jbox_numoutlets(outbox);
  if (ni == 0 || no == 0) return 0;
  // A negative number stands for any outlet or any inlet; at least one side must be named. The
  // answer is -1 for yes and 0 for no, so test it against zero, not for being positive.
  if (outletnum < 0 && inletnum < 0) return 0;
  if (outletnum >= no || inletnum >= ni) return 0;
  if (outletnum >= 0 && inletnum >= 0) {
    void *outlet = jbox_getoutlet(outbox, outletnum), *inlet = jbox_getinlet(inbox, inletnum);
    if (!outlet_canadd(outlet, inlet)) return 0;
    t_object *src = outbox->b_firstin, *dst = inbox->b_firstin;
    if (src && dst) {
      // The source object has the last word, but only for a definite pair that outlet_canadd
      // already allows. The searches over any inlet or outlet below don't ask it, so their yes can
      // still become a no for the pair finally chosen.
      if (method accept = zgetfn(src, jbox_sym().connectionaccept)) {
        return dispatch_call<t_qor_int, t_object *, t_object *, t_qor_int, t_qor_int, void *, void *>(
                   accept, src, dst, outletnum, inletnum, outlet, inlet)
                   ? -1
                   : 0;
      }
    }
    return -1;
  }
  if (outletnum >= 0) {
    void *outlet = jbox_getoutlet(outbox, outletnum);
    for (t_qor_int i = 0; i < ni; i++)
      if (outlet_canadd(outlet, jbox_getinlet(inbox, i))) return -1;
    return 0;
  }
  void *inlet = jbox_getinlet(inbox, inletnum);
  for (t_qor_int k = 0; k < no; k++)
    if (outlet_canadd(jbox_getoutlet(outbox, k), inlet)) return -1;
  return 0;
}

// The boxes come in the opposite order to the call it makes: the outlet's box is first here, the
// inlet's box first there.
t_qor_int jbox_inletcanconnect(t_jbox *outbox, t_jbox *inbox, t_qor_int inletnum) {
  return jbox_outletcanconnecttoinlet(inbox, outbox, -1, inletnum);
}

t_qor_int jbox_outletcanconnect(t_jbox *inbox, t_jbox *outbox, t_qor_int outletnum) {
  return jbox_outletcanconnecttoinlet(inbox, outbox, outletnum, -1);
}

// ---- Attribute getters --------------------------------------------------------------------

t_qor_err jbox_attr_get_numinlets(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (jbox_attr_result(1, ac, av) != QOR_ERR_NONE) return QOR_ERR_OUT_OF_MEM;
  atom_setlong(*av, jbox_numinlets(x));
  return QOR_ERR_NONE;
}

t_qor_err jbox_attr_get_numoutlets(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (jbox_attr_result(1, ac, av) != QOR_ERR_NONE) return QOR_ERR_OUT_OF_MEM;
  atom_setlong(*av, jbox_numoutlets(x));
  return QOR_ERR_NONE;
}

// Each outlet's type as the cord code reports it (through outlet boxes of
// subpatchers).
t_qor_err jbox_attr_get_outlettype(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  const t_qor_int n = jbox_numoutlets(x);
  // With no outlets the count is 0 and *av is left untouched, so a caller must go by the count.
  if (n == 0) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  if (jbox_attr_result(n, ac, av) != QOR_ERR_NONE) return QOR_ERR_OUT_OF_MEM;
  t_qor_int k = 0;
  for (t_outlet *o = (t_outlet *)x->b_ob.o_outlet; o && k < n; o = o->next, k++)
  {
    t_object *owner = nullptr;
    t_qor_int ordinal = 0;
    t_symbol *type = outlet_gets2(o, &owner, &ordinal);
    // An outlet without a type still fills its slot, which keeps atom k matched to outlet k.
    atom_setsym(*av + k, type ? type : jbox_sym().empty);
  }
  return QOR_ERR_NONE;
}
