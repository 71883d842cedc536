// The category list's component and model: sections are the box's category
// records, rows their entries; the open states survive views by name.
#include "docs/obc_view.h"

#include "core/objects/attr_typed.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate_string.h"
#include "docs/listview.h"
#include "docs/obc_private.h"
#include "graphics/qor_lookandfeel.h"

namespace {

// Open states by header name, shared by every list view until quit.
t_hashtab *s_obc_opentab = nullptr;

// Used both for the count the list box shows by default and for the "10 of" in the title, so the
// two cannot drift apart.
constexpr int kDefaultRows = 10;

// A section handle is the address of a record in the box's categories array. It goes stale at the
// next rebuild, so it must not be kept across a filter.
t_catinfo *cat(void *section) { return (t_catinfo *)section; }

// Gives null for a null section, for a negative row and for a row at or past the filled count, so
// callers need test just the result.
t_objectinfo *entry_at(void *section, int row) {
  t_catinfo *c = cat(section);
  return c && row >= 0 && row < c->filled ? c->entries[row] : nullptr;
}

}  // namespace

// ---- Model ----------------------------------------------------------------------------

ObjectsByCategory::ObjectsByCategory(t_obc *o) : x(o) {}

ObjectsByCategory::~ObjectsByCategory() {
  if (lastDrag) object_free(lastDrag);
}

// Clears the pointer as well as freeing the drag, because the destructor and the next call would
// otherwise free it again.
void ObjectsByCategory::forgetDrag() {
  if (lastDrag) object_free(lastDrag);
  lastDrag = nullptr;
}

int ObjectsByCategory::getNumSections() { return (int)x->categorycount; }

void *ObjectsByCategory::getSectionAtIndex(int i) {
  return i >= 0 && i < x->categorycount ? x->categories + i : nullptr;
}

bool ObjectsByCategory::isSectionOpen(void *s) { return cat(s)->open != 0; }

// The notification is sent even when the flag keeps its value, and restoreCategoryOpennessStates
// comes through here too, once per category with a stored state.
void ObjectsByCategory::sectionSetOpen(void *s, bool open) {
  cat(s)->open = open;
  object_notify(x, gensym("countchanged"), nullptr);
}

bool ObjectsByCategory::sectionShowsAll(void *s) { return cat(s)->showsall != 0; }

void ObjectsByCategory::sectionSetShowsAll(void *s, bool all) {
  cat(s)->showsall = all;
  object_notify(x, gensym("countchanged"), nullptr);
}

// A category without entries has no header, so it vanishes from the list although its record
// remains.
bool ObjectsByCategory::isSectionHeaderVisible(void *s) { return cat(s)->filled > 0; }

int ObjectsByCategory::getNumRowsForSection(void *s) { return (int)cat(s)->filled; }

juce::String ObjectsByCategory::getSectionHeaderName(void *s) { return listview_text(cat(s)->name); }

int ObjectsByCategory::getSectionDefaultShowingItemCount(void *) { return kDefaultRows; }

void ObjectsByCategory::getSectionItem(void *s, int row, juce::Image &icon, juce::String &text,
                                       juce::String &description) {
  // The outputs are blanked first, so a row out of range yields an empty item and not what the
  // caller passed in.
  icon = {};
  text.clear();
  description.clear();
  t_objectinfo *e = entry_at(s, row);
  if (!e) return;
  text = listview_text(e->name);
  // Must run before the digest is read, as it gets the chance to fill in one the entry was made
  // without.
  objectinfo_lookupdigest(e);
  if (e->digest) description = listview_text(e->digest);
  icon = listview_kindicon(gensym("object"));
}

void ObjectsByCategory::sectionItemClicked(void *s, int row, const juce::MouseEvent &e) {
  // The selection is updated first, so whoever receives "iconaltclicked" already finds
  // selectedname on the clicked row.
  selectedRowsChangedInSection(s, row);
  t_objectinfo *entry = entry_at(s, row);
  if (entry && e.mods.isAltDown()) object_notify(x, gensym("iconaltclicked"), entry->name);
}

