/*
 * Applies edits to patcher boxes, and to the patcher's own attributes, so that they can be undone.
 * The public setters flatten their arguments into one atom list and hand it to a worker in the
 * anonymous namespace, which decodes the list again. The same workers are registered on the class
 * as messages, so both routes share one set of checks. A recording worker opens a transaction,
 * saves the old state into the group given by controller_top, applies the change and closes the
 * transaction. The save has to precede the change, or it would capture the new values.
 */
#include "patcher/controller.h"

#include <algorithm>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/controller_private.h"
#include "patcher/jbox.h"
#include "patcher/patcher_arrange.h"
#include "core/objects/attr.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "settings/defaults.h"

namespace {

// Atoms are rectname, record flag, box, x, y, width and height, hence the minimum of seven. With
// the flag at 0 the rectangle is written without a transaction and nothing is saved, so a caller
// that needs undo must pass a nonzero flag.
t_qor_err setboxrect_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 7 || !argv) return QOR_ERR_GENERIC;
  t_symbol *rectname = controller_sym(argv[0]);
  const bool record = atom_getlong(&argv[1]) != 0;
  t_object *box = controller_find(x, &argv[2]);
  if (!rectname) return QOR_ERR_GENERIC;
  if (record) {
    const t_qor_err err = jpatchercontroller_begintransaction_localized(x, gensym("setboxrect"));
    // A transaction that did open has to be closed before leaving when the box was not found,
    // while one that failed to open must not be closed.
    if (!box || err) {
      if (!err) jpatchercontroller_endtransaction(x);
      return err;
    }
    // The count is 1 because only argv[2] is a box; the atoms after it are coordinates.
    jpatchercontroller_dosaveboxrects(x, controller_top(x), rectname, 1, &argv[2]);
  } else if (!box) {
    return QOR_ERR_GENERIC;
  }
  const t_rect r{atom_getfloat(&argv[3]), atom_getfloat(&argv[4]), atom_getfloat(&argv[5]),
                 atom_getfloat(&argv[6])};
  const t_qor_err err = jbox_set_rect_for_sym(box, rectname, &r);
  if (record) jpatchercontroller_endtransaction(x);
  return err;
}

// Atoms are the attribute, a count k, k values, then the objects. With seven atoms and k = 2, the
// values sit at 2 and 3, the objects at 4 to 6, and n is 7 - 2 - 2 = 3.
t_qor_err setattr_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 3 || !argv) return QOR_ERR_GENERIC;
  t_symbol *attribute = controller_sym(argv[0]);
  const t_qor_int k = atom_getlong(&argv[1]);
  // The last test demands at least one object after the values: three atoms with k = 1 give 3 >= 3
  // and are refused before a transaction opens.
  if (!attribute || k < 0 || 2 + k >= argc) return QOR_ERR_GENERIC;
  t_atom *values = argv + 2;
  t_atom *objects = argv + 2 + k;
  const t_qor_int n = argc - 2 - k;
  jpatchercontroller_begintransaction(x, "setattr");
  jpatchercontroller_saveattr(x, controller_top(x), n, objects, attribute);
  // An atom that finds no object is skipped and the remaining objects are still set.
  for (t_qor_int i = 0; i < n; i++)
    if (t_object *o = controller_find(x, &objects[i])) object_attr_setvalueof(o, attribute, k, values);
  jpatchercontroller_endtransaction(x);
  return QOR_ERR_NONE;
}

t_qor_err setpatcherattr_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 2 || !argv || !controller_sym(argv[0])) return QOR_ERR_GENERIC;
  t_symbol *attribute = controller_sym(argv[0]);
  t_qor_int k = atom_getlong(&argv[1]);
  // A count that does not fit the list is replaced by the number of atoms really present, so the
  // setter cannot read past argv. Four atoms with k = 9 or k = -1 both end up with k = 2.
  if (k < 0 || k > argc - 2) k = argc - 2;
  jpatchercontroller_begintransaction_localized(x, gensym("patcherattrchange"));
  jpatchercontroller_savepatcherattr(x, controller_top(x), attribute);
  object_attr_setvalueof(x->c_patcher, attribute, k, argv + 2);
  jpatchercontroller_endtransaction(x);
  return QOR_ERR_NONE;
}

