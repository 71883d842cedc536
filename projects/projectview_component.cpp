// The project view's tree: header and item rows asking the model for every
// text, flag, menu and drop decision, and reporting clicks back to it.
#include "projects/projectview_component.h"

#include <stdint.h>
#include <string.h>

#include <set>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jfont_installed.h"
#include "patcher/jdrag.h"
#include "projects/filekind.h"
#include "ui/jmenu.h"

namespace projectview_ui {

namespace {

// Builds the rows of a project tree and turns painting, clicks, key presses and drags into
// messages to the model. regenerate() makes a row for each category and item; a row keeps its
// category reference and index and asks the model again at each paint. Drops go through ask_files
// or drag_of, and an accepted one ends in modelChanged() on the component. The set in live() lets
// forgetBox() and refreshAll() reach the components. Box and model are borrowed, so forgetBox()
// must run before the box is freed.
t_symbol *sym(const char *s) { return gensym(s); }

t_qor_int ask_long(t_object *model, const char *msg) {
  return model ? (t_qor_int)(intptr_t)object_method(model, sym(msg)) : 0;
}

std::set<ProjectViewComponent *> &live() {
  static std::set<ProjectViewComponent *> s;
  return s;
}

// "Arial" or the installed family standing for it, so that bold and italic rows keep their faces.
juce::Font row_font(int style) {
  static const juce::String family = juce::String::fromUTF8(jfont_installed_family("Arial")->s_name);
  return juce::Font(family, 13.0f, style);
}

const juce::Colour k_selected(70, 136, 197);
const juce::Colour k_even(243, 246, 249);

// Menus handed out by a model are freed once the menu closes.
struct MenuArray {
  // A model fills both fields through their addresses. The names array must come from sysmem, as
  // the destructor frees it whether or not an entry was chosen.
  t_qor_int count = 0;
  t_symbol **names = nullptr;
  ~MenuArray() {
    if (names) sysmem_freeptr(names);
  }
};

}  // namespace

// Makes one symbol atom per file name. An empty list or a failed allocation gives null with a
// count of 0, so the two agree; the caller frees the array with sysmem_freeptr.
t_atom *makeFilenameList(const juce::StringArray &files, t_qor_int *count) {
  *count = files.size();
  if (*count == 0) return nullptr;
  auto *av = (t_atom *)sysmem_newptr((t_qor_size)(*count * (t_qor_int)sizeof(t_atom)));
  if (!av) {
    *count = 0;
    return nullptr;
  }
  for (int i = 0; i < files.size(); i++) atom_setsym(av + i, gensym(files[i].toRawUTF8()));
  return av;
}

namespace {

// The atoms are freed as soon as the model answers, so it must copy what it means to keep. Without
// a model the answer is 0, which callers take as a refusal.
t_qor_int ask_files(t_object *model, const char *msg, void *category, t_qor_int index,
                    const juce::StringArray &files) {
  t_qor_int n = 0;
  t_atom *av = makeFilenameList(files, &n);
  const t_qor_int r = model ? (t_qor_int)(intptr_t)object_method(model, sym(msg), category, index, n, av) : 0;
  if (av) sysmem_freeptr(av);
  return r;
}

t_object *drag_of(const juce::DragAndDropTarget::SourceDetails &d) {
  const juce::String text = d.description.toString();
  return text.isEmpty() ? nullptr : jdrag_fromstring(text.toRawUTF8());
}

// A contextual click: the menu from ask, the choice to answer.
void context_menu(ProjectViewComponent *owner, const juce::MouseEvent &e, MenuArray &menu,
                  const std::function<void(t_qor_int)> &answer) {
  if (menu.count == 0 || !menu.names || !owner->getPatcherview()) return;
  // The event is relative to the row, while popup() needs a point in the component, to which it
  // adds the box's position.
  const juce::Point<int> at = e.getEventRelativeTo(owner).getPosition();
  const t_qor_int choice = owner->popup(menu.count, menu.names, at);
  if (choice != -1) answer(choice);
}

}  // namespace

// ---- Header rows ---------------------------------------------------------------------

ProjectCategoryHeaderItem::ProjectCategoryHeaderItem(ProjectViewComponent *o, t_object *m, void *c, bool r)
    : owner(o), model(m), category(c), root(r) {}

void ProjectCategoryHeaderItem::paintItem(juce::Graphics &g, int width, int height) {
  const char *name = nullptr;
  if (model) object_method(model, sym("getcategoryheadername"), category, &name);
  const bool open = isOpen() && getNumSubItems() > 0;
  g.setColour(isSelected() ? k_selected : juce::Colour(0xffe4e4e4));
  g.fillRect(0, 0, width, height);
  g.setColour(isSelected() ? juce::Colours::white : juce::Colours::black);
  g.setFont(row_font(juce::Font::bold));
  g.drawText(juce::String::fromUTF8(name ? name : ""), 28, 0, width - 28, height, juce::Justification::centredLeft,
             true);
  (void)open;
}

void ProjectCategoryHeaderItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area,
                                                     juce::Colour, bool) {
  g.setColour(isSelected() ? k_selected : juce::Colour(0xffe4e4e4));
  g.fillRect(area);
  const float c = area.getHeight() / 2, x0 = area.getX(), y0 = area.getY();
  juce::Path p;
  // Offsets run from the left edge and the middle: in an area 22 high at 0, 0 the open triangle
  // points down from y 7 to 15, and the closed one points right to 17, 11.
  if (isOpen())
    p.addTriangle(x0 + 9, y0 + c - 4, x0 + 13.5f, y0 + c + 4, x0 + 18, y0 + c - 4);
  else
    p.addTriangle(x0 + 10, y0 + c - 4.5f, x0 + 17, y0 + c, x0 + 10, y0 + c + 4.5f);
  g.setColour(isSelected() ? juce::Colours::white : juce::Colour(128, 128, 128));
  g.fillPath(p);
}

