// The icon view's tree: category headers over rows of icon grids, the
// selection of one icon across rows, keys, clicks and drags.
#include <algorithm>

#include "core/objects/attr_typed.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/iconpalette_private.h"
#include "docs/listview.h"
#include "graphics/qor_lookandfeel.h"

namespace {

// Open states by category name, shared by every icon view until quit.
t_hashtab *s_iconpalette_openness_hashtab = nullptr;

t_symbol *sym_of(const juce::String &s) { return gensym(s.toRawUTF8()); }

// Gives the direction codes of moveSelection, or 0 for a key that is not an arrow.
int direction_of(const juce::KeyPress &key) {
  const int code = key.getKeyCode();
  if (code == juce::KeyPress::upKey) return 1;
  if (code == juce::KeyPress::downKey) return 2;
  if (code == juce::KeyPress::leftKey) return 3;
  if (code == juce::KeyPress::rightKey) return 4;
  return 0;
}

}  // namespace

// ---- Headers --------------------------------------------------------------------------

ContainerItem::ContainerItem(const juce::String &n, t_iconpalette *o, juce::TreeView *t) : name(n), x(o), tree(t) {}

ContainerItem::~ContainerItem() = default;

bool ContainerItem::mightContainSubItems() { return true; }

juce::String ContainerItem::getUniqueName() const { return name; }

// Opening or closing a header changes getItemCount, which skips closed sections, so the box's
// clients are told.
void ContainerItem::itemOpennessChanged(bool) { object_notify(x, gensym("countchanged"), nullptr); }

int ContainerItem::getItemWidth() const { return -1; }

int ContainerItem::getItemHeight() const { return 22; }

void ContainerItem::paintItem(juce::Graphics &g, int width, int height) {
  QorLookAndFeel::paintSectionHeader(g, width, height, isSelected(), name, false, false,
                                     juce::Font("Arial", 13.0f, juce::Font::bold), {},
                                     isOpen() && getNumSubItems() > 0);
}

void ContainerItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour, bool) {
  juce::Graphics::ScopedSaveState saved(g);
  g.setOrigin(area.getTopLeft().toInt());
  const int w = (int)area.getWidth(), h = (int)area.getHeight();
  QorLookAndFeel::fillHeaderBackground(g, w, h, isSelected(), true);
  QorLookAndFeel::drawDisclosureTriangle(g, isSelected() ? juce::Colours::white : juce::Colour(60, 60, 60), w, h,
                                         isOpen());
}

// Selecting a header drops the selected icon of every row: null matches no row, so none is kept.
// Losing the selection changes nothing.
void ContainerItem::itemSelectionChanged(bool isNowSelected) {
  if (!isNowSelected || !tree) return;
  if (auto *root = dynamic_cast<ContainerItem *>(tree->getRootItem())) root->updateSelection(nullptr);
}

// Sets the index directly instead of calling selectionChanged, which would call back into this
// function.
void ContainerItem::updateSelection(PaletteItem *keep) {
  for (int i = 0; i < getNumSubItems(); i++) {
    juce::TreeViewItem *sub = getSubItem(i);
    if (auto *row = dynamic_cast<PaletteItem *>(sub)) {
      if (row != keep) row->setSelected(-1);
      row->repaintItem();
    } else if (auto *header = dynamic_cast<ContainerItem *>(sub)) {
      header->updateSelection(keep);
    }
  }
}

// ---- Icon rows ------------------------------------------------------------------------

PaletteItem::PaletteItem(const juce::String &n, std::unique_ptr<Category> c, t_iconpalette *o)
    : name(n), category(std::move(c)), x(o) {}

PaletteItem::~PaletteItem() {
  if (lastDrag) object_free(lastDrag);
}

bool PaletteItem::mightContainSubItems() { return false; }

// The doubled name tells the row apart from its header, which bears the same category name.
juce::String PaletteItem::getUniqueName() const { return name + name; }

int PaletteItem::getItemWidth() const { return -1; }

int PaletteItem::getItemHeight() const {
  int columns = 0, rows = 0;
  getIconGrid(columns, rows);
  // The height follows from the width through the wrapping: 10 icons in 3 columns of cells 60 high
  // need 4 rows, so 4 * 60 + 8 = 248.
  return rows * iconpalette_ysize(x) + 8;
}

void PaletteItem::getIconGrid(int &columns, int &rows, int width) const {
  columns = rows = 0;
  if (width < 0) {
    // Outside a tree there is no width to measure, and the grid stays 0 by 0.
    if (!getOwnerView()) return;
    width = getItemPosition(false).getWidth();
  }
  const int n = category->icons.size();
  columns = width / iconpalette_xsize(x);
  // A width below one cell still gets one column, which also keeps callers from dividing by zero.
  if (columns == 0) {
    columns = 1;
    rows = n;
  } else {
    // Rounds up, so a partly filled last row counts: (10 + 3 - 1) / 3 = 4.
    rows = (n + columns - 1) / columns;
  }
}

