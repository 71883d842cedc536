// Encapsulation: the selected boxes into a new subpatcher box with an inner
// inlet (outlet) for every outside connection crossing the selection's
// border, and back. Each runs as one transaction with box fades off.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_read.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/encapsulate.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"

namespace qor_view {

namespace {

// Turns the selected boxes into a subpatcher box and back while keeping the cords that cross the
// border. Encapsulating gathers an EncapRecord for each crossed inlet and outlet, merges those
// with equal outside connections, makes temporary inlet and outlet boxes, copies everything into a
// new p box, cords the outside ends to it and removes the originals. Unique scripting names travel
// with the copy and tie a pasted inlet or outlet to its record. De-encapsulating marks the inner
// inlets and outlets the same way, pastes into the parent and cords past them.
t_symbol *sym(const char *s) { return gensym(s); }
t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}
bool is_class(t_object *box, const char *name) {
  t_object *o = box ? jbox_get_object(box) : nullptr;
  return o && object_classname(o) == gensym(name);
}
t_atom obj_atom(t_object *o) {
  t_atom a;
  atom_setobj(&a, o);
  return a;
}
std::vector<t_atom> atoms_of(const std::vector<t_object *> &objects) {
  std::vector<t_atom> a;
  for (t_object *o : objects) a.push_back(obj_atom(o));
  return a;
}
// Collects the cords into a vector first, so callers can add cords while looping over the result.
// A cord lacking either end is left out.
std::vector<t_object *> lines_of(t_object *patcher) {
  std::vector<t_object *> out;
  for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
    if (jpatchline_get_box1(l) && jpatchline_get_box2(l)) out.push_back(l);
  return out;
}
t_rect patching_rect(t_object *box) {
  t_rect r{};
  jbox_get_patching_rect(box, &r);
  return r;
}

// Box fades stay off for the life of one operation.
struct NoBoxFade {
  // The fade time is a static of the surface class, so the destructor puts the old value back on
  // each way out, including the early return after a cancelled transaction.
  long saved = PatcherComponent::s_boxfadetime;
  NoBoxFade() { PatcherComponent::s_boxfadetime = 0; }
  ~NoBoxFade() { PatcherComponent::s_boxfadetime = saved; }
};

bool same(const EncapConnection &a, const EncapConnection &b) { return a.box == b.box && a.index == b.index; }

bool connected_to(const EncapRecord &r, const EncapConnection &c) {
  return std::any_of(r.connections.begin(), r.connections.end(), [&](const EncapConnection &d) { return same(c, d); });
}

// Order does not matter: {A 0, B 1} matches {B 1, A 0}, while {A 0} against {A 0, B 1} already
// fails on size.
bool records_match(const EncapRecord &a, const EncapRecord &b) {
  if (a.connections.size() != b.connections.size()) return false;
  return std::all_of(a.connections.begin(), a.connections.end(), [&](const EncapConnection &c) { return connected_to(b, c); });
}

// Sorts by the port's x, which is the box's x plus the offset, and by the box's y when those are
// equal. A box at x 100 with its port at offset 20 comes after one at 110 with offset 0.
bool by_position(const EncapRecord *a, const EncapRecord *b) {
  const t_rect ra = patching_rect(a->box), rb = patching_rect(b->box);
  const double xa = ra.x + a->offset, xb = rb.x + b->offset;
  return xa != xb ? xa < xb : ra.y < rb.y;
}

// The record of a kernel inlet (outlet), made on first use.
EncapRecord &record_for(std::vector<EncapRecord> &records, t_object *port, t_object *box, long index, double offset) {
  for (EncapRecord &r : records)
    if (r.port == port) return r;
  EncapRecord r;
  r.box = box, r.port = port, r.index = index, r.offset = offset;
  records.push_back(r);
  // The reference points into the vector and holds only until the next push_back, so callers must
  // finish with it before asking for another record.
  return records.back();
}

// The result is added to the box's x by the callers. When the placement fails it is 0, which
// treats the port as lying at the box's left edge.
double port_offset(t_object *box, t_object *view, long index, bool outlet) {
  t_rect r{};
  return jbox_ioplacement((t_jbox *)box, view, (t_qor_int)index, &r, nullptr, outlet ? 1 : 0) == QOR_ERR_NONE ? r.x : 0;
}

// The members' ends that a new inlet (outlet) box feeds (is fed by).
std::vector<EncapMember> ends_of(const EncapRecord &r) {
  // The group has to be tried first, because menu_encapsulate_neatify clears the box and port of a
  // merged record.
  if (!r.group.empty()) return r.group;
  return {EncapMember{r.box, r.port, r.index, r.offset}};
}

}  // namespace

