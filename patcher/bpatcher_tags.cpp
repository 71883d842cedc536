// Module mode: the tags of inlets and outlets, which decide the inlets a
// connection drag is offered, and the nearest such inlet.
#include <math.h>

#include <algorithm>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/bpatcher.h"
#include "patcher/bpatcher_module.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"

namespace {

// The list's elements in order, read in one walk.
std::vector<void *> elements(t_linklist *list) {
  std::vector<void *> out(list ? (size_t)linklist_getsize(list) : 0);
  // Trimmed to the number of elements really written, so no unfilled slot is handed on. A null
  // list gives an empty vector.
  if (!out.empty()) out.resize((size_t)linklist_makearray(list, out.data(), (t_qor_int)out.size()));
  return out;
}

// The target of the connection drag, shared by all modules and not owned.
// jbpatcher_module_resetdestination must be called when that module goes, or the pointer would
// dangle.
t_jbpatcher *s_destination = nullptr;
t_qor_int s_destination_inlet = -1;

// The inlet (outlet) box numbered n + 1 in the inner patcher, or null.
t_object *io_box(t_jbpatcher *x, bool outlet, t_qor_int n) {
  t_jpatcher *p = (t_jpatcher *)jbpatcher_getpatcher(x);
  if (!p || !p->p_boxes) return nullptr;
  t_symbol *cls = gensym(outlet ? "outlet" : "inlet");
  t_qor_int count = linklist_getsize(p->p_boxes);
  for (t_qor_int i = 0; i < count; i++) {
    t_object *b = (t_object *)linklist_getindex(p->p_boxes, i);
    // n counts from 0 while "getindex" counts from 1, so n = 0 looks for the box that answers 1.
    // The first match in list order wins.
    if (b && object_classname(b) == cls && (t_qor_int)(intptr_t)object_method(b, gensym("getindex")) == n + 1)
      return b;
  }
  return nullptr;
}

// Count and array are set to 0 and null first, so each early return leaves the caller a valid
// empty result. Two tag objects holding "a b" and "b c" give a, b, c: first occurrence decides the
// order.
void gettags(t_jbpatcher *x, bool outlet, t_qor_int n, t_qor_int *count, t_symbol ***tags) {
  *count = 0;
  *tags = nullptr;
  t_object *io = x ? io_box(x, outlet, n) : nullptr;
  if (!io) return;
  // An inlet box feeds its tag objects; an outlet box is fed by them.
  t_linklist *connected = jpatcher_getconnectedobjects(jbpatcher_getpatcher(x), io, -1, outlet ? 0 : 1);
  std::vector<t_symbol *> found;
  t_symbol *plain = gensym(outlet ? "tagout" : "tagin"), *signal = gensym(outlet ? "tagout~" : "tagin~");
  for (void *other : elements(connected)) {
    t_object *held = jbox_get_object((t_object *)other);
    if (!held || (object_classname(held) != plain && object_classname(held) != signal)) continue;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // A nonzero result is an error: this object is passed over and the others still count.
    if (object_attr_getvalueof(held, gensym("tags"), &ac, &av)) continue;
    for (t_qor_int k = 0; k < ac; k++) {
      t_symbol *s = atom_getsym(av + k);
      bool seen = false;
      for (t_symbol *f : found) seen = seen || f == s;
      if (s && s != gensym("") && !seen) found.push_back(s);
    }
    // The attribute getter allocated the atoms for the caller. The symbols taken from them are not
    // part of that memory and remain valid.
    sysmem_freeptr(av);
  }
  // The list holds references only, so freeing it leaves the boxes alone.
  if (connected) object_free(connected);
  if (found.empty()) return;
  *tags = (t_symbol **)sysmem_newptr((t_qor_int)(found.size() * sizeof(t_symbol *)));
  // count is set only after the array exists; if the allocation fails, the caller sees no tags
  // rather than a count with a null array.
  if (!*tags) return;
  for (size_t i = 0; i < found.size(); i++) (*tags)[i] = found[i];
  *count = (t_qor_int)found.size();
}

// The tags of every inlet of module m in one walk of its inner cords.
void all_inlet_tags(t_jbpatcher *m, t_qor_int inlets, std::vector<std::vector<t_symbol *>> &out) {
  // Each inlet gets an entry, empty when it has no tags, so callers can index out with any valid
  // inlet number even after an early return.
  out.assign((size_t)inlets, {});
  t_jpatcher *p = (t_jpatcher *)jbpatcher_getpatcher(m);
  if (!p || !p->p_lines) return;
  static t_symbol *const inlet = gensym("inlet"), *const plain = gensym("tagin"), *const signal = gensym("tagin~"),
                        *const getindex = gensym("getindex"), *const ps_tags = gensym("tags");
  for (void *e : elements(p->p_lines)) {
    t_jpatchline *l = (t_jpatchline *)e;
    // Cords are filtered from the inlet side, so one walk serves all inlets instead of one search
    // per inlet as in gettags.
    if (!l->l_box1 || !l->l_box2 || object_classname(l->l_box1) != inlet) continue;
    t_object *held = jbox_get_object(l->l_box2);
    if (!held || (object_classname(held) != plain && object_classname(held) != signal)) continue;
    t_qor_int n = (t_qor_int)(intptr_t)object_method(l->l_box1, getindex) - 1;
    // An inner inlet box may carry a number the outer box has no inlet for; it must not index past
    // the end of out.
    if (n < 0 || n >= inlets) continue;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(held, ps_tags, &ac, &av)) continue;
    // Repeats are kept here, unlike in gettags, because callers only ask whether some tag matches.
    for (t_qor_int k = 0; k < ac; k++) out[(size_t)n].push_back(atom_getsym(av + k));
    sysmem_freeptr(av);
  }
}