void ProjectCategoryHeaderItem::itemClicked(const juce::MouseEvent &e) {
  if (!model) return;
  if (e.mods.isPopupMenu() || e.mods.isCtrlDown()) {
    MenuArray menu;
    object_method(model, sym("getheadercontextualmenu"), category, &menu.count, &menu.names);
    context_menu(owner, e, menu, [this](t_qor_int choice) {
      object_method(model, sym("headercontextualmenuresult"), category, choice);
    });
    return;
  }
  object_method(model, sym("headeritemclicked"), category);
}

void ProjectCategoryHeaderItem::itemSelectionChanged(bool selected) {
  if (selected && model) object_method(model, sym("headeritemselected"), category);
}

// The root belongs to no category, so it sends null and -1. The drop and drag methods below send
// the same pair, and a model must be ready for it.
bool ProjectCategoryHeaderItem::isInterestedInFileDrag(const juce::StringArray &files) {
  return ask_files(model, "candropfiles", root ? nullptr : category, root ? -1 : index, files) != 0;
}

void ProjectCategoryHeaderItem::filesDropped(const juce::StringArray &files, int) {
  if (ask_files(model, "dropfiles", root ? nullptr : category, root ? -1 : index, files)) owner->modelChanged();
}

bool ProjectCategoryHeaderItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &d) {
  t_object *drag = drag_of(d);
  return drag && model &&
         object_method(model, sym("acceptsdrag"), root ? nullptr : category, root ? -1 : index, drag) != nullptr;
}

void ProjectCategoryHeaderItem::itemDropped(const juce::DragAndDropTarget::SourceDetails &d, int) {
  t_object *drag = drag_of(d);
  if (drag && model &&
      object_method(model, sym("dragdrop"), root ? nullptr : category, root ? -1 : index, drag) != nullptr)
    owner->modelChanged();
}

// ---- Item rows -------------------------------------------------------------------------

ProjectItem::ProjectItem(ProjectViewComponent *o, t_object *m, void *c, t_qor_int i)
    : owner(o), model(m), category(c), index(i) {}

// The fraction is dropped: a shared height of 22.7 gives rows of 22.
int ProjectItem::getItemHeight() const { return (int)projectview_rowheight(); }

juce::String ProjectItem::displayText(t_qor_int *flags) const {
  const char *name = nullptr, *kind = nullptr;
  t_qor_int f = 0;
  if (model) object_method(model, sym("getitemincategory"), category, index, &name, &kind, &f);
  char copy[2048];
  strncpy(copy, name ? name : "", sizeof copy - 1);
  copy[sizeof copy - 1] = 0;
  juce::String text = juce::String::fromUTF8(copy);
  // Bit 2 clear marks the item as implicit: with flags 5 "a.txt" shows as "a.txt (implicit)", with
  // flags 7 as "a.txt".
  if (!(f & 2)) text << " (implicit)";
  if (flags) *flags = f;
  return text;
}

