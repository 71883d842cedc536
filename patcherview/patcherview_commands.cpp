// The view's commands: the command table with its enable functions, routing
// through the owner, "updatecommand", and the command tools.
#include "patcherview/patcherview_commands.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/command_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/eventcontext.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/clipboard.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_messages.h"
#include "ui/jmenu.h"
#include "ui/menu_enumerate.h"

using qor_view::PatcherComponent;

namespace {

t_symbol *sym(const char *s) { return gensym(s); }
// Gives null both for a null view and for a view with no editing surface, so callers need just one
// test.
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }

// Keyed by symbol pointer, which works because gensym returns the same symbol for the same string.
// The map is shared by the whole process, not held per class or view.
std::unordered_map<t_symbol *, t_qor_int> s_patcherview_commandflags;  // only commands with flags

t_qor_int command_flags(t_symbol *command) {
  // Uses find instead of the index operator so that asking about a command without flags doesn't
  // insert an entry for it.
  auto it = s_patcherview_commandflags.find(command);
  return it == s_patcherview_commandflags.end() ? 0 : it->second;
}

// The message a registered command name is bound to.
t_qor_err patcherview_command_back(t_patcherview *x, t_symbol *command, long argc, t_atom *argv, t_atom *) {
  // Sends the message through the full routing, so the owner gets its chance before the view's
  // handler. The result is QOR_ERR_NONE whoever handled the command, and the result atom stays
  // unwritten.
  patcherview_command(x, command, argc, argv);
  return QOR_ERR_NONE;
}

qor_view::BoxComponent *edited_box(t_patcherview *x) {
  PatcherComponent *s = surface(x);
  return s ? s->getCurrentEditBox() : nullptr;
}

// No view is passed, so the text belongs to the command itself, and the enable function that set
// it last decides what the menu shows.
void settext(t_symbol *command, const char *text) { jmenu_command_settext(command->s_name, text); }

template <typename F>
t_qor_err on_surface(t_patcherview *x, F f) {
  // A view without a surface skips the call and still reports success, so a caller can't tell from
  // the result whether anything ran.
  if (PatcherComponent *s = surface(x)) f(*s);
  return QOR_ERR_NONE;
}

}  // namespace

// ---- Registration and routing ------------------------------------------------------

void patcherview_addcommand(t_class *c, method handler, method enabler, const char *name, t_qor_int flags) {
  // Zero flags store nothing, but they also don't remove flags set earlier under the same name.
  if (flags) s_patcherview_commandflags[gensym(name)] = flags;
  class_addcommand(c, handler, enabler, QOR_METHOD(patcherview_command_back), name);
}

void patcherview_addinvertablecommand(t_class *c, method handler, method inverse, method enabler, const char *name,
                                      const char *inversename, t_qor_int flags) {
  // The two directions are registered as separate commands. The inverse gets no enabler and adds
  // no flags, so a flag such as QOR_COMMAND_ONMAINVIEW given here applies to the first name alone.
  patcherview_addcommand(c, handler, enabler, name, flags);
  patcherview_addcommand(c, inverse, nullptr, inversename, 0);
}

// Redirects a flagged command from this view to the one its holder names in "assoc". The class
// name is tested before the cast because "assoc" may hold another kind of object. In every other
// case the view itself is the target.
t_patcherview *patcherview_targetforcommand(t_patcherview *x, t_symbol *command) {
  if ((command_flags(command) & QOR_COMMAND_ONMAINVIEW) && x->v_holder) {
    auto *assoc = (t_object *)object_attr_getobj(x->v_holder, sym("assoc"));
    if (assoc && object_classname(assoc) == sym("patcherview")) return (t_patcherview *)assoc;
  }
  return x;
}

void patcherview_command(t_patcherview *x, t_symbol *command, long argc, t_atom *argv) {
  t_patcherview *target = patcherview_targetforcommand(x, command);
  t_atom rv;
  // Starts as integer 0 so that an owner method that succeeds without writing a result counts as
  // not having handled the command.
  atom_setlong(&rv, 0);
  // Must be paired with eventcontext_end below, so don't return in between. The context carries
  // the target's patcher, which may differ from that of the view that got the command.
  eventcontext_begin(EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_COMMAND, 0, target->v_patcher);
  t_object *owner = target->v_owner;
  bool handled = false;
  // The owner has taken the command only if its method succeeds and answers a nonzero integer. An
  // answer of 0, a float or an error lets the command go on to the view's own command table.
  if (owner && zgetfn(owner, command))
    handled = object_method_typed(owner, command, argc, argv, &rv) == QOR_ERR_NONE && rv.a_type == A_INT &&
              atom_getlong(&rv) != 0;
  if (!handled) object_handlecommand((t_object *)target, command, argc, argv, &rv);
  eventcontext_end();
}