bool is_module(t_object *b) {
  static t_symbol *const bpatcher = gensym("bpatcher");
  return b && object_classname(b) == bpatcher && ((t_jbpatcher *)b)->b_modulemode;
}

t_rect rect_in(t_object *box, t_object *view) {
  t_rect r = ((t_jbox *)box)->b_patching_rect;
  if (view) jbox_get_rect_for_view(box, view, &r);
  return r;
}

}  // namespace

t_linklist *jpatcher_getconnectedobjects(t_object *patcher, t_object *box, t_qor_int index, t_qor_int direction) {
  t_jpatcher *p = (t_jpatcher *)patcher;
  if (!p) return nullptr;
  t_linklist *out = linklist_new();
  if (!out) return nullptr;
  // The boxes belong to the patcher. Without this flag, freeing the result would free them too.
  linklist_flags(out, QOR_HOLD_REF);
  // A direction other than 0 or 1 matches no cord and gives an empty list, not null.
  for (void *e : elements(p->p_lines)) {
    t_jpatchline *l = (t_jpatchline *)e;
    if (direction == 1 && l->l_box1 == box && (index == -1 || l->l_outletnum == index) && l->l_box2)
      linklist_append(out, l->l_box2);
    else if (direction == 0 && l->l_box2 == box && (index == -1 || l->l_inletnum == index) && l->l_box1)
      linklist_append(out, l->l_box1);
  }
  return out;
}

void jbpatcher_module_gettagsforinlet(t_jbpatcher *x, t_qor_int n, t_qor_int *count, t_symbol ***tags) {
  gettags(x, false, n, count, tags);
}

void jbpatcher_module_gettagsforoutlet(t_jbpatcher *x, t_qor_int n, t_qor_int *count, t_symbol ***tags) {
  gettags(x, true, n, count, tags);
}

// The box rules are asked first, so the tags are read only for a cord that is possible at all.
// With ntags 0 the answer is 0: an untagged outlet connects to nothing.
t_qor_int jbpatcher_module_isconnectableinlet(t_jbpatcher *dest, t_jbpatcher *source, t_qor_int outlet,
                                                t_qor_int inlet, t_qor_int ntags, t_symbol **tags) {
  if (!dest || !source || !jbox_outletcanconnecttoinlet(&dest->b_box, &source->b_box, outlet, inlet)) return 0;
  t_qor_int count = 0;
  t_symbol **own = nullptr;
  jbpatcher_module_gettagsforinlet(dest, inlet, &count, &own);
  t_qor_int match = 0;
  for (t_qor_int i = 0; i < ntags && !match; i++)
    for (t_qor_int k = 0; k < count && !match; k++) match = tags[i] == own[k];
  if (own) sysmem_freeptr(own);
  return match;
}