void ProjectItem::paintItem(juce::Graphics &g, int width, int height) {
  const char *name = nullptr, *kind = nullptr;
  t_qor_int flags = 0;
  if (model) object_method(model, sym("getitemincategory"), category, index, &name, &kind, &flags);
  const juce::String text = displayText(&flags);
  const bool selected = isSelected();
  g.setColour(selected ? k_selected : (index % 2 == 0 ? k_even : juce::Colours::white));
  g.fillRect(0, 0, width, height);
  if (t_jsurface *icon = filekind_nametoicon(gensym(kind ? kind : "file"))) {
    juce::Image image = jgraphics_image_from_surface(icon);
    if (image.isValid()) g.drawImageAt(image, 12, 4);
  }
  juce::Colour colour = selected ? juce::Colours::white : juce::Colours::black;
  // Later tests win: with both 8 and 16 set the row is green, or yellow when selected, not red. A
  // clear bit 2 then fades whichever colour was picked.
  if (flags & 8) colour = juce::Colours::red;
  if (flags & 16) colour = selected ? juce::Colours::yellow : juce::Colour(0, 160, 0);
  if (!(flags & 2)) colour = colour.withMultipliedAlpha(0.7f);
  int style = juce::Font::plain;
  // Bits 1 and 4 work in opposite ways: 1 set adds bold, 4 clear adds italic. Flags 7 give upright
  // bold, flags 2 a light italic.
  if (flags & 1) style |= juce::Font::bold;
  if (!(flags & 4)) style |= juce::Font::italic;
  g.setColour(colour);
  g.setFont(row_font(style));
  g.drawText(text, 32, 0, width - 32, height, juce::Justification::centredLeft, true);
}

void ProjectItem::itemClicked(const juce::MouseEvent &e) {
  if (!model) return;
  if (e.mods.isPopupMenu() || e.mods.isCtrlDown()) {
    MenuArray menu;
    object_method(model, sym("getcontextualmenu"), category, index, &menu.count, &menu.names);
    context_menu(owner, e, menu, [this](t_qor_int choice) {
      object_method(model, sym("contextualmenuresult"), category, index, choice);
    });
    return;
  }
  object_method(model, sym("categoryitemclicked"), category, index);
}

void ProjectItem::itemDoubleClicked(const juce::MouseEvent &) {
  if (model) object_method(model, sym("categoryitemdoubleclicked"), category, index);
}

void ProjectItem::itemSelectionChanged(bool selected) {
  if (selected && model) object_method(model, sym("categoryitemselected"), category, index);
}

juce::String ProjectItem::getTooltip() {
  const char *path = nullptr;
  if (model) object_method(model, sym("getitempathname"), category, index, &path);
  return path ? juce::String::fromUTF8(path) : juce::String();
}

// Offers the row as a drag, which the model may refuse with 0. Name and role are left on the box,
// the drag's source, where getname and dragrole can fetch them. JUCE carries the drag as text,
// which drag_of() turns back into an object; an empty var means that no drag starts.
juce::var ProjectItem::getDragSourceDescription() {
  t_projectview *box = owner->getOwner();
  t_symbol *name = nullptr, *role = nullptr;
  if (!box || !model || !object_method(model, sym("getdragdescription"), category, index, &name, &role))
    return {};
  t_object *drag = jdrag_new();
  if (!drag) return {};
  object_attr_setsym(box, sym("dragrole"), role ? role : gensym(""));
  object_method(box, sym("setname"), name ? name : gensym(""));
  jdrag_addsource(drag, &box->box.b_ob, nullptr);
  // The component now owns the drag, which must outlast this call since only its text is returned.
  owner->keepDrag(drag);
  const char *text = jdrag_tostring(drag);
  return juce::var(juce::String(text ? text : ""));
}

bool ProjectItem::isInterestedInFileDrag(const juce::StringArray &files) {
  return ask_files(model, "candropfiles", category, index, files) != 0;
}

void ProjectItem::filesDropped(const juce::StringArray &files, int) {
  if (ask_files(model, "dropfiles", category, index, files)) owner->modelChanged();
}

bool ProjectItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &d) {
  t_object *drag = drag_of(d);
  return drag && model && object_method(model, sym("acceptsdrag"), category, index, drag) != nullptr;
}

void ProjectItem::itemDropped(const juce::DragAndDropTarget::SourceDetails &d, int) {
  t_object *drag = drag_of(d);
  if (!drag || !model) return;
  juce::TreeView *tree = owner->getTree();
  auto *selected = tree ? dynamic_cast<ProjectItem *>(tree->getSelectedItem(0)) : nullptr;
  if (selected) {
    // Cached and then deselected before the drop: a regenerate() set off by dragdrop finds no
    // selected row, so it does not cache over this one.
    object_method(model, sym("regenerate_cacheselection"), selected->getCategory(), selected->getIndex());
    selected->setSelected(false, true);
  }
  if (object_method(model, sym("dragdrop"), category, index, drag)) owner->modelChanged();
  if (selected) object_method(model, sym("regenerate_restoreselection"));
}

// Deselects first, so a rebuild during deleteitem does not cache a row that is about to vanish.
// The message comes last because regenerate() would delete this item.
void ProjectItem::deleteSelf() {
  setSelected(false, true);
  if (model) object_method(model, sym("deleteitem"), category, index);
}

// ---- The component ---------------------------------------------------------------------