// Uses the width last painted, so the cells match what is on screen. With 3 columns of 80 by 60
// cells, index 7 is column 1 of row 2, at (80, 120).
juce::Rectangle<float> PaletteItem::cellOf(int index) const {
  int columns = 0, rows = 0;
  getIconGrid(columns, rows, paintedWidth);
  const int xs = iconpalette_xsize(x), ys = iconpalette_ysize(x);
  return {(float)(index % columns * xs), (float)(index / columns * ys), (float)xs, (float)ys};
}

void PaletteItem::paintItem(juce::Graphics &g, int width, int height) {
  if (width == 0 || height == 0) return;
  paintedWidth = width;
  g.fillAll(juce::Colour(232, 232, 232));
  // The selected icon waits until last because its highlight and unclamped label can reach over
  // neighbouring cells.
  for (int i = 0; i < category->icons.size(); i++)
    if (i != selected) category->icons[i]->drawWithinBounds(g, cellOf(i), false);
  if (selected >= 0 && selected < category->icons.size())
    category->icons[selected]->drawWithinBounds(g, cellOf(selected), true);
}

int PaletteItem::findIcon(juce::Point<int> at) const {
  if (at.x < 0 || at.y < 0) return -1;
  int columns = 0, rows = 0;
  getIconGrid(columns, rows, paintedWidth);
  const int row = at.y / iconpalette_ysize(x), column = at.x / iconpalette_xsize(x);
  const int index = column + columns * row;
  // Without the column test the strip right of the grid would hit the next row: at width 250 with
  // cells 80 wide there are 3 columns, and x 245 gives column 3.
  return column < columns && index < category->icons.size() ? index : -1;
}

// A hit on the icon or label selects it; a click on the blank part of a cell deselects, and tells
// the other rows even if nothing was selected here. Beyond the cells a click matters only when
// this row has a selection to drop.
void PaletteItem::itemClicked(const juce::MouseEvent &e) {
  const juce::Point<int> at = e.getPosition();
  const int hit = findIcon(at);
  if (hit >= 0 && category->icons[hit]->iconClicked(at.toFloat(), cellOf(hit))) {
    if (selected != hit) {
      selected = hit;
      selectionChanged();
    }
    if (e.mods.isAltDown()) notifyAltClick();
  } else if (hit >= 0 || selected != -1) {
    selected = -1;
    selectionChanged();
  }
}

void PaletteItem::itemDoubleClicked(const juce::MouseEvent &e) {
  const int hit = findIcon(e.getPosition());
  // The clicks before this have set the selection, so a double-click on the blank part of a cell
  // finds nothing selected and makes nothing.
  if (hit >= 0 && hit == selected) object_notify(x, gensym("action"), gensym("makeone"));
}

void PaletteItem::itemSelectionChanged(bool) {}

juce::var PaletteItem::getDragSourceDescription() { return {}; }

juce::String PaletteItem::describeDrag() {
  // The row owns lastDrag: listview_drag frees the earlier drag when it stores a new one, and the
  // destructor frees the last.
  return selected < 0 ? juce::String() : listview_drag(&lastDrag, &x->box.b_ob);
}

juce::Image PaletteItem::getDragImage(juce::Point<int> &offset) {
  if (selected < 0 || selected >= category->icons.size()) return {};
  offset = {-10, -8};
  return category->icons[selected]->getImage(iconpalette_xsize(x), iconpalette_ysize(x));
}

// Does nothing without a drag container above the tree or without a selected icon, for which
// describeDrag gives the empty text. The tree, not the row, is the source component, as a tree
// item is no component.
void PaletteItem::startIconDrag(const juce::MouseEvent &e) {
  juce::TreeView *tree = getOwnerView();
  auto *container = tree ? juce::DragAndDropContainer::findParentDragContainerFor(tree) : nullptr;
  if (!container) return;
  const juce::String text = describeDrag();
  if (text.isEmpty()) return;
  juce::Point<int> offset;
  const juce::Image image = getDragImage(offset);
  container->startDragging(text, tree, juce::ScaledImage(image), true, &offset, &e.source);
}

// Makes this row the only one with a selected icon, then stores that icon's action in the box's
// "selectedname", or the empty symbol when nothing is selected. Call it after selected has its new
// value; outside a tree it does nothing.
void PaletteItem::selectionChanged() {
  juce::TreeView *tree = getOwnerView();
  if (!tree) return;
  if (auto *root = dynamic_cast<ContainerItem *>(tree->getRootItem())) root->updateSelection(this);
  repaintItem();
  t_symbol *name = selected >= 0 ? category->icons[selected]->getAction() : gensym("");
  object_attr_setsym(x, gensym("selectedname"), name);
}

