// Operations of the view that nothing reaches in this edition: defaults,
// the mixer's owner, activation, delegated keys, the inspector, the drawer,
// the initial position, a second view, new objects and the palettes.
#include "patcherview/patcherview_operations.h"

#include <algorithm>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hierarchy.h"
#include "patcherview/palette_holder.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_insert.h"
#include "patcherview/patcherview_messages.h"
#include "patcherview/patcherview_windows.h"
#include "ui/jmenu.h"
#include "ui/patcherframe.h"

using qor_view::PatcherComponent;

namespace {
t_symbol *sym(const char *s) { return gensym(s); }
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }
PatcherFrameComponent *frame_of(t_patcherview *x) { return x ? (PatcherFrameComponent *)x->v_framecomponent : nullptr; }

// True only when the attribute yields at least four atoms and both width and height are positive.
// A rectangle such as 10 20 0 300 is still written to r but returns false, so callers must go by
// the result, not by r.
bool openrect_of(t_patcherview *x, t_rect *r) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  bool ok = false;
  if (x && object_attr_getvalueof(x->v_patcher, sym("openrect"), &ac, &av) == QOR_ERR_NONE && ac >= 4) {
    *r = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    ok = r->width > 0 && r->height > 0;
  }
  // The getter was handed a zero count and a null pointer, so it allocates the atoms itself and
  // they have to be released here, also when there are too few of them.
  sysmem_freeptr(av);
  return ok;
}
}  // namespace

void patcherview_setdefaults(t_patcherview *x) {
  if (PatcherComponent *s = surface(x)) s->menu_setdefaults();
}

// The owner is looked up under a hidden key on the topmost patcher, so views of nested subpatchers
// get the same answer. Null when there is no patcher or nothing is stored there.
t_object *patcherview_getmixerpatcherowner(t_patcherview *x) {
  t_object *top = x && x->v_patcher ? (t_object *)jpatcher_gettoppatcher(x->v_patcher) : nullptr;
  t_object *owner = nullptr;
  if (top) object_obex_lookup(top, sym("##mixerpatcherowner##"), &owner);
  return owner;
}

// Only the first atom counts, read as an integer; a view that is closing ignores the message.
void patcherview_doactive(t_patcherview *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || x->v_closing || argc < 1 || !argv) return;
  patcherview_runactiveobjects(x, (t_qor_int)atom_getlong(argv));
}

void patcherview_delegate(t_patcherview *x, long argc, t_atom *argv, double px, double py) {
  if (!x) return;
  if (argc <= 0 || !argv) {
    error("badly defined delegate key message -- must have a message name");
    return;
  }
  // The layout is the patcher, the caller's atoms with the message name first, then the two
  // coordinates. A bare name (argc 1) makes four atoms: patcher, name, px, py.
  std::vector<t_atom> list((size_t)argc + 3);
  atom_setobj(&list[0], x->v_patcher);
  std::copy(argv, argv + argc, list.begin() + 1);
  atom_setfloat(&list[(size_t)argc + 1], px);
  atom_setfloat(&list[(size_t)argc + 2], py);
  t_qor *qor = qor_receiver();
  if (!qor) return;
  t_atomarray *message = atomarray_new((t_qor_int)list.size(), list.data());
  object_notify(qor, sym("keymessage"), message);
  object_free(message);
}

void patcherview_inspector(t_patcherview *x, t_symbol *command) {
  if (!x) return;
  // A view held by an owner hands over to the owner's "assoc", whose drawer controller is then
  // used. The class check falls back to this view when the holder is associated with some other
  // kind of object.
  auto *view = x->v_owner ? (t_patcherview *)object_attr_getobj(x->v_owner, sym("assoc")) : nullptr;
  if (!view || object_classname(view) != sym("patcherview")) view = x;
  if (!view->v_drawercontroller) return;
  const bool open = frame_of(view) && frame_of(view)->isDrawerOpen();
  object_method(view->v_drawercontroller, sym("inspector"), (void *)(intptr_t)open,
                (void *)(intptr_t)(command == sym("nameinspector")));
}

void patcherview_openpatcherdrawer(t_patcherview *x) {
  if (x) object_method(x, sym("opendrawerwithpatcherview"), nullptr);
}

// The drawer closes in the frame first, then the view is told to deactivate the drawer's view, and
// only then is this view activated again.
void patcherview_closepatcherdrawer(t_patcherview *x) {
  PatcherFrameComponent *f = frame_of(x);
  if (!f) return;
  f->closeDrawer();
  object_method(x, sym("deactivatedrawerview"));
  patcherview_activate(x, 1);
}

void patcherview_patcherdrawer(t_patcherview *x) {
  PatcherFrameComponent *f = frame_of(x);
  if (!f) return;
  if (f->isDrawerOpen()) patcherview_closepatcherdrawer(x);
  else patcherview_openpatcherdrawer(x);
}

// Without a frame, or for a patcher outside the box namespace, the item is disabled and its check
// mark is left untouched.
t_qor_int patcherview_patcherdrawer_enable(t_patcherview *x, t_symbol *command) {
  if (!x || !frame_of(x) || !jpatcher_is_box_namespace((t_object *)x->v_patcher)) return 0;
  jmenu_command_checkitems(command, frame_of(x)->isDrawerOpen() ? 1 : 0);
  return 1;
}

