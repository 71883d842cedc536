// The "iconpalette" box: the icon view of the object explorer, rebuilt from
// the catalogue at each "performfilter"; the class-wide layout fractions.
#include <stddef.h>

#include <algorithm>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/box_attrs.h"
#include "docs/iconpalette_private.h"
#include "docs/objdata.h"

namespace {

t_class *s_iconpalette_class = nullptr;
t_class *s_iconpalette_objectinfo = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

t_symbol *empty() { return gensym(""); }

void entry_getname(t_objectinfo *x, t_symbol **name) {
  if (name) *name = x->name;
}

// Handed to catinfo_rebuild, which calls it to make the entries of the category lists. The caller
// gets a pointer to the embedded info part, or null if the allocation fails.
t_objectinfo *make_entry(t_dictionary *d) {
  auto *e = (t_iconpalette_objectinfo *)object_alloc(s_iconpalette_objectinfo);
  if (!e) return nullptr;
  // The presets matter: a key that the dictionary lacks leaves its variable null, and the
  // fallbacks below depend on that.
  t_symbol *name = nullptr, *digest = nullptr, *pic = nullptr, *caption = nullptr, *action = nullptr;
  t_qor_int flags = 0;
  dictionary_getsym(d, gensym("name"), &name);
  dictionary_getsym(d, gensym("digest"), &digest);
  dictionary_getlong(d, gensym("flags"), &flags);
  if (flags & OBJDATA_FLAG_PALETTE) {  // the catalogue gives the palette keys only then
    dictionary_getsym(d, gensym("pic"), &pic);
    dictionary_getsym(d, gensym("palette_caption"), &caption);
    dictionary_getsym(d, gensym("palette_action"), &action);
  }
  e->info.name = name ? name : empty();
  e->info.dragrole = gensym("object");
  e->info.digest = digest ? digest : empty();
  // Stores the pointer itself, not a copy, so the catalogue's dictionary has to outlive the entry.
  e->info.dict = d;
  e->pic = pic;
  // Name "foo" with caption "Foo" and no action shows "Foo" and acts as "foo". With neither key
  // both are "foo". With an action alone, the action is the caption shown and the name becomes the
  // action.
  if (caption) {
    e->caption = caption;
    e->action = action ? action : e->info.name;  // a caption without an action: the name
  } else {
    e->caption = action ? action : e->info.name;
    e->action = e->info.name;
  }
  return &e->info;
}

// The component exists just while there is a view, hence the test. treeHasChanged makes the tree
// view work out its item sizes again, which a plain repaint would not do.
void relayout(t_iconpalette *x) {
  if (ContainedComponent *c = iconpalette_component(x)) {
    c->getTreeView().getRootItem()->treeHasChanged();
    c->repaint();
  }
  jbox_redraw(&x->box);
}

t_qor_err iconpalette_notify(t_iconpalette *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  return jbox_notify(&x->box, s, msg, sender, data);
}

void iconpalette_nothing(t_iconpalette *, t_object *) {}

// Creates the component for a view and passes it over with "setcontainedcomponent". The palette
// keeps a SafePointer to it, which turns null by itself once the component is deleted.
void iconpalette_newpatcherview(t_iconpalette *x, t_object *view) {
  auto *c = new ContainedComponent(x);
  c->setVisible(true);
  *x->component = c;
  if (view) object_method(view, gensym("setcontainedcomponent"), x, c);
}

void iconpalette_freepatcherview(t_iconpalette *x, t_object *) {
  // The disclosure states are saved first, because after the pointer is cleared the palette can no
  // longer reach the component. The component is not deleted here.
  if (ContainedComponent *c = iconpalette_component(x)) c->saveCategoryDisclosureStates();
  *x->component = nullptr;
}

// Values go by position, so the array order is the message's order: 32 and 10 set iconsize and
// fontsize and leave the other five alone, while values past the seventh are ignored. The
// parameters are shared by all palettes, but just the one receiving the message is laid out again.
void iconpalette_setparams(t_iconpalette *x, t_symbol *, long ac, t_atom *av) {
  IconPaletteParams &p = iconpalette_params();
  float *fields[] = {&p.iconsize, &p.fontsize, &p.horizmargin, &p.topmargin, &p.label_margin,
                     &p.textselectionborder, &p.iconselectionborder};
  for (long i = 0; i < ac && i < 7; i++) *fields[i] = (float)atom_getfloat(av + i);
  relayout(x);
}

// Values below 1 become 1, so 0 or -5 both give 1. With a single argument the height is kept.
void iconpalette_size(t_iconpalette *x, t_symbol *, long ac, t_atom *av) {
  if (ac > 0) x->xsize = std::max<t_qor_int>(1, atom_getlong(av));
  if (ac > 1) x->ysize = std::max<t_qor_int>(1, atom_getlong(av + 1));
  relayout(x);
}

// Sends the "size" message rather than writing the fields, so that the attribute setters get the
// same clamping and relayout as a direct message. iconpalette_size writes the fields itself, so
// the setters are not entered again.
void send_size(t_iconpalette *x, t_qor_int w, t_qor_int h) {
  t_atom a[2];
  atom_setlong(a, w);
  atom_setlong(a + 1, h);
  object_method_typed(x, gensym("size"), 2, a, nullptr);
}

t_qor_err iconpalette_setxsize(t_iconpalette *x, t_object *, t_qor_int ac, t_atom *av) {
  // Passes the current height along, as the message takes both values by position.
  if (ac > 0) send_size(x, atom_getlong(av), x->ysize);
  return QOR_ERR_NONE;
}

t_qor_err iconpalette_setysize(t_iconpalette *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac > 0) send_size(x, x->xsize, atom_getlong(av));
  return QOR_ERR_NONE;
}

