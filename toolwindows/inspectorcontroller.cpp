// The inspector window that follows a patcher view's selection: its class,
// commands, the layout of its header and the notices of the followed view.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/clipboard.h"
#include "patcher/jbox.h"
#include "patcher/jbox_quickref.h"
#include "settings/preferences.h"
#include "toolwindows/answers.h"
#include "toolwindows/inspectorcontroller_private.h"
#include "toolwindows/jcolumn.h"
#include "ui/jmenu.h"

namespace {

// Defines the inspector controller's class and answers its commands and its followed view's
// notices. Command names are bound to handlers in one table, and one shared enabler decides a few
// of them itself and passes the rest to inspectorcontroller_enabler. The row handlers start from
// the selected row of the current inspector and quietly return 0 when there is none. Notices of
// the followed view become selection checks, held back during a drag or a transaction by flags in
// the controller. The class has to be initialised before a controller is made, so both functions
// that hand one out do that first.
t_class *s_class = nullptr;
t_inspectorcontroller *s_main = nullptr;

// jinspector_getselected reports success with 0. The result is null without an inspector or a
// selected row, so a non-null row also tells the callers that x->inspector is set.
t_attreditor *selected(t_inspectorcontroller *x) {
  t_attreditor *row = nullptr;
  return x->inspector && !jinspector_getselected(x->inspector, &row) ? row : nullptr;
}

// A command on the selected row; typed-method form.
template <void (*tool)(t_jinspector *, t_symbol *, t_attreditor *)>
t_qor_err row_command(t_inspectorcontroller *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  if (t_attreditor *row = selected(x)) tool(x->inspector, gensym("tool"), row);
  return 0;
}

// The template argument is passed on as the flag, so one body serves both "freeze" (1) and
// "unfreeze" (0).
template <t_qor_int on>
t_qor_err freeze_command(t_inspectorcontroller *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  if (t_attreditor *row = selected(x)) jinspector_tool_freeze(x->inspector, row, on);
  return 0;
}

t_qor_err addattr_command(t_inspectorcontroller *x, t_symbol *, t_qor_int, t_atom *, t_atom *rv) {
  if (x->inspector) jinspector_tool_addinstance(x->inspector, gensym("tool"), nullptr);
  if (rv) atom_setlong(rv, 1);
  return 0;
}

// The common tab: box attributes of every inspected object but a few.
t_qor_int common_filter(t_object *, t_attreditor *row) {
  // The four names are refused even when they are box attributes; for other rows boxattr decides.
  // Symbols are interned by gensym, so comparing pointers compares names.
  for (const char *skip : {"ignoreclick", "varname", "hint", "annotation"})
    if (row->name == gensym(skip)) return 0;
  return row->boxattr;
}

void controller_getcommontabname(t_inspectorcontroller *, t_symbol **name) {
  if (name) *name = gensym_tr("Layout");
}

void controller_getcommontabfiltermethod(t_inspectorcontroller *, method *m) {
  if (m) *m = QOR_METHOD(common_filter);
}

t_qor_int controller_matchinspectees(t_inspectorcontroller *x, t_qor_int count, t_object **objects) {
  return inspectorcontroller_matchinspectees(x, count, objects);
}

t_qor_int controller_updatecommand(t_inspectorcontroller *x, t_symbol *command, t_qor_int *handled) {
  if (handled) *handled = 1;
  return object_commandenabled((t_object *)x, command);
}

t_qor_err controller_notify(t_inspectorcontroller *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  return inspectorcontroller_windownotice(x, msg, sender, data);
}

bool valid(t_object *o) { return o && o->o_magic == QOR_OBJECT_MAGIC; }

// Undo and redo go to the followed view while it is a valid object.
template <const char *name>
t_qor_err forward_command(t_inspectorcontroller *x, t_symbol *, t_qor_int argc, t_atom *argv, t_atom *rv) {
  if (!valid(x->followed)) return 0;
  method m = nullptr;
  // A view that has its own handler for the command gets the call with rv, and its error is
  // returned. Otherwise the name is sent as a plain message, whose result is dropped, and 0 is
  // returned.
  if (!object_getcommand(x->followed, gensym(name), &m) && m)
    return object_handlecommand(x->followed, gensym(name), argc, argv, rv);
  typedmess(x->followed, gensym(name), argc, argv);
  return 0;
}
// The names are arrays with static storage because a string literal cannot be a template argument.
constexpr char kUndo[] = "undo";
constexpr char kRedo[] = "redo";

t_qor_err showattrs_command(t_inspectorcontroller *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  if (!x->inspector) return 0;
  // The flag flips on the open inspector and its "attrname" column, then goes to the file-wide
  // setting, which setup reads when it makes the next inspector.
  x->inspector->attrvisible = x->inspector->attrvisible ? 0 : 1;
  if (t_jcolumn *c = jdataview_getnamedcolumn(x->inspector->dv, gensym("attrname")))
    jcolumn_setvisible(c, x->inspector->attrvisible);
  inspectorcontroller_setshowattrs(x->inspector->attrvisible);
  return 0;
}

t_qor_err nothing_command(t_inspectorcontroller *, t_symbol *, t_qor_int, t_atom *, t_atom *) { return 0; }

t_qor_err copy_command(t_inspectorcontroller *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  if (x->inspector) jinspector_copy(x->inspector);
  return 0;
}

t_qor_err paste_command(t_inspectorcontroller *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  t_attreditor *row = selected(x);
  if (!row) return 0;
  // While editing is set, a change of the active window ends the value edit instead of pointing
  // the controller at something else. Each path below reaches the line that clears it again.
  x->inspector->editing = 1;
  t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
  if (clip) {
    // Attributes win over text when the clipboard holds both, the same order the enabler uses.
    // Text is pasted only into a text selection.
    if (object_method(clip, gensym("hasdatatype"), (void *)(intptr_t)JCLIPBOARD_ATTRIBUTES)) {
      t_dictionary *d = nullptr;
      object_method(clip, gensym("todictionary"), &d);
      t_dictionary *attrs = nullptr;
      // dictionary_getdictionary returns 0 on success. The apply has to come before d is freed,
      // because attrs was taken out of d.
      if (d && !dictionary_getdictionary(d, gensym("attributes"), (t_object **)&attrs) && attrs)
        objectlist_apply(row->list, row->name, attrs);
      if (d) object_free(d);
    } else if (object_method(clip, gensym("hasdatatype"), (void *)(intptr_t)JCLIPBOARD_TEXT) &&
               jinspector_textselected(x->inspector, 0)) {
      object_method(x->inspector, gensym("paste"));
    }
    object_free(clip);
  }
  // The inspector is tested again because its pointer is cleared when it reports being freed,
  // which a paste may lead to.
  if (x->inspector) x->inspector->editing = 0;
  return 0;
}

t_qor_err attrref_command(t_inspectorcontroller *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  t_attreditor *row = selected(x);
  t_object *first = row ? objectlist_getfirst(row->list) : nullptr;
  // The application object hangs on the symbol "qor"; without it there is nobody to show the page.
  t_object *q = gensym("qor")->s_thing;
  if (!first || !q) return 0;
  // The short description of the object's box: its "#B" entry, or the object when it is a box.
  t_object *box = nullptr;
  object_obex_lookup(first, gensym("#B"), &box);
  // An object without a "#B" entry counts as a box when it has a patching_rect. Otherwise box
  // stays null and the class name picks the page.
  if (!box && object_attr_get(first, gensym("patching_rect"))) box = first;
  t_symbol *description = box ? jbox_getdescription((t_jbox *)box) : object_classname(first);
  char file[512];
  // A description of "button" gives "button.qorref.xml". A longer name is cut to fit the 512
  // bytes, terminator included.
  snprintf(file, sizeof file, "%s.qorref.xml", description ? description->s_name : "");
  t_atom a[3];
  atom_setsym(a, gensym(file));
  atom_setsym(a + 1, gensym("reference"));
  atom_setsym(a + 2, row->name);
  typedmess(q, gensym("showdoc"), 3, a);
  return 0;
}

t_qor_err makeselectedattr_command(t_inspectorcontroller *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  t_attreditor *row = selected(x);
  t_object *first = row ? objectlist_getfirst(row->list) : nullptr;
  if (!first || !x->followed) return 0;
  t_object *box = nullptr;
  object_obex_lookup(first, gensym("#B"), &box);
  // Unlike the reference command, this one takes the object itself as the box without testing for
  // a patching_rect.
  if (!box) box = first;
  if (t_object *made = jbox_quickref_makeobject(box, x->followed, 0, row->name)) {
    t_atom a;
    atom_setobj(&a, made);
    // The new object is handed to the followed view as its whole selection, a list of one.
    object_attr_setvalueof(x->followed, gensym("selectedboxes"), 1, &a);
  }
  return 0;
}

// The command's menu items read "<label> Attribute" until the next update.
void show_attribute_text(t_symbol *command) {
  t_jcommand *c = jcommand_lookup(command);
  if (!c) return;
  char text[512];
  // A command without a label shows its own name, so an unlabelled "copy" would read "copy
  // Attribute" where the format is not translated.
  sprintf_tr(text, sizeof text, "%s Attribute", c->label ? c->label->s_name : command->s_name);
  jmenu_command_settext(command->s_name, text);
}

// Commands the window answers itself; the rest are the row commands'.
t_qor_int controller_enabler(t_inspectorcontroller *x, t_symbol *command) {
  // Returns 1 to enable the command and 0 to disable it. The checks that set item marks or texts
  // do so as a side effect, so the menu is brought up to date by asking.
  auto is = [command](const char *name) { return command == gensym(name); };
  if (is("showattrs") || is("showattrdetails")) {
    if (!x->inspector) return 0;
    jmenu_command_checkitems(command, is("showattrs") ? x->inspector->attrvisible : x->detailsshown);
    return 1;
  }
  if (is("undo") || is("redo")) return valid(x->followed) && object_commandenabled(x->followed, command);
  if (is("copy") || is("paste")) {
    t_attreditor *row = selected(x);
    if (!row) return 0;
    // selected gave a row, so x->inspector is not null here. Copy is then enabled either way; only
    // its text depends on whether characters are selected.
    const bool textselected = jinspector_textselected(x->inspector, 0) != 0;
    if (is("copy")) {
      if (!textselected) show_attribute_text(command);
      return 1;
    }
    const t_qor_int types = jclipboard_datatypes();
    if (types & JCLIPBOARD_ATTRIBUTES) {
      show_attribute_text(command);
      return 1;
    }
    // Reached only without attributes on the clipboard: text needs a text selection to go into, as
    // in paste_command.
    return (types & JCLIPBOARD_TEXT) && textselected ? 1 : 0;
  }
  return inspectorcontroller_enabler(x, command);
}

void controller_patcherview_invis(t_inspectorcontroller *x, t_object *) { inspectorcontroller_savewidths(x); }

void controller_getfontview(t_inspectorcontroller *x, t_object **view) {
  if (view) *view = x->followed;
}

void controller_updatelookandfeel(t_inspectorcontroller *x) {
  t_symbol *font = preferences_getsym("system_fontname");
  for (t_object *b : {x->tabbox, x->searchbox})
    if (b && font) object_attr_setsym(b, gensym("fontname"), font);
}

void *controller_new(void) {
  auto *x = (t_inspectorcontroller *)object_alloc(s_class);
  if (!x) return nullptr;
  x->dragging = 1;
  x->intransaction = 1;
  x->selectionpending = 0;
  x->detailsshown = 0;
  x->headerheight = 23.0;
  inspectorcontroller_attachapp(x);
  return x;
}

// The controller stops listening to the followed view first, then the boxes and the window patcher
// go, and the inspected list is freed last because the inspector was built on it.
void controller_free(t_inspectorcontroller *x) {
  if (x->followed) object_detach_byptr(x, x->followed);
  x->followed = nullptr;
  inspectorcontroller_forget(x);
  if (x->inspected) object_free(x->inspected);
  x->inspected = nullptr;
  if (s_main == x) s_main = nullptr;
}

}  // namespace

