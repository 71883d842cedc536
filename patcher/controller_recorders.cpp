/*
 * Records the present state of boxes, cords and the patcher as undo commands, each a message name
 * with the atoms needed to bring that state back. The save functions push onto a command group
 * given by the caller, so they have to run before the change they guard. Boxes and cords are named
 * by moniker or id rather than by pointer. A few functions near the end open and close a
 * transaction of their own and record into it, while text entry parks its records in two pending
 * groups on the controller.
 */
#include "patcher/controller.h"

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller_private.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/patcher_write.h"

// Pushes one command per object found; atoms that name nothing are skipped. The atoms run
// attribute, value count, values, moniker, so an attribute with values 3 and 4 gives attribute, 2,
// 3, 4, moniker. The count lets a reader find where the moniker stands.
t_qor_err jpatchercontroller_saveattr(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_qor_int n,
                                      t_atom *objects, t_symbol *attribute) {
  if (!x || !group || !attribute || (n && !objects)) return QOR_ERR_GENERIC;
  for (t_qor_int i = 0; i < n; i++) {
    t_object *o = controller_find(x, &objects[i]);
    if (!o) continue;
    t_qor_int k = 0;
    t_atom *values = nullptr;
    object_attr_getvalueof(o, attribute, &k, &values);
    std::vector<t_atom> atoms(2);
    atom_setsym(&atoms[0], attribute);
    atom_setlong(&atoms[1], k);
    for (t_qor_int j = 0; j < k; j++) atoms.push_back(values[j]);
    atoms.push_back(controller_moniker(x, o));
    // Only the array is released, as its atoms were copied above. The moniker now belongs to the
    // command.
    if (values) sysmem_freeptr(values);
    controller_push(group, gensym("setattr"), atoms);
  }
  return QOR_ERR_NONE;
}

// Same layout as jpatchercontroller_saveattr but with no moniker at the end, since the patcher
// itself is the target.
t_qor_err jpatchercontroller_savepatcherattr(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                             t_symbol *attribute) {
  if (!x || !group || !attribute) return QOR_ERR_GENERIC;
  t_qor_int k = 0;
  t_atom *values = nullptr;
  object_attr_getvalueof(x->c_patcher, attribute, &k, &values);
  std::vector<t_atom> atoms(2);
  atom_setsym(&atoms[0], attribute);
  atom_setlong(&atoms[1], k);
  for (t_qor_int j = 0; j < k; j++) atoms.push_back(values[j]);
  if (values) sysmem_freeptr(values);
  return controller_push(group, gensym("setpatcherattr"), atoms);
}

