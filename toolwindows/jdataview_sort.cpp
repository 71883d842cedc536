// Sorting a data view's sections by a column, type-ahead search over the
// search column's texts, and the plain-text export of rows.
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "toolwindows/jdataview_private.h"
#include "toolwindows/rowmerge.h"

namespace {

const t_qor_int kCellText = 512;

// One sort at a time, on the main thread; clients read it during "sortdata".
t_jdataview_sortrecord s_sort;
// The client's cell questions, looked up once per sort.
method s_gettext = nullptr;
method s_getvalue = nullptr;
// The client's custom comparison of the section being sorted.
method s_custom = nullptr;

void sort_text(void *row, char *text) {
  text[0] = 0;
  if (s_gettext) dispatch_call(s_gettext, s_sort.client, s_sort.column->name, row, text, kCellText);
  jdataview_endtext(text, kCellText);
}

float sort_value(void *row) {
  t_qor_int count = 1;
  t_atom a;
  atom_setlong(&a, 0);
  if (s_getvalue) dispatch_call(s_getvalue, s_sort.client, s_sort.column->name, row, &count, &a);
  return atom_getfloat(&a);
}

// Each row's text or value, asked once per sort; the comparisons read them.
struct t_sortkey {
  void *row;
  const char *text;
  float value;
};

t_qor_int compare_text(void *a, void *b) {
  const char *ta = ((t_sortkey *)a)->text, *tb = ((t_sortkey *)b)->text;
  int cmp = s_sort.column->casesensitive ? strcmp(ta, tb) : strcasecmp(ta, tb);
  return s_sort.forward ? cmp <= 0 : cmp >= 0;
}

// Forward: strictly less, so equal rows come out reversed; backward keeps them.
t_qor_int compare_value(void *a, void *b) {
  float va = ((t_sortkey *)a)->value, vb = ((t_sortkey *)b)->value;
  return s_sort.forward ? va < vb : va >= vb;
}

// Sorts the section by the column's texts or values, then puts its rows in
// that order.
void sort_by_keys(t_jdataview_section *s, bool numeric) {
  t_qor_int n = indexmap_getsize(s->rows);
  if (n < 2) return;
  std::vector<t_sortkey> keys((size_t)n);
  std::string texts;
  std::vector<size_t> starts((size_t)n);
  char text[kCellText];
  for (t_qor_int i = 0; i < n; i++) {
    t_sortkey &k = keys[(size_t)i];
    k.row = indexmap_datafromindex(s->rows, i);
    if (numeric) {
      k.value = sort_value(k.row);
    } else {
      sort_text(k.row, text);
      starts[(size_t)i] = texts.size();
      texts.append(text, strlen(text) + 1);
    }
  }
  std::vector<void *> order((size_t)n);
  for (t_qor_int i = 0; i < n; i++) {
    t_sortkey &k = keys[(size_t)i];
    if (!numeric) k.text = texts.data() + starts[(size_t)i];
    order[(size_t)i] = &k;
  }
  rows_mergesort(order.data(), n, numeric ? compare_value : compare_text);
  for (void *&o : order) o = ((t_sortkey *)o)->row;
  indexmap_reorder(s->rows, order.data());
}

method client_method(t_object *client, const char *msg) { return client ? zgetfn(client, gensym(msg)) : nullptr; }

t_qor_int compare_custom(void *a, void *b) { return dispatch_call<t_qor_int>(s_custom, a, b); }

}  // namespace

void jdataview_sort(t_jdataview *dv, t_symbol *colname, t_qor_int forward) {
  t_jcolumn *c = jdataview_getnamedcolumn(dv, colname);
  if (!c || !c->sortable) return;
  s_sort.column = c;
  s_sort.forward = forward ? 1 : 0;
  s_sort.client = dv->client;
  s_sort.dataview = dv;
  s_gettext = client_method(dv->client, "getcelltext");
  s_getvalue = client_method(dv->client, "getcellvalue");
  for (t_jdataview_section *s : *dv->sections) {
    if (!c->customsort) {
      sort_by_keys(s, c->numeric != 0);
      continue;
    }
    method custom = dv->client ? zgetfn(dv->client, c->customsort) : nullptr;
    if (!custom) continue;
    object_method(dv->client, gensym("sortdata"), c->name, &s_sort);
    s_custom = custom;
    if (!c->overridesort) indexmap_sort(s->rows, compare_custom);
  }
  jcolumn_setsortdirection(c, forward);
}