// Records the midpoints of cords that run between two of the given boxes. A cord with only one end
// in the set, or with no midpoints, is left out.
void save_inner_midpoints(t_jpatchercontroller *x, long n, t_atom *boxes) {
  t_object *first = jpatcher_get_firstline(x->c_patcher);
  if (!first) return;
  const std::vector<t_object *> moved = controller_found(x, n, boxes);
  auto among = [&](t_object *b) { return std::find(moved.begin(), moved.end(), b) != moved.end(); };
  std::vector<t_atom> cords;
  // Both ends are tested against the resolved box pointers, so with boxes A and B moving, a bent
  // cord from A to B is saved and one from A to a box outside the set is not.
  for (t_object *l = first; l; l = jpatchline_get_nextline(l))
    if (jpatchline_get_nummidpoints(l) > 0 && among(jpatchline_get_box1(l)) && among(jpatchline_get_box2(l)))
      cords.push_back(controller_objectatoms({l})[0]);
  // All cords go into one saveattr call, and none is made when the list is empty.
  if (!cords.empty())
    jpatchercontroller_saveattr(x, controller_top(x), (t_qor_int)cords.size(), cords.data(), gensym("midpoints"));
}

// Shared body of move and size. Atoms are rectname, two amounts, then the boxes, so the boxes
// start at argv + 3 and number argc - 3. The key both names the transaction and is passed to
// change as its message symbol.
t_qor_err offsetboxes(t_jpatchercontroller *x, const char *key, t_qor_err (*change)(t_jpatcher *, t_symbol *, long, t_atom *),
                      long argc, t_atom *argv) {
  // The amounts must already be float atoms; an integer atom is refused, not converted.
  if (!x || argc < 4 || !argv || !controller_sym(argv[0]) || argv[1].a_type != A_FLOAT || argv[2].a_type != A_FLOAT)
    return QOR_ERR_GENERIC;
  // A drag keeps one transaction open: once it holds the starting rectangles
  // the later steps record nothing.
  const bool record = jpatchercontroller_toptransactioncount(x) == 0;
  // The count above is read before this begin, so it tells whether earlier steps have recorded
  // something, independent of the transaction opened here.
  jpatchercontroller_begintransaction_localized(x, gensym(key));
  if (record) {
    jpatchercontroller_dosaveboxrects(x, controller_top(x), controller_sym(argv[0]), argc - 3, argv + 3);
    // Moving boxes offsets the midpoints of the cords between them too.
    if (change == jpatcher_moveboxes && controller_sym(argv[0]) == gensym("patching_rect"))
      save_inner_midpoints(x, argc - 3, argv + 3);
  }
  // The offset is applied on every step, whether or not this one recorded, because the amounts are
  // relative to the boxes' present rectangles.
  change(controller_patcher(x), gensym(key), argc, argv);
  jpatchercontroller_endtransaction(x);
  return QOR_ERR_NONE;
}

t_qor_err moveboxes_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return offsetboxes(x, "move", jpatcher_moveboxes, argc, argv);
}

t_qor_err sizeboxes_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return offsetboxes(x, "size", jpatcher_sizeboxes, argc, argv);
}
// The flag commands: one long value set through the undoable setattr, inside
// a transaction named by the interface command.
t_qor_err setflag(t_jpatchercontroller *x, const char *command, const char *attribute, t_qor_int value,
                  long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  // This transaction encloses the one that setattr_imp opens for itself.
  jpatchercontroller_begintransaction_command(x, gensym(command));
  t_atom v;
  atom_setlong(&v, value);
  // The whole argument list is taken as boxes, since the flag and its value are fixed by the
  // worker. If it yields no object atoms, setattr_imp sees three atoms with k = 1 and returns an
  // error, which is passed on after the transaction is closed.
  const t_qor_err err = jpatchercontroller_setattr(x, argc, argv, gensym(attribute), 1, &v);
  jpatchercontroller_endtransaction(x);
  return err;
}

// Generates one worker per command. Commands come in pairs that write 1 and 0 to the same
// attribute, so hide and show both act on "hidden".
#define FLAG_WORKER(fn, command, attribute, value)                          \
  t_qor_err fn(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) { \
    return setflag(x, command, attribute, value, argc, argv);                \
  }
