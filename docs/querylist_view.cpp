// The query list's model and component: sections are the shared categories,
// rows their marked items.
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/listview.h"
#include "docs/querylist.h"
#include "docs/querylist_private.h"
#include "graphics/qor_lookandfeel.h"

namespace {

constexpr int kDefaultRows = 10;

// A section handle is the category address that getSectionAtIndex returned. The callers below use
// the result without a null test, so a handle must come from a valid index.
t_querylist_category *cat(void *section) { return (t_querylist_category *)section; }

// Patchers of the two abstraction kinds show the icon of patchers.
t_symbol *icon_kind(t_symbol *kind) {
  // Affects the choice of icon only; the item keeps its own kind for dragging.
  return kind == gensym("pfft_patcher") || kind == gensym("poly_patcher") ? gensym("patcher") : kind;
}

}  // namespace

QueryList::QueryList(t_querylist *o) : x(o) {}

// The model owns the last object made for a drag and the last made for a double click, and either
// may never have been made.
QueryList::~QueryList() {
  if (lastDrag) object_free(lastDrag);
  if (lastFakeDrag) object_free(lastFakeDrag);
}

int QueryList::getNumSections() { return (int)querylist_categorycount(); }

void *QueryList::getSectionAtIndex(int i) { return querylist_category(i); }

// The open and show-all states live in the shared category rather than in this model, so they
// outlast a view and are common to all boxes.
bool QueryList::isSectionOpen(void *s) { return cat(s)->open != 0; }

void QueryList::sectionSetOpen(void *s, bool open) { cat(s)->open = open; }

bool QueryList::sectionShowsAll(void *s) { return cat(s)->showsall != 0; }

void QueryList::sectionSetShowsAll(void *s, bool all) { cat(s)->showsall = all; }

// A category in which nothing passed the filter loses its header as well as its rows.
bool QueryList::isSectionHeaderVisible(void *s) { return cat(s)->shown != 0; }

// Rows number the marked items, not all items: with 3 of 40 marked the rows are 0 to 2, and row r
// is what querylist_getnthmarked returns for r.
int QueryList::getNumRowsForSection(void *s) { return (int)cat(s)->shown; }

juce::String QueryList::getSectionHeaderName(void *s) { return listview_text(cat(s)->name); }

int QueryList::getSectionDefaultShowingItemCount(void *) { return kDefaultRows; }

void QueryList::getSectionItem(void *s, int row, juce::Image &icon, juce::String &text, juce::String &description) {
  // Cleared first, so that a row without an item comes out blank instead of keeping what the
  // caller passed in.
  icon = {};
  text.clear();
  description.clear();
  t_objectinfo *e = querylist_getnthmarked(cat(s), row);
  if (!e) return;
  text = listview_text(e->name);
  // The digest is looked up only when a row is asked for, and must be looked up before the field
  // is read; it may still be null.
  objectinfo_lookupdigest(e);
  if (e->digest) description = listview_text(e->digest);
  icon = listview_kindicon(icon_kind(e->dragrole));
}

void QueryList::sectionItemClicked(void *s, int row, const juce::MouseEvent &) { selectedRowsChangedInSection(s, row); }

// Acts as a drag without the mouse: it makes the drag object for the item and sends it out with a
// "fakedrag" notification from the box. It has its own slot, so the object of a real drag in
// lastDrag is left alone.
void QueryList::sectionItemDoubleClicked(void *s, int row, const juce::MouseEvent &) {
  t_objectinfo *e = querylist_getnthmarked(cat(s), row);
  if (!e || listview_drag(&lastFakeDrag, &e->ob).isEmpty()) return;
  object_notify(x, gensym("fakedrag"), lastFakeDrag);
}

// Goes through the attribute rather than writing the field directly. When the row has no marked
// item, the previous selection stays.
void QueryList::selectedRowsChangedInSection(void *s, int row) {
  if (t_objectinfo *e = querylist_getnthmarked(cat(s), row)) object_attr_setsym(x, gensym("selectedname"), e->name);
}

bool QueryList::paintSectionRowItem(void *s, int row, juce::Graphics &g, int width, int height, bool selected) {
  listview_paintrow(*this, s, row, g, width, height, selected);
  return true;
}

juce::String QueryList::getSectionTitle(void *s) {
  return listview_text(cat(s)->name) + " (" + juce::String(cat(s)->shown) + ")";
}

bool QueryList::paintSectionHeader(void *s, juce::Graphics &g, int width, int height, bool selected) {
  // The text at the right is empty unless the section has more or fewer rows to offer.
  const juce::String right = sectionShowsMoreOrLess(s) ? getSectionHeaderShowMoreText(s) : juce::String();
  QorLookAndFeel::paintSectionHeader(g, width, height, selected, getSectionTitle(s), true, cat(s)->open != 0,
                                     getSectionHeaderFont(s), right, true);
  return true;
}

int QueryList::getRowHeight() { return 22; }

bool QueryList::getSelectionIsCircular() { return false; }

bool QueryList::getTopIsSelectable() { return false; }

juce::String QueryList::getSectionDragSourceDescription(void *s, const juce::SparseSet<int> &rows) {
  if (rows.isEmpty() || rows[0] < 0) return {};
  // Only the lowest selected row is dragged: with rows 2 and 5 selected, row 2 is used.
  t_objectinfo *e = querylist_getnthmarked(cat(s), rows[0]);
  return e ? listview_drag(&lastDrag, &e->ob) : juce::String();
}

QueryListComponent::QueryListComponent(t_querylist *x) {
  model = std::make_unique<QueryList>(x);
  // The list is given a raw pointer to the model, so the model has to exist first.
  list = listview_newlist(*this, model.get());
}

QueryListComponent::~QueryListComponent() {
  // The list goes before the model it points to.
  list.reset();
  model.reset();
}

void QueryListComponent::resized() { list->setBounds(getLocalBounds()); }
