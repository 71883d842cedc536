// What the inspector answers the data view about the cells of a row:
// colours, name styles, menus, units, descriptions and the start of an edit.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "toolwindows/cached_symbol.h"
#include "toolwindows/jinspector.h"

namespace {

// Answers the data view's questions about a row by asking the first object in the row's list, or
// the whole list where every object counts. Colours, menus and units go back through the caller's
// pointers, and many of the functions leave these untouched when there is nothing to say. Starting
// an edit captures the revert value and opens a transaction on the patcher. The last sort is kept
// in this one record for all inspectors, so sorting one replaces what the others read.
t_jdataview_sortrecord s_lastsort;

t_object *row_first(t_attreditor *row) { return row ? objectlist_getfirst(row->list) : nullptr; }

t_object *inspected_first(t_jinspector *x) { return objectlist_getfirst(x->inspectees); }

bool is_value(t_symbol *col) { return col == QOR_CACHED_SYM("value"); }

// Does nothing without a patcher or a controller, so callers may pass null.
void begin_transaction(t_object *patcher, const char *title) {
  auto *c = patcher ? (t_jpatchercontroller *)jpatcher_get_controller(patcher) : nullptr;
  if (c) jpatchercontroller_begintransaction_localized(c, gensym(title));
}

}  // namespace

t_jdataview_sortrecord *jinspector_lastsort(void) { return &s_lastsort; }

t_object *jinspector_getrowobject(t_jinspector *, t_attreditor *row) { return (t_object *)row; }

void jinspector_sortdata(t_jinspector *, t_symbol *, t_jdataview_sortrecord *record) {
  if (record) s_lastsort = *record;
}

void jinspector_selected(t_jinspector *x, t_symbol *, void *row) {
  object_notify(x, QOR_CACHED_SYM("selectedrow"), row);
}

t_qor_int jinspector_getcellcolor(t_jinspector *x, t_symbol *, t_attreditor *, t_qor_int odd, t_jrgba *c) {
  if (c) *c = odd ? x->frgba : x->brgba;
  return 1;
}

// The attribute is looked up before it is read, so a row without a "filterval" gives null.
t_symbol *jinspector_getcellfilterval(t_jinspector *, t_symbol *, t_attreditor *row) {
  if (!row || !row->attr || !object_attr_get(row->attr, QOR_CACHED_SYM("filterval"))) return nullptr;
  return object_attr_getsym(row->attr, QOR_CACHED_SYM("filterval"));
}

// The caller must supply a buffer of at least 512 bytes, as no size is passed in. Without a row
// the buffer is left as it was.
void jinspector_getcelldescription(t_jinspector *, t_symbol *, t_attreditor *row, char *text) {
  const size_t room = 512;
  if (!text || !row) return;
  t_symbol *label = object_attr_getlabel(row_first(row), row->name);
  const char *s = label ? label->s_name : "";
  size_t n = strlen(s);
  // A label of 600 bytes is first cut to 511. If a two-byte character sits at 510 and 511, byte
  // 511 is a continuation byte, so the cut moves back to 510 and the character is dropped whole.
  if (n >= room) {
    n = room - 1;
    while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) n--;  // not inside a UTF-8 sequence
  }
  memcpy(text, s, n);
  text[n] = 0;
}

// Returns 1 only when a colour was written. Disabled is tested first, so an attribute that is both
// disabled and frozen shows grey and not blue.
t_qor_int jinspector_name_textcolor(t_jinspector *, t_symbol *, t_attreditor *row, t_jrgba *c) {
  if (!row || !c) return 0;
  if (object_attr_disabled(row_first(row), row->name)) {
    *c = {0.6, 0.6, 0.6, 1.0};
    return 1;
  }
  if (objectlist_attr_anyfrozen(row->list, row->name)) {
    *c = {57 / 255.0, 93 / 255.0, 157 / 255.0, 1.0};
    return 1;
  }
  return 0;
}

void jinspector_name_textstyle(t_jinspector *x, t_symbol *, t_attreditor *row, t_qor_int *style) {
  if (!row || !style || !x->showsaveable) return;
  // Style 2 marks an attribute that will not be kept: not saveable in every object, not frozen in
  // any, and not a parameter of the first. Otherwise the style is left alone.
  if (!objectlist_attr_allsaveable(row->list, row->name) && !objectlist_attr_anyfrozen(row->list, row->name) &&
      !object_attr_isparam(row_first(row), row->name))
    *style = 2;
}

void jinspector_name_rowcomponent(t_jinspector *x, t_symbol *, t_attreditor *row, t_qor_int *kind, t_qor_int *options) {
  if (!kind || !row) return;
  // This asks the first inspected object, not the first of the row's own list. The options are
  // written only for instance attributes.
  if (object_attr_instanceattr(inspected_first(x), row->name)) {
    *kind = 2;
    if (options) *options = 1;
  } else {
    *kind = 0;
  }
}

void jinspector_value_beginchange(t_jinspector *x, t_symbol *, t_attreditor *row) {
  x->editing = 1;
  // The revert value is captured before anything below touches the objects. The editing flag is
  // set even when there is no row.
  if (row) attreditor_capturerevert(row);
  t_object *first = inspected_first(x);
  // For boxes the transaction belongs to the patcher that holds the first one, while an inspected
  // patcher takes it itself. Other objects get no transaction.
  if (x->boxtarget) {
    t_atom on;
    atom_setlong(&on, 1);
    objectlist_attr_setvalueof(x->inspectees, QOR_CACHED_SYM("editactive"), 1, &on);
    begin_transaction(first ? jbox_get_patcher(first) : nullptr, "attrchange");
  } else if (first && object_classname(first) == QOR_CACHED_SYM("jpatcher")) {
    begin_transaction(first, "patcherattrchange");
  }
}

