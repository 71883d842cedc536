// The inspector window that follows a patcher view's selection: its class,
// commands, the layout of its header and the notices of the followed view.
#include <string.h>

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "toolwindows/jinspector.h"

namespace {

t_class *s_class = nullptr;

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
  if (sender == x->inspector && msg == gensym("free")) {
    x->inspector = nullptr;
    return 0;
  }
  if (sender == x->followed) inspectorcontroller_viewnotice(x, msg, data);
  return 0;
}

void *controller_new(void) {
  auto *x = (t_inspectorcontroller *)object_alloc(s_class);
  if (!x) return nullptr;
  x->dragging = 1;
  x->intransaction = 1;
  x->selectionpending = 0;
  x->detailsshown = 0;
  x->headerheight = 23.0;
  return x;
}

void controller_free(t_inspectorcontroller *x) {
  if (x->followed) object_detach_byptr(x, x->followed);
  if (x->inspected) object_free(x->inspected);
  x->inspected = nullptr;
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
  method enabler = QOR_METHOD(inspectorcontroller_enabler);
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
  };
  for (const Command &k : commands) class_addcommand(c, k.m, enabler, nullptr, k.name);
  class_register(gensym("nobox"), c);
  s_class = c;
}

t_inspectorcontroller *inspectorcontroller_new(void) {
  inspectorcontroller_initclass();
  return (t_inspectorcontroller *)object_new(gensym("nobox"), gensym("inspectorcontroller"));
}

void inspectorcontroller_layout(double width, double height, double header, t_rect *tabs, t_rect *search,
                                t_rect *inspector) {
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
    recheck = x->selectionpending ? 2 : 1;
    x->selectionpending = 0;
  } else if (msg == gensym("attr_modified") && data &&
             (t_symbol *)object_method(data, gensym("getname")) == gensym("selectedboxes")) {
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

void inspectorcontroller_checkselection(t_inspectorcontroller *x, t_qor_int force) {
  if (!x->followed) return;
  t_qor_int n = 0;
  t_atom *boxes = nullptr;
  object_attr_getvalueof(x->followed, gensym("selectedboxes"), &n, &boxes);
  if (force || !objectlist_atom_sameobjects(x->inspected, n, boxes)) {
    if (x->inspected) object_free(x->inspected);
    x->inspected = n > 0 ? objectlist_new_fromatoms(n, boxes, 0) : nullptr;
  }
  if (boxes) sysmem_freeptr(boxes);
}