// Makes one box from its description by letting the controller keep a log of new objects and
// reading the first one back. The box dictionary goes into the wrapper under "box", so callers
// free only the wrapper. The result is null for a null argument or when nothing was made.
t_object *menu_encapsulate_new_object(t_dictionary *wrapper, t_dictionary *box, t_object *patcher,
                                      t_jpatchercontroller *c) {
  if (!wrapper || !box || !patcher || !c) return nullptr;
  dictionary_appenddictionary(wrapper, sym("box"), (t_object *)box);
  // The view and the keep-new-objects setting are meant for this one call. Both are cleared again
  // below and the log is ended, so later controller calls do not run with them.
  jpatchercontroller_setpatcherview(c, jpatcher_get_firstview(patcher));
  jpatchercontroller_setkeepnewobjects(c, 1);
  t_atom a = obj_atom((t_object *)wrapper);
  jpatchercontroller_newobjects(c, 0, 1, &a);
  t_qor_int count = 0;
  t_atom *made = nullptr;
  t_object *first = nullptr;
  if (jpatcher_getnewobjects(patcher, &count, &made) == QOR_ERR_NONE && count > 0)
    first = (t_object *)atom_getobj(made);
  sysmem_freeptr(made);
  jpatchercontroller_setkeepnewobjects(c, 0);
  jpatcher_endlognewobjects(patcher);
  jpatchercontroller_setpatcherview(c, nullptr);
  return first;
}

// Merges records that have the same outside connections, so that one inlet or outlet box can serve
// several members. Two inlets that are both fed by outlet 0 of one outside box become a single
// record with a group of two. Records are worked through from left to right; the one being worked
// on takes in the others.
void menu_encapsulate_neatify(std::vector<EncapRecord> &records) {
  std::vector<EncapRecord *> order;
  for (EncapRecord &r : records) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), by_position);
  // Merged records are only noted here and erased at the very end, because order and the lists
  // built from it hold pointers into the records vector.
  std::vector<EncapRecord *> gone;
  auto alive = [&](EncapRecord *r) { return std::find(gone.begin(), gone.end(), r) == gone.end(); };
  for (EncapRecord *r : order) {
    if (!alive(r)) continue;
    std::vector<EncapRecord *> g;
    for (EncapRecord *o : order)
      if (alive(o) && records_match(*r, *o)) g.push_back(o);
    // A record always matches itself, so a group of one means there is nothing to merge.
    if (g.size() < 2) continue;
    std::vector<EncapRecord *> m;
    for (EncapRecord *member : g)
      for (const EncapConnection &c : member->connections) {
        // h also holds records that share connection c but have others besides. If it is larger
        // than g, only the run starting at r that is adjacent in both lists is merged. With P{A},
        // Q{A, B}, R{A} from left to right, g is P, R and h is P, Q, R; the run from P stops at Q,
        // so P and R keep separate records.
        std::vector<EncapRecord *> h;
        for (EncapRecord *o : order)
          if (alive(o) && connected_to(*o, c)) h.push_back(o);
        if (h.size() == g.size()) continue;
        size_t k = std::find(g.begin(), g.end(), r) - g.begin();
        size_t at = std::find(h.begin(), h.end(), g[k]) - h.begin();
        for (; k < g.size() && at < h.size() && g[k] == h[at]; ++k, ++at)
          if (std::find(m.begin(), m.end(), g[k]) == m.end()) m.push_back(g[k]);
      }
    // m is still empty when h and g had the same size for each connection, and then the whole
    // group merges.
    if (m.empty()) m = g;
    for (EncapRecord *member : m) r->group.push_back(EncapMember{member->box, member->port, member->index, member->offset});
    // The members were copied into the group above, before this clears r's own end. The
    // connections of r stay and now stand for the whole group.
    r->box = nullptr, r->port = nullptr, r->index = 0, r->offset = 0;
    for (EncapRecord *member : m)
      if (member != r) gone.push_back(member);
  }
  records.erase(std::remove_if(records.begin(), records.end(),
                               [&](EncapRecord &r) { return !alive(&r); }),
                records.end());
}

