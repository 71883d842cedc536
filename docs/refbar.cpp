// The "refbar" box: the reference data of the class its "objectname" names,
// built once into eight sections, marked by the two filters.
#include "docs/refbar.h"

#include <stddef.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "docs/box_attrs.h"
#include "docs/listview.h"
#include "docs/refbar_private.h"
#include "docs/refbar_view.h"
#include "patcher/refpage.h"

namespace {

// Apart from this pointer the box shares nothing: each refbar has its own sections, marks and
// lookup table. It is set at the end of refbar_initclass, so a non-null value means the class is
// registered.
t_class *s_refbar_class = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

t_symbol *empty() { return gensym(""); }

// The key finds the section in the class's reference dictionary, the label is translated for
// display, and the kind is given to every entry of the section.
struct section_def {
  const char *label, *key, *kind;  // kind null: none
};
// The order here is the order of x->categories, and so that of the keys from refbar_getcategories.
const section_def kSections[] = {
    {"Inlets", "inlets", nullptr},         {"Outlets", "outlets", nullptr},
    {"Arguments", "objargs", "argument"},  {"Messages", "methods", "message"},
    {"Attributes", "attributes", "attribute"}, {"Examples", "examples", nullptr},
    {"See Also", "seealsos", nullptr},     {"Tags", "tags", nullptr},
};
constexpr long kSectionCount = (long)(sizeof kSections / sizeof kSections[0]);

// Matches the whole text only, so a real digest that merely contains these words is kept.
bool placeholder_digest(t_symbol *s) {
  return !strcmp(s->s_name, "TEXT HERE") || !strcmp(s->s_name, "TEXT_HERE");
}

// Names, lists and registers the section before looking for its data. A class without, say,
// "outlets" still gets that category with an empty list, and filtering and freeing can treat all
// eight alike. Sections start open.
void build_category(t_refbar *x, t_dictionary *info, const section_def &def, t_refbar_category *c) {
  c->key = gensym(def.key);
  c->label = gensym_tr(def.label);
  c->entries = linklist_new();
  c->open = 1;
  hashtab_storeflags(x->categorytable, c->key, (t_object *)c, QOR_HOLD_DATA);
  t_object *section = nullptr;
  // The dictionary getters return zero on success, so a nonzero result means the class has no such
  // section.
  if (dictionary_getdictionary(info, c->key, &section) || !section) return;
  t_qor_int count = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys_ordered((t_dictionary *)section, &count, &keys);
  const bool seealso = !strcmp(def.key, "seealsos");
  for (t_qor_int k = 0; k < count; k++) {
    // A template key that stands for no real argument, so it gets no entry.
    if (keys[k] == gensym("OBJARG_NAME")) continue;
    t_objectinfo *e = obc_objectinfo_new(keys[k], def.kind ? gensym(def.kind) : nullptr, nullptr, nullptr);
    if (!e) continue;
    t_object *item = nullptr;
    t_symbol *digest = nullptr;
    // The digest is taken only if the key holds a dictionary with a digest that is not template
    // text. With "TEXT HERE" the entry is still listed, but without a digest from here.
    if (!dictionary_getdictionary((t_dictionary *)section, keys[k], &item) && item &&
        !dictionary_getsym((t_dictionary *)item, gensym("digest"), &digest) && digest && !placeholder_digest(digest))
      e->digest = digest;
    // See-also entries are created with a null kind, and this call works it out from the name, so
    // it must follow the creation of the entry.
    if (seealso) objectinfo_getseealso_docinfo(e);
    linklist_append(c->entries, e);
  }
  // Releases the key array; the entries go on using the symbols themselves.
  if (keys) dictionary_freekeys((t_dictionary *)section, count, keys);
}

// Also looks in the digest, so "freq" finds an entry named "cutoff" whose digest reads "Sets the
// freq". The digest search is case-sensitive. The starts-with filter looks at names only.
t_qor_int passes_contains(const char *text, t_objectinfo *e) {
  return listview_namecontains(text, e) || (e->digest && strstr(e->digest->s_name, text));
}

// Marks are set and counted before the list is refreshed, since the counts belong to the new
// filter. A box without reference data has no categories, so the loop does nothing.
void performfilter(t_refbar *x, const char *text, t_objectinfo_test test) {
  for (long i = 0; i < x->categorycount; i++) {
    t_refbar_category *c = x->categories + i;
    c->markedcount = objectinfo_markall(c->entries, test, text);
  }
  refbarComponent *c = refbar_component(x);
  listview_refresh(c ? &c->getListBox() : nullptr);
}

void refbar_filter_contains(t_refbar *x, t_symbol *, long ac, t_atom *av) {
  // Each of the two filters keeps its text in its own buffer in the box, so using one does not
  // overwrite the other's text.
  performfilter(x, listview_filtertext(x->containstext, sizeof x->containstext, ac, av), passes_contains);
}

void refbar_filter_startswith(t_refbar *x, t_symbol *, long ac, t_atom *av) {
  performfilter(x, listview_filtertext(x->startswithtext, sizeof x->startswithtext, ac, av), listview_namestarts);
}

t_qor_err refbar_notify(t_refbar *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  return jbox_notify(&x->box, s, msg, sender, data);
}

void refbar_nothing(t_refbar *, t_object *) {}

// The SafePointer is set before the filter message, because performfilter reaches the new list
// through it. Filtering on empty text gives the entries their marks for this view and ends any
// filter left from an earlier one.
void refbar_newpatcherview(t_refbar *x, t_object *view) {
  auto *c = new refbarComponent(x);
  c->setVisible(true);
  *x->component = c;
  if (view) object_method(view, gensym("setcontainedcomponent"), x, c);
  t_atom a;
  atom_setsym(&a, empty());
  object_method_typed(x, gensym("perform_filter_startswith"), 1, &a, nullptr);
}

void refbar_freepatcherview(t_refbar *x, t_object *) { *x->component = nullptr; }

// The caller owns the new array and should test the count before using it: without categories the
// count is 0 and *keys is left as it was.
void refbar_getcategories(t_refbar *x, long *count, t_symbol ***keys) {
  if (count) *count = x->categorycount;
  if (!keys || x->categorycount <= 0) return;
  auto **out = (t_symbol **)sysmem_newptr((t_qor_size)(sizeof(t_symbol *) * (size_t)x->categorycount));
  for (long i = 0; i < x->categorycount; i++) out[i] = x->categories[i].key;
  *keys = out;
}

void refbar_scrolltocategory(t_refbar *x, t_symbol *key) {
  refbarComponent *c = refbar_component(x);
  t_object *found = nullptr;
  // The table exists only when reference data was found for the class. The address it returns is
  // the category itself, which serves as the section handle.
  if (!c || !x->categorytable || hashtab_lookup(x->categorytable, key, &found) || !found) return;
  c->getListBox().scrollToSectionHeader(found);
}

#define OFF(f) (long)offsetof(t_refbar, f)
// The sizes must match the record: "selecteditem" is declared with 2 atoms because the field is an
// array of two.
const t_docs_attr kAttrs[] = {
    {"fontname", "symbol", 1, OFF(fontname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"selectedname", "symbol", 1, OFF(selectedname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {"selecteditem", "atom", 2, OFF(selecteditem), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {"scrollpos", "float64", 1, OFF(scrollpos), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"objectname", "symbol", 1, OFF(objectname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr},
};

void *refbar_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_refbar *)object_alloc(s_refbar_class);
  if (!x) return nullptr;
  x->component = new juce::Component::SafePointer<refbarComponent>();
  if (jbox_new(&x->box, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  // Defaults come before the dictionary is processed, so that saved values win.
  x->selectedname = empty();
  atom_setsym(x->selecteditem, empty());
  atom_setsym(x->selecteditem + 1, empty());
  attr_dictionary_process(x, d);
  // objectname is known only once the attributes have been read, so the lookup has to follow them.
  // The sections are built here and nowhere else; changing the attribute later does not rebuild
  // them. Without a name or reference data the box is still created, just without sections.
  if (t_dictionary *info = x->objectname ? object_refpage_get_class_info_fromclassname(x->objectname) : nullptr) {
    x->categorytable = hashtab_new(0);
    hashtab_flags(x->categorytable, QOR_HOLD_DATA);
    x->categorycount = kSectionCount;
    // The block must not be moved afterwards, because the table keeps addresses into it. Clearing
    // it starts each section with no marked entries.
    x->categories = (t_refbar_category *)sysmem_newptrclear(sizeof(t_refbar_category) * kSectionCount);
    for (long i = 0; i < kSectionCount; i++) build_category(x, info, kSections[i], x->categories + i);
  }
  jbox_ready(&x->box);
  return x;
}

void refbar_free(t_refbar *x) {
  delete x->component;
  jbox_free(&x->box);
  // The sections are plain structs in one block, so their entry lists are released one by one
  // before the block that holds the pointers to them.
  for (long i = 0; i < x->categorycount; i++) object_free(x->categories[i].entries);
  if (x->categories) sysmem_freeptr(x->categories);
  if (x->categorytable) object_free(x->categorytable);
}

}  // namespace

// Null both without a view and after the component has been destroyed, so callers have to test it.
refbarComponent *refbar_component(t_refbar *x) { return x->component ? x->component->getComponent() : nullptr; }

// n counts from 0 over the marked entries only, so the result for a given n changes with the
// filter.
t_objectinfo *refbar_getnthmarked(t_refbar_category *c, long n) { return c ? objectinfo_nthmarked(c->entries, n) : nullptr; }

void refbar_initclass(void) {
  if (s_refbar_class) return;
  // Entries are objects of this class, so it has to be ready before the first refbar builds its
  // sections.
  obc_objectinfo_initclass();
  t_class *c = class_new("refbar", M(refbar_new), M(refbar_free), sizeof(t_refbar), nullptr, A_GIMME, 0);
  // Goes with refbar_new, which refuses to make a box without a dictionary.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  class_addmethod(c, M(refbar_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(refbar_nothing), "patcherview_vis", A_CANT, 0);
  class_addmethod(c, M(refbar_nothing), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, M(refbar_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, M(refbar_freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(c, M(refbar_filter_contains), "perform_filter_contains", A_GIMME, 0);
  class_addmethod(c, M(refbar_filter_startswith), "perform_filter_startswith", A_GIMME, 0);
  class_addmethod(c, M(refbar_getcategories), "getcategories", A_CANT, 0);
  class_addmethod(c, M(refbar_scrolltocategory), "scrolltocategory", A_CANT, 0);
  docs_addattrs(c, kAttrs, sizeof kAttrs / sizeof kAttrs[0]);
  docs_box_defaultsize(c, 100, 100);
  class_register(gensym("box"), c);
  s_refbar_class = c;
}