t_qor_int patcherview_updatecommand(t_patcherview *x, t_symbol *command) {
  t_patcherview *target = patcherview_targetforcommand(x, command);
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller((t_object *)target->v_patcher);
  // While a transaction is open the command is reported as disabled, before the owner or the
  // enable function is asked.
  if (c && jpatchercontroller_toptransaction(c)) {
    std::printf("patcherview_updatecommand: called while inside a transaction\n");
    return 0;
  }
  if (target->v_owner && zgetfn(target->v_owner, sym("updatecommand"))) {
    // A separate flag is needed because 0 is a valid answer. With handled at 1, an answer of 0
    // disables the command; with handled at 0, the answer is dropped and the command table
    // decides.
    t_qor_int handled = 0;
    auto answer = (t_qor_int)(intptr_t)object_method(target->v_owner, sym("updatecommand"), command, &handled);
    if (handled) return answer;
  }
  return object_commandenabled((t_object *)target, command);
}

// ---- Helpers of the enable functions ------------------------------------------------

t_qor_int patcherview_checklockedmenu(t_patcherview *x, t_symbol *boxcommand) {
  // In a locked patcher, editing commands belong to the object in the focused box. This just
  // checks that the object has a method of the given name, such as "bcopy", and doesn't call it.
  PatcherComponent *s = surface(x);
  qor_view::BoxComponent *b = s ? s->getFocusedChildBoxComponent() : nullptr;
  t_object *o = b ? jbox_get_object(b->getObject()) : nullptr;
  return o && zgetfn(o, boxcommand) ? 1 : 0;
}

void patcherview_clearselectioninfo(t_patcherview *, t_pvselinfo *info) {
  if (info) *info = t_pvselinfo{};
}

void patcherview_selectioninfo(t_patcherview *x, t_pvselinfo *info) {
  if (!info) return;
  // The struct is filled or reset either way, so the caller never reads stale values.
  if (PatcherComponent *s = surface(x)) s->menu_selectioninfo(info);
  else patcherview_clearselectioninfo(x, info);
}

t_qor_int patcherview_undo_settext(t_patcherview *x, t_symbol *command, t_symbol *ask, t_symbol *namequery) {
  auto *c = x ? (t_object *)jpatcher_get_controller((t_object *)x->v_patcher) : nullptr;
  // The controller is asked first whether there is a step, and for its name only if there is. With
  // a label "Undo" and a step "Move" the menu reads "Undo Move".
  const t_qor_int answer = c ? (t_qor_int)(intptr_t)object_method(c, ask) : 0;
  t_jcommand *item = jcommand_lookup(command);
  const char *label = item && item->label ? item->label->s_name : "";
  const char *step = answer ? (const char *)object_method(c, namequery) : nullptr;
  if (step && *step) {
    char text[512];
    std::snprintf(text, sizeof text, "%s %s", label, step);
    settext(command, text);
  } else {
    // Puts the plain label back, so the name of an earlier step doesn't linger once nothing is
    // left or the step has no name.
    settext(command, label);
  }
  return answer;
}

t_qor_int patcherview_helpitem_enable(t_patcherview *x, t_symbol *command, const char *label) {
  PatcherComponent *s = surface(x);
  char name[512] = "";
  bool found = false;
  // With exactly one box selected the item is enabled even if no help name comes back; the text
  // then falls back to the general wording. During a text edit an empty class name disables it.
  if (s && s->boxselectcount() == 1) {
    t_object *box = (t_object *)object_attr_getobj((t_object *)x, sym("selectedboxes"));
    t_symbol *space = object_attr_getsym((t_object *)x->v_patcher, sym("classnamespace"));
    if (box) jbox_get_helpname_for_namespace((t_jbox *)box, space ? space : sym("box"), name, sizeof name);
    found = true;
  } else if (s && edited_box(x)) {
    std::snprintf(name, sizeof name, "%s", s->editBoxClassName(sizeof name).c_str());
    found = name[0] != 0;
  }
  // Outside the box namespace only the "help" command remains available; others using this
  // function get their plain label and are disabled.
  if (!found || (!jpatcher_is_box_namespace((t_object *)x->v_patcher) && command != sym("help"))) {
    settext(command, label);
    return 0;
  }
  // With the label "Help", a name "metro" gives "Open metro Help", and an empty name gives "Help
  // on Selected Object".
  char text[1024];
  if (name[0]) sprintf_tr(text, sizeof text, "Open %s %s", name, label);
  else sprintf_tr(text, sizeof text, "%s on Selected Object", label);
  settext(command, text);
  return 1;
}

