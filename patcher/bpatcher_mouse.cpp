// Module mode: the mouse (moving by the top strip, the connection drag with
// its rubber band, the buttons), the rubber-band box and the editor panel.
#include <math.h>

#include <unordered_map>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_path.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/bpatcher.h"
#include "patcher/bpatcher_module.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"
#include "patcher/patcher_read.h"
#include "graphics/patcherview_services.h"

namespace {

// Handles the mouse for a bpatcher in module mode. A press in the top strip starts a move unless
// it lands on a button, and a press on an outlet tab starts a connection drag. That drag makes a
// module_helper box to draw the line, looks for the nearest fitting inlet on each drag event and
// lights the inlet tabs that could take the cord; the release removes the helper and then
// connects. Mousedown records the gesture in b_moving or b_helper, which drag and release test in
// that order. What each module can accept is cached in s_offer during a drag. The remaining
// functions open and close the editor panel.
t_class *s_helper_class = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

// gensym returns one pointer per distinct name, which is why class names are compared with ==
// throughout.
t_symbol *sym(const char *s) { return gensym(s); }

bool inside(const t_rect &r, t_pt p) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

t_rect box_rect(t_jbpatcher *x, t_object *view) {
  t_rect r = x->b_box.b_patching_rect;
  if (view) jbox_get_rect_for_view(&x->b_box.b_ob, view, &r);
  return r;
}

// Tab rectangles are in box coordinates: only the size of the box counts.
t_rect local_rect(t_jbpatcher *x, t_object *view) {
  t_rect r = box_rect(x, view);
  return {0, 0, r.width, r.height};
}

// Returns the first tab that holds the point, or -1 for none. Since inside() counts both edges, a
// point on an edge shared by two tabs goes to the lower index.
t_qor_int outlet_at(t_jbpatcher *x, t_object *view, t_pt pt) {
  t_rect local = local_rect(x, view);
  t_qor_int n = jbox_numoutlets(&x->b_box);
  for (t_qor_int i = 0; i < n; i++) {
    t_rect tab;
    module_calcpos(&local, n, i, 1, &tab);
    if (inside(tab, pt)) return i;
  }
  return -1;
}

bool in_delete(t_jbpatcher *x, t_object *view, t_pt pt) {
  t_rect local = local_rect(x, view), r;
  jbpatcher_module_deletebutton(&local, &r);
  return inside(r, pt);
}

bool in_expand(t_jbpatcher *x, t_object *view, t_pt pt) {
  t_rect local = local_rect(x, view), r;
  jbpatcher_module_expandbutton(&local, &r);
  return inside(r, pt);
}

void redraw(t_jbpatcher *x) { jbox_redraw(&x->b_box); }

// The class name is tested before the cast: b_modulemode may only be read once b is known to be a
// bpatcher.
bool is_module(t_object *b) {
  return b && object_classname(b) == sym("bpatcher") && ((t_jbpatcher *)b)->b_modulemode;
}

void selfdestruct_later(t_jbpatcher *x, t_symbol *, t_qor_int, t_atom *) { jbpatcher_module_selfdestruct(x); }

// ---- The rubber-band box --------------------------------------------------

typedef struct _module_helper {
  // Must stay the first member, because the helper is passed around as a t_object and as a t_jbox
  // and cast back.
  t_jbox h_box;
  t_object *h_view;
  // Not owned. It stays unset until jbpatcher_module_helper_create fills it in after the box is
  // built, so paint and free both test it.
  t_jbpatcher *h_bpatcher;
  // In patcher coordinates, like b_startpoint; helper_paint subtracts the helper's own origin from
  // both.
  t_pt h_endpoint;
} t_module_helper;

void *helper_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  t_module_helper *x = (t_module_helper *)object_alloc(s_helper_class);
  if (!x) return nullptr;
  jbox_new(&x->h_box, QOR_BOX_NOBORDER | 0x8, argc, argv);
  x->h_box.b_firstin = &x->h_box.b_ob;
  // The attributes, patching_rect among them, are read from the dictionary before jbox_ready
  // declares the box complete.
  attr_dictionary_process(x, d);
  jbox_ready(&x->h_box);
  return x;
}

