// The "querylist" box and its thirteen categories, made once from the file
// database by the first box and marked by the filters of any box.
#include "docs/querylist.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/clock.h"
#include "core/runtime/sysmem.h"
#include "docs/filedatabase.h"
#include "docs/box_attrs.h"
#include "docs/listview.h"
#include "docs/querykind.h"
#include "docs/querylist_private.h"

namespace {

// The variables from here down to s_lasttest are shared by every box. The category array is
// allocated once and never resized, because views use the category addresses as section handles
// and s_querylist_categories stores the same addresses under the category names.
// s_querylist_catcount is either 0 or kCategoryCount, so loops bounded by it do nothing until the
// file database has opened.
t_class *s_querylist_class = nullptr;
long s_querylist_catcount = 0;
t_querylist_category *s_querylist_catlist = nullptr;
t_hashtab *s_querylist_categories = nullptr;
// Categories made while the file database was still being scanned (a
// document opened at launch) take the scan's items once it ends.
t_clock *s_catchup_clock = nullptr;
std::vector<t_querylist *> s_boxes;  // the live boxes, refreshed after a catch-up
// Held as a copy, because catch-up may run the filter again after the box that supplied the text,
// and its text buffer, are gone.
std::string s_lasttext;               // the last filter, which decides the marks
t_objectinfo_test s_lasttest = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

t_symbol *empty() { return gensym(""); }

// Each category's query: a standard kind's statement, or (fn null) the
// generic statement for the role.
struct category_query {
  const char *name;
  t_querykind_fn fn;
  const char *role;
  const char *itemkind;  // null: the row's role
};
// Row i feeds s_querylist_catlist[i] both when the categories are made and at catch-up, so the
// order here is also the order of the sections on screen. A row has either fn or role; where fn is
// null, role must be set, because fill_category turns it into a symbol.
const category_query kCategories[] = {
    {"objects", nullptr, "object", nullptr},
    {"abstractions", querykind_abstractions, nullptr, nullptr},
    {"dsp code generator", querykind_dspbrov, nullptr, nullptr},
    {"glimra code generator", querykind_vyxbrov, nullptr, nullptr},
    {"glimra abstractions", querykind_glimra, nullptr, nullptr},
    {"zub abstractions", querykind_zub, nullptr, nullptr},
    {"poly abstractions", querykind_poly, nullptr, "poly_patcher"},
    {"pfft abstractions", querykind_pfft, nullptr, "pfft_patcher"},
    {"clippings", nullptr, "clipping", nullptr},
    {"patchers", nullptr, "patcher", nullptr},
    {"pirl", querykind_pirl, nullptr, nullptr},
    {"midi", querykind_midi, nullptr, nullptr},
    {"audio", querykind_audio, nullptr, nullptr},
};
constexpr long kCategoryCount = (long)(sizeof kCategories / sizeof kCategories[0]);

// Compares symbol pointers, which is enough because gensym returns one symbol per spelling. The
// search is linear, so filling a category costs more as its list grows.
bool has_item(t_querylist_category *c, t_symbol *name) {
  for (long i = 0, n = (long)linklist_getsize(c->items); i < n; i++) {
    auto *e = (t_objectinfo *)linklist_getindex(c->items, i);
    if (e && e->name == name) return true;
  }
  return false;
}

// Appends the category's query results it does not hold yet: entries stay
// (a view's drag may carry one), new ones come after them.
void fill_category(const category_query &q, t_querylist_category *c) {
  // For "objects" fn is null, so the generic query runs with the symbol "object"; for "midi" the
  // row's own function runs and the category name serves as both symbols.
  t_querykind *kind = q.fn ? querykind_new(c->name, c->name, q.fn, nullptr)
                           : querykind_new(gensym(q.role), c->name, querykind_generic, nullptr);
  if (!kind) return;
  long count = 0;
  t_symbol **names = nullptr, **roles = nullptr;
  querykind_execute(kind, &count, &names, &roles);
  for (long i = 0; i < count; i++) {
    t_symbol *itemkind = q.itemkind ? gensym(q.itemkind) : roles[i];
    // The name alone decides, and the check sees items appended earlier in this loop. Results a,
    // b, a therefore give two items, and an item keeps the kind it was first added with.
    if (has_item(c, names[i])) continue;
    if (t_objectinfo *e = obc_objectinfo_new(names[i], itemkind, nullptr, nullptr)) linklist_append(c->items, e);
  }
  // Only the two arrays are released here; the symbols they pointed to stay in use by the items.
  if (names) sysmem_freeptr(names);
  if (roles) sysmem_freeptr(roles);
  object_free(kind);
}

void build_category(const category_query &q, t_querylist_category *c) {
  c->name = gensym(q.name);
  c->items = linklist_new();
  // The value is a plain struct cast to t_object, not an object, hence the data flag. The name
  // must be set before this, as it is the key and fill_category passes it to the query.
  hashtab_storeflags(s_querylist_categories, c->name, (t_object *)c, QOR_HOLD_DATA);
  fill_category(q, c);
}

// Asks again every 250 ms while the scan runs, then does one catch-up and sets no further delay.
void catchup_tick(void *) {
  if (pathcache_busy()) return clock_delay(s_catchup_clock, 250);
  querylist_catchup();
}

// Makes the categories once the file database opens.
void querylist_init() {
  // If the database is not open yet nothing is changed, so the next box created tries again. Once
  // the categories exist, later boxes return here and share them.
  if (s_querylist_catcount == kCategoryCount || !querykind_database()) return;
  // Cleared memory makes each category start closed, not showing all, and with shown at 0.
  s_querylist_catlist = (t_querylist_category *)sysmem_newptrclear(sizeof(t_querylist_category) * kCategoryCount);
  s_querylist_catcount = kCategoryCount;
  for (long i = 0; i < kCategoryCount; i++) build_category(kCategories[i], s_querylist_catlist + i);
  // A finished scan needs no catch-up. Otherwise the lists just built may be partial, and the
  // clock is started to complete them.
  if (!pathcache_busy()) return;
  if (!s_catchup_clock) s_catchup_clock = clock_new(nullptr, QOR_METHOD(catchup_tick));
  if (s_catchup_clock) clock_delay(s_catchup_clock, 250);
}

// Puts the last filter over the current items again, so that entries added since then get a mark
// and are counted in shown. Before any filter has run there is no test, and the marks and counts
// stay as they are.
void markall() {
  if (!s_lasttest) return;
  for (long i = 0; i < s_querylist_catcount; i++) {
    t_querylist_category *c = s_querylist_catlist + i;
    c->shown = objectinfo_markall(c->items, s_lasttest, s_lasttext.c_str());
  }
}

// Remembers the filter for catch-up, marks the shared categories and then refreshes this box's
// list. The counts must be renewed before the refresh, since the list reads its row numbers from
// shown. A box without a view still updates the marks.
void performfilter(t_querylist *x, const char *text, t_objectinfo_test test) {
  s_lasttext = text ? text : "";
  s_lasttest = test;
  for (long i = 0; i < s_querylist_catcount; i++) {
    t_querylist_category *c = s_querylist_catlist + i;
    c->shown = objectinfo_markall(c->items, test, text);
  }
  QueryListComponent *c = querylist_component(x);
  listview_refresh(c ? &c->getListBox() : nullptr);
}

void querylist_filter_contains(t_querylist *x, t_symbol *, long ac, t_atom *av) {
  performfilter(x, listview_filtertext(x->containstext, sizeof x->containstext, ac, av), listview_namecontains);
}

void querylist_filter_startswith(t_querylist *x, t_symbol *, long ac, t_atom *av) {
  performfilter(x, listview_filtertext(x->startswithtext, sizeof x->startswithtext, ac, av), listview_namestarts);
}

t_qor_err querylist_notify(t_querylist *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  return jbox_notify(&x->box, s, msg, sender, data);
}

void querylist_nothing(t_querylist *, t_object *) {}

// The component goes into the SafePointer before the filter message is sent, because performfilter
// finds the list through it. The closing starts-with filter on empty text marks the items for the
// new view, and it also replaces the shared last filter.
void querylist_newpatcherview(t_querylist *x, t_object *view) {
  auto *c = new QueryListComponent(x);
  c->setVisible(true);
  *x->component = c;
  if (view) object_method(view, gensym("setcontainedcomponent"), x, c);
  t_atom a;
  atom_setsym(&a, empty());
  object_method_typed(x, gensym("perform_filter_startswith"), 1, &a, nullptr);
}

// Drops only the weak reference; the component is not deleted here.
void querylist_freepatcherview(t_querylist *x, t_object *) { *x->component = nullptr; }

// Gives the caller a new array of names in section order, to be released with sysmem_freeptr.
// Before the categories are made the count is 0 and *names is null, so there is nothing to
// release.
void querylist_getcategories(t_querylist *, long *count, t_symbol ***names) {
  if (count) *count = s_querylist_catcount;
  if (!names) return;
  *names = nullptr;
  if (s_querylist_catcount <= 0) return;
  auto **out = (t_symbol **)sysmem_newptr((t_qor_size)(sizeof(t_symbol *) * (size_t)s_querylist_catcount));
  for (long i = 0; i < s_querylist_catcount; i++) out[i] = s_querylist_catlist[i].name;
  *names = out;
}

void querylist_scrolltocategory(t_querylist *x, t_symbol *name) {
  QueryListComponent *c = querylist_component(x);
  t_object *found = nullptr;
  // hashtab_lookup returns nonzero on failure. What it finds is the category's address, the same
  // pointer the model hands out as its section, so it can go straight to the list box.
  if (!c || hashtab_lookup(s_querylist_categories, name, &found) || !found) return;
  c->getListBox().scrollToSectionHeader(found);
}

#define OFF(f) (long)offsetof(t_querylist, f)
const t_docs_attr kAttrs[] = {
    {"fontname", "symbol", 1, OFF(fontname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"selectedname", "symbol", 1, OFF(selectedname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {"scrollpos", "float64", 1, OFF(scrollpos), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Needs a dictionary argument and returns null without one. The categories are made before the
// box, so they are ready when its view first asks for sections.
void *querylist_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  querylist_init();
  auto *x = (t_querylist *)object_alloc(s_querylist_class);
  if (!x) return nullptr;
  x->component = new juce::Component::SafePointer<QueryListComponent>();
  if (jbox_new(&x->box, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  // Set before the dictionary is processed, so that a saved value replaces the default.
  x->selectedname = empty();
  attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  // Done last, so a box that failed to construct is never listed for catch-up.
  s_boxes.push_back(x);
  return x;
}

void querylist_free(t_querylist *x) {
  // Must come out of the list first, or a later catch-up would reach a freed box.
  s_boxes.erase(std::remove(s_boxes.begin(), s_boxes.end(), x), s_boxes.end());
  delete x->component;
  jbox_free(&x->box);
}

}  // namespace

// Null while the box has no view. The SafePointer also turns null by itself when the component is
// destroyed, so ask again each time rather than keeping the result.
QueryListComponent *querylist_component(t_querylist *x) {
  return x->component ? x->component->getComponent() : nullptr;
}

long querylist_categorycount(void) { return s_querylist_catcount; }

void querylist_catchup(void) {
  if (s_querylist_catcount != kCategoryCount || !querykind_database()) return;
  // The three steps depend on their order: new items are appended, then marked and counted, and
  // only then do the lists read them.
  for (long i = 0; i < kCategoryCount; i++) fill_category(kCategories[i], s_querylist_catlist + i);
  markall();
  for (t_querylist *x : s_boxes) {
    QueryListComponent *c = querylist_component(x);
    listview_refresh(c ? &c->getListBox() : nullptr);
  }
}

// Valid indices are 0 to 12 once the categories exist; 13, or anything before that, gives null.
t_querylist_category *querylist_category(long index) {
  return index >= 0 && index < s_querylist_catcount ? s_querylist_catlist + index : nullptr;
}

// Counts marked items only: with a and c marked and b not, n = 1 gives c.
t_objectinfo *querylist_getnthmarked(t_querylist_category *c, long n) {
  return c ? objectinfo_nthmarked(c->items, n) : nullptr;
}

void querylist_initclass(void) {
  // A repeated call must stop here, or it would replace the table that holds the categories. The
  // class pointer is set last, after everything has been registered.
  if (s_querylist_class) return;
  // Category items are objects of this class, so it is set up before a box can make any.
  obc_objectinfo_initclass();
  s_querylist_categories = hashtab_new(0);
  hashtab_flags(s_querylist_categories, QOR_HOLD_DATA);
  t_class *c = class_new("querylist", M(querylist_new), M(querylist_free), sizeof(t_querylist), nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  class_addmethod(c, M(querylist_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(querylist_nothing), "patcherview_vis", A_CANT, 0);
  class_addmethod(c, M(querylist_nothing), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, M(querylist_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, M(querylist_freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(c, M(querylist_filter_contains), "perform_filter_contains", A_GIMME, 0);
  class_addmethod(c, M(querylist_filter_startswith), "perform_filter_startswith", A_GIMME, 0);
  class_addmethod(c, M(querylist_getcategories), "getcategories", A_CANT, 0);
  class_addmethod(c, M(querylist_scrolltocategory), "scrolltocategory", A_CANT, 0);
  docs_addattrs(c, kAttrs, sizeof kAttrs / sizeof kAttrs[0]);
  docs_box_defaultsize(c, 100, 100);
  class_register(gensym("box"), c);
  s_querylist_class = c;
}