FLAG_WORKER(hide_imp, "hide", "hidden", 1)
FLAG_WORKER(show_imp, "show", "hidden", 0)
FLAG_WORKER(ignoreclick_imp, "ignoreclick", "ignoreclick", 1)
FLAG_WORKER(respondtoclick_imp, "respondtoclick", "ignoreclick", 0)
FLAG_WORKER(addtopresentation_imp, "addtopresentation", "presentation", 1)
FLAG_WORKER(removefrompresentation_imp, "removefrompresentation", "presentation", 0)
#undef FLAG_WORKER
// The first atom is the view whose mode chooses the rectangle recorded.
t_qor_err fixwidth_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 2 || !argv) return QOR_ERR_NONE;
  jpatchercontroller_begintransaction_command(x, gensym("fixwidth"));
  jpatchercontroller_saveboxrect(x, controller_top(x), argc, argv);
  // A first atom that is not an object leaves view null, and that null is what each box receives
  // in its message.
  t_object *view = argv[0].a_type == A_OBJ ? (t_object *)atom_getobj(&argv[0]) : nullptr;
  for (t_object *b : controller_found(x, argc - 1, argv + 1)) {
    // Boxes without a bfixwidth method are passed over, so a mixed selection is accepted.
    if (!zgetfn(b, gensym("bfixwidth"))) continue;
    t_atom a;
    atom_setobj(&a, view);
    object_method_typed(b, gensym("bfixwidth"), 1, &a, nullptr);
  }
  return jpatchercontroller_endtransaction(x);
}

// Calls a move or size worker with its atoms: rectname, the two amounts, boxes.
t_qor_err call_offset_worker(t_jpatchercontroller *x, t_controller_worker worker, t_qor_int n, t_atom *boxes,
                             t_symbol *rectname, double first, double second) {
  // Setting the amounts with atom_setfloat satisfies the A_FLOAT test in offsetboxes. With no
  // boxes the list stays at three atoms, which that function refuses because it needs four.
  std::vector<t_atom> a(3);
  atom_setsym(&a[0], rectname);
  atom_setfloat(&a[1], first);
  atom_setfloat(&a[2], second);
  for (const t_atom &o : controller_atoms(n, boxes)) a.push_back(o);
  return worker(x, nullptr, (long)a.size(), a.data());
}

}  // namespace

// The view goes first because fixwidth_imp reads it from argv[0]. If no box atoms follow, the
// worker returns without opening a transaction.
t_qor_err jpatchercontroller_fixwidth(t_jpatchercontroller *x, t_object *view, t_qor_int n, t_atom *boxes) {
  std::vector<t_atom> a(1);
  atom_setobj(&a[0], view);
  for (const t_atom &b : controller_atoms(n, boxes)) a.push_back(b);
  return fixwidth_imp(x, nullptr, (long)a.size(), a.data());
}

// Sends bfixwidth directly, with no transaction and nothing saved, so a caller that wants undo has
// to record the rectangles itself. Given a view, the box gets one message carrying it; without
// one, the rectangle is named by symbol instead.
void jpatchercontroller_dofixwidth(t_object *box, t_object *view) {
  if (!box || !zgetfn(box, gensym("bfixwidth"))) return;
  t_atom a;
  if (view)
    atom_setobj(&a, view);
  else
    atom_setsym(&a, gensym("patching_rect"));
  object_method_typed(box, gensym("bfixwidth"), 1, &a, nullptr);
  // Without a view there is no mode to choose by, so a box that is in the presentation gets a
  // second message for its presentation rectangle.
  if (!view && jbox_get_presentation(box)) {
    atom_setsym(&a, gensym("presentation_rect"));
    object_method_typed(box, gensym("bfixwidth"), 1, &a, nullptr);
  }
}

// Each changed attribute goes through jpatchercontroller_setattr, which records the old value; the
// outer transaction encloses all those inner ones.
t_qor_err jpatchercontroller_setdefaults(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes) {
  if (!x) return QOR_ERR_GENERIC;
  t_qor_err result = QOR_ERR_NONE;
  jpatchercontroller_begintransaction_command(x, gensym("setdefaults"));
  for (t_object *b : controller_found(x, n, boxes)) {
    t_qor_int count = 0;
    t_symbol **names = nullptr;
    object_attr_getnames(b, &count, &names);
    for (t_qor_int i = 0; i < count; i++) {
      // Attributes with no default are skipped, as are those for which the comparison returns
      // nonzero, so no undo entry is made for them.
      if (!object_attr_hasdefault(b, names[i]) || defaults_comparevalue(b, names[i])) continue;
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      char allocated = 0;
      result = defaults_attr_getvalueof(b, names[i], &ac, &av, &allocated);
      if (result == QOR_ERR_NONE) {
        t_atom box;
        atom_setobj(&box, b);
        jpatchercontroller_setattr(x, 1, &box, names[i], ac, av);
      }
      // Freeing here is possible because setattr copies the atoms into its own vector. The flag
      // decides ownership: av is released only when the lookup reports that it allocated it.
      if (allocated) sysmem_freeptr(av);
    }
    if (names) sysmem_freeptr(names);
  }
  jpatchercontroller_endtransaction(x);
  return result;
}