void helper_free(t_module_helper *x) {
  // The helper may be freed by someone other than its bpatcher. Clearing the back pointer keeps
  // b_helper from dangling and being freed a second time; the comparison leaves a newer helper
  // alone.
  if (x->h_bpatcher && x->h_bpatcher->b_helper == &x->h_box.b_ob) x->h_bpatcher->b_helper = nullptr;
  jbox_free(&x->h_box);
}

// A black line from the dragged tab to the pointer, in the helper's own
// coordinates (it covers the view from its top left corner).
void helper_paint(t_module_helper *x, t_object *view) {
  t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
  if (!g || !x->h_bpatcher) return;
  t_rect r = x->h_box.b_patching_rect;
  jgraphics_set_source_rgba(g, 0, 0, 0, 1);
  jgraphics_set_line_width(g, 1);
  jgraphics_move_to(g, x->h_bpatcher->b_startpoint.x - r.x, x->h_bpatcher->b_startpoint.y - r.y);
  jgraphics_line_to(g, x->h_endpoint.x - r.x, x->h_endpoint.y - r.y);
  jgraphics_stroke(g);
}

}  // namespace

void jbpatcher_module_init(t_jbpatcher *x) {
  x->b_helper = nullptr;
  x->b_activeoutlet = -1;
  x->b_moving = 0;
  x->b_deletehilite = x->b_expandhilite = 0;
  x->b_expanded = 0;
  x->b_panel = nullptr;
  jbpatcher_module_findpanel(x);
}

// Looks the panel box up by its name in the inner patcher. Without an inner patcher or such a box
// b_haspanel is 0, and the expand button then takes no part in mouse handling.
void jbpatcher_module_findpanel(t_jbpatcher *x) {
  t_object *inner = jbpatcher_getpatcher(x);
  x->b_editorpanel = inner ? jpatcher_getnamedbox(inner, sym("editorpanel")) : nullptr;
  x->b_haspanel = x->b_editorpanel != nullptr;
}

// b_editorpanel points at a box inside the inner patcher, so it is dropped together with the view;
// kept longer, it would outlive that box. Calling this with no panel open is harmless, as it only
// resets the fields.
void jbpatcher_module_closepanel(t_jbpatcher *x) {
  if (x->b_panel) object_free(x->b_panel);
  x->b_panel = nullptr;
  x->b_expanded = 0;
  x->b_editorpanel = nullptr;
  x->b_haspanel = 0;
}

namespace {

// What each module's inlets offer the connection drag under way. The inner
// patchers do not change during a drag: their tags are read once.
struct offer_cache {
  t_jbpatcher *source = nullptr;
  t_qor_int outlet = -1;
  // One flag per inlet, 1 when it may take the dragged outlet. The keys are plain pointers, so a
  // module's entry has to be erased when the module is freed.
  std::unordered_map<t_jbpatcher *, std::vector<char>> inlets;
};
offer_cache s_offer;

void forget_offers() {
  s_offer.source = nullptr;
  s_offer.outlet = -1;
  s_offer.inlets.clear();
}

}  // namespace

void jbpatcher_module_free(t_jbpatcher *x) {
  // When the drag's source goes, the whole cache is void; any other module loses only its own
  // entry. Otherwise a new module allocated at the same address would inherit the old answers.
  if (x == s_offer.source) forget_offers();
  else s_offer.inlets.erase(x);
  if (x->b_helper) object_free(x->b_helper);
  x->b_helper = nullptr;
  jbpatcher_module_closepanel(x);
}