t_symbol *iconpalette_getname(t_iconpalette *x, t_symbol **name) {
  if (name) *name = x->selectedname;
  return x->selectedname;
}

void iconpalette_getcategories(t_iconpalette *x, long *count, t_symbol ***names) {
  catinfo_getcategories(x->categories, x->categorycount, count, names);
}

void iconpalette_scrolltocategory(t_iconpalette *x, t_symbol *category) {
  if (ContainedComponent *c = iconpalette_component(x)) c->scrollToCategory(category);
}

// Order matters: the disclosure states are saved while the tree still shows the old categories,
// then the lists are replaced, then the tree is built from the new ones. Without a component the
// lists are still rebuilt.
void iconpalette_performfilter(t_iconpalette *x, t_objdata_test test, void *context, t_qor_int flags,
                               long numkinds, struct _querykind **kinds) {
  t_hashtab *pass = objdata_performfilter(test, context, flags, numkinds, kinds);
  ContainedComponent *c = iconpalette_component(x);
  // A fresh component is skipped, so its states do not replace those saved before.
  if (c && !c->isFresh()) c->saveCategoryDisclosureStates();
  catinfo_rebuild(pass, make_entry, &x->categories, &x->categorycount);
  if (c) c->regenerateTree();
}

void iconpalette_disclosecategory(t_iconpalette *x, t_symbol *category) {
  ContainedComponent *c = iconpalette_component(x);
  if (!c) return;
  // No category, or an empty name, opens all sections; any other name opens that section alone.
  if (!category || category == empty()) c->discloseAllSections();
  else c->discloseOnlySection(category);
}

void iconpalette_dragobjectcreated(t_iconpalette *x, t_object *box) {
  object_notify(x, gensym("dragobjectcreated"), box);
}

// Passes the action on as a notice to the objects attached to the palette. iconpalette_altclick
// gets here by sending the message of the same name.
void iconpalette_iconaltclicked(t_iconpalette *x, t_symbol *action) {
  object_notify(x, gensym("iconaltclicked"), action);
}

t_qor_int iconpalette_count(t_iconpalette *x) {
  ContainedComponent *c = iconpalette_component(x);
  return c ? (t_qor_int)c->getItemCount() : 0;
}