// The order of the seven atoms must match what setboxrect_imp decodes. A null rect is refused here
// because its fields are read while packing; x and box are left for the worker to check.
t_qor_err jpatchercontroller_setboxrect(t_jpatchercontroller *x, t_qor_int record, t_object *box,
                                        t_symbol *rectname, const t_rect *rect) {
  if (!rect) return QOR_ERR_GENERIC;
  t_atom a[7];
  atom_setsym(&a[0], rectname);
  atom_setlong(&a[1], record);
  atom_setobj(&a[2], box);
  atom_setfloat(&a[3], rect->x);
  atom_setfloat(&a[4], rect->y);
  atom_setfloat(&a[5], rect->width);
  atom_setfloat(&a[6], rect->height);
  return setboxrect_imp(x, nullptr, 7, a);
}

// Values must come before objects, since the worker finds the first object by skipping k values
// after the two leading atoms.
t_qor_err jpatchercontroller_setattr(t_jpatchercontroller *x, t_qor_int n, t_atom *objects, t_symbol *attribute,
                                     t_qor_int k, t_atom *values) {
  std::vector<t_atom> a(2);
  atom_setsym(&a[0], attribute);
  atom_setlong(&a[1], k);
  if (values && k > 0) a.insert(a.end(), values, values + k);
  for (const t_atom &o : controller_atoms(n, objects)) a.push_back(o);
  return setattr_imp(x, nullptr, (long)a.size(), a.data());
}

// Same layout as setattr but without objects, because the target is always the controller's own
// patcher.
t_qor_err jpatchercontroller_setpatcherattr(t_jpatchercontroller *x, t_symbol *attribute, t_qor_int k,
                                            t_atom *values) {
  std::vector<t_atom> a(2);
  atom_setsym(&a[0], attribute);
  atom_setlong(&a[1], k);
  if (values && k > 0) a.insert(a.end(), values, values + k);
  return setpatcherattr_imp(x, nullptr, (long)a.size(), a.data());
}

t_qor_err jpatchercontroller_moveboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes, t_symbol *rectname,
                                       double dx, double dy) {
  return call_offset_worker(x, moveboxes_imp, n, boxes, rectname, dx, dy);
}

t_qor_err jpatchercontroller_sizeboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes, t_symbol *rectname,
                                       double dw, double dh) {
  return call_offset_worker(x, sizeboxes_imp, n, boxes, rectname, dw, dh);
}

t_qor_err jpatchercontroller_hideobjects(t_jpatchercontroller *x, t_qor_int n, t_atom *b) { return controller_callworker(x, hide_imp, n, b); }
t_qor_err jpatchercontroller_showobjects(t_jpatchercontroller *x, t_qor_int n, t_atom *b) { return controller_callworker(x, show_imp, n, b); }
t_qor_err jpatchercontroller_ignoreclick(t_jpatchercontroller *x, t_qor_int n, t_atom *b) {
  return controller_callworker(x, ignoreclick_imp, n, b);
}
t_qor_err jpatchercontroller_respondtoclick(t_jpatchercontroller *x, t_qor_int n, t_atom *b) {
  return controller_callworker(x, respondtoclick_imp, n, b);
}
t_qor_err jpatchercontroller_addtopresentation(t_jpatchercontroller *x, t_qor_int n, t_atom *b) {
  return controller_callworker(x, addtopresentation_imp, n, b);
}
t_qor_err jpatchercontroller_removefrompresentation(t_jpatchercontroller *x, t_qor_int n, t_atom *b) {
  return controller_callworker(x, removefrompresentation_imp, n, b);
}

// Binds each worker to its message name. A worker's atom layout is therefore also the format of
// that message, and changing one means changing the packing function above as well.
void controller_add_box_workers(t_class *c) {
  static const t_controller_message workers[] = {
      {setboxrect_imp, "setboxrect"},
      {setattr_imp, "setattr"},
      {setpatcherattr_imp, "setpatcherattr"},
      {moveboxes_imp, "moveboxes"},
      {sizeboxes_imp, "sizeboxes"},
      {hide_imp, "hide"},
      {show_imp, "show"},
      {ignoreclick_imp, "ignoreclick"},
      {respondtoclick_imp, "respondtoclick"},
      {addtopresentation_imp, "addtopresentation"},
      {removefrompresentation_imp, "removefrompresentation"},
      {fixwidth_imp, "fixwidth"},
  };
  controller_addworkers(c, workers);
}