void PaletteItem::notifyAltClick() {
  if (selected >= 0) iconpalette_altclick(x, category->icons[selected]->getAction());
}

// False means the key would leave the grid at the top or bottom, and the selection stays as it
// was. The grid is taken at the row's present width, not the painted one.
bool PaletteItem::moveSelection(int direction) {
  int columns = 0, rows = 0;
  getIconGrid(columns, rows);
  const int n = category->icons.size(), before = selected;
  int s = selected;
  bool handled = true;
  if (s == -1) {
    // Up enters at the first icon of the last row: with 10 icons in 3 columns that is index 9.
    // Down enters at index 0.
    if (direction == 1) s = std::max(0, (rows - 1) * columns);
    else if (direction == 2) s = 0;
  } else if (direction == 1) {
    if (s < columns) handled = false;
    else s -= columns;
  } else if (direction == 2) {
    // Moving down into a short last row stops at its last icon: with 10 icons in 3 columns, index
    // 8 goes to min(11, 9) = 9.
    if (s / columns >= rows - 1) handled = false;
    else s = std::min(s + columns, n - 1);
  } else if (direction == 3) {
    // Left and right stay within their row; at its edge the key counts as handled but moves
    // nothing.
    if (columns >= 2 && s % columns != 0) s -= 1;
  } else if (direction == 4) {
    if (columns >= 2 && s % columns != columns - 1) s = std::min(s + 1, n - 1);
  }
  selected = n > 0 ? s : -1;
  if (handled && (selected != before || before == -1)) selectionChanged();
  return handled;
}

// ---- Component ------------------------------------------------------------------------

ContainedComponent::ContainedComponent(t_iconpalette *o) : x(o) { showTreeView(); }

// The tree keeps only a plain pointer to the root, so the root is detached before it is deleted,
// and the tree goes last.
ContainedComponent::~ContainedComponent() {
  tree->removeMouseListener(this);
  tree->setRootItem(nullptr);
  root.reset();
  tree.reset();
}

void ContainedComponent::showTreeView() {
  tree = std::make_unique<juce::TreeView>(juce::String());
  addAndMakeVisible(*tree);
  root = std::make_unique<ContainerItem>("root", x, tree.get());
  root->setLinesDrawnForSubItems(false);
  tree->setIndentSize(24);
  tree->setDefaultOpenness(true);
  tree->setRootItemVisible(false);
  tree->setMultiSelectEnabled(false);
  // The component takes the keys instead of the tree, so keyPressed can steer the icon selection
  // first.
  tree->setWantsKeyboardFocus(false);
  tree->setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
  setWantsKeyboardFocus(true);
  tree->setRootItem(root.get());
  // The true asks for events of nested children too, since presses land on components inside the
  // tree.
  tree->addMouseListener(this, true);
  // resized uses both tree and root, so it can run only once both exist.
  resized();
  root->setOpen(true);
  regenerateTree();
  // Set again here because regenerateTree has just cleared it; the next rebuild makes isFresh
  // false.
  fresh = true;
}

void ContainedComponent::paint(juce::Graphics &) {}

void ContainedComponent::resized() {
  tree->setBounds(getLocalBounds());
  // A new width can change the number of columns, so the tree has to ask for the row heights
  // again.
  root->treeHasChanged();
}

ContainerItem *ContainedComponent::findHeader(const juce::String &name) {
  for (int i = 0; i < root->getNumSubItems(); i++)
    if (auto *header = dynamic_cast<ContainerItem *>(root->getSubItem(i)))
      if (header->getName() == name) return header;
  return nullptr;
}

long ContainedComponent::getItemCount() {
  long count = 0;
  for (int i = 0; i < root->getNumSubItems(); i++) {
    juce::TreeViewItem *header = root->getSubItem(i);
    if (!header->isOpen()) continue;
    for (int k = 0; k < header->getNumSubItems(); k++)
      if (auto *row = dynamic_cast<PaletteItem *>(header->getSubItem(k))) count += row->getCategory().icons.size();
  }
  return count;
}

void ContainedComponent::discloseAllSections() {
  for (int i = 0; i < root->getNumSubItems(); i++) root->getSubItem(i)->setOpen(true);
  root->treeHasChanged();
}