// Finds where the new inlet or outlet belongs. A plain record uses its port's x, so a box at 100
// with offset 20 gives 120; a merged one uses the mean of its members' box corners, without their
// offsets, so 100 and 200 give 150. A point outside 0 to 32767 is reported in the console, but the
// values are returned all the same.
void menu_encapsulate_get_encap_xy(const EncapRecord &r, double *x, double *y) {
  double px = 0, py = 0;
  if (!r.group.empty()) {
    for (const EncapMember &m : r.group) {
      const t_rect b = patching_rect(m.box);
      px += b.x, py += b.y;
    }
    px /= (double)r.group.size(), py /= (double)r.group.size();
  } else {
    const t_rect b = patching_rect(r.box);
    px = b.x + r.offset, py = b.y;
  }
  if (px < 0 || py < 0 || px > 32767 || py > 32767) post("something is wrong");
  *x = px, *y = py;
}

// Does nothing in a locked patcher. The selection is trimmed and the crossing cords are recorded
// before the transaction opens; from then on each way out must cancel or end it.
void PatcherComponent::menu_encapsulate() {
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c || getLocked()) return;
  // The patcher's own corded inlets and outlets stay outside.
  for (t_object *l : lines_of(patcher)) {
    t_object *from = jpatchline_get_box1(l), *to = jpatchline_get_box2(l);
    if (is_class(from, "inlet")) {
      if (BoxComponent *b = boxComponentFromBox(from)) boxSelection.deselect(b);
    } else if (is_class(to, "outlet")) {
      if (BoxComponent *b = boxComponentFromBox(to)) boxSelection.deselect(b);
    }
  }
  t_atom *sel = nullptr;
  const long n = selectedBoxAtoms(&sel);
  std::vector<t_object *> selected;
  for (long i = 0; i < n; i++) selected.push_back((t_object *)atom_getobj(sel + i));
  sysmem_freeptr(sel);
  auto is_selected = [&](t_object *b) { return std::find(selected.begin(), selected.end(), b) != selected.end(); };
  for (t_object *l : lines_of(patcher))
    if (!is_selected(jpatchline_get_box1(l)) && !is_selected(jpatchline_get_box2(l)))
      if (PatchlineComponent *pc = PatchlineComponentFromPatchline(l)) lineSelection.deselect((SelectableComponent *)pc);
  // The trimming above can empty the selection. Leaving here, before the transaction begins, means
  // there is nothing to undo.
  if (selected.empty()) return;
  std::vector<t_atom> selatoms = atoms_of(selected);
  // Measured before the temporary boxes exist, so it covers the selected boxes alone. It puts the
  // inlets 60 above, the outlets 60 below, and gives the new box its rectangle.
  t_rect span{};
  jpatcher_boxspan(patcher, view, (t_qor_int)selatoms.size(), selatoms.data(), &span);

  std::vector<EncapRecord> inlets, outlets;
  for (t_object *l : lines_of(patcher)) {
    t_object *from = jpatchline_get_box1(l), *to = jpatchline_get_box2(l);
    // Only cords with exactly one selected end cross the border. The connection keeps the outside
    // end: the outlet number for an entering cord, the inlet number for a leaving one. Records are
    // keyed by the port object, so several cords into one inlet share a record.
    if (!is_selected(from) && is_selected(to)) {
      const long k = jpatchline_get_inletnum(l);
      EncapRecord &r = record_for(inlets, (t_object *)object_attr_getobj(l, sym("inlet")), to, k, port_offset(to, view, k, false));
      r.connections.push_back({from, jpatchline_get_outletnum(l)});
    } else if (is_selected(from) && !is_selected(to)) {
      const long k = jpatchline_get_outletnum(l);
      EncapRecord &r = record_for(outlets, (t_object *)object_attr_getobj(l, sym("outlet")), from, k, port_offset(from, view, k, true));
      r.connections.push_back({to, jpatchline_get_inletnum(l)});
    }
  }
  menu_encapsulate_neatify(inlets);
  menu_encapsulate_neatify(outlets);

  NoBoxFade nofade;
  jpatchercontroller_begintransaction_command(c, sym("encapsulate"));
  // moving is the selection plus the temporary inlets and outlets. The same list is copied into
  // the subpatcher and later removed from the parent.
  std::vector<t_object *> moving = selected, temporary;
  const double inset = object_attr_getfloat(patcher, sym("inletinset"));
  auto make_port_box = [&](EncapRecord &r, const char *cls, double y) -> t_object * {
    double x = 0, ry = 0;
    // Only x is used from this call. The row comes from the caller's y, so all inlets line up, and
    // so do all outlets.
    menu_encapsulate_get_encap_xy(r, &x, &ry);
    t_dictionary *wrapper = dictionary_new();
    t_dictionary *d = dictionary_sprintf("@qorclass %s @patching_position %.6f %.6f", cls, (double)(float)(x - inset),
                                         (double)(float)y);
    t_object *box = menu_encapsulate_new_object(wrapper, d, patcher, c);
    object_free(wrapper);
    if (!box) return nullptr;
    // The pasted box will be a different object, so this name, carried along by the copy, is the
    // only link from it back to the record.
    r.name = symbol_unique();
    jbox_set_varname(box, r.name);
    temporary.push_back(box);
    moving.push_back(box);
    return box;
  };
  // One inlet box is corded to each end of its record, so both members of a merged pair are fed
  // from its outlet 0.
  for (EncapRecord &r : inlets)
    if (t_object *box = make_port_box(r, "inlet", span.y - 60))
      for (const EncapMember &m : ends_of(r)) jpatchercontroller_connectobjects(c, box, 0, m.box, m.index);
  for (EncapRecord &r : outlets)
    if (t_object *box = make_port_box(r, "outlet", span.y + span.height + 60))
      for (const EncapMember &m : ends_of(r)) jpatchercontroller_connectobjects(c, m.box, m.index, box, 0);

  t_dictionary *wrapper = dictionary_new();
  t_dictionary *d = dictionary_sprintf("@qorclass newobj @text p @patching_rect %.6f %.6f %.6f %.6f", span.x, span.y,
                                       span.width, span.height);
  dictionary_appenddictionary(d, sym("patcher"), (t_object *)dictionary_fromtext("@visible 0 @locked 0"));
  t_object *pbox = menu_encapsulate_new_object(wrapper, d, patcher, c);
  object_free(wrapper);
  t_object *sub = pbox ? jbox_get_object(pbox) : nullptr;
  if (!sub || !jpatcher_is_patcher(sub)) {
    // Nothing half-built stays: the temporary boxes go with the transaction.
    jpatchercontroller_canceltransaction(c);
    return;
  }

  std::vector<t_atom> movingatoms = atoms_of(moving);
  t_dictionary *copy = nullptr;
  if (jpatchercontroller_copytodictionary(c, (t_qor_int)movingatoms.size(), movingatoms.data(), &copy) == QOR_ERR_NONE &&
      copy) {
    jpatcher_pastefromdictionary((t_jpatcher *)sub, copy);
    object_free(copy);
  }
  // The first three atoms are the attribute to change and the shift, followed by the boxes, so a
  // size of 3 means the subpatcher is empty. The shift takes the old span's corner to 50, 100: a
  // span at 300, 250 gives -250 and -150.
  std::vector<t_atom> move{};
  move.resize(3);
  atom_setsym(&move[0], sym("patching_rect"));
  atom_setfloat(&move[1], 50 - span.x);
  atom_setfloat(&move[2], 100 - span.y);
  for (t_object *b = jpatcher_get_firstobject(sub); b; b = jbox_get_nextobject(b)) move.push_back(obj_atom(b));
  if (move.size() > 3) object_method_typed(sub, sym("moveboxes"), (long)move.size(), move.data(), nullptr);

  std::vector<t_object *> innerins, innerouts;
  for (t_object *b = jpatcher_get_firstobject(sub); b; b = jbox_get_nextobject(b)) {
    t_symbol *name = jbox_get_varname(b);
    if (!name || name == sym("")) continue;
    const bool in = is_class(b, "inlet");
    if (!in && !is_class(b, "outlet")) continue;
    t_object *port = (t_object *)object_attr_getobj(jbox_get_object(b), sym(in ? "inlet" : "outlet"));
    // k is the place of the inner box's port among the new box's ports, found by comparing port
    // objects; the third inlet gives 2. The index in the record cannot be used, as it belongs to
    // the original member.
    long k = 0;
    while (port && (in ? jbox_getinlet((t_jbox *)pbox, k) : jbox_getoutlet((t_jbox *)pbox, k)) &&
           (in ? jbox_getinlet((t_jbox *)pbox, k) : jbox_getoutlet((t_jbox *)pbox, k)) != port)
      ++k;
    for (const EncapRecord &r : in ? inlets : outlets) {
      if (r.name != name) continue;
      // A merged record's outside ends are corded once here, since its members share them.
      for (const EncapConnection &e : r.connections) {
        if (in) jpatchercontroller_connectobjects(c, e.box, e.index, pbox, k);
        else jpatchercontroller_connectobjects(c, pbox, k, e.box, e.index);
      }
    }
    jbox_set_varname(b, sym(""));
    (in ? innerins : innerouts).push_back(b);
  }
  // The originals go only now, after the copy has been taken and the outside ends are corded to
  // the new box.
  jpatchercontroller_removeobjects(c, (t_qor_int)movingatoms.size(), movingatoms.data());
  t_atom pa = obj_atom(pbox);
  jpatchercontroller_bringtofront(c, 1, &pa);

  // Inner inlets (outlets) in index order never overlap leftwards.
  for (std::vector<t_object *> *list : {&innerins, &innerouts}) {
    std::stable_sort(list->begin(), list->end(), [](t_object *a, t_object *b) {
      return (t_qor_int)(intptr_t)object_method(jbox_get_object(a), sym("getindex")) <
             (t_qor_int)(intptr_t)object_method(jbox_get_object(b), sym("getindex"));
    });
    for (size_t i = 1; i < list->size(); i++) {
      const t_rect prev = patching_rect((*list)[i - 1]);
      t_rect r = patching_rect((*list)[i]);
      // The previous rectangle is read after its own shift, so corrections carry along the row:
      // three boxes 30 wide, all at x 50, end up at 50, 85 and 120.
      if (r.x <= prev.x) {
        r.x = prev.x + prev.width + 5;
        jbox_set_patching_rect((*list)[i], &r);
      }
    }
  }
  jpatchercontroller_endtransaction(c);
}