// Runs on the press, on every drag event and on the release. With mode JBPATCHER_TAB_HIDDEN and no
// dest it hides every inlet tab again, which is how the release cleans up.
void jbpatcher_module_hilite_destinations(t_jbpatcher *x, t_qor_int outlet, t_jbpatcher *dest, t_qor_int inlet,
                                          t_qor_int mode) {
  t_jpatcher *parent = (t_jpatcher *)x->b_box.b_patcher;
  if (!parent) return;
  t_qor_int ntags = 0;
  t_symbol **tags = nullptr;
  jbpatcher_module_gettagsforoutlet(x, outlet, &ntags, &tags);
  // The cache answers for one source and one outlet only; a change of either empties it before any
  // entry is used.
  if (s_offer.source != x || s_offer.outlet != outlet) {
    forget_offers();
    s_offer.source = x;
    s_offer.outlet = outlet;
  }
  for (t_object *b = jpatcher_get_firstobject(&parent->p_ob); b; b = jbox_get_nextobject(b)) {
    if (!is_module(b) || b == &x->b_box.b_ob) continue;
    t_jbpatcher *m = (t_jbpatcher *)b;
    t_qor_int inlets = jbox_numinlets(&m->b_box);
    std::vector<char> &may = s_offer.inlets[m];
    // A new entry is empty, so its size differs from the inlet count and it is filled here. The
    // same test refills an entry whose module has gained or lost inlets: 2 cached flags against 3
    // inlets means a fresh read.
    if ((t_qor_int)may.size() != inlets) {
      may.assign((size_t)inlets, 0);
      if (inlets) jbpatcher_module_connectableinlets(m, x, outlet, ntags, tags, may.data());
    }
    bool changed = false;
    for (t_qor_int i = 0; i < inlets; i++) {
      t_qor_int state = mode;
      // This test comes first, so an inlet that cannot take the cord stays hidden even if it is
      // the one passed in as dest and inlet.
      if (!may[(size_t)i]) state = JBPATCHER_TAB_HIDDEN;
      else if (m == dest && i == inlet) state = JBPATCHER_TAB_ACTIVE;
      if (jbpatcher_module_tabstate(m, 0, i) == state) continue;
      jbpatcher_module_settabstate(m, 0, i, state);
      changed = true;
    }
    // Only a module whose tabs change is drawn again.
    if (changed) redraw(m);
  }
  if (tags) sysmem_freeptr(tags);
}

// Builds the helper through the patcher's own "newobject" with a box dictionary, so that it
// becomes a regular box of the enclosing patcher. The line starts with no length, because the end
// point is the start point until the first drag event.
t_object *jbpatcher_module_helper_create(t_jbpatcher *x, t_object *view, t_pt start) {
  t_object *parent = x->b_box.b_patcher;
  if (!parent || !view) return nullptr;
  t_rect vr = {0, 0, 0, 0};
  patcherview_get_rect(view, &vr);
  t_dictionary *entry = dictionary_new();
  dictionary_appendsym(entry, sym("qorclass"), sym("module_helper"));
  t_atom rect[4];
  atom_setfloat(rect, 0);
  atom_setfloat(rect + 1, 0);
  atom_setfloat(rect + 2, vr.width);
  atom_setfloat(rect + 3, vr.height);
  dictionary_appendatoms(entry, sym("patching_rect"), 4, rect);
  t_dictionary *d = dictionary_new();
  dictionary_appenddictionary(d, sym("box"), (t_object *)entry);
  t_atom a, rv;
  atom_setobj(&a, d);
  atom_setobj(&rv, nullptr);
  jpatcher_newobject((t_jpatcher *)parent, sym("newobject"), 1, &a, &rv);
  // Frees the nested entry as well, since d took it over when it was appended.
  object_free(d);
  t_module_helper *h = rv.a_type == A_OBJ ? (t_module_helper *)rv.a_w.w_obj : nullptr;
  // The result is cast to t_module_helper below, so a box of another class must not get past this
  // point.
  if (!h || object_classname(&h->h_box.b_ob) != sym("module_helper")) return nullptr;
  h->h_view = view;
  h->h_bpatcher = x;
  h->h_endpoint = start;
  jbox_bringtofront(&h->h_box);
  return &h->h_box.b_ob;
}