// Headers that do not match are closed, so an unknown category closes them all and scrolls
// nowhere.
void ContainedComponent::discloseOnlySection(t_symbol *category) {
  const juce::String name = listview_text(category);
  ContainerItem *match = nullptr;
  for (int i = 0; i < root->getNumSubItems(); i++) {
    auto *header = dynamic_cast<ContainerItem *>(root->getSubItem(i));
    const bool open = header && header->getName() == name;
    root->getSubItem(i)->setOpen(open);
    if (open && !match) match = header;
  }
  if (match) tree->scrollToKeepItemVisible(match);
  root->treeHasChanged();
}

void ContainedComponent::saveCategoryDisclosureStates() {
  for (int i = 0; i < root->getNumSubItems(); i++)
    if (auto *header = dynamic_cast<ContainerItem *>(root->getSubItem(i)))
      catinfo_storeopen(&s_iconpalette_openness_hashtab, sym_of(header->getName()), header->isOpen());
}

void ContainedComponent::restoreCategoryDisclosureStates() {
  if (!s_iconpalette_openness_hashtab) return;
  for (int i = 0; i < root->getNumSubItems(); i++)
    if (auto *header = dynamic_cast<ContainerItem *>(root->getSubItem(i))) {
      const t_qor_int open = catinfo_lookupopen(s_iconpalette_openness_hashtab, sym_of(header->getName()));
      // A negative answer leaves the header as it is, open by the tree's default.
      if (open >= 0) header->setOpen(open != 0);
    }
}

void ContainedComponent::scrollToCategory(t_symbol *category) {
  if (ContainerItem *header = findHeader(listview_text(category)))
    tree->getViewport()->setViewPosition(0, header->getItemPosition(false).getY());
}

// Clearing deletes the old headers and rows, so pointers to them must not be kept across this
// call. Open states come back only from the shared table; to survive a rebuild they must be saved
// beforehand.
void ContainedComponent::regenerateTree() {
  root->clearSubItems();
  for (long i = 0; i < x->categorycount; i++) {
    const t_catinfo &c = x->categories[i];
    auto category = std::make_unique<Category>();
    category->name = listview_text(c.name);
    for (long k = 0; k < c.filled; k++) {
      // The cast requires that each entry was allocated as the larger icon view record.
      auto *e = (t_iconpalette_objectinfo *)c.entries[k];
      // Written into the catalogue entry itself, so the fallback is still there at the next
      // rebuild.
      if (!e->pic) e->pic = gensym("newobj.svg");
      category->icons.add(new PaletteIcon(e->caption, e->action, e->info.digest, e->pic));
    }
    // Copied because the category is moved into the row below while its name is still needed.
    const juce::String name = category->name;
    auto *header = new ContainerItem(name, x, tree.get());
    header->setLinesDrawnForSubItems(false);
    root->addSubItem(header);
    header->addSubItem(new PaletteItem(name, std::move(category), x));
  }
  restoreCategoryDisclosureStates();
  root->treeHasChanged();
  tree->getViewport()->setViewPosition(0, 0);
  fresh = false;
}

bool ContainedComponent::keyPressed(const juce::KeyPress &key) {
  juce::TreeViewItem *item = tree->getSelectedItem(0);
  if (dynamic_cast<ContainerItem *>(item)) return containerItemKeyPressed(key);
  if (auto *row = dynamic_cast<PaletteItem *>(item)) return paletteItemKeyPressed(row, key, true);
  return tree->keyPressed(key);
}

bool ContainedComponent::paletteItemKeyPressed(PaletteItem *row, const juce::KeyPress &key, bool passOn) {
  const int direction = direction_of(key);
  if (!direction) return false;
  if (row->moveSelection(direction)) return true;
  return passOn && tree->keyPressed(key);
}

// The tree moves first. If that lands on a row, the same key enters its grid, so Down from a
// header selects the first icon. passOn is false because the tree has already had this key.
bool ContainedComponent::containerItemKeyPressed(const juce::KeyPress &key) {
  const bool handled = tree->keyPressed(key);
  if (auto *row = dynamic_cast<PaletteItem *>(tree->getSelectedItem(0))) return paletteItemKeyPressed(row, key, false);
  return handled;
}

void ContainedComponent::mouseDown(const juce::MouseEvent &) { dragging = false; }

void ContainedComponent::mouseDrag(const juce::MouseEvent &e) {
  // The flag allows one drag start per press, until mouseDown clears it; movements under 5 pixels
  // still count as a click.
  if (dragging || e.getDistanceFromDragStart() < 5 || e.mods.isPopupMenu()) return;
  dragging = true;
  // The row is found from where the button went down, in tree coordinates, as the pointer may have
  // left it since.
  const juce::MouseEvent local = e.getEventRelativeTo(tree.get());
  if (auto *row = dynamic_cast<PaletteItem *>(tree->getItemAt(local.getMouseDownY()))) row->startIconDrag(e);
}
