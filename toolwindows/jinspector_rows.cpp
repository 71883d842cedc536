// The rows of an inspector: which attributes get one, which of them are
// basic, their categories, the texts and values of their cells and their order.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "toolwindows/cached_symbol.h"
#include "toolwindows/jinspector.h"

namespace {

// Builds the rows of an inspector and answers questions about their cells. jinspector_buildrows
// makes rows for the attributes the inspected objects have in common, then gathers categories and
// marks basic rows from the finished x->rows table. The cell functions keep no copies: they ask
// the first object on a row's list for its label, text or value each time. Sorting takes its
// direction from the last sort record and leaves the comparison to compare_rows.
t_object *row_first(t_attreditor *row) { return objectlist_getfirst(row->list); }

void add_rows(t_jinspector *x, t_objectlist *list, char fromcontents,
              t_qor_err (*common)(t_objectlist *, t_qor_int *, t_symbol ***)) {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  common(list, &n, &names);
  for (t_qor_int i = 0; i < n; i++) attreditor_new(x, list, names[i], 1, fromcontents);
  if (names) sysmem_freeptr(names);
}

// The row pointers are borrowed from the table. Sorting by attribute name gives a fixed order that
// does not depend on the hashing, which settle_basic needs because it marks the first rows it
// meets.
std::vector<t_attreditor *> all_rows(t_jinspector *x) {
  std::vector<t_attreditor *> rows;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (!x->rows) return rows;
  hashtab_getkeys(x->rows, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *r = nullptr;
    hashtab_lookup(x->rows, keys[i], &r);
    if (r) rows.push_back((t_attreditor *)r);
  }
  if (keys) sysmem_freeptr(keys);
  std::sort(rows.begin(), rows.end(),
            [](t_attreditor *a, t_attreditor *b) { return strcmp(a->name->s_name, b->name->s_name) < 0; });
  return rows;
}

void settle_basic(t_jinspector *x) {
  std::vector<t_attreditor *> rows = all_rows(x);
  t_qor_int basic = 0, objectattrs = 0;
  for (t_attreditor *r : rows) {
    basic += r->basic ? 1 : 0;
    objectattrs += r->boxattr ? 0 : 1;
  }
  if (basic > 2) return;
  // With 1 basic row, visit is 4. A row that is basic already still uses up a visit, so if it is
  // among the first four object attributes the total ends at 4, not 5.
  t_qor_int visit = 5 - basic;
  for (t_attreditor *r : rows) {
    if (visit <= 0) break;
    if (r->boxattr) continue;
    r->basic = 1;
    visit--;
  }
  // With at most two object attributes the loop above can mark very little, so these names are
  // marked as well; a name without a row is skipped.
  if (objectattrs > 2) return;
  for (const char *name : {"hidden", "varname", "annotation", "color"}) {
    t_object *r = nullptr;
    if (!hashtab_lookup(x->rows, gensym(name), &r) && r) ((t_attreditor *)r)->basic = 1;
  }
}

void collect_categories(t_jinspector *x) {
  if (!x->categories) {
    x->categories = hashtab_new(0);
    // The records are plain cleared memory, not objects, so the table and each store carry
    // QOR_HOLD_MEMORY.
    hashtab_flags(x->categories, QOR_HOLD_MEMORY);
  }
  for (t_attreditor *r : all_rows(x)) {
    t_symbol *c = attreditor_category(r);
    t_object *held = nullptr;
    // A category already in the table keeps its record, so building again does not reset it.
    if (!c || (!hashtab_lookup(x->categories, c, &held) && held)) continue;
    auto *record = (t_jinspector_category *)sysmem_newptrclear(sizeof(t_jinspector_category));
    hashtab_storeflags(x->categories, c, (t_object *)record, QOR_HOLD_MEMORY);
  }
}

// The text of a cell, whole.
std::string cell_text(t_symbol *col, t_attreditor *row) {
  t_object *first = row_first(row);
  if (col == QOR_CACHED_SYM("attrname")) return row->name->s_name[0] == '_' ? str_tr("(hidden)") : row->name->s_name;
  if (col != QOR_CACHED_SYM("name") && col != QOR_CACHED_SYM("value")) return "";
  bool setting = col == QOR_CACHED_SYM("name");
  // The label stands alone unless some object has the attribute frozen; then the label Size with
  // the text 12 reads Size {12}.
  if (setting && !objectlist_attr_anyfrozen(row->list, row->name))
    return object_attr_getlabel(first, row->name)->s_name;
  char *text = nullptr;
  t_qor_int len = 0;
  object_attr_gettext_frozen(first, row->name, setting ? 1 : 0, &len, &text);
  std::string value = text ? text : "";
  // Freed only after the copy into value, and not at all when the text is shared.
  if (text && !object_attr_text_is_shared(text)) sysmem_freeptr(text);
  if (!setting) return value;
  return std::string(object_attr_getlabel(first, row->name)->s_name) + " {" + value + "}";
}

t_qor_int order_of(t_attreditor *r) {
  t_object *first = row_first(r);
  return first && r->attr ? object_attr_attr_getlong(first, r->name, QOR_CACHED_SYM("order")) : 0;
}

// Negative: a before b; by the order groups, then by label.
int compare_rows(t_attreditor *a, t_attreditor *b) {
  t_qor_int oa = order_of(a), ob = order_of(b);
  if (oa != ob) {
    // Positive orders come first and rise, zero comes next by label, negative ones come last and
    // fall: 2, 0, -3, 1, -1 sorts as 1, 2, 0, -1, -3.
    auto rank = [](t_qor_int o) { return o > 0 ? 0 : o == 0 ? 1 : 2; };
    if (rank(oa) != rank(ob)) return rank(oa) < rank(ob) ? -1 : 1;
    if (oa > 0) return oa < ob ? -1 : 1;
    return oa > ob ? -1 : 1;
  }
  return strcmp(object_attr_getlabel(row_first(a), a->name)->s_name,
                object_attr_getlabel(row_first(b), b->name)->s_name);
}

}  // namespace