// Needs a patcher that allows editing and a holder of class "jwind"; a view with no holder or
// another kind of holder gives 0.
t_qor_int patcherview_canedit(t_patcherview *x) {
  if (!x || jpatcher_get_noedit((t_object *)x->v_patcher)) return 0;
  return x->v_holder && object_classname(x->v_holder) == sym("jwind") ? 1 : 0;
}

// ---- Enable functions ---------------------------------------------------------------
// While a box's text is edited, the edit decides.

t_qor_int patcherview_copy_enable(t_patcherview *x, t_symbol *command) {
  PatcherComponent *s = surface(x);
  if (!s) return 0;
  if (qor_view::BoxComponent *b = edited_box(x)) return b->canCutOrCopyTextEditing() ? 1 : 0;
  // Returns the count itself, so three selected boxes give 3 and callers should test for nonzero.
  // Selected patch lines alone don't enable copying.
  if (!x->v_locked) return s->boxselectcount();
  if (command == sym("copy")) return patcherview_checklockedmenu(x, sym("bcopy"));
  if (command == sym("cut")) return patcherview_checklockedmenu(x, sym("bcut"));
  // Reached in a locked view by commands other than "copy" and "cut", such as "copycompressed" and
  // "dup", which have no box message to ask for.
  return 0;
}

t_qor_int patcherview_paste_enable(t_patcherview *x, t_symbol *) {
  if (!surface(x)) return 0;
  const t_qor_int kinds = jclipboard_datatypes();
  // A clipboard that also holds a patcher dictionary is refused here, even though it has text.
  if (edited_box(x)) return (kinds & JCLIPBOARD_TEXT) && !(kinds & JCLIPBOARD_PATCHER_DICTIONARY) ? 1 : 0;
  if (x->v_locked) return patcherview_checklockedmenu(x, sym("bpaste"));
  // Returns the matching clipboard bits, not 1, so nonzero means enabled.
  return kinds & (JCLIPBOARD_PATCHER_MESSAGES | JCLIPBOARD_PATCHER_DICTIONARY);
}

t_qor_int patcherview_clear_enable(t_patcherview *x, t_symbol *) {
  PatcherComponent *s = surface(x);
  if (!s) return 0;
  if (edited_box(x)) return 1;
  if (x->v_locked) return patcherview_checklockedmenu(x, sym("bclear"));
  // Unlike copying, clearing is also enabled when only lines are selected.
  return s->boxselectcount() || s->lineselectcount() ? 1 : 0;
}

t_qor_int patcherview_dup_enable(t_patcherview *x, t_symbol *command) {
  // Enabled throughout a text edit, whether or not any text could be copied, so the edit test in
  // patcherview_copy_enable isn't reached from here.
  if (edited_box(x)) return 1;
  return patcherview_copy_enable(x, command);
}

t_qor_int patcherview_undo_enable(t_patcherview *x, t_symbol *command) {
  if (!surface(x)) return 0;
  if (qor_view::BoxComponent *b = edited_box(x)) return b->canUndoTextEditing() ? 1 : 0;
  if (x->v_locked) return patcherview_checklockedmenu(x, sym("bundo"));
  // Only this path rewrites the menu text; the edit and locked cases above answer without touching
  // it.
  return patcherview_undo_settext(x, command, sym("canundo"), sym("topundoname"));
}

t_qor_int patcherview_redo_enable(t_patcherview *x, t_symbol *command) {
  if (!surface(x)) return 0;
  if (qor_view::BoxComponent *b = edited_box(x)) return b->canRedoTextEditing() ? 1 : 0;
  if (x->v_locked) return patcherview_checklockedmenu(x, sym("bredo"));
  return patcherview_undo_settext(x, command, sym("canredo"), sym("topredoname"));
}

// ---- Handlers ------------------------------------------------------------------

