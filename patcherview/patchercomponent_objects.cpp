// The surface's commands on single objects: enabling cords, watchpoints,
// help, reference and query, the inspector, prototypes, an object's own
// context items and the object palette at the mouse.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/help.h"
#include "patcher/jbox.h"
#include "patcher/patcher_snap.h"
#include "patcher/refpage.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "ui/menu_enumerate.h"

namespace qor_view {

namespace {

// Turns menu commands into changes and messages for the selected cords and boxes. Commands on
// cords fetch the selection as an array of atoms, make their change through the controller within
// a transaction and free the array; most commands on boxes pass a message to the box or to the
// view. A cord's watchpoint is a pair of id and flags in one attribute, which the commands and the
// count all use, with two zeros standing for none. Reference and query fall back on the text of
// the box being edited when nothing is selected.
t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}

// The cord's watchpoint id and flags.
void wiretap_info(t_object *cord, t_qor_int info[2]) {
  // Cleared first, so a cord for which nothing is filled in reads as having no watchpoint.
  info[0] = info[1] = 0;
  object_attr_getlong_array(cord, gensym("wiretap_info"), 2, info);
}

// One call gives the same pair to all the cords passed, so cords that are to keep different ids
// need a call each.
void set_wiretap_info(t_jpatchercontroller *c, long count, t_atom *cords, t_qor_int id, t_qor_int flags) {
  t_atom v[2];
  atom_setlong(&v[0], id);
  atom_setlong(&v[1], flags);
  jpatchercontroller_setattr(c, (t_qor_int)count, cords, gensym("wiretap_info"), 2, v);
}

// The selected boxes, each as its object atom.
template <typename F>
void forSelectedBoxes(PatcherComponent &s, F f) {
  // The number is read once before the loop, so f must not change the selection.
  for (int i = 0, n = s.boxSelection.getNumSelected(); i < n; ++i)
    f(static_cast<BoxComponent *>(s.boxSelection.getSelectedItem(i)));
}

}  // namespace

void PatcherComponent::menu_lineenable(bool enable) {
  t_jpatchercontroller *c = controller_of(patcher);
  t_atom *cords = nullptr;
  const long n = selectedLineAtoms(&cords);
  // With no controller or no cord selected no transaction is opened, but the array is still freed
  // below.
  if (c && n) {
    jpatchercontroller_begintransaction_localized(c, gensym("Disable Patch Cord"));
    t_atom v;
    // The attribute is the reverse of the argument: enabling writes 0 to "disabled", disabling
    // writes 1.
    atom_setlong(&v, enable ? 0 : 1);
    jpatchercontroller_setattr(c, (t_qor_int)n, cords, gensym("disabled"), 1, &v);
    jpatchercontroller_endtransaction(c);
  }
  sysmem_freeptr(cords);
}

void PatcherComponent::menu_addwiretap(long mode) {
  t_atom *cords = nullptr;
  const long n = selectedLineAtoms(&cords);
  if (n) modifyWireTaps(n, cords, mode);
  sysmem_freeptr(cords);
}

// The mode is both the index of the transaction's name and the flags to be stored: 1 is a
// watchpoint, 2 a breakpoint and 3 both. Mode 0 writes the pair 0, 0 and so removes the
// watchpoint. The id is written as 0 in each case.
void PatcherComponent::modifyWireTaps(long count, t_atom *cords, long mode) {
  static const char *const names[] = {"Remove Watchpoint", "Add Watchpoint", "Add Breakpoint",
                                      "Add Watchpoint/Breakpoint"};
  t_jpatchercontroller *c = controller_of(patcher);
  // The range has to be checked before the name is looked up, as the table has four entries.
  if (!c || count <= 0 || !cords || mode < 0 || mode > 3) return;
  jpatchercontroller_begintransaction(c, str_tr(names[mode]));
  set_wiretap_info(c, count, cords, 0, (t_qor_int)mode);
  jpatchercontroller_endtransaction(c);
}

