// The value cell's editor, renaming and the tools of an inspector row:
// revert, defaults, frozen values and instance attributes.
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/objects_hooks.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "settings/defaults.h"
#include "toolwindows/jinspector.h"

namespace {

// Picks the editor for a Value cell and carries out the tools of a row. The tools that change a
// value first fetch its atoms, from the row, the class prototype, the defaults or the frozen
// state, and then share set_by_tool, so each counts as one edit. Renaming, adding and removing
// work on all of x->inspectees instead and have to keep the x->rows table, keyed by attribute
// name, in step with the objects.
t_object *row_first(t_attreditor *row) { return objectlist_getfirst(row->list); }

bool has_prop(t_object *o, t_symbol *name, const char *prop) {
  return o && object_attr_get(o, name) && object_attr_attr_get(o, name, gensym(prop));
}

// One edit of the Value cell: begin, set, end, redraw.
void set_by_tool(t_jinspector *x, t_attreditor *row, t_qor_int count, t_atom *atoms) {
  t_symbol *value = gensym("value");
  jinspector_value_beginchange(x, value, row);
  jinspector_value_setvalue(x, value, row, count, atoms);
  jinspector_value_endchange(x, value, row);
  if (x->dv) jdataview_redrawcell(x->dv, value, row);
}

}  // namespace

void jinspector_value_rowcomponent(t_jinspector *, t_symbol *, t_attreditor *row, t_qor_int *kind, t_qor_int *options) {
  if (!row || !kind || !options) return;
  t_object *o = row_first(row);
  t_symbol *name = row->name;
  t_symbol *type = object_attr_geteditortype(o, name);
  const char *t = type ? type->s_name : "";
  // The right to set comes before the editor type: a read-only attribute gets kind 0 whatever its
  // type, unless it is an instance attribute.
  if (!object_attr_usercanset(o, name)) {
    *kind = has_prop(o, name, "instanceattr") ? 2 : 0;
  } else if (!strcmp(t, "rgba")) {
    *kind = 4;
  } else if (!strcmp(t, "onoff")) {
    *kind = 1;
  } else if (!strcmp(t, "enum")) {
    *kind = 5, *options = 8;
  } else if (!strcmp(t, "enumindex")) {
    *kind = 5, *options = 9;
  } else if (!strcmp(t, "font")) {
    *kind = 5, *options = 10;
    // These bits add to the 10 above: with both properties options is 10 + 16 + 32 = 58.
    if (has_prop(o, name, "nofontpanel")) *options |= 16;
    if (has_prop(o, name, "clearitem")) *options |= 32;
  } else {
    *kind = 2;
    // The named types are tried in order and the numeric kinds last. A type with file or patcher
    // in its name is also kept in row->filetype, which jinspector_getcellfiletypes reads later.
    t_qor_int numeric = object_attr_numeric(o, name);
    if (!strcmp(t, "fontsize"))
      *options = 2048;
    else if (!strcmp(t, "text_onesymbol"))
      *options = 1;
    else if (strstr(t, "file") || strstr(t, "patcher"))
      *options = 25, row->filetype = type;
    else if (!strcmp(t, "text_large"))
      *options = 72;
    else if (!strcmp(t, "text_large_stringobject"))
      *options = 17480;
    else if (!strcmp(t, "time"))
      *options = 128;
    else if (!strcmp(t, "filtertext"))
      *options = 8192;
    else if (numeric == 1)
      *options = 512;
    else if (numeric == 2)
      *options = 256;
  }
  // Or'ed in after the chain, because the branches there assign options outright and would wipe
  // the bit.
  if (has_prop(o, name, "disabled") && object_attr_disabled(o, name)) *options |= 4096;
}

void jinspector_name_setvalue(t_jinspector *x, t_symbol *, t_attreditor *row, t_qor_int count, t_atom *atoms) {
  if (!row || count < 1 || !atoms || atom_gettype(atoms) != A_SYM) return;
  t_symbol *old = row->name, *renamed = atom_getsym(atoms);
  if (renamed == old || renamed == gensym("")) return;
  t_atom names[2];
  atom_setsym(names, old);
  atom_setsym(names + 1, renamed);
  // Sent while the attribute still has its old name, with the old and the new name in that order.
  objectlist_notify(x->inspectees, gensym("attr_renamed"), names);
  t_qor_int n = 0;
  t_atom *value = nullptr;
  // The first object's value is read before the old attribute is deleted, and is given to the
  // whole list under the new name.
  object_attr_getvalueof(objectlist_getfirst(x->inspectees), old, &n, &value);
  row->attr = objectlist_addattr(x->inspectees, renamed, gensym("atom"), 0, n, value);
  if (value) sysmem_freeptr(value);
  objectlist_deleteattr(x->inspectees, old);
  // The row has to outlive its old key, since the same pointer is stored again under the new one;
  // row->name is then set to match that key.
  hashtab_chuckkey(x->rows, old);
  hashtab_store(x->rows, renamed, (t_object *)row);
  row->name = renamed;
  if (x->dv) jdataview_redrawrow(x->dv, row);
}

