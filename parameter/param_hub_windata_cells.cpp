// What the parameters window's cells show: texts, values, editability,
// colours, menus and which cells are enabled.
#include "parameter/param_hub_windata_private.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "toolwindows/jdataview.h"

using namespace param_wincolumns;
using namespace param_winlabels;

namespace param_windata {
namespace {

// Symbols are interned, so comparing the two pointers is enough to compare the names.
bool is_col(t_symbol *col, const char *name) { return col == gensym(name); }

// The label kind of a menu column, or KINDS for none.
Kind menu_kind(const Column *c) { return c && c->edit == EDIT_MENU ? c->menu : KINDS; }

// The record field behind a menu column. KINDS gives -1, but callers rule KINDS out first, because
// label indexes its table by kind and has no entry for it.
t_qor_int menu_code(t_param_object *r, Kind kind) {
  switch (kind) {
    case TYPE: return r->type;
    case MODMODE: return r->modmode;
    case VISIBILITY: return r->invisible;
    case UNITSTYLE: return r->unitstyle;
    default: return -1;
  }
}

// Columns a Blob or File row shows values in.
bool shows_value(t_param_object *r, const Column *c) {
  // Relies on Float, Int and Enum being numbered up to PARAM_TYPE_ENUM: those rows show every
  // column, even one that find does not know. A null column matters just for the types above.
  if (r->type <= PARAM_TYPE_ENUM) return true;
  if (!c) return false;
  static const char *const file_cols[] = {"parameter_longname", "parameter_order", "parameter_mval",
                                          "parameter_initial_enable", "parameter_initial"};
  static const char *const blob_cols[] = {"parameter_shortname",  "parameter_longname", "parameter_order",
                                          "parameter_initial_enable", "parameter_invisible", "parameter_initial",
                                          "parameter_mval"};
  // Every type above Enum other than File is checked against the Blob list.
  if (r->type == PARAM_TYPE_FILE) {
    for (const char *n : file_cols)
      if (!strcmp(n, c->name)) return true;
  } else {
    for (const char *n : blob_cols)
      if (!strcmp(n, c->name)) return true;
  }
  return false;
}

// Owns the atom array an attribute getter returns and frees it at the end of the scope. Copying is
// deleted because two owners would free the same array. The destructor frees the array alone, not
// an object an atom points to.
struct Atoms {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The zero count and null pointer ask the getter to allocate the array itself.
  Atoms(t_param_object *r, t_symbol *attr) { object_attr_getvalueof(r, attr, &ac, &av); }
  ~Atoms() {
    if (av) sysmem_freeptr(av);
  }
  Atoms(const Atoms &) = delete;
  Atoms &operator=(const Atoms &) = delete;
  // Looks at the first atom alone and gives null unless it holds an object of class dictionary.
  // The pointer is borrowed from the atom.
  t_dictionary *dictionary() const {
    if (ac < 1 || atom_gettype(av) != A_OBJ) return nullptr;
    auto *o = (t_object *)atom_getobj(av);
    return o && object_classname(o) == gensym("dictionary") ? (t_dictionary *)o : nullptr;
  }
};

// For a record owned by a pattrstorage, counts the entries of "slots" inside the nested
// "pattrstorage" dictionary instead of the outer keys. dictionary_getdictionary returns nonzero on
// failure, so a missing level counts as 0 entries.
t_qor_int text_entry_count(t_param_object *r, t_dictionary *d) {
  if (!r->owner || object_classname(r->owner) != gensym("pattrstorage")) return dictionary_getentrycount(d);
  t_object *inner = nullptr, *slots = nullptr;
  if (dictionary_getdictionary(d, gensym("pattrstorage"), &inner) || !inner) return 0;
  if (dictionary_getdictionary((t_dictionary *)inner, gensym("slots"), &slots) || !slots) return 0;
  return dictionary_getentrycount((t_dictionary *)slots);
}

// Passing in the caller's buffer and its size makes atom_gettext fill that buffer rather than
// allocate one. With no atoms the text stays as it was.
void write_atoms(const Atoms &a, char *text, t_qor_int size) {
  if (a.ac < 1) return;
  char *out = text;
  t_qor_int room = size;
  atom_gettext(a.ac, a.av, &room, &out, 0);
}

void write_label(t_symbol *s, char *text, t_qor_int size) { snprintf(text, (size_t)size, "%s", s ? s->s_name : ""); }

}  // namespace

void cell_text(t_param_object *r, t_symbol *col, char *text, t_qor_int size) {
  if (!r || !text || size < 1) return;
  const Column *c = find(col);
  const Kind kind = menu_kind(c);
  // Float, Int and Enum rows show the label in menu columns and the attribute's atoms elsewhere.
  // For Blob and File rows the type label is tested first, because parameter_type is in neither
  // list of shows_value and would come out blank.
  if (r->type <= PARAM_TYPE_ENUM) {
    if (kind != KINDS) return write_label(label(kind, menu_code(r, kind)), text, size);
    // The temporary Atoms lives until the whole call returns, so its array is still there while
    // the text is written.
    return write_atoms(Atoms(r, col), text, size);
  }
  if (kind == TYPE) return write_label(label(TYPE, r->type), text, size);
  if (!shows_value(r, c)) return write_label(nullptr, text, size);
  Atoms a(r, col);
  // A column that is shown but has no value reads "empty", which sets it apart from a column that
  // does not apply and stays blank.
  if (a.ac < 1) return write_label(gensym("empty"), text, size);
  if (t_dictionary *d = a.dictionary()) {
    const t_qor_int n = text_entry_count(r, d);
    if (n == 1) snprintf(text, (size_t)size, "1 entry");
    else snprintf(text, (size_t)size, "%ld entries", (long)n);
    return;
  }
  write_atoms(a, text, size);
}

// count is read as the room in values and then overwritten with the number of atoms given. Bad
// arguments or a room below 1 return with count unchanged.
void cell_value(t_param_object *r, t_symbol *col, t_qor_int *count, t_atom *values) {
  if (!r || !count || !values || *count < 1) return;
  const Column *c = find(col);
  const Kind kind = menu_kind(c);
  // A menu column gives its label as one symbol whatever the record's type; a code outside the
  // list becomes the empty symbol.
  if (kind != KINDS) {
    t_symbol *s = label(kind, menu_code(r, kind));
    atom_setsym(values, s ? s : gensym(""));
    *count = 1;
    return;
  }
  if (r->type > PARAM_TYPE_ENUM && !shows_value(r, c)) {
    *count = 0;
    return;
  }
  Atoms a(r, col);
  if (r->type > PARAM_TYPE_ENUM) {
    if (a.ac < 1) {
      atom_setsym(values, gensym("empty"));
      *count = 1;
      return;
    }
    if (t_dictionary *d = a.dictionary()) {
      // gensym keeps its own copy of the text, so the symbol outlives this local buffer.
      char text[64];
      snprintf(text, sizeof text, "%ld entries", (long)dictionary_getentrycount(d));
      atom_setsym(values, gensym(text));
      *count = 1;
      return;
    }
  }
  // Cuts to the caller's room: with 6 atoms and a count of 4, the first 4 are copied and count
  // stays 4.
  const t_qor_int n = a.ac < *count ? a.ac : *count;
  for (t_qor_int i = 0; i < n; i++) values[i] = a.av[i];
  *count = n;
}

// Names and order stay editable on a read-only record, which matches param_object_copy: it copies
// these fields even from a read-only source.
bool cell_editable(t_param_object *r, t_symbol *col) {
  if (!r) return false;
  if (is_col(col, "parameter_longname") || is_col(col, "parameter_shortname") || is_col(col, "parameter_order"))
    return true;
  if (r->readonly) return false;
  // The type has its own switch and is decided before the Blob and File rule, since parameter_type
  // is not among the columns shows_value lists for them.
  if (is_col(col, "parameter_type")) return object_attr_getlong(r, gensym("parameter_type_enable")) != 0;
  if (r->type <= PARAM_TYPE_ENUM) return true;
  const Column *c = find(col);
  if (!c) return false;
  // Blob and File rows: the shown value columns, without the names and order.
  return shows_value(r, c) && !is_col(col, "parameter_longname") && !is_col(col, "parameter_shortname") &&
         !is_col(col, "parameter_order");
}

bool cell_textcolor(t_param_object *r, t_symbol *col, t_jrgba *c) {
  if (!r || !c) return false;
  // Linked long names are tested first, so they keep this colour on read-only rows too.
  if (is_col(col, "parameter_longname") && r->linknames) {
    *c = {0.2, 0.2, 0.5, 1};
    return true;
  }
  if (is_col(col, "parameter_shortname") || is_col(col, "parameter_order")) return false;
  // A writable record keeps the default colour where the type may be changed or the column shows a
  // value; what is left falls through to grey.
  if (!r->readonly) {
    if (is_col(col, "parameter_type")) {
      if (object_attr_getlong(r, gensym("parameter_type_enable"))) return false;
    } else if (shows_value(r, find(col))) {
      return false;
    }
  }
  *c = {0.5, 0.5, 0.5, 1};
  return true;
}

void cell_menu(t_param_object *r, t_symbol *col, t_qor_int *count, t_atom *items, char **enabled,
               t_qor_int *current) {
  if (!r || !count) return;
  // The room is saved before count is cleared, so an early return reports no items and no current
  // one. In that case enabled is not written.
  const t_qor_int room = *count;
  *count = 0;
  if (current) *current = -1;
  // Eleven slots fit the longest list, the unit styles. A longer list needs both arrays enlarged,
  // as add does no bounds check.
  t_symbol *labels[11];
  char on[11];
  int n = 0;
  auto add = [&](t_symbol *s, bool e) {
    labels[n] = s;
    on[n++] = e ? 1 : 0;
  };
  const Column *c = find(col);
  const Kind kind = menu_kind(c);
  if (c && c->edit == EDIT_TOOL) {
    add(gensym("Reveal in Patcher"), true);
    add(gensym("-"), false);
    add(gensym("Set to Initial Value"), r->initial_value && atomarray_getsize(r->initial_value) > 0);
    add(gensym("Update Initial Value"), !r->readonly);
  } else if (kind == UNITSTYLE) {
    for (int i = 0; i < of(UNITSTYLE).count; i++) add(label(UNITSTYLE, i), true);
  } else if (kind == TYPE) {
    // With 0 there is no menu. With 1, Float, Int and Enum can be chosen; above 1, Blob can too.
    // File is listed but disabled in either case.
    const t_qor_int enable = object_attr_getlong(r, gensym("parameter_type_enable"));
    if (enable == 0) return;
    for (int i = 0; i < 3; i++) add(label(TYPE, i), true);
    add(label(TYPE, PARAM_TYPE_BLOB), enable > 1);
    add(label(TYPE, PARAM_TYPE_FILE), false);
  } else if (kind == MODMODE) {
    // A Float record can choose all the modes; an Int record just None and Absolute.
    for (int i = 0; i < of(MODMODE).count; i++)
      add(label(MODMODE, i), i == PARAM_MOD_NONE || i == PARAM_MOD_ABSOLUTE || r->type == PARAM_TYPE_FLOAT);
  } else if (kind == VISIBILITY) {
    add(label(VISIBILITY, 0), r->type < PARAM_TYPE_BLOB);
    add(label(VISIBILITY, 1), true);
    add(label(VISIBILITY, 2), true);
  } else {
    return;
  }
  // Items beyond the caller's room are dropped from the end, for the flags and the current item as
  // well.
  if (n > room) n = (int)room;
  for (int i = 0; items && i < n; i++) atom_setsym(items + i, labels[i]);
  if (enabled) {
    *enabled = (char *)sysmem_newptr(n > 0 ? n : 1);
    if (*enabled) memcpy(*enabled, on, (size_t)n);
  }
  // Labels come from one table, so pointers can be compared. An Int record in the type menu gives
  // code 1 and so item 1. The tool menu, or a code without a label, leaves -1.
  if (current && kind != KINDS) {
    t_symbol *now = label(kind, menu_code(r, kind));
    for (int i = 0; i < n; i++)
      if (labels[i] == now) *current = i;
  }
  *count = n;
}

// Works out each cell from the record, not from what the view shows, so it can be called again
// after a change. With fresh false both states are sent, which lets a cell disabled earlier come
// back.
void cell_rule(t_jdataview *dv, t_param_object *r, t_qor_int flag, bool fresh) {
  if (!dv || !r) return;
  const bool ro = r->readonly != 0;
  // A read-only record clears the flag, which disables all the cells below that depend on it.
  if (ro) flag = 0;
  const t_qor_int type = r->type;
  // For a writable Int record with flag 1 and mod mode None, the modulation mode, speed limit and
  // defer cells are on, while the modulation range is off until the mode is Absolute.
  const bool modulable = type == PARAM_TYPE_FLOAT || type == PARAM_TYPE_INT;
  // A fresh row's cells start enabled: only the disabled ones are told.
  auto set = [&](const char *name, bool on) {
    if (!on || !fresh) jdataview_enablecell(dv, gensym(name), r, on ? 1 : 0);
  };
  set("parameter_type", object_attr_getlong(r, gensym("parameter_type_enable")) != 0);
  set("parameter_initial_enable", !ro && type < PARAM_TYPE_FILE);
  set("parameter_initial", !ro && r->initial_enable && object_attr_getlong(r, gensym("parameter_initial_editable")) &&
                               type < PARAM_TYPE_FILE);
  for (const char *name : {"parameter_range", "parameter_unitstyle", "parameter_exponent", "parameter_steps"})
    set(name, flag != 0);
  set("parameter_units", flag && r->unitstyle == PARAM_UNIT_CUSTOM);
  set("parameter_modmode", flag && modulable);
  set("parameter_modrange", flag && modulable && r->modmode == PARAM_MOD_ABSOLUTE);
  set("parameter_mval", flag && type < PARAM_TYPE_FILE);
  set("parameter_lval", flag && type < PARAM_TYPE_FILE);
  set("parameter_speedlim", flag && modulable);
  set("parameter_defer", flag && modulable);
}

}  // namespace param_windata