// The watchpoints stay, with their ids, and stop acting.
void PatcherComponent::menu_disablewiretap() {
  t_jpatchercontroller *c = controller_of(patcher);
  t_atom *cords = nullptr;
  const long n = selectedLineAtoms(&cords);
  if (c && n) {
    jpatchercontroller_begintransaction(c, str_tr("Disable Wiretap"));
    for (long i = 0; i < n; ++i) {
      t_qor_int info[2];
      wiretap_info((t_object *)atom_getobj(&cords[i]), info);
      // Cords without a watchpoint are passed over. A pair of 5 and 3 becomes 5 and 0; it still
      // counts in wiretapcount, because the id is not zero.
      if (info[0] || info[1]) set_wiretap_info(c, 1, &cords[i], info[0], 0);
    }
    jpatchercontroller_endtransaction(c);
  }
  sysmem_freeptr(cords);
}

void PatcherComponent::menu_removeallwiretaps() {
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c) return;
  // The outer transaction encloses the ones modifyWireTaps opens for the single cords.
  jpatchercontroller_begintransaction(c, "Remove All Watchpoints");
  // Works on a copy of the vector, so the loop's iterators hold even if a change made in it alters
  // lineComponents.
  const std::vector<PatchlineComponent *> cords = lineComponents;
  for (PatchlineComponent *l : cords) {
    t_atom a;
    atom_setobj(&a, l->getObject());
    modifyWireTaps(1, &a, 0);
  }
  jpatchercontroller_endtransaction(c);
}

long PatcherComponent::wiretapcount() const {
  long n = 0;
  for (PatchlineComponent *l : lineComponents) {
    t_qor_int info[2];
    wiretap_info(l->getObject(), info);
    // Either value is enough, so disabled watchpoints that have kept their id are included.
    if (info[0] || info[1]) n++;
  }
  return n;
}

void PatcherComponent::menu_help() {
  forSelectedBoxes(*this, [](BoxComponent *b) { b->help(); });
}

// Gives the first word of the text being edited, cut to limit - 1 characters as for a C buffer:
// "metro 500" gives "metro". Without a space the whole text is returned. The result is empty if no
// box is being edited, if there is no text or if limit is 0.
std::string PatcherComponent::editBoxClassName(size_t limit) const {
  t_object *field = currentEditBox ? jbox_get_textfield(currentEditBox->getObject()) : nullptr;
  const char *text = field ? (const char *)object_method(field, gensym("getptr")) : nullptr;
  if (!text) return {};
  std::string name(text, std::min(std::strlen(text), limit ? limit - 1 : 0));
  return name.substr(0, name.find(' '));
}

void PatcherComponent::menu_reference() {
  // Selected boxes take precedence; the text of the edited box is used only when there are none.
  if (boxselectcount()) {
    forSelectedBoxes(*this, [](BoxComponent *b) { typedmess(b->getObject(), gensym("reference"), 0, nullptr); });
    return;
  }
  t_object *field = currentEditBox ? jbox_get_textfield(currentEditBox->getObject()) : nullptr;
  if (const char *text = field ? (const char *)object_method(field, gensym("getptr")) : nullptr)
    classname_openrefpage(text);
}

void PatcherComponent::menu_queryselected() {
  if (boxselectcount()) {
    forSelectedBoxes(*this, [](BoxComponent *b) { typedmess(b->getObject(), gensym("openquery"), 0, nullptr); });
    return;
  }
  if (currentEditBox) classname_openquery(editBoxClassName(1024).c_str());
}

// Opens the help popover for a box. A helpname passed in wins over the one the box supplies, and
// without a name nothing is opened.
void PatcherComponent::openHelpPopover(t_object *box, const char *helpname, t_symbol *name_space) {
  if (!box) return;
  char name[512] = "";
  // Longer names are cut to 511 characters, and the result is terminated.
  if (helpname) std::snprintf(name, sizeof name, "%s", helpname);
  else jbox_get_helpname_for_namespace((t_jbox *)box, name_space, name, sizeof name);
  if (!name[0]) return;
  const char *description = "no ref available";
  if (t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(name_space, gensym(name))) {
    const char *text = nullptr;
    // dictionary_getstring returns 0 on success. The XML description is preferred, then the plain
    // one; if neither is there, the text set above stays.
    if (!dictionary_getstring(info, gensym("description_xml"), &text) && text) description = text;
    else if (!dictionary_getstring(info, gensym("description"), &text) && text) description = text;
  }
  // The receiver reads these by position: view, name space, box, name and description.
  t_atom av[5];
  atom_setobj(&av[0], view);
  atom_setsym(&av[1], name_space);
  atom_setobj(&av[2], box);
  atom_setsym(&av[3], gensym(name));
  atom_setsym(&av[4], gensym(description));
  if (auto *over = (t_object *)object_new_typed(gensym("nobox"), gensym("helpover"), 5, av))
    object_method(over, gensym("vis"));
}