void jinspector_tool_revert(t_jinspector *x, t_symbol *, t_attreditor *row) {
  if (row && row->revertcount) set_by_tool(x, row, row->revertcount, row->revertatoms);
}

void jinspector_tool_default(t_jinspector *x, t_symbol *, t_attreditor *row) {
  if (!row || !row->hasdefault) return;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  t_dictionary *proto = dictionary_prototypefromclass(object_class(row_first(row)));
  // The atoms come from the class prototype's dictionary and are not freed here, unlike those in
  // the two tools below.
  if (proto && !dictionary_getatoms(proto, row->name, &n, &av) && n > 0) set_by_tool(x, row, n, av);
}

void jinspector_tool_settonamedvalue(t_jinspector *x, t_symbol *, t_attreditor *row) {
  if (!row) return;
  for (t_qor_int i = 0; i < objectlist_count(x->inspectees); i++) {
    t_qor_int n = 0;
    t_atom *av = nullptr;
    char allocated = 0;
    // A nonzero result passes on to the next object, so the first one that yields a named value
    // decides for the whole row.
    if (defaults_attr_getvalueof(x->inspectees->objects[i], row->name, &n, &av, &allocated)) continue;
    set_by_tool(x, row, n, av);
    if (allocated && av) sysmem_freeptr(av);
    return;
  }
}

void jinspector_tool_settofrozenvalue(t_jinspector *x, t_symbol *, t_attreditor *row) {
  if (!row) return;
  for (t_qor_int i = 0; i < objectlist_count(x->inspectees); i++) {
    t_object *o = x->inspectees->objects[i];
    if (!object_attr_frozen(o, row->name)) continue;
    t_qor_int n = 0;
    t_atom *av = nullptr;
    if (!object_attr_getvalueof_frozen(o, row->name, 1, &n, &av) && n > 0) set_by_tool(x, row, n, av);
    if (av) sysmem_freeptr(av);
    // The first frozen object ends the search, even when its value could not be read.
    return;
  }
}

t_attreditor *jinspector_tool_addinstance(t_jinspector *x, t_symbol *, t_attreditor *) {
  if (!objectlist_count(x->inspectees)) return nullptr;
  char name[64];
  // The counter moves on with each use: 3 gives untitled_attr_3 and leaves 4 for the next.
  snprintf(name, sizeof name, "untitled_attr_%ld", (long)x->nextuntitled++);
  objectlist_addattr(x->inspectees, gensym(name), gensym("atom"), 0, 0, nullptr);
  t_attreditor *row = attreditor_new(x, x->inspectees, gensym(name), 1, 0);
  if (row && x->dv) jdataview_addrow(x->dv, row);
  return row;
}

void jinspector_tool_removeinstance(t_jinspector *x, t_symbol *, t_attreditor *row) {
  if (!row || !object_attr_instanceattr(objectlist_getfirst(x->inspectees), row->name)) return;
  t_symbol *name = row->name;
  objectlist_deleteattr(x->inspectees, name);
  jinspector_attr_deleted(x, name);
}

void jinspector_tool_freeze(t_jinspector *x, t_attreditor *row, t_qor_int on) {
  if (!row) return;
  // Works on the row's own list rather than x->inspectees, so a row made from the contents freezes
  // the attribute in the contained objects.
  objectlist_freeze(row->list, row->name, on);
  if (x->dv) jdataview_redrawrow(x->dv, row);
}

// A chooser's file types: a new array the caller frees when *owned is set.
void jinspector_getcellfiletypes(t_jinspector *, t_symbol *, t_attreditor *row, t_qor_int *count, t_qor_uint **types,
                                 char *owned) {
  if (!count || !types || !owned || !row) return;
  *count = 0;
  t_object *o = row_first(row);
  t_symbol *kind = row->filetype;
  if (kind == gensym("file")) {
    if (has_prop(o, row->name, "filetypemessage")) {
      t_symbol *msg = object_attr_getsym(object_attr_get(o, row->name), gensym("filetypemessage"));
      // The object fills in count, types and owned itself, through the message that its
      // filetypemessage names.
      if (msg) object_method(o, msg, count, types, owned);
    }
  } else if (kind == gensym("filefolder")) {
    *types = (t_qor_uint *)sysmem_newptr(sizeof(t_qor_uint));
    **types = ('f' << 24) | ('o' << 16) | ('l' << 8) | 'd';
    *count = 1;
    *owned = 1;
  } else if (kind && kind != gensym("")) {
    // Any other editor type names a file kind: its types (none: any file).
    short n = 0;
    if (objhook_filekind_getfiletypes(kind, &n, types, owned) == 0) *count = n;
  }
}