// Type-ahead.

void jdataview_freenavcache(t_jdataview *dv) {
  delete dv->navcache;
  dv->navcache = nullptr;
}

namespace {

void build_navcache(t_jdataview *dv) {
  dv->navcache = new std::vector<t_jdataview_naventry>();
  t_symbol *col = dv->searchcolumn->name;
  char text[kCellText];
  for (t_jdataview_section *s : *dv->sections) {
    if (!s->open) continue;
    t_qor_int n = indexmap_getsize(s->rows);
    for (t_qor_int i = 0; i < n; i++) {
      t_jdataview_naventry e;
      e.row = indexmap_datafromindex(s->rows, i);
      text[0] = 0;
      jdataview_getcelltext(dv, col, e.row, text, kCellText);
      strncpy_zero(e.text, text, sizeof e.text);
      upper_string(e.text);
      dv->navcache->push_back(e);
    }
  }
  std::stable_sort(dv->navcache->begin(), dv->navcache->end(),
                   [](const t_jdataview_naventry &a, const t_jdataview_naventry &b) {
                     return strcasecmp(a.text, b.text) < 0;
                   });
}

// The first entry, in sorted order, sharing the longest beginning with the
// typed text; a text before or after every entry finds the first or last.
void *search_navcache(const std::vector<t_jdataview_naventry> &cache, const char *typed_text) {
  char typed[64];
  strncpy_zero(typed, typed_text, sizeof typed);
  upper_string(typed);
  long best = -1, bestlen = 0;
  void *bestrow = nullptr;
  signed char first = 0, previous = 0;
  for (long pos = 0; pos < (long)cache.size(); pos++) {
    const t_jdataview_naventry &e = cache[(size_t)pos];
    signed char lead = (signed char)e.text[0];
    if (pos == 0) first = lead;
    for (long i = 0; typed[i]; i++) {
      if (typed[i] != e.text[i]) {
        if (i < bestlen && best >= 0 && best != pos) return bestrow;
        break;
      }
      if (i >= bestlen) {
        best = pos;
        bestrow = e.row;
        bestlen = i + 1;
      }
    }
    signed char want = (signed char)typed[0];
    if (pos != 0 && best < 0 && want >= previous && want <= lead) {
      best = pos;
      bestrow = e.row;
      bestlen = 0;
    }
    previous = lead;
  }
  if (best >= 0) return bestrow;
  if (cache.empty()) return nullptr;
  signed char want = (signed char)typed[0];
  if (want <= first) return cache.front().row;
  if (want >= previous) return cache.back().row;
  return nullptr;
}

}  // namespace

t_qor_int jdataview_keynavigate(t_jdataview *dv, const char *text) {
  if (!dv->searchcolumn) return 0;
  if (!text || !*text) {
    jdataview_freenavcache(dv);
    return 0;
  }
  if (!dv->navcache) build_navcache(dv);
  if (void *row = search_navcache(*dv->navcache, text)) {
    jdataview_forcecellvisible(dv, dv->searchcolumn->name, row);
    jdataview_selectcell(dv, dv->searchcolumn->name, row);
  }
  return 0;
}

// Text export.

void jdataview_gettextinrows(t_jdataview *dv, void **rows, const char *separator, char **text) {
  if (!rows || !text) return;
  std::string out;
  // A client that tells a cell's text length gets room for all of it.
  std::vector<char> cell((size_t)kCellText);
  t_qor_int columns = jdataview_getnumcolumns(dv);
  for (void **r = rows; *r; r++) {
    bool any = false;
    for (t_qor_int n = 0; n < columns; n++) {
      t_jcolumn *c = jdataview_getnthcolumn(dv, n);
      if (!c || c->hidden) continue;
      t_qor_int length = 0;
      jdataview_getcelltextlength(dv, c->name, *r, &length);
      cell.assign((size_t)std::max(length, kCellText), 0);
      jdataview_getcelltext(dv, c->name, *r, cell.data(), (t_qor_int)cell.size());
      if (!cell[0]) continue;
      if (any && separator) out += separator;
      out += cell.data();
      any = true;
    }
    if (any) out += '\r';
  }
  if (out.empty()) return;
  char *result = (char *)sysmem_newptr(out.size() + 1);
  if (!result) return;
  memcpy(result, out.c_str(), out.size() + 1);
  *text = result;
}