// Turns each cord into a dictionary, so that it can be made again after it is gone. The array is
// freed but the dictionaries pass to the command. An n of 0 is an error, so callers with possibly
// no cords must check first.
t_qor_err jpatchercontroller_savelines(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_qor_int n,
                                       t_atom *cords) {
  if (!x || !group || n <= 0 || !cords) return QOR_ERR_GENERIC;
  t_atom *dicts = nullptr;
  if (jpatcher_linestodictionaries(controller_patcher(x), n, cords, &dicts) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  std::vector<t_atom> atoms(dicts, dicts + n);
  sysmem_freeptr(dicts);
  return controller_push(group, gensym("newlines"), atoms);
}

namespace {

t_symbol *id_or_empty(t_object *box) { return box ? jbox_get_id(box) : gensym(""); }

// Cords with at least one end among the boxes, as monikers.
std::vector<t_atom> cords_touching(t_jpatchercontroller *x, const std::vector<t_object *> &boxes) {
  std::vector<t_atom> out;
  for (t_object *l = jpatcher_get_firstline(x->c_patcher); l; l = jpatchline_get_nextline(l)) {
    for (t_object *b : boxes)
      if (jpatchline_get_box1(l) == b || jpatchline_get_box2(l) == b) {
        out.push_back(controller_moniker(x, l));
        // Stops at the first match, so a cord with both ends among the boxes is listed once.
        break;
      }
  }
  return out;
}

}  // namespace

// Saves whole boxes together with the cords that touch them, since removing a box takes those
// cords too. The result is that of saving the cords.
t_qor_err jpatchercontroller_saveboxes(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_qor_int n,
                                       t_atom *boxes) {
  if (!x || !group || !boxes) return QOR_ERR_GENERIC;
  const std::vector<t_object *> listed = controller_found(x, n, boxes);
  std::vector<t_atom> atoms(1);
  atom_setlong(&atoms[0], 17);
  // The box list runs from back to front.
  for (t_object *b = jpatcher_get_lastobject(x->c_patcher); b; b = jbox_get_prevobject(b)) {
    bool wanted = false;
    for (t_object *l : listed) wanted |= l == b;
    if (!wanted) continue;
    t_dictionary *inner = dictionary_new();
    jbox_appendtodictionary((t_jbox *)b, inner);
    // Each box notes the one directly in front of it, or that it is frontmost. With A, B, C from
    // back to front, saving B and C writes C first with orderfront, then B with orderbefore C, so
    // C is already listed when B refers to it.
    if (t_object *front = jbox_get_nextobject(b))
      dictionary_appendsym(inner, gensym("orderbefore"), jbox_get_id(front));
    else
      dictionary_appendlong(inner, gensym("orderfront"), 1);
    t_dictionary *wrap = dictionary_new();
    dictionary_appenddictionary(wrap, gensym("box"), (t_object *)inner);
    t_atom a;
    atom_setobj(&a, wrap);
    atoms.push_back(a);
  }
  std::vector<t_atom> cords = cords_touching(x, listed);
  t_qor_err err = QOR_ERR_NONE;
  if (!cords.empty()) {
    err = jpatchercontroller_savelines(x, group, (t_qor_int)cords.size(), cords.data());
    // jpatchercontroller_savelines used these monikers only to find the cords and stored
    // dictionaries instead, so they are freed here.
    for (t_atom &c : cords) object_free(atom_getobj(&c));
  }
  // Pushed after the cords on purpose: controller_push inserts at index 0, so the boxes end up
  // ahead of the cords that need them.
  controller_push(group, gensym("newobjects"), atoms);
  return err;
}

// Stores the moniker, a 0 and the text as a string object; the command takes over both objects. A
// box without a text field is an error, while a null text is saved as an empty string.
t_qor_err jpatchercontroller_savetext(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_object *box) {
  if (!x || !group || !box) return QOR_ERR_GENERIC;
  t_object *tf = jbox_get_textfield(box);
  if (!tf) return QOR_ERR_GENERIC;
  const char *text = (const char *)object_method(tf, gensym("getptr"));
  std::vector<t_atom> atoms(3);
  atoms[0] = controller_moniker(x, box);
  atom_setlong(&atoms[1], 0);
  atom_setobj(&atoms[2], string_new(text ? text : ""));
  return controller_push(group, gensym("entertext"), atoms);
}

// Saves pairs of a box's id and the id of its neighbour in front. With A, B, C from back to front,
// saving B gives B, C, and saving C gives C and the empty symbol.
t_qor_err jpatchercontroller_savezorders(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_qor_int n,
                                         t_atom *boxes) {
  if (!x || !group) return QOR_ERR_GENERIC;
  std::vector<t_atom> atoms;
  for (t_object *b : controller_found(x, n, boxes)) {
    t_atom a[2];
    atom_setsym(&a[0], jbox_get_id(b));
    atom_setsym(&a[1], id_or_empty(jbox_get_nextobject(b)));  // the box in front of it
    atoms.insert(atoms.end(), a, a + 2);
  }
  if (atoms.empty()) return QOR_ERR_NONE;  // no box found: nothing to restore
  return controller_push(group, gensym("setzorder"), atoms);
}

// Each box gets its own command of seven atoms: rectangle name, 1, id, x, y, width, height. They
// hold no objects, so there is nothing for the command to own.
t_qor_err jpatchercontroller_dosaveboxrects(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                            t_symbol *rectname, t_qor_int n, t_atom *boxes) {
  if (!x || !group || !rectname) return QOR_ERR_GENERIC;
  static t_symbol *const ps_setboxrect = gensym("setboxrect");
  for (t_object *b : controller_found(x, n, boxes)) {
    t_rect r{};
    jbox_getrect((t_jbox *)b, rectname, &r);
    // A box is named by its id here: a drag records many, and the id finds
    // the box as surely as a moniker.
    t_atom atoms[7];
    atom_setsym(&atoms[0], rectname);
    atom_setlong(&atoms[1], 1);
    atom_setsym(&atoms[2], jbox_get_id(b));
    atom_setfloat(&atoms[3], r.x);
    atom_setfloat(&atoms[4], r.y);
    atom_setfloat(&atoms[5], r.width);
    atom_setfloat(&atoms[6], r.height);
    if (t_jundo_command *c = jundo_command_new(nullptr, ps_setboxrect, 7, atoms))
      jundo_commandgroup_push(group, (t_object *)c);
  }
  return QOR_ERR_NONE;
}

// The first atom picks the rectangle, either by name or through a patcher view, whose presentation
// state decides. The remaining atoms are the boxes; any other type in first place is an error.
t_qor_err jpatchercontroller_saveboxrect(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_qor_int argc,
                                         t_atom *argv) {
  if (!x || !group || argc < 1 || !argv) return QOR_ERR_GENERIC;
  t_symbol *rectname = nullptr;
  if (argv[0].a_type == A_OBJ)
    rectname = gensym(patcherview_get_presentation((t_object *)atom_getobj(&argv[0])) ? "presentation_rect" : "patching_rect");
  else if (argv[0].a_type == A_SYM)
    rectname = argv[0].a_w.w_sym;
  else
    return QOR_ERR_GENERIC;
  return jpatchercontroller_dosaveboxrects(x, group, rectname, argc - 1, argv + 1);
}

t_qor_err jpatchercontroller_savebothboxrects(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_qor_int n,
                                              t_atom *boxes) {
  const t_qor_err err = jpatchercontroller_dosaveboxrects(x, group, gensym("patching_rect"), n, boxes);
  if (err) return err;
  return jpatchercontroller_dosaveboxrects(x, group, gensym("presentation_rect"), n, boxes);
}

t_qor_err jpatchercontroller_savedependencies(t_jpatchercontroller *x, t_jundo_commandgroup *group) {
  if (!x || !group) return QOR_ERR_GENERIC;
  t_dictionary *d = dictionary_new();
  jpatcher_savedependencies(controller_patcher(x), d);
  std::vector<t_atom> atoms(1);
  atom_setobj(&atoms[0], d);
  t_jundo_command *c = jundo_command_new("Restore Dependencies", gensym("restoredependencies"), 1, atoms.data());
  return c ? jundo_commandgroup_push(group, (t_object *)c) : QOR_ERR_GENERIC;
}

// The transaction is already closed on return and holds only the old rectangles, so this must be
// called before the boxes move.
t_qor_err jpatchercontroller_saveboxrects(t_jpatchercontroller *x, t_symbol *rectname, t_qor_int n,
                                          t_atom *boxes) {
  if (jpatchercontroller_begintransaction_localized(x, gensym("saveboxrects"))) return QOR_ERR_GENERIC;
  jpatchercontroller_dosaveboxrects(x, controller_top(x), rectname, n, boxes);
  return jpatchercontroller_endtransaction(x);
}

// Midpoints are an ordinary attribute of the cord, so jpatchercontroller_saveattr can record them.
t_qor_err jpatchercontroller_savelinemidpoints(t_jpatchercontroller *x, t_qor_int n, t_atom *cords) {
  if (jpatchercontroller_begintransaction_localized(x, gensym("movelines"))) return QOR_ERR_GENERIC;
  jpatchercontroller_saveattr(x, controller_top(x), n, cords, gensym("midpoints"));
  return jpatchercontroller_endtransaction(x);
}

// Takes two records before editing starts: the whole box with its cords, and its two rectangles
// with its text. They wait in c_pendingbox and c_pendingtext. An error from a box without a text
// field still leaves both groups in place.
t_qor_err jpatchercontroller_beginentertext(t_jpatchercontroller *x, t_object *box) {
  if (!x || !box) return QOR_ERR_GENERIC;
  // Must come first, because the two pointers are overwritten below and groups left from an
  // earlier edit would be lost.
  controller_freepending(x);
  t_atom a;
  atom_setobj(&a, box);
  x->c_pendingbox = jundo_commandgroup_new("savebox");
  jpatchercontroller_saveboxes(x, x->c_pendingbox, 1, &a);
  x->c_pendingtext = jundo_commandgroup_new("savetext");
  jpatchercontroller_savebothboxrects(x, x->c_pendingtext, 1, &a);
  return jpatchercontroller_savetext(x, x->c_pendingtext, box);
}