void jbpatcher_module_trackboxes(t_jbpatcher *x, t_object *view, t_pt pt) {
  char del = in_delete(x, view, pt);
  if (del != x->b_deletehilite) {
    x->b_deletehilite = del;
    redraw(x);
  }
  if (!x->b_haspanel) return;
  char exp = in_expand(x, view, pt);
  if (exp != x->b_expandhilite) {
    x->b_expandhilite = exp;
    redraw(x);
  }
}

// pt is relative to the box, which itself moves during the drag, so the current origin is added
// first to get the pointer's patcher position. With a box at x 100 pressed at 10, b_movestart.x is
// 110 and b_moveorigin.x 100. A drag to 30 gives 100 + 30 - 110 + 100 = 120; the next event reads
// pt.x 10 and gives 120 again.
void jbpatcher_module_movebox(t_jbpatcher *x, t_object *view, t_pt pt) {
  t_rect r = box_rect(x, view);
  r.x = r.x + pt.x - x->b_movestart.x + x->b_moveorigin.x;
  r.y = r.y + pt.y - x->b_movestart.y + x->b_moveorigin.y;
  jbox_set_rect_for_view(&x->b_box.b_ob, view, &r);
}

void jbpatcher_module_mousemove(t_jbpatcher *x, t_object *view, t_pt pt, t_qor_int) {
  if (!x->b_modulemode) return;
  t_qor_int over = outlet_at(x, view, pt);
  if (over != x->b_activeoutlet) {
    // The old tab is reset before the new one is set, so at most one outlet carries the hover
    // state. Both indices can be -1, which stands for no tab.
    if (x->b_activeoutlet >= 0) jbpatcher_module_settabstate(x, 1, x->b_activeoutlet, JBPATCHER_TAB_NORMAL);
    if (over >= 0) jbpatcher_module_settabstate(x, 1, over, JBPATCHER_TAB_HOVER);
    x->b_activeoutlet = over;
    redraw(x);
  }
  jbpatcher_module_trackboxes(x, view, pt);
}

void jbpatcher_module_mouseleave(t_jbpatcher *x, t_object *, t_pt, t_qor_int) {
  if (!x->b_modulemode) return;
  bool changed = false;
  if (x->b_activeoutlet >= 0) {
    jbpatcher_module_settabstate(x, 1, x->b_activeoutlet, JBPATCHER_TAB_NORMAL);
    x->b_activeoutlet = -1;
    changed = true;
  }
  if (x->b_deletehilite || x->b_expandhilite) {
    x->b_deletehilite = x->b_expandhilite = 0;
    changed = true;
  }
  if (changed) redraw(x);
}

void jbpatcher_module_mousedown(t_jbpatcher *x, t_object *view, t_pt pt, t_qor_int) {
  t_rect r = box_rect(x, view);
  // The top strip is for moving and the buttons, everything below it for outlet tabs. A press
  // below that misses the tabs starts nothing.
  if (pt.y >= (double)JBPATCHER_MODULE_TOP) {
    x->b_moving = 0;
    t_qor_int i = outlet_at(x, view, pt);
    if (i < 0) return;
    if (x->b_activeoutlet >= 0 && x->b_activeoutlet != i)
      jbpatcher_module_settabstate(x, 1, x->b_activeoutlet, JBPATCHER_TAB_NORMAL);
    x->b_activeoutlet = i;
    jbpatcher_module_settabstate(x, 1, i, JBPATCHER_TAB_ACTIVE);
    t_rect local = {0, 0, r.width, r.height}, tab;
    module_calcpos(&local, jbox_numoutlets(&x->b_box), i, 1, &tab);
    // Converts from box to patcher coordinates: a tab at x 20 in a box at x 100 starts the line at
    // 125.
    x->b_startpoint = {tab.x + r.x + 5, tab.y + r.y + 5};
    redraw(x);
    // A drag that never moves must not connect to where an earlier one ended.
    jbpatcher_module_resetdestination(nullptr);
    // Inner patchers may have been edited since the last drag, so even the same source and outlet
    // must be read again.
    forget_offers();
    jbpatcher_module_hilite_destinations(x, i, nullptr, -1, JBPATCHER_TAB_NORMAL);
    if (x->b_helper) object_free(x->b_helper);
    x->b_helper = jbpatcher_module_helper_create(x, view, x->b_startpoint);
    return;
  }
  // The buttons act on release. The press only makes sure that no move begins.
  if (in_delete(x, view, pt) || (x->b_haspanel && in_expand(x, view, pt))) {
    x->b_moving = 0;
    return;
  }
  // Pointer and box origin are both stored in patcher coordinates, the form
  // jbpatcher_module_movebox calculates with.
  x->b_movestart = {pt.x + r.x, pt.y + r.y};
  x->b_moveorigin = {r.x, r.y};
  x->b_moving = 1;
}