void jbpatcher_module_find_nearest(t_jbpatcher *x, t_object *view, t_qor_int outlet, t_pt point) {
  // Cleared before any return, so a search that finds nothing also drops the target of the
  // previous drag event.
  s_destination = nullptr;
  s_destination_inlet = -1;
  t_jpatcher *parent = x ? (t_jpatcher *)x->b_box.b_patcher : nullptr;
  if (!parent || !parent->p_boxes) return;
  t_rect own = rect_in(&x->b_box.b_ob, view);
  // Over the source box itself there is no target, so a cord dragged back and released there is
  // not made.
  if (point.x >= own.x && point.x <= own.x + own.width && point.y >= own.y && point.y <= own.y + own.height) return;
  // Every inlet's distance first; tags are read only for the nearest ones,
  // until one can take the outlet. Equal distances keep the walk's order.
  struct candidate {
    double distance;
    t_jbpatcher *module;
    t_qor_int inlet;
  };
  std::vector<candidate> candidates;
  // The patcher's list has the newest box first: walk it oldest first.
  std::vector<void *> boxes = elements(parent->p_boxes);
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    t_object *b = (t_object *)*it;
    if (!is_module(b) || b == &x->b_box.b_ob) continue;
    t_jbpatcher *m = (t_jbpatcher *)b;
    t_rect r = rect_in(b, view);
    t_qor_int inlets = jbox_numinlets(&m->b_box);
    for (t_qor_int k = 0; k < inlets; k++) {
      t_rect tab;
      module_calcpos(&r, inlets, k, 0, &tab);
      // Horizontal plus vertical distance to a point in the tab. For a module at (200, 100) with
      // tab.x 10 and the pointer at (220, 130) it is |220 - 215| + |130 - 109| = 26.
      candidates.push_back({fabs(point.x - (r.x + tab.x + 5)) + fabs(point.y - (r.y + 9)), m, k});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const candidate &a, const candidate &b) { return a.distance < b.distance; });
  t_qor_int ntags = 0;
  t_symbol **tags = nullptr;
  jbpatcher_module_gettagsforoutlet(x, outlet, &ntags, &tags);
  t_jbpatcher *read = nullptr;
  std::vector<std::vector<t_symbol *>> inlet_tags;
  for (const candidate &c : candidates) {
    // An outlet without tags matches no inlet, so the loop ends before any module is read.
    if (!ntags) break;
    // Only the last module's tags are kept. Candidates in the order A, A, B, A read A twice, which
    // costs time but does not change the result.
    if (c.module != read) {
      all_inlet_tags(c.module, jbox_numinlets(&c.module->b_box), inlet_tags);
      read = c.module;
    }
    bool match = false;
    for (t_qor_int t = 0; t < ntags && !match; t++)
      for (t_symbol *s : inlet_tags[(size_t)c.inlet]) match = match || s == tags[t];
    // A candidate has to pass both tests; if it fails one, the next nearest is tried. The sort
    // puts the nearest first, so the first to pass is the answer.
    if (!match || !jbox_outletcanconnecttoinlet(&c.module->b_box, &x->b_box, outlet, c.inlet)) continue;
    s_destination = c.module;
    s_destination_inlet = c.inlet;
    break;
  }
  if (tags) sysmem_freeptr(tags);
}

// out needs room for one char per inlet of dest. The test is the same as in
// jbpatcher_module_isconnectableinlet, but with one walk of the inner cords for all inlets.
void jbpatcher_module_connectableinlets(t_jbpatcher *dest, t_jbpatcher *source, t_qor_int outlet,
                                        t_qor_int ntags, t_symbol **tags, char *out) {
  t_qor_int inlets = dest ? jbox_numinlets(&dest->b_box) : 0;
  std::vector<std::vector<t_symbol *>> inlet_tags;
  all_inlet_tags(dest, inlets, inlet_tags);
  for (t_qor_int k = 0; k < inlets; k++) {
    bool match = false;
    for (t_qor_int t = 0; t < ntags && !match; t++)
      for (t_symbol *s : inlet_tags[(size_t)k]) match = match || s == tags[t];
    out[k] = match && jbox_outletcanconnecttoinlet(&dest->b_box, &source->b_box, outlet, k);
  }
}

t_jbpatcher *jbpatcher_module_destination(t_qor_int *inlet) {
  // inlet may be null when the caller wants only the module.
  if (inlet) *inlet = s_destination ? s_destination_inlet : -1;
  return s_destination;
}

void jbpatcher_module_resetdestination(t_jbpatcher *gone) {
  // Null clears the target in any case; a module clears it only if it is the target itself, so
  // freeing an unrelated one does not disturb a drag.
  if (gone && gone != s_destination) return;
  s_destination = nullptr;
  s_destination_inlet = -1;
}