#define OFF(f) (long)offsetof(t_iconpalette, f)
// Just xsize and ysize have setters, because a change to them needs clamping and a new layout.
const t_docs_attr kAttrs[] = {
    {"dragrole", "symbol", 1, OFF(dragrole), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"xsize", "long", 1, OFF(xsize), nullptr, M(iconpalette_setxsize), 0, 0, nullptr, nullptr, nullptr, "68",
     nullptr},
    {"ysize", "long", 1, OFF(ysize), nullptr, M(iconpalette_setysize), 0, 0, nullptr, nullptr, nullptr, "54",
     nullptr},
    {"fontname", "symbol", 1, OFF(fontname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"selectedname", "symbol", 1, OFF(selectedname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {"scrollpos", "float64", 1, OFF(scrollpos), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

void *iconpalette_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_iconpalette *)object_alloc(s_iconpalette_class);
  if (!x) return nullptr;
  // Made before jbox_new and the attributes, so that iconpalette_free, after a failure, and the
  // size setters, through relayout, find it in place.
  x->component = new juce::Component::SafePointer<ContainedComponent>();
  if (jbox_new(&x->box, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  // Defaults come before attr_dictionary_process, so that values saved in the dictionary win over
  // them. The two numbers repeat the defaults given in kAttrs and should change together.
  x->xsize = 68;
  x->ysize = 54;
  x->selectedname = empty();
  x->dragrole = gensym("object");
  attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void iconpalette_free(t_iconpalette *x) {
  // Deletes the SafePointer holder, not the component it refers to.
  delete x->component;
  catinfo_freelist(x->categories, x->categorycount);
  x->categories = nullptr;
  x->categorycount = 0;
  jbox_free(&x->box);
}

}  // namespace

// One static instance, built at the first call and returned by reference, so that what
// iconpalette_setparams writes is seen by every palette.
IconPaletteParams &iconpalette_params() {
  static IconPaletteParams p;
  return p;
}

// Null in two cases: the holder is not there, or the component it pointed to has been deleted.
// Callers have to test the result.
ContainedComponent *iconpalette_component(t_iconpalette *x) {
  return x->component ? x->component->getComponent() : nullptr;
}

// Clamps again when reading, so callers get at least 1 even if the field was not written through
// iconpalette_size.
int iconpalette_xsize(t_iconpalette *x) { return (int)std::max<t_qor_int>(1, x->xsize); }
int iconpalette_ysize(t_iconpalette *x) { return (int)std::max<t_qor_int>(1, x->ysize); }

void iconpalette_altclick(t_iconpalette *x, t_symbol *action) {
  object_method(x, gensym("iconaltclicked"), action);
}

void iconpalette_initclass(void) {
  if (s_iconpalette_class) return;
  // Has no constructor, as make_entry allocates the entries directly; the class must therefore be
  // registered before the first "performfilter".
  t_class *e = class_new("iconpalette_objectinfo", nullptr, nullptr, sizeof(t_iconpalette_objectinfo), nullptr, 0);
  class_addmethod(e, M(entry_getname), "getname", A_CANT, 0);
  // The offset is counted from t_objectinfo, although the objects are t_iconpalette_objectinfo, so
  // info has to stay at the start of that struct.
  class_addattr(e, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_objectinfo, dragrole)));
  class_register(gensym("nobox"), e);
  s_iconpalette_objectinfo = e;

  t_class *c =
      class_new("iconpalette", M(iconpalette_new), M(iconpalette_free), sizeof(t_iconpalette), nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  class_addmethod(c, M(iconpalette_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(iconpalette_nothing), "patcherview_vis", A_CANT, 0);
  class_addmethod(c, M(iconpalette_nothing), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, M(iconpalette_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, M(iconpalette_freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(c, M(iconpalette_setparams), "params", A_GIMME, 0);
  class_addmethod(c, M(iconpalette_size), "size", A_GIMME, 0);
  class_addmethod(c, M(iconpalette_getname), "getname", A_CANT, 0);
  class_addmethod(c, M(iconpalette_getcategories), "getcategories", A_CANT, 0);
  class_addmethod(c, M(iconpalette_scrolltocategory), "scrolltocategory", A_CANT, 0);
  class_addmethod(c, M(iconpalette_performfilter), "performfilter", A_CANT, 0);
  class_addmethod(c, M(iconpalette_disclosecategory), "disclosecategory", A_CANT, 0);
  class_addmethod(c, M(iconpalette_dragobjectcreated), "dragobjectcreated", A_CANT, 0);
  class_addmethod(c, M(iconpalette_iconaltclicked), "iconaltclicked", A_CANT, 0);
  class_addmethod(c, M(iconpalette_count), "count", A_CANT, 0);
  docs_addattrs(c, kAttrs, sizeof kAttrs / sizeof kAttrs[0]);
  docs_box_defaultsize(c, 100, 100);
  class_register(gensym("box"), c);
  // Set last, since this pointer is also the guard at the top that turns repeated calls into
  // no-ops.
  s_iconpalette_class = c;
}