// The subpatcher boxes are gathered before the first one is opened up, because
// menu_dodeencapsulate replaces the selection. All of them share one transaction.
void PatcherComponent::menu_deencapsulate() {
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c || getLocked()) return;
  t_atom *sel = nullptr;
  const long n = selectedBoxAtoms(&sel);
  std::vector<t_object *> subs;
  for (long i = 0; i < n; i++) {
    auto *b = (t_object *)atom_getobj(sel + i);
    t_object *o = b ? jbox_get_object(b) : nullptr;
    if (o && jpatcher_is_patcher(o)) subs.push_back(b);
  }
  sysmem_freeptr(sel);
  if (subs.empty()) return;
  NoBoxFade nofade;
  jpatchercontroller_begintransaction_command(c, sym("deencapsulate"));
  for (t_object *b : subs) menu_dodeencapsulate(patcher, b);
  jpatchercontroller_endtransaction(c);
}

// Opens pbox into the parent inside the caller's transaction. It returns 0 and leaves pbox in
// place when a controller is missing or the inner boxes could not be copied, otherwise 1. The
// parent must be the patcher of this surface, since the surface's selection is what tells which
// boxes were pasted.
long PatcherComponent::menu_dodeencapsulate(t_object *parent, t_object *pbox) {
  t_object *sub = jbox_get_object(pbox);
  t_jpatchercontroller *c = controller_of(parent), *subc = controller_of(sub);
  if (!c || !subc) return 0;
  // An inner inlet or outlet box with the outside ends corded to its port on pbox. The name is a
  // temporary mark that the pasted copy carries too.
  struct PortRecord {
    t_object *box;
    t_symbol *name;
    std::vector<EncapConnection> ends;
  };
  std::vector<PortRecord> records;
  auto record_of = [&](t_object *box) -> PortRecord & {
    for (PortRecord &r : records)
      if (r.box == box) return r;
    records.push_back({box, symbol_unique(), {}});
    // The name has to be on the box before the copy below is taken, or the pasted box could not be
    // matched.
    jbox_set_varname(box, records.back().name);
    return records.back();
  };
  // The inner inlet (outlet) box that uses a kernel inlet (outlet) and feeds
  // (is fed by) something inside.
  auto inner_port = [&](t_object *port, bool in) -> t_object * {
    for (t_object *l : lines_of(sub)) {
      t_object *b = in ? jpatchline_get_box1(l) : jpatchline_get_box2(l);
      if (is_class(b, in ? "inlet" : "outlet") && (t_object *)object_attr_getobj(jbox_get_object(b), sym(in ? "inlet" : "outlet")) == port)
        return b;
    }
    return nullptr;
  };
  for (t_object *l : lines_of(parent)) {
    if (jpatchline_get_box2(l) == pbox) {
      // A port with no cord inside finds no inner box, so its outside cords are not recorded.
      if (t_object *b = inner_port((t_object *)object_attr_getobj(l, sym("inlet")), true))
        record_of(b).ends.push_back({jpatchline_get_box1(l), jpatchline_get_outletnum(l)});
    } else if (jpatchline_get_box1(l) == pbox) {
      if (t_object *b = inner_port((t_object *)object_attr_getobj(l, sym("outlet")), false))
        record_of(b).ends.push_back({jpatchline_get_box2(l), jpatchline_get_inletnum(l)});
    }
  }
  std::vector<t_object *> inner;
  for (t_object *b = jpatcher_get_firstobject(sub); b; b = jbox_get_nextobject(b)) inner.push_back(b);
  std::vector<t_atom> inneratoms = atoms_of(inner);
  t_dictionary *copy = nullptr;
  object_attr_setchar(sub, sym("save_frozen_text"), 0);
  jpatchercontroller_copytodictionary(subc, (t_qor_int)inneratoms.size(), inneratoms.data(), &copy);
  object_attr_setchar(sub, sym("save_frozen_text"), 1);
  // Done before the copy is checked, so that a failed copy leaves no temporary names in the
  // subpatcher.
  for (PortRecord &r : records) jbox_set_varname(r.box, sym(""));
  if (!copy) return 0;
  // The selection must be empty here: the paste selects what it makes, and the selection is then
  // read back as the list of pasted boxes.
  boxSelection.deselectAll();
  lineSelection.deselectAll();
  jpatchercontroller_setpatcherview(c, view);
  jpatchercontroller_pastefromdictionary(c, copy, QOR_NEWOBJ_SELECT);
  jpatchercontroller_setpatcherview(c, nullptr);
  object_free(copy);

  t_atom *pasted = nullptr;
  const long n = selectedBoxAtoms(&pasted);
  // ports only carried cords across the border and are removed at the end, while rest stays in the
  // parent and moves as a whole.
  std::vector<t_object *> ports, rest;
  for (long i = 0; i < n; i++) {
    auto *b = (t_object *)atom_getobj(pasted + i);
    const bool in = is_class(b, "inlet"), out = is_class(b, "outlet");
    if (!in && !out) {
      rest.push_back(b);
      continue;
    }
    ports.push_back(b);
    t_symbol *name = jbox_get_varname(b);
    for (const PortRecord &r : records) {
      if (!name || r.name != name) continue;
      // Each outside end is joined directly to the far end of each inner cord, so two outside ends
      // and three inner cords make six cords. The loop runs over a list taken beforehand and does
      // not meet the cords it adds.
      for (t_object *l : lines_of(parent)) {
        if (in && jpatchline_get_box1(l) == b)
          for (const EncapConnection &e : r.ends)
            jpatchercontroller_connectobjects(c, e.box, e.index, jpatchline_get_box2(l), jpatchline_get_inletnum(l));
        if (out && jpatchline_get_box2(l) == b)
          for (const EncapConnection &e : r.ends)
            jpatchercontroller_connectobjects(c, jpatchline_get_box1(l), jpatchline_get_outletnum(l), e.box, e.index);
      }
    }
    // Taking the inlets and outlets out leaves just the boxes that stay selected.
    if (BoxComponent *bc = boxComponentFromBox(b)) boxSelection.deselect(bc);
  }
  sysmem_freeptr(pasted);
  if (!rest.empty()) {
    std::vector<t_atom> restatoms = atoms_of(rest);
    t_rect span{};
    jpatcher_boxspan(parent, view, (t_qor_int)restatoms.size(), restatoms.data(), &span);
    // The shift puts the corner of the pasted boxes where pbox has its corner: pbox at 200, 80 and
    // a span at 50, 100 give 150 and -20.
    const t_rect old = patching_rect(pbox);
    jpatchercontroller_moveboxes(c, (t_qor_int)restatoms.size(), restatoms.data(), sym("patching_rect"),
                                 old.x - span.x, old.y - span.y);
  }
  // pbox goes last, because its rectangle was still needed for the move above.
  ports.push_back(pbox);
  std::vector<t_atom> gone = atoms_of(ports);
  jpatchercontroller_removeobjects(c, (t_qor_int)gone.size(), gone.data());
  return 1;
}

}  // namespace qor_view