ProjectViewComponent::ProjectViewComponent(t_projectview *box, t_object *view, t_object *m)
    : root(this, m, nullptr, true), tree(std::make_unique<juce::TreeView>("")), owner(box), patcherview(view),
      model(m) {
  live().insert(this);
  tree->setIndentSize(0);
  tree->setOpenCloseButtonsVisible(true);
  tree->setDefaultOpenness(true);
  tree->setRootItemVisible(false);
  tree->setMultiSelectEnabled(false);
  tree->setColour(juce::TreeView::dragAndDropIndicatorColourId, juce::Colours::steelblue);
  tree->setColour(juce::TreeView::backgroundColourId, juce::Colours::white);
  tree->setRootItem(&root);
  // The hidden root must be open for the headers under it to show.
  root.setOpen(true);
  addAndMakeVisible(tree.get());
  regenerate();
}

ProjectViewComponent::~ProjectViewComponent() {
  // Leaves the set first, so refreshAll() and forgetBox() cannot reach a component that is being
  // destroyed.
  live().erase(this);
  if (lastDrag) object_free(lastDrag);
  // The tree does not own root, which is a member, so it must let go before root is destroyed.
  tree->setRootItem(nullptr);
  root.clearSubItems();
  // A later component may have taken this one's place in the box, and its pointers must then stay.
  // After forgetBox() the owner is null.
  if (owner && owner->component == this) {
    owner->component = nullptr;
    owner->root = nullptr;
  }
}

void ProjectViewComponent::keepDrag(t_object *drag) {
  if (lastDrag) object_free(lastDrag);
  lastDrag = drag;
}

// Must be called while the box still exists. Afterwards popup() returns -1 and the destructor
// leaves the box alone.
void ProjectViewComponent::forgetBox(t_projectview *box) {
  for (ProjectViewComponent *c : live())
    if (c->owner == box) {
      c->owner = nullptr;
      c->model = nullptr;
      // With a null model this only deletes the header and item rows, which hold pointers to the
      // old one.
      c->regenerate();
    }
}

// The tree keeps the row positions it worked out from getItemHeight(), so a new height shows only
// after treeHasChanged() makes it measure again.
void ProjectViewComponent::refreshAll() {
  for (ProjectViewComponent *c : live()) {
    c->tree->getViewport()->getViewedComponent()->resized();
    c->root.treeHasChanged();
    c->repaint();
  }
}

bool ProjectViewComponent::keyPressed(const juce::KeyPress &key) {
  if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey) {
    if (auto *item = dynamic_cast<ProjectItem *>(tree->getSelectedItem(0))) item->deleteSelf();
  }
  // False even after a delete, so the key still goes on to the parent component.
  return false;
}

void ProjectViewComponent::resized() { tree->setBounds(getLocalBounds()); }

// Rebuilds the rows from scratch, since a row's index goes stale once the model's lists change.
// Two categories with 3 and 0 items give two headers and three item rows; a null model gives an
// empty tree.
void ProjectViewComponent::regenerate() {
  auto *selected = dynamic_cast<ProjectItem *>(tree->getSelectedItem(0));
  // Kept as a flag because clearSubItems() deletes the row that selected points to; the model
  // carries category and index across the rebuild.
  const bool cached = selected && model;
  if (cached) object_method(model, sym("regenerate_cacheselection"), selected->getCategory(), selected->getIndex());
  root.clearSubItems();
  const t_qor_int n = ask_long(model, "getnumcategories");
  for (t_qor_int c = 0; c < n; c++) {
    void *ref = object_method(model, sym("getcategoryreference"), c);
    auto *header = new ProjectCategoryHeaderItem(this, model, ref, false);
    header->setDrawsInLeftMargin(false);
    header->setLinesDrawnForSubItems(false);
    root.addSubItem(header);
    const t_qor_int count = (t_qor_int)(intptr_t)object_method(model, sym("getnumitemsforcategory"), ref);
    for (t_qor_int i = 0; i < count; i++) header->addSubItem(new ProjectItem(this, model, ref, i));
  }
  if (cached) object_method(model, sym("regenerate_restoreselection"));
  root.treeHasChanged();
  repaint();
}

// Returns the choice, or -1 without a view or box. With the box at 100, 50 a click at 20, 10
// becomes canvas point 120, 60, which the view then turns into screen coordinates.
t_qor_int ProjectViewComponent::popup(t_qor_int count, t_symbol **names, juce::Point<int> where) {
  if (!patcherview || !owner) return -1;
  double cx = owner->box.b_patching_rect.x + where.x, cy = owner->box.b_patching_rect.y + where.y;
  int32_t sx = 0, sy = 0;
  object_method(patcherview, sym("canvastoscreen"), &cx, &cy, &sx, &sy);
  return jmenu_proxy_popup(count, names, patcherview, sx, sy);
}

}  // namespace projectview_ui