void PatcherComponent::menu_dialog(bool named) {
  t_atom *boxes = nullptr;
  const long n = selectedBoxAtoms(&boxes);
  // The selected boxes travel in a single message, and with nothing selected none is sent.
  if (n) typedmess(view, gensym(named ? "nameinspector" : "inspector"), (t_qor_int)n, boxes);
  sysmem_freeptr(boxes);
}

void PatcherComponent::menu_prototype(t_symbol *name) {
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c || !boxselectcount()) return;
  // One transaction covers the prototype for the whole selection, so the boxes change as a unit.
  jpatchercontroller_begintransaction_command(c, gensym("prototype"));
  forSelectedBoxes(*this, [&](BoxComponent *b) {
    object_method(view, gensym("applyboxprototype"), b->getObject(), name);
  });
  jpatchercontroller_endtransaction(c);
}

void PatcherComponent::menu_saveprototype() {
  // Needs exactly one box, since a prototype is saved from a single one.
  if (boxselectcount() != 1) return;
  object_method(view, gensym("saveboxprototype"), boxSelection.getSelectedItem(0)->getObject());
}

void PatcherComponent::menu_listprototypes(t_object *menu, t_object *command) {
  if (!boxselectcount()) return;
  // With several boxes selected the list is that of the first.
  object_method(view, gensym("listboxprototype"), boxSelection.getSelectedItem(0)->getObject(), menu, command);
}

void PatcherComponent::menu_listboxcontextitems(t_object *menu, t_object *command) {
  if (!boxselectcount()) return;
  object_method(view, gensym("boxcontextitems"), boxSelection.getSelectedItem(0)->getObject(), menu, command);
}

// The object is told how many entries the array holds, and an answer beyond
// that is cut to it.
void PatcherComponent::listboxcontext(t_object *menu, t_object *command) {
  if (boxselectcount() != 1) return;
  t_object *o = jbox_get_object(boxSelection.getSelectedItem(0)->getObject());
  t_symbol *contextmenu = gensym("contextmenu");
  // The method is looked up first, so an object without context items is not sent the message.
  if (!o || !zgetfn(o, contextmenu)) return;
  constexpr t_qor_int kCapacity = 256;
  t_symbol *items[kCapacity] = {};
  t_qor_int count = 0;
  object_method(o, contextmenu, &count, items, (void *)(intptr_t)kCapacity);
  // A negative answer becomes 0 and 300 becomes 256, so the loop stays within the array. Entries
  // the object left null are skipped.
  count = std::clamp<t_qor_int>(count, 0, kCapacity);
  for (t_qor_int i = 0; i < count; ++i)
    if (items[i]) jmenu_addenum(menu, command, items[i]->s_name);
}

// The Object Explorer at the canvas point of the event, on the grid when the
// view snaps to it.
void PatcherComponent::showObjectPalette(const juce::MouseEvent &e) {
  const juce::Point<int> p = e.getEventRelativeTo(world).getPosition();
  double cx = 0, cy = 0;
  worldToCanvas(p.x, p.y, cx, cy);
  // Snapping comes after the conversion, because the grid is applied to canvas coordinates and not
  // to the pixels of the event.
  if (object_attr_getchar(view, gensym("gridsnap"))) jpatcher_snappointtogrid(patcher, &cx, &cy);
  t_atom av[2];
  atom_setfloat(&av[0], cx);
  atom_setfloat(&av[1], cy);
  typedmess(view, gensym("explorer"), 2, av);
}

}  // namespace qor_view