// Returns 0 without a usable open rectangle, 2 when the view is exactly on it and 1 otherwise. The
// comparison has no tolerance: a view one pixel off gives 1.
t_qor_int patcherview_initialposition_info(t_patcherview *x) {
  t_rect open{}, mine{};
  if (!openrect_of(x, &open)) return 0;
  patcherview_getrect(x, &mine);
  return mine.x == open.x && mine.y == open.y && mine.width == open.width && mine.height == open.height ? 2 : 1;
}

t_qor_int patcherview_initialposition_enable(t_patcherview *x, t_symbol *command) {
  const t_qor_int info = patcherview_initialposition_info(x);
  jmenu_command_checkitems(command, info == 2 ? 1 : 0);
  return info ? 1 : 0;
}

// Goes to the open rectangle, remembering where the view was; from there,
// back to that place. Either way onto a display.
void patcherview_initialposition(t_patcherview *x) {
  t_rect open{};
  if (!openrect_of(x, &open)) return;
  double *saved = x->v_savedrect;
  // Going back needs a saved place with a positive size. From 100 100 400 300 with an open
  // rectangle of 50 50 600 400, the first call saves the former and moves; the second, if the view
  // still sits exactly on the open rectangle, restores it.
  if (patcherview_initialposition_info(x) == 2 && saved[2] > 0 && saved[3] > 0) {
    const t_rect back{saved[0], saved[1], saved[2], saved[3]};
    patcherview_setrect(x, &back);
    // Zeros mean that nothing is saved, so the next call takes the other branch and records a
    // fresh place.
    saved[0] = saved[1] = saved[2] = saved[3] = 0;
  } else {
    // The current rectangle must be read before the move, which replaces it.
    t_rect mine{};
    patcherview_getrect(x, &mine);
    saved[0] = mine.x, saved[1] = mine.y, saved[2] = mine.width, saved[3] = mine.height;
    patcherview_setrect(x, &open);
  }
  object_method(x, sym("moveifoffdisplay"));
}

t_object *patcherview_newview(t_patcherview *x) {
  if (!x || !x->v_patcher) return nullptr;
  t_rect r{};
  patcherview_getrect(x, &r);
  t_atom av[2];
  atom_setobj(&av[0], x->v_patcher);
  // The constructor gets the patcher alone, or the patcher and the owner when this view has one.
  long ac = 1;
  if (x->v_owner) atom_setobj(&av[ac++], x->v_owner);
  auto *view = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), ac, av);
  if (!view) return nullptr;
  // Beside this view on its monitor: to the right, or to the left when that
  // side has more room; kept on the monitor.
  const juce::Rectangle<int> here((int)r.x, (int)r.y, (int)r.width, (int)r.height);
  // Stands in as the bounds when no display is found.
  juce::Rectangle<int> area(0, 0, 1 << 16, 1 << 16);
  if (const juce::Displays::Display *d =
          juce::Desktop::getInstance().getDisplays().getDisplayForRect(here.isEmpty() ? here.withSize(1, 1) : here))
    area = d->userArea;
  t_rect placed = r;
  // Free room on either side of this view. On an area from 0 to 1920, a view at x 1200 with width
  // 500 has 220 on the right and 1200 on the left, so the new one goes to 1200 - 500 - 10 = 690.
  // Equal room picks the right.
  const double right = area.getRight() - (r.x + r.width), left = r.x - area.getX();
  placed.x = left > right ? r.x - r.width - 10 : r.x + r.width + 10;
  // The outer maximum wins: a view larger than the area is aligned to its left and top edges and
  // runs over the opposite ones. Where neither side has enough room, the clamping makes the two
  // views overlap.
  placed.x = std::max((double)area.getX(), std::min(placed.x, area.getRight() - r.width));
  placed.y = std::max((double)area.getY(), std::min(placed.y, area.getBottom() - r.height));
  patcherview_setrect((t_patcherview *)view, &placed);
  return view;
}

// The first atom must hold an object, which is used as a dictionary of the boxes to paste. On an
// early return the pending insert point stays in place for a later call.
void patcherview_newobjects(t_patcherview *x, t_symbol *, t_qor_int flag, t_atom *atoms) {
  auto *c = x ? (t_jpatchercontroller *)jpatcher_get_controller((t_object *)x->v_patcher) : nullptr;
  if (!c || !atoms || atom_gettype(atoms) != A_OBJ || !atom_getobj(atoms)) return;
  double px = x->v_insertpoint[0], py = x->v_insertpoint[1];
  if (!x->v_insertpending) patcherview_getcenter(x, &px, &py);
  // The paste takes its view and position from the controller, so both are set before it and
  // cleared after it; otherwise a later operation on the same controller would find this view and
  // point still there.
  jpatchercontroller_setpatcherview(c, (t_object *)x);
  jpatchercontroller_begintransaction_localized(c, sym("insertobject"));
  jpatchercontroller_setposition(c, px, py);
  jpatchercontroller_pastefromdictionary(c, (t_dictionary *)atom_getobj(atoms),
                                         flag | QOR_NEWOBJ_ASSIGNPOSITION | QOR_NEWOBJ_SELECT | QOR_NEWOBJ_BRINGTOFRONT);
  jpatchercontroller_endtransaction(c);
  jpatchercontroller_setposition(c, 0, 0);
  jpatchercontroller_setpatcherview(c, nullptr);
  // The insert point serves one insertion; the next one without a new point goes to the centre of
  // the visible canvas.
  x->v_insertpoint[0] = x->v_insertpoint[1] = 0;
  x->v_insertpending = 0;
}

t_object *patcherview_initnavigatepalette(t_patcherview *x) { return patcherview_navigateholderview(x); }