t_qor_err patcherview_cut(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  return on_surface(x, [](PatcherComponent &s) { s.menu_cut(); });
}
t_qor_err patcherview_copy(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  return on_surface(x, [](PatcherComponent &s) { s.menu_copy(false); });
}
t_qor_err patcherview_copycompressed(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  return on_surface(x, [](PatcherComponent &s) { s.menu_copy(true); });
}
t_qor_err patcherview_paste(t_patcherview *x, t_symbol *command, long, t_atom *, t_atom *) {
  // One handler serves both paste commands, and the command name decides whether the mouse
  // position is used.
  const bool atMouse = command == sym("contextualpaste");
  return on_surface(x, [atMouse](PatcherComponent &s) { s.menu_paste(atMouse); });
}
t_qor_err patcherview_clear(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  return on_surface(x, [](PatcherComponent &s) { s.menu_clear(); });
}
t_qor_err patcherview_dup(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  return on_surface(x, [](PatcherComponent &s) { s.menu_dup(); });
}
t_qor_err patcherview_undo(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  return on_surface(x, [](PatcherComponent &s) { s.menu_undo(); });
}
t_qor_err patcherview_redo(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  return on_surface(x, [](PatcherComponent &s) { s.menu_redo(); });
}

void patcherview_reference(t_patcherview *x) {
  on_surface(x, [](PatcherComponent &s) { s.menu_reference(); });
}

// ---- Direct calls ---------------------------------------------------------------

void patcherview_popupmenu(t_patcherview *x, t_jm *menu, t_qor_int px, t_qor_int py) {
  t_object *window = object_method_answer(x->v_holder, sym("getwind"));
  if (window && menu) jm_popup(menu, window, px, py);
}

void patcherview_toolbarclick(t_patcherview *x, t_object *item) {
  // The attribute is looked up before it is read, so an item without "menu" gives null, which
  // matches neither name below.
  t_symbol *menu = item && object_attr_get(item, sym("menu")) ? object_attr_getsym(item, sym("menu")) : nullptr;
  if (menu == sym("patchernavmenu") || menu == sym("brovpatchernavmenu"))
    jmenu_command_invalidate(sym("openparents"), (t_object *)jmenu_lookup(menu), (t_object *)x);
}

t_qor_int patcherview_saveto(t_patcherview *x, const char *name, t_qor_int path, t_qor_int) {
  t_object *owner = x ? x->v_owner : nullptr;
  // Returns -1 when the owner can't be asked; otherwise the result is the owner's own error code.
  // The last parameter is ignored.
  if (!owner || !name || !zgetfn(owner, sym("saveto"))) return -1;
  t_atom av[2];
  atom_setsym(av, gensym(name));
  atom_setlong(av + 1, path);
  return object_method_typed(owner, sym("saveto"), 2, av, nullptr);
}
// Does nothing, but being registered lets the view accept the "atbclick" message.
void patcherview_atbclick(t_patcherview *, t_qor_int, t_qor_int) {}

void patcherview_addcommands(t_class *c) {
  patcherview_addcommand(c, QOR_METHOD(patcherview_cut), QOR_METHOD(patcherview_copy_enable), "cut", 0);
  patcherview_addcommand(c, QOR_METHOD(patcherview_copy), QOR_METHOD(patcherview_copy_enable), "copy", 0);
  patcherview_addcommand(c, QOR_METHOD(patcherview_copycompressed), QOR_METHOD(patcherview_copy_enable), "copycompressed", 0);
  patcherview_addcommand(c, QOR_METHOD(patcherview_paste), QOR_METHOD(patcherview_paste_enable), "paste", 0);
  // The command is named "clr", while a locked view asks the focused object for "bclear".
  patcherview_addcommand(c, QOR_METHOD(patcherview_clear), QOR_METHOD(patcherview_clear_enable), "clr", 0);
  patcherview_addcommand(c, QOR_METHOD(patcherview_dup), QOR_METHOD(patcherview_dup_enable), "dup", 0);
  patcherview_addcommand(c, QOR_METHOD(patcherview_undo), QOR_METHOD(patcherview_undo_enable), "undo", 0);
  patcherview_addcommand(c, QOR_METHOD(patcherview_redo), QOR_METHOD(patcherview_redo_enable), "redo", 0);
  patcherview_addfurthercommands(c);
  class_addmethod(c, QOR_METHOD(patcherview_command), "command", A_GIMME, 0);
  // A message with no method of its own arrives here with its name as the command, so it too is
  // offered to the owner and then to the command table.
  class_addmethod(c, QOR_METHOD(patcherview_command), "anything", A_GIMME, 0);
  // A_CANT methods are called with plain C arguments and not with atoms, so callers must match
  // these signatures exactly.
  class_addmethod(c, QOR_METHOD(patcherview_updatecommand), "updatecommand", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_popupmenu), "popupmenu", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_toolbarclick), "toolbarclick", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_atbclick), "atbclick", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_reference), "triggerreference", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_saveto), "saveto", A_CANT, 0);
}