void jbpatcher_module_mousedrag(t_jbpatcher *x, t_object *view, t_pt pt, t_qor_int) {
  if (x->b_moving) {
    jbpatcher_module_movebox(x, view, pt);
    return;
  }
  if (x->b_helper) {
    t_rect r = box_rect(x, view);
    t_pt p = {pt.x + r.x, pt.y + r.y};
    // The order matters: find_nearest stores the target, the getter reads it back, and only then
    // can the tabs show it as active.
    jbpatcher_module_find_nearest(x, view, x->b_activeoutlet, p);
    t_qor_int inlet = -1;
    t_jbpatcher *dest = jbpatcher_module_destination(&inlet);
    jbpatcher_module_hilite_destinations(x, x->b_activeoutlet, dest, inlet, JBPATCHER_TAB_NORMAL);
    ((t_module_helper *)x->b_helper)->h_endpoint = p;
    jbox_redraw((t_jbox *)x->b_helper);
    return;
  }
  jbpatcher_module_trackboxes(x, view, pt);
}

void jbpatcher_module_mouseup(t_jbpatcher *x, t_object *view, t_pt pt, t_qor_int) {
  if (x->b_moving) {
    jbpatcher_module_movebox(x, view, pt);
    x->b_moving = 0;
    return;
  }
  if (x->b_helper) {
    // The helper goes before the connection is made, and b_helper is cleared so that later drag
    // events do not take this gesture as still running.
    object_free(x->b_helper);
    x->b_helper = nullptr;
    jbpatcher_module_hilite_destinations(x, x->b_activeoutlet, nullptr, -1, JBPATCHER_TAB_HIDDEN);
    forget_offers();
    for (t_qor_int i = 0, n = jbox_numoutlets(&x->b_box); i < n; i++)
      jbpatcher_module_settabstate(x, 1, i, JBPATCHER_TAB_NORMAL);
    t_qor_int inlet = -1;
    // This is the target stored by the last drag event. It is null when the pointer never moved or
    // ended over the source box, and then no cord is made.
    t_jbpatcher *dest = jbpatcher_module_destination(&inlet);
    t_jpatcher *p = view ? (t_jpatcher *)patcherview_get_patcher(view) : (t_jpatcher *)x->b_box.b_patcher;
    if (dest && p)
      jpatcher_connectobj(p, &x->b_box.b_ob, x->b_activeoutlet, &dest->b_box.b_ob, inlet, 1, 0, 0);
    redraw(x);
    return;
  }
  if (in_delete(x, view, pt)) {
    // Freed from the low-priority queue, once the mouse handling is over.
    defer_low(x, M(selfdestruct_later), nullptr, 0, nullptr);
  } else if (x->b_deletehilite) {
    x->b_deletehilite = 0;
    redraw(x);
  }
  if (!x->b_haspanel) return;
  if (in_expand(x, view, pt)) {
    jbpatcher_module_expandtoggle(x, view);
  } else if (x->b_expandhilite) {
    x->b_expandhilite = 0;
    redraw(x);
  }
}

void jbpatcher_module_selfdestruct(t_jbpatcher *x) { object_free(x); }