void jinspector_getcellunits(t_jinspector *, t_symbol *col, t_attreditor *row, char *text, t_qor_int size) {
  if (!text || size <= 0) return;
  // Cleared first, so other columns and a missing row give an empty text.
  text[0] = 0;
  if (is_value(col) && row) {
    // The buffer size travels in the pointer argument, and the last byte is then set to zero so
    // the text ends within the buffer whatever was written.
    object_attr_getunits(row_first(row), row->name, text, (void *)(intptr_t)size);
    text[size - 1] = 0;
  }
}

void jinspector_getcellunitsyms(t_jinspector *, t_symbol *col, t_attreditor *row, t_qor_int *count, t_atom **atoms) {
  if (!count) return;
  if (is_value(col) && row)
    objectlist_attr_getunitsyms(row->list, row->name, count, atoms);
  else
    *count = 0;
}

void jinspector_setcellunits(t_jinspector *, t_symbol *col, t_attreditor *row, t_symbol *unit) {
  if (is_value(col) && row) objectlist_attr_setunits(row->list, row->name, unit);
}

// The count goes in as the room in items and comes out as the number filled in. For other columns
// or a missing row it returns early and writes nothing, so the caller's count still holds the
// room.
void jinspector_getcellmenu(t_jinspector *, t_symbol *col, t_attreditor *row, t_qor_int *count, t_atom *items,
                            char **enabled, t_qor_int *current) {
  if (!is_value(col) || !row || !count) return;
  t_object *first = row_first(row);
  t_qor_int room = *count, n = 0, en = 0;
  t_atom *vals = nullptr, *ens = nullptr;
  object_attr_getenumvals(first, row->name, &n, &vals);
  // With room for 3 and 5 values, only the first 3 are copied and reported.
  if (n > room) n = room;
  if (n < 0 || !items) n = 0;
  for (t_qor_int i = 0; i < n; i++) items[i] = vals[i];
  *count = n;
  if (enabled) {
    *enabled = nullptr;
    object_attr_getenumenabled(first, row->name, &en, &ens);
    // The flags array is newly allocated and left to the caller to free. It has one byte for each
    // item, and items beyond the end of the attribute's own list count as enabled: with 5 items
    // and 3 flags, items 3 and 4 get 1.
    if (en > 0 && n > 0) {
      *enabled = (char *)sysmem_newptr((t_qor_size)n);
      for (t_qor_int i = 0; i < n; i++) (*enabled)[i] = i < en ? (char)atom_getlong(ens + i) : 1;
    }
  }
  if (current) {
    *current = -1;
    t_qor_int vc = 0;
    t_atom *vv = nullptr;
    object_attr_getvalueof(first, row->name, &vc, &vv);
    t_symbol *kind = object_attr_geteditortype(first, row->name);
    if (vc > 0 && vv) {
      // These two kinds store the value itself, so it is searched for among the copied items. A
      // value cut off by the room limit leaves current at -1. An "enumindex" already holds the
      // position and is passed on without a range check.
      if (kind == QOR_CACHED_SYM("enum") || kind == QOR_CACHED_SYM("fontsize")) {
        for (t_qor_int i = 0; i < n && *current < 0; i++)
          if (atom_equal(items + i, vv)) *current = i;
      } else if (kind == QOR_CACHED_SYM("enumindex")) {
        *current = atom_getlong(vv);
      }
    }
    if (vv) sysmem_freeptr(vv);
  }
  if (vals) sysmem_freeptr(vals);
  if (ens) sysmem_freeptr(ens);
}

// With nothing inspected the caller's size stays as it was, as do the name and face in the two
// functions below.
void jinspector_clientfontsize(t_jinspector *x, double *size) {
  if (size && inspected_first(x)) *size = object_attr_getfloat(inspected_first(x), QOR_CACHED_SYM("fontsize"));
}

void jinspector_clientfontname(t_jinspector *x, t_symbol **name) {
  if (name && inspected_first(x)) *name = object_attr_getsym(inspected_first(x), QOR_CACHED_SYM("fontname"));
}

void jinspector_clientfontface(t_jinspector *x, char *face) {
  if (face && inspected_first(x)) *face = object_attr_getchar(inspected_first(x), QOR_CACHED_SYM("fontface"));
}

// Returns 0 with the first selected row, or -1 when there is none, in which case *row is not
// written. Only the array is freed, as the rows are not the caller's to free. Passing a null row
// just tests for a selection.
t_qor_err jinspector_getselected(t_jinspector *x, t_attreditor **row) {
  if (!x || !x->dv) return -1;
  void **rows = jdataview_getselectedrows(x->dv);
  t_attreditor *first = rows ? (t_attreditor *)rows[0] : nullptr;
  if (rows) sysmem_freeptr(rows);
  if (!first) return -1;
  if (row) *row = first;
  return 0;
}

t_qor_int jinspector_textselected(t_jinspector *x, t_qor_int) {
  return x && x->dv ? jdataview_iscelltextselected(x->dv, 0) : 0;
}

void jinspector_cut(t_jinspector *x) {
  if (x && x->dv) jdataview_cellcut(x->dv);
}