// Neither section nor row is passed on: "makeone" is about the object held in selectedname.
void ObjectsByCategory::sectionItemDoubleClicked(void *, int, const juce::MouseEvent &) {
  object_notify(x, gensym("action"), gensym("makeone"));
}

void ObjectsByCategory::selectedRowsChangedInSection(void *s, int row) {
  // A row out of range leaves the attribute as it was; clearing it is left to the filter pass.
  if (t_objectinfo *e = entry_at(s, row)) object_attr_setsym(x, gensym("selectedname"), e->name);
}

bool ObjectsByCategory::paintSectionRowItem(void *s, int row, juce::Graphics &g, int width, int height,
                                            bool selected) {
  listview_paintrow(*this, s, row, g, width, height, selected);
  return true;
}

// With 57 entries and showsall off the count reads "10 of 57". Exactly 10 entries read "10", since
// nothing is held back.
juce::String ObjectsByCategory::getSectionTitle(void *s) {
  const t_catinfo *c = cat(s);
  juce::String count = juce::String(c->filled);
  if (!c->showsall && c->filled > kDefaultRows)
    count = juce::String(kDefaultRows) + String_tr(" of ") + juce::String(c->filled);
  return listview_text(c->name) + " (" + count + ")";
}

bool ObjectsByCategory::paintSectionHeader(void *s, juce::Graphics &g, int width, int height, bool selected) {
  const t_catinfo *c = cat(s);
  const juce::String right = sectionShowsMoreOrLess(s) ? getSectionHeaderShowMoreText(s) : juce::String();
  QorLookAndFeel::paintSectionHeader(g, width, height, selected, getSectionTitle(s), true, c->open != 0,
                                     getSectionHeaderFont(s), right, c->filled > 0 && c->open);
  return true;
}

int ObjectsByCategory::getRowHeight() { return 22; }

bool ObjectsByCategory::getSelectionIsCircular() { return false; }

// Describes the first row of the selection, even when several are selected. An empty selection or
// a bad row gives an empty string and leaves the last drag in place.
juce::String ObjectsByCategory::getSectionDragSourceDescription(void *s, const juce::SparseSet<int> &rows) {
  if (rows.isEmpty() || rows[0] < 0) return {};
  t_objectinfo *e = entry_at(s, rows[0]);
  return e ? listview_drag(&lastDrag, &e->ob) : juce::String();
}

// ---- Component ------------------------------------------------------------------------

ObjectsByCategoryComponent::ObjectsByCategoryComponent(t_obc *o) : x(o) {
  // The model is made first because the list box is handed its raw pointer.
  model = std::make_unique<ObjectsByCategory>(x);
  list = listview_newlist(*this, model.get());
  fresh = true;
}

ObjectsByCategoryComponent::~ObjectsByCategoryComponent() {
  // Reverse of the construction order: the list box still points at the model and has to go before
  // it.
  list.reset();
  model.reset();
}

void ObjectsByCategoryComponent::resized() { list->setBounds(getLocalBounds()); }

void ObjectsByCategoryComponent::discloseAllCategories() {
  for (long i = 0; i < x->categorycount; i++) list->setHeaderOpen(x->categories + i, true);
}

// Opens the named category and closes the others, so a name that matches none closes everything.
void ObjectsByCategoryComponent::discloseCategory(t_symbol *category) {
  for (long i = 0; i < x->categorycount; i++)
    list->setHeaderOpen(x->categories + i, x->categories[i].name == category);
}

// Passes the table's address, so the table can be created at the first save. States are keyed by
// name because the records themselves do not outlive a rebuild.
void ObjectsByCategoryComponent::saveCategoryOpennessStates() {
  for (long i = 0; i < x->categorycount; i++)
    catinfo_storeopen(&s_obc_opentab, x->categories[i].name, x->categories[i].open);
}

void ObjectsByCategoryComponent::restoreCategoryOpennessStates() {
  if (!s_obc_opentab) return;
  for (long i = 0; i < x->categorycount; i++) {
    const t_qor_int open = catinfo_lookupopen(s_obc_opentab, x->categories[i].name);
    // A negative answer means no state is stored for this name, and the section keeps the flag it
    // has.
    if (open >= 0) model->sectionSetOpen(x->categories + i, open != 0);
  }
}
