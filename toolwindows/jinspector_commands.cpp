// Which commands of the inspector windows are enabled, and the controller's
// tab change, reveal and cut.
#include <initializer_list>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "toolwindows/answers.h"
#include "toolwindows/jinspector.h"

namespace {

// The selected row and what the enablers read of it.
struct Selection {
  t_attreditor *row = nullptr;
  t_objectlist *list = nullptr;
  t_symbol *name = nullptr;
  t_object *first = nullptr;

  // A failed lookup leaves all four fields null, so the tests below come out false and need no
  // check of their own by the caller.
  explicit Selection(t_jinspector *inspector) {
    if (!inspector || jinspector_getselected(inspector, &row) || !row) {
      row = nullptr;
      return;
    }
    list = row->list;
    name = row->name;
    first = objectlist_getfirst(list);
  }
  // A non-null first object implies a selected row, so this also covers the case of no selection.
  bool mayset() const { return first && object_attr_usercanset(first, name); }
  // Needs a captured value to go back to, a value that differs from it, and permission to set it.
  bool revertable() const { return row && row->revertcount && attreditor_changed(row) == 1 && mayset(); }
  bool defaultable() const { return row && row->hasdefault && mayset(); }
  bool nameddefault() const { return row && mayset() && objectlist_attr_hasnameddefault_deviating(list, name); }
};

bool is(t_symbol *command, const char *name) { return command == gensym(name); }

// An object that does not answer the message counts as disabled. Otherwise the method's pointer
// result is read as an integer.
t_qor_int ask_inspectee(t_object *inspectee, const char *msg, void *a = nullptr, void *b = nullptr) {
  if (!object_answers(inspectee, gensym(msg))) return 0;
  return (t_qor_int)(intptr_t)object_method(inspectee, gensym(msg), a, b);
}

}  // namespace

t_qor_int inspectorcontroller_enabler(t_inspectorcontroller *x, t_symbol *command) {
  t_jinspector *inspector = x ? x->inspector : nullptr;
  if (!inspector) return 0;
  // Tested before the selection is read, because these two work without a selected row.
  if (is(command, "addattr") || is(command, "attr_reveal")) return 1;
  Selection sel(inspector);
  if (!sel.row) return 0;
  if (is(command, "removeattr")) return object_attr_instanceattr(sel.first, sel.name) ? 1 : 0;
  // Freezing is offered only while no object in the row's list is frozen, and unfreezing as soon
  // as one is. With 3 objects of which 1 is frozen, "freeze" is off and "unfreeze" is on.
  if (is(command, "freeze"))
    return objectlist_attr_canfreeze(sel.list, sel.name) && sel.mayset() &&
           !objectlist_attr_anyfrozen(sel.list, sel.name);
  if (is(command, "unfreeze")) return objectlist_attr_anyfrozen(sel.list, sel.name);
  if (is(command, "setfrozen")) return sel.mayset() && objectlist_attr_anyfrozen_deviating(sel.list, sel.name);
  if (is(command, "setnameddefault")) return sel.nameddefault();
  if (is(command, "setdefault")) return sel.defaultable();
  if (is(command, "revert")) return sel.revertable();
  if (is(command, "copyattribute") || is(command, "makeselectedattr") || is(command, "attr_ref")) return 1;
  // A selected row is not enough for cutting; text inside the cell must be selected too.
  if (is(command, "cut")) return jinspector_textselected(inspector, 0) ? 1 : 0;
  return 0;
}

t_qor_int singleinspector_enabler(t_singleinspector *x, t_symbol *command) {
  if (!x) return 0;
  if (is(command, "addattr_single")) return ask_inspectee(x->inspectee, "addattr_enable");
  // The inspector may be null here, which gives an empty selection.
  Selection sel(x->inspector);
  if (is(command, "removeattr_single")) return sel.row ? ask_inspectee(x->inspectee, "removeattr_enable", sel.name) : 0;
  // The inspected object decides on these itself, even with no row selected, and then receives a
  // null name. They must therefore stay above the row check that follows.
  for (const char *c : {"loadskin", "saveskin", "listpaths", "defaultdefaults", "showprefsfolder"})
    if (is(command, c)) return ask_inspectee(x->inspectee, "command_enable", command, sel.name);
  if (!x->inspector || !sel.row) return 0;
  if (is(command, "copyattribute")) return sel.row->revertcount ? 1 : 0;
  if (is(command, "revert")) return sel.revertable();
  if (is(command, "setdefault")) return sel.defaultable();
  if (is(command, "setnameddefault")) return sel.nameddefault();
  return 0;
}

void inspectorcontroller_change_view(t_inspectorcontroller *x, t_qor_int view) {
  // The search text is replaced and the box cleared before "selectview" is sent, so that the new
  // tab is not filled using the search typed for the old one.
  if (x->inspector) x->inspector->searchtext = gensym("");
  if (x->searchbox) object_method(x->searchbox, gensym("safeclear"));
  x->currentview = view;
  if (x->inspector) object_method(x->inspector, gensym("selectview"), (void *)(intptr_t)view);
}

t_qor_err inspectorcontroller_reveal(t_inspectorcontroller *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  // With nothing inspected the result atom is left unwritten, though the return value is 0 in both
  // cases.
  if (!x->inspected) return 0;
  objectlist_show(x->inspected);
  if (rv) atom_setlong(rv, 1);
  return 0;
}

t_qor_err inspectorcontroller_cut(t_inspectorcontroller *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  t_attreditor *row = nullptr;
  // Repeats the conditions of the "cut" enabler, so a call made without asking it first does
  // nothing unless a row and its text are selected.
  if (x->inspector && !jinspector_getselected(x->inspector, &row) && jinspector_textselected(x->inspector, 0))
    jinspector_cut(x->inspector);
  return 0;
}

t_qor_int inspectorcontroller_matchinspectees(t_inspectorcontroller *x, t_qor_int count, t_object **objects) {
  return objectlist_matchlist(x->inspected, count, objects);
}