// Flips the flag first and then brings the panel in line with it: opened when set, otherwise the
// view is freed if one exists.
void jbpatcher_module_expandtoggle(t_jbpatcher *x, t_object *view) {
  x->b_expanded = !x->b_expanded;
  redraw(x);
  if (x->b_expanded) {
    jbpatcher_module_openpanel(x, view);
  } else if (x->b_panel) {
    object_free(x->b_panel);
    x->b_panel = nullptr;
  }
}

t_dictionary *jbpatcher_module_paneldictionary(t_object *view) {
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, sym("autodismiss"), 0);
  dictionary_appendlong(d, sym("followownerview"), 1);
  t_atom border[4];
  for (int i = 0; i < 3; i++) atom_setfloat(border + i, 0.2);
  atom_setfloat(border + 3, 0.);
  dictionary_appendatoms(d, sym("bordercolor"), 4, border);
  dictionary_appendfloat(d, sym("borderthickness"), 0.);
  dictionary_appendfloat(d, sym("bordercornersize"), 2.);
  // Held by reference, so freeing the dictionary does not free the view that owns the panel.
  dictionary_appendobject_flags(d, sym("ownerview"), view, QOR_HOLD_REF);
  return d;
}

void jbpatcher_module_openpanel(t_jbpatcher *x, t_object *view) {
  t_object *inner = jbpatcher_getpatcher(x);
  if (!inner || !view || !x->b_editorpanel) return;
  t_rect r = box_rect(x, view);
  double cx = r.x, cy = r.y;
  int32_t sx = 0, sy = 0;
  object_method(view, sym("canvastoscreen"), &cx, &cy, &sx, &sy);
  // Moves the panel from the box's top to just below it: with the top at 300 on screen and a
  // height of 60, it opens at 360.
  sy = (int32_t)(sy + r.height);
  t_dictionary *d = jbpatcher_module_paneldictionary(view);
  t_atom av[3];
  atom_setobj(av, inner);
  atom_setsym(av + 1, sym("jpopupholder"));
  atom_setobj(av + 2, d);
  t_object *panel = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), 3, av);
  object_free(d);
  if (!panel) return;
  t_rect e = {0, 0, 0, 0};
  // The view must show the same layout the rectangle is taken from, so presentation mode is
  // switched on before the presentation rectangle is used for size and scroll position.
  if (jbox_get_presentation(x->b_editorpanel)) {
    object_attr_setchar(panel, sym("presentation"), 1);
    jbox_get_presentation_rect(x->b_editorpanel, &e);
    object_attr_setfloat(inner, sym("boxanimatetime"), 0);
  } else {
    jbox_get_patching_rect(x->b_editorpanel, &e);
  }
  t_rect at = {(double)sx, (double)sy, e.width, e.height};
  patcherview_set_rect(panel, &at);
  object_attr_setchar(panel, sym("enablehscroll"), 0);
  object_attr_setchar(panel, sym("enablevscroll"), 0);
  object_method(panel, sym("vis"));
  // The view has the size of the editorpanel box and is scrolled to its corner, so it shows just
  // that part of the inner patcher; the scroll bars were turned off above.
  t_pt scroll = {e.x, e.y};
  object_method(panel, sym("scrollto"), &scroll, (void *)0);
  x->b_panel = panel;
}

void module_helper_initclass(void) {
  // A repeated call does nothing, so the class is registered once. helper_new allocates from
  // s_helper_class, which is why it is set here.
  if (s_helper_class) return;
  t_class *c = class_new("module_helper", M(helper_new), M(helper_free), sizeof(t_module_helper), nullptr,
                         A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  class_addmethod(c, M(helper_paint), "paint", A_CANT, 0);
  class_addmethod(c, M(jbox_notify), "notify", A_CANT, 0);
  class_register(sym("box"), c);
  s_helper_class = c;
}

t_pt module_helper_endpoint(t_object *helper) {
  // Answers {0, 0} for null or for a box of another class, so callers need not check the type
  // first.
  return helper && object_classname(helper) == sym("module_helper") ? ((t_module_helper *)helper)->h_endpoint
                                                                    : t_pt{0, 0};
}
