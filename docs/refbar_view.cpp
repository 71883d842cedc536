// The reference list's model and component: sections are the refbar's
// categories, rows their marked entries.
#include "docs/refbar_view.h"

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/listview.h"
#include "docs/refbar.h"
#include "docs/refbar_private.h"
#include "graphics/qor_lookandfeel.h"

namespace {

// Answers the list box's questions straight from the refbar object. A section pointer handed out
// by getSectionAtIndex comes back as a void * in later calls, and cat turns it into a category
// again. Row counts and titles are read from markedcount at each call, so they follow the current
// marking. A click writes the selection into the object's attributes, while a double-click opens
// the entry.
constexpr int kDefaultRows = 10;

t_refbar_category *cat(void *section) { return (t_refbar_category *)section; }

}  // namespace

refbar::refbar(t_refbar *o) : x(o) {}

refbar::~refbar() {
  if (lastDrag) object_free(lastDrag);
}

int refbar::getNumSections() { return (int)x->categorycount; }

// Points into the categories array itself, so the result is good only while that array stays in
// place. An index out of range gives null.
void *refbar::getSectionAtIndex(int i) { return i >= 0 && i < x->categorycount ? x->categories + i : nullptr; }

bool refbar::isSectionOpen(void *s) { return cat(s)->open != 0; }

void refbar::sectionSetOpen(void *s, bool open) { cat(s)->open = open; }

bool refbar::sectionShowsAll(void *s) { return cat(s)->showsall != 0; }

void refbar::sectionSetShowsAll(void *s, bool all) { cat(s)->showsall = all; }

// A category without marked entries hides its header and reports 0 rows.
bool refbar::isSectionHeaderVisible(void *s) { return cat(s)->markedcount != 0; }

int refbar::getNumRowsForSection(void *s) { return (int)cat(s)->markedcount; }

juce::String refbar::getSectionHeaderName(void *s) { return listview_text(cat(s)->label); }

int refbar::getSectionDefaultShowingItemCount(void *) { return kDefaultRows; }

void refbar::getSectionItem(void *s, int row, juce::Image &icon, juce::String &text, juce::String &description) {
  // Cleared first, so a row without a marked entry comes back empty instead of keeping the
  // caller's old values.
  icon = {};
  text.clear();
  description.clear();
  t_objectinfo *e = refbar_getnthmarked(cat(s), row);
  if (!e) return;
  text = listview_text(e->name);
  // Object entries get their digest looked up only when a row is asked for; the next line then
  // reads the result.
  if (e->dragrole == gensym("object")) objectinfo_lookupdigest(e);
  if (e->digest) description = listview_text(e->digest);
  icon = listview_kindicon(e->dragrole);
}

// Takes the same path as a selection change, so both set the same attributes.
void refbar::sectionItemClicked(void *s, int row, const juce::MouseEvent &) { selectedRowsChangedInSection(s, row); }

void refbar::sectionItemDoubleClicked(void *s, int row, const juce::MouseEvent &) {
  if (t_objectinfo *e = refbar_getnthmarked(cat(s), row)) objectinfo_open(e);
}

void refbar::selectedRowsChangedInSection(void *s, int row) {
  t_objectinfo *e = refbar_getnthmarked(cat(s), row);
  if (!e) return;
  object_attr_setsym(x, gensym("selectedname"), e->name);
  // Category key first, then entry name: the sidebar's selecteditem reads the pair back in this
  // order when it is notified of the change.
  t_symbol *item[2] = {cat(s)->key, e->name};
  object_attr_setsym_array(x, gensym("selecteditem"), 2, item);
}

bool refbar::paintSectionRowItem(void *s, int row, juce::Graphics &g, int width, int height, bool selected) {
  listview_paintrow(*this, s, row, g, width, height, selected);
  return true;
}

juce::String refbar::getSectionTitle(void *s) {
  return listview_text(cat(s)->label) + " (" + juce::String(cat(s)->markedcount) + ")";
}

bool refbar::paintSectionHeader(void *s, juce::Graphics &g, int width, int height, bool selected) {
  const t_refbar_category *c = cat(s);
  const juce::String right = sectionShowsMoreOrLess(s) ? getSectionHeaderShowMoreText(s) : juce::String();
  QorLookAndFeel::paintSectionHeader(g, width, height, selected, getSectionTitle(s), true, c->open != 0,
                                     getSectionHeaderFont(s), right, c->open && c->markedcount > 0);
  return true;
}

int refbar::getRowHeight() { return 22; }

bool refbar::getSelectionIsCircular() { return false; }

bool refbar::getTopIsSelectable() { return false; }

juce::String refbar::getSectionDragSourceDescription(void *s, const juce::SparseSet<int> &rows) {
  // Only the first selected row is dragged.
  if (rows.isEmpty() || rows[0] < 0) return {};
  t_objectinfo *e = refbar_getnthmarked(cat(s), rows[0]);
  // lastDrag goes in by address; the object it holds at the end is freed by the destructor.
  return e ? listview_drag(&lastDrag, &e->ob) : juce::String();
}

refbarComponent::refbarComponent(t_refbar *x) {
  model = std::make_unique<refbar>(x);
  list = listview_newlist(*this, model.get());
}

refbarComponent::~refbarComponent() {
  // The list box was built on a raw pointer to the model, so it has to go first.
  list.reset();
  model.reset();
}

void refbarComponent::resized() { list->setBounds(getLocalBounds()); }