void jinspector_buildrows(t_jinspector *x) {
  if (!x->inspectees || objectlist_count(x->inspectees) == 0) return;
  if (x->contents) object_free(x->contents);
  x->contents = nullptr;
  t_object *first = objectlist_getfirst(x->inspectees);
  if (first && class_is_box(object_class(first)) && !((t_jbox *)first)->b_noinspectfirstin) {
    x->contents = objectlist_fromboxobjectlist(x->inspectees);
    // When the boxes are their own objects both lists are the same, so the second is dropped and
    // one set of rows is made.
    if (objectlist_same(x->contents, x->inspectees)) {
      object_free(x->contents);
      x->contents = nullptr;
    } else {
      add_rows(x, x->contents, 1, objectlist_getcommonobjattributes);
    }
  }
  t_qor_int before = x->rows ? hashtab_getsize(x->rows) : 0;
  add_rows(x, x->inspectees, 0, objectlist_getcommonboxattributes);
  if (!x->rows || hashtab_getsize(x->rows) == before) return;
  collect_categories(x);
  settle_basic(x);
  objectlist_attach(x->inspectees, (t_object *)x);
  if (x->contents) objectlist_attach(x->contents, (t_object *)x);
}

t_qor_int jinspector_basiccount(t_jinspector *x) {
  t_qor_int n = 0;
  for (t_attreditor *r : all_rows(x)) n += r->basic ? 1 : 0;
  return n;
}

void jinspector_getcelltext(t_jinspector *, t_symbol *col, t_attreditor *row, char *text, t_qor_int size) {
  if (!text || size <= 0 || !row) return;
  std::string s = cell_text(col, row);
  if (s.empty() && col == QOR_CACHED_SYM("value")) return;  // nothing is written without a text
  // One byte is kept for the closing zero: with size 8, patching_rect is cut to patchin.
  // jinspector_getcelltextlength reports the uncut length.
  size_t n = std::min(s.size(), (size_t)size - 1);
  memcpy(text, s.data(), n);
  text[n] = 0;
}

void jinspector_getcelltextlength(t_jinspector *, t_symbol *col, t_attreditor *row, t_qor_int *length) {
  if (length && row) *length = (t_qor_int)cell_text(col, row).size();
}

void jinspector_getcellvalue(t_jinspector *, t_symbol *col, t_attreditor *row, t_qor_int *count, t_atom *atoms) {
  if (!count || !row) return;
  // count holds the room on entry and the number of atoms written on return, so it is read here
  // before it is set to zero.
  t_qor_int room = *count;
  *count = 0;
  if (!atoms || room <= 0) return;
  t_object *first = row_first(row);
  if (col == QOR_CACHED_SYM("name") || col == QOR_CACHED_SYM("attrname")) {
    atom_setsym(atoms, col == QOR_CACHED_SYM("name") ? object_attr_getlabel(first, row->name) : row->name);
    *count = 1;
  } else if (col == QOR_CACHED_SYM("value")) {
    t_qor_int n = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(first, row->name, &n, &av);
    if (n > room) n = room;  // never past the caller's atoms
    for (t_qor_int i = 0; i < n && av; i++) atoms[i] = av[i];
    *count = av ? n : 0;
    if (av) sysmem_freeptr(av);
  }
}

t_qor_int jinspector_getcellindentlevel(t_jinspector *x, t_symbol *col, t_attreditor *) {
  if (col == QOR_CACHED_SYM("attrname")) return 1;
  return col == QOR_CACHED_SYM("name") && !x->attrvisible ? 1 : 0;
}

t_qor_int jinspector_name_sort(t_attreditor *a, t_attreditor *b) {
  t_jdataview_sortrecord *s = jinspector_lastsort();
  int cmp = compare_rows(a, b);
  bool forward = !s->column || s->forward;
  // Equal rows give 1 going forward and 0 going backward, so turning the direction turns every
  // answer round.
  return forward ? cmp <= 0 : cmp > 0;
}