void inspectorcontroller_initclass(void) {
  if (s_class) return;
  jinspector_initclass();
  t_class *c = class_new("inspectorcontroller", QOR_METHOD(controller_new), QOR_METHOD(controller_free),
                         sizeof(t_inspectorcontroller), nullptr, 0);
  class_addmethod(c, QOR_METHOD(controller_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(controller_updatecommand), "updatecommand", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(controller_getcommontabname), "getcommontabname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(controller_getcommontabfiltermethod), "getcommontabfiltermethod", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(controller_matchinspectees), "matchinspectees", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(controller_patcherview_invis), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(controller_getfontview), "getfontview", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(controller_updatelookandfeel), "updatelookandfeel", A_CANT, 0);
  // Every command in the table gets this enabler, so a command added here needs a case in
  // controller_enabler or in inspectorcontroller_enabler.
  method enabler = QOR_METHOD(controller_enabler);
  struct Command {
    method m;
    const char *name;
  } commands[] = {
      {QOR_METHOD(addattr_command), "addattr"},
      {QOR_METHOD(row_command<jinspector_tool_removeinstance>), "removeattr"},
      {QOR_METHOD(inspectorcontroller_reveal), "attr_reveal"},
      {QOR_METHOD(freeze_command<1>), "freeze"},
      {QOR_METHOD(freeze_command<0>), "unfreeze"},
      {QOR_METHOD(inspectorcontroller_cut), "cut"},
      {QOR_METHOD(row_command<jinspector_tool_revert>), "revert"},
      {QOR_METHOD(row_command<jinspector_tool_default>), "setdefault"},
      {QOR_METHOD(row_command<jinspector_tool_settonamedvalue>), "setnameddefault"},
      {QOR_METHOD(row_command<jinspector_tool_settofrozenvalue>), "setfrozen"},
      {QOR_METHOD(showattrs_command), "showattrs"},
      {QOR_METHOD(nothing_command), "showattrdetails"},
      {QOR_METHOD(forward_command<kUndo>), "undo"},
      {QOR_METHOD(forward_command<kRedo>), "redo"},
      {QOR_METHOD(copy_command), "copy"},
      {QOR_METHOD(copy_command), "copyattribute"},
      {QOR_METHOD(paste_command), "paste"},
      {QOR_METHOD(attrref_command), "attr_ref"},
      {QOR_METHOD(makeselectedattr_command), "makeselectedattr"},
  };
  for (const Command &k : commands) class_addcommand(c, k.m, enabler, nullptr, k.name);
  class_register(gensym("nobox"), c);
  // s_class has to be set before the main controller is made, because controller_new allocates
  // from it. It also turns later calls into no-ops.
  s_class = c;
  s_main = (t_inspectorcontroller *)object_new(gensym("nobox"), gensym("inspectorcontroller"));
}

// The result can be null: freeing the main controller clears s_main, and since s_class stays set,
// the initialisation does not make another one.
t_inspectorcontroller *inspectorcontroller_main(void) {
  inspectorcontroller_initclass();
  return s_main;
}

t_inspectorcontroller *inspectorcontroller_new(void) {
  inspectorcontroller_initclass();
  return (t_inspectorcontroller *)object_new(gensym("nobox"), gensym("inspectorcontroller"));
}

void inspectorcontroller_layout(double width, double height, double header, t_rect *tabs, t_rect *search,
                                t_rect *inspector) {
  // With width 400 and header 23 the tabs take x 1 to 261 and the search field starts at 266 and
  // is 130 wide, ending 4 short of the edge. At 324 or less the tabs take the whole width and the
  // search field is parked outside the window at -10, -10.
  if (width > 324) {
    *tabs = {1, 1, 260, header - 1};
    *search = {266, 2, width - 270, header - 2};
  } else {
    *tabs = {1, 1, width - 1, header - 1};
    *search = {-10, -10, 1, 1};
  }
  *inspector = {0, header, width, height - header};
}

t_qor_int inspectorcontroller_viewnotice(t_inspectorcontroller *x, t_symbol *msg, void *data) {
  // 0 means no check, 1 a check that rebuilds only for a different selection, and 2 a forced one.
  // The value is also the result.
  t_qor_int recheck = 0;
  if (msg == gensym("startdrag")) {
    x->dragging = 1;
  } else if (msg == gensym("enddrag")) {
    x->dragging = 0;
    recheck = 1;
  } else if (msg == gensym("begintransaction")) {
    x->intransaction = 1;
  } else if (msg == gensym("endtransaction")) {
    x->intransaction = 0;
    // The pending flag is read before it is cleared. A selection change inside a transaction sets
    // it, so the end gives 2 and a forced check; a transaction without one gives 1.
    recheck = x->selectionpending ? 2 : 1;
    x->selectionpending = 0;
  } else if (msg == gensym("attr_modified") && data &&
             (t_symbol *)object_method(data, gensym("getname")) == gensym("selectedboxes")) {
    // Nothing is noted during a drag, because enddrag asks for a check in any case. This test
    // comes before the transaction test, so a change made during both leaves the pending flag
    // alone.
    if (x->dragging) return 0;
    if (x->intransaction) {
      x->selectionpending = 1;
      return 0;
    }
    recheck = 1;
  }
  if (recheck) inspectorcontroller_checkselection(x, recheck == 2);
  return recheck;
}
