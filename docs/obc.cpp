// The "obc" box: the category list of the object explorer, rebuilt from the
// catalogue at each "performfilter", and the explorer's text test.
#include "docs/obc.h"

#include <ctype.h>
#include <stddef.h>
#include <string.h>

#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/box_attrs.h"
#include "docs/objdata.h"
#include "docs/obc_private.h"
#include "docs/obc_view.h"

namespace {

// Registers the "obc" box class and carries out its messages on category records that the box
// owns. A filter message runs the catalogue pass, rebuilds those records and then refreshes the
// list component, which reads them straight from the box; since the old records are replaced, open
// states, drag and selection are handled in a set order around the rebuild. The component belongs
// to a view and may be absent, so it is fetched through obc_component and a null result is
// expected. obc_initclass has to run before a box can be made.
t_class *s_obc = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

t_symbol *empty() { return gensym(""); }

// Turns a catalogue or query-row dictionary into a list entry for catinfo_rebuild. A missing name
// becomes the empty symbol, while a missing digest stays null, as it does for query rows.
t_objectinfo *make_entry(t_dictionary *d) {
  t_symbol *name = nullptr, *digest = nullptr;
  dictionary_getsym(d, gensym("name"), &name);
  dictionary_getsym(d, gensym("digest"), &digest);
  return obc_objectinfo_new(name ? name : empty(), gensym("object"), digest, d);
}

t_qor_err obc_notify(t_obc *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  return jbox_notify(&x->box, s, msg, sender, data);
}

void obc_nothing(t_obc *, t_object *) {}

// The box keeps a SafePointer, which turns null by itself when the component is deleted, so later
// calls through obc_component see that the view is gone.
void obc_newpatcherview(t_obc *x, t_object *view) {
  auto *c = new ObjectsByCategoryComponent(x);
  c->setVisible(true);
  *x->component = c;
  if (view) object_method(view, gensym("setcontainedcomponent"), x, c);
}

void obc_freepatcherview(t_obc *x, t_object *) {
  // Comes before the pointer is cleared, because the open flags are saved through the component;
  // they are kept by name for the next view.
  if (ObjectsByCategoryComponent *c = obc_component(x)) c->saveCategoryOpennessStates();
  *x->component = nullptr;
}

void obc_getcategories(t_obc *x, long *count, t_symbol ***names) {
  catinfo_getcategories(x->categories, x->categorycount, count, names);
}

// Symbols are interned, so equal names are equal pointers. An unknown category, or a box with no
// component, leaves the list where it is.
void obc_scrolltocategory(t_obc *x, t_symbol *category) {
  ObjectsByCategoryComponent *c = obc_component(x);
  if (!c) return;
  for (long i = 0; i < x->categorycount; i++)
    if (x->categories[i].name == category) return c->getListBox().scrollToSectionHeader(x->categories + i);
}

t_symbol *obc_getname(t_obc *x, t_symbol **name) {
  if (name) *name = x->selectedname;
  return x->selectedname;
}

// The highlight follows the selected object into the new list; an object the
// list no longer shows is no longer selected, so that the details and
// "makeone" never take a row other than the highlighted one.
static void follow_selection(t_obc *x, ObjectsByCategoryComponent *c) {
  HierarchicalListBox &list = c->getListBox();
  if (x->selectedname && x->selectedname != empty())
    for (long i = 0; i < x->categorycount; i++) {
      t_catinfo *cat = x->categories + i;
      const int shown = list.sectionRowCount(cat);
      // The first match in list order wins, so an object filed under two categories is highlighted
      // in the earlier one that shows it. The second bound keeps the index inside the entries
      // whatever row count the list box reports.
      for (int r = 0; r < shown && r < cat->filled; r++)
        if (cat->entries[r] && cat->entries[r]->name == x->selectedname)
          return list.selectRowInSection(cat, r, true, true);
    }
  // Reached when no shown row matched, since a match returns above. A null name also ends up as
  // the empty symbol here.
  list.deselectAllRows();
  if (x->selectedname != empty()) object_attr_setsym(x, gensym("selectedname"), empty());
}

void obc_performfilter(t_obc *x, t_objdata_test test, void *context, t_qor_int flags, long numkinds,
                       struct _querykind **kinds) {
  ObjectsByCategoryComponent *c = obc_component(x);
  // Reads the old records, so it must precede the rebuild. A fresh component has not had the
  // stored states restored yet, and saving from it could overwrite them.
  if (c && !c->isFresh()) c->saveCategoryOpennessStates();
  t_hashtab *pass = objdata_performfilter(test, context, flags, numkinds, kinds);
  // The last drag was made from a row entry of the old list, so it is released before those
  // entries are replaced.
  if (c) c->getModel().forgetDrag();
  catinfo_rebuild(pass, make_entry, &x->categories, &x->categorycount);
  if (!c) return;
  // The list box first learns the new sections, then gets their stored open states; these change
  // which rows show, hence the second update. The selection comes last because it searches the
  // rows shown by then.
  c->getListBox().updateContent();
  c->setFresh(false);
  c->restoreCategoryOpennessStates();
  c->getListBox().updateContent();
  follow_selection(x, c);
  c->repaint();
}

// A null or empty category opens every section. A name that matches nothing changes nothing.
void obc_disclosecategory(t_obc *x, t_symbol *category) {
  ObjectsByCategoryComponent *c = obc_component(x);
  if (!c) return;
  if (!category || category == empty()) return c->discloseAllCategories();
  for (long i = 0; i < x->categorycount; i++)
    if (x->categories[i].name == category) {
      // Runs once the name is known to exist: discloseCategory closes each section with another
      // name, so an unknown one would close them all.
      c->discloseCategory(category);
      c->getListBox().scrollToSectionHeader(x->categories + i);
      return;
    }
}

// Takes one header row per category off the list's total: 25 rows over 3 categories give 22.
t_qor_int obc_count(t_obc *x) {
  ObjectsByCategoryComponent *c = obc_component(x);
  return c ? c->getListBox().getNumRows() - (t_qor_int)x->categorycount : 0;
}

#define OFF(f) (long)offsetof(t_obc, f)
const t_docs_attr kAttrs[] = {
    {"fontname", "symbol", 1, OFF(fontname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"selectedname", "symbol", 1, OFF(selectedname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {"dragrole", "symbol", 1, OFF(dragrole), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"scrollpos", "float64", 1, OFF(scrollpos), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

void *obc_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_obc *)object_alloc(s_obc);
  if (!x) return nullptr;
  // Made before the box is set up, because obc_newpatcherview writes through this pointer without
  // testing it.
  x->component = new juce::Component::SafePointer<ObjectsByCategoryComponent>();
  if (jbox_new(&x->box, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  // Defaults go in before attr_dictionary_process, so that values in the dictionary can replace
  // them.
  x->selectedname = empty();
  x->dragrole = gensym("object");
  attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void obc_free(t_obc *x) {
  catinfo_freelist(x->categories, x->categorycount);
  // The list model reads these two fields directly, so they are reset together once the records
  // are freed.
  x->categories = nullptr;
  x->categorycount = 0;
  delete x->component;
  jbox_free(&x->box);
}

}  // namespace

ObjectsByCategoryComponent *obc_component(t_obc *x) {
  return x->component ? x->component->getComponent() : nullptr;
}

// Null text or pattern gives 0. With firstletter set, "k" finds "ui.knob" through the character
// after the dot, while "K" does not.
t_qor_int obc_searchtext(const char *text, const char *pattern, t_qor_int firstletter) {
  if (!text || !pattern || !*pattern) return 0;
  if (!pattern[1]) {
    if (!firstletter) return 0;
    // The casts matter for bytes above 127: tolower is undefined for negative values other than
    // EOF.
    if (tolower((unsigned char)text[0]) == tolower((unsigned char)pattern[0])) return 1;
    const char *dot = strchr(text, '.');
    return dot && dot[1] && dot[1] == pattern[0];
  }
  return strcasestr(text, pattern) != nullptr;
}

void obc_initclass(void) {
  // Makes repeated calls harmless; s_obc is set at the very end, once the class is complete and
  // registered.
  if (s_obc) return;
  obc_objectinfo_initclass();
  t_class *c = class_new("obc", M(obc_new), M(obc_free), sizeof(t_obc), nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  class_addmethod(c, M(obc_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(obc_nothing), "patcherview_vis", A_CANT, 0);
  class_addmethod(c, M(obc_nothing), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, M(obc_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, M(obc_freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(c, M(obc_getcategories), "getcategories", A_CANT, 0);
  class_addmethod(c, M(obc_scrolltocategory), "scrolltocategory", A_CANT, 0);
  class_addmethod(c, M(obc_getname), "getname", A_CANT, 0);
  class_addmethod(c, M(obc_performfilter), "performfilter", A_CANT, 0);
  class_addmethod(c, M(obc_disclosecategory), "disclosecategory", A_CANT, 0);
  class_addmethod(c, M(obc_count), "count", A_CANT, 0);
  docs_addattrs(c, kAttrs, sizeof kAttrs / sizeof kAttrs[0]);
  docs_box_defaultsize(c, 100, 100);
  class_register(gensym("box"), c);
  s_obc = c;
}
