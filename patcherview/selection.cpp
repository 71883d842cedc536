// Selection sets, their atom lists and the rubber-band rule.
#include "patcherview/selection.h"

#include <cmath>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/obex.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/boxsizing.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"

namespace qor_view {

// Keeps selection as a property on each component and reacts whenever a set gains or loses an
// item. The set's callbacks write the property, run the component's hook and repaint it, then
// announce the change on the view, rebuild a box's sizing handles and call back into the surface.
// The property has to be written before that announcement, because the handle code reads it. Bulk
// selection empties a set and fills it again, so toggling drags compare with a second property
// that holds the state at drag start.
const juce::Identifier SelectableComponent::PROP_SELECTED("selected"),
    SelectableComponent::PROP_SELECTED_AT_DRAG_START("selected_at_drag_start");

SelectableComponent::SelectableComponent(PatcherComponent &surface) : ZoomableComponent(surface.getZoomController()) {}

bool SelectableComponent::isSelected() const { return (bool)getProperties().getWithDefault(PROP_SELECTED, false); }
bool SelectableComponent::selectedAtDragStart() const {
  return (bool)getProperties().getWithDefault(PROP_SELECTED_AT_DRAG_START, false);
}

void SelectedComponentSet::itemSelected(SelectableComponent *item) {
  // The set already holds the item when this callback runs, so a refusal has to take it out again;
  // that runs itemDeselected, which clears the property and sends the notification.
  if (!item->canSelect()) {
    deselect(item);
    return;
  }
  item->getProperties().set(SelectableComponent::PROP_SELECTED, true);
  item->selectionStatusChanged(true);
  item->repaint();
  notifySelectionChanged(item);
}

void SelectedComponentSet::itemDeselected(SelectableComponent *item) {
  item->getProperties().set(SelectableComponent::PROP_SELECTED, false);
  item->selectionStatusChanged(false);
  item->repaint();
  notifySelectionChanged(item);
}

void SelectedComponentSet::notifySelectionChanged(SelectableComponent *item) {
  t_symbol *type = item->getType();
  bool box = type == gensym("box");
  if (!box) item->toFront(false);
  t_object *view = owner ? owner->getView() : nullptr;
  if (view)
    if (t_object *attr = object_attr_get(view, gensym(box ? "selectedboxes" : "selectedlines")))
      object_notify(view, gensym("attr_modified"), attr);
  updateComponent(item);
  if (owner) owner->notifySelectionChanged(type);
}

// A box selected in presentation mode has eight sizing handles on the
// editing overlay layer; any other box has none.
void SelectedComponentSet::updateComponent(SelectableComponent *item) {
  auto *box = dynamic_cast<BoxComponent *>(item);
  if (!owner || !box) return;
  juce::Component *layer = owner->editingOverlayLayer;
  // Old handles go first, so a repeated call does not leave a box with two sets. The walk runs
  // backwards because deleting a child removes it from the layer and shifts the later indices.
  for (int i = layer->getNumChildComponents() - 1; i >= 0; --i)
    if (auto *h = dynamic_cast<BoxSizingComponent *>(layer->getChildComponent(i)))
      if (h->getBox() == box) delete h;
  if (!box->isSelected() || !owner->getPresentation()) return;
  t_object *b = box->getObject();
  // With none of the three flags set, left and right alone are enabled; growy alone enables just
  // the corners; growboth alone enables all eight. Disabled handles are still created and are told
  // so by the last argument.
  const bool sides = !jbox_get_nogrow(b) && !jbox_get_growy(b), ends = jbox_get_growboth(b) != 0,
             corners = jbox_get_growy(b) || jbox_get_growboth(b);
  const std::pair<long, bool> handles[] = {{SIZING_RIGHT, sides},      {SIZING_LEFT, sides},
                                           {SIZING_TOP, ends},         {SIZING_BOTTOM, ends},
                                           {SIZING_TOPLEFT, corners},  {SIZING_TOPRIGHT, corners},
                                           {SIZING_BOTTOMRIGHT, corners}, {SIZING_BOTTOMLEFT, corners}};
  for (const auto &[mode, enabled] : handles) {
    auto *h = new BoxSizingComponent(*owner, box, mode, enabled);
    layer->addAndMakeVisible(h);
    h->updateComponentBounds();
  }
}

void SelectedComponentSet::updateSelectionForView() {
  if (!owner) return;
  if (owner->getLocked()) {
    for (int i = getNumSelected() - 1; i >= 0; --i) deselect(getSelectedItem(i));
    return;
  }
  if (owner->getPresentation())
    for (int i = getNumSelected() - 1; i >= 0; --i) {
      SelectableComponent *c = getSelectedItem(i);
      if (c->getType() != gensym("box") || !jbox_get_presentation(c->getObject())) deselect(c);
    }
  // What stays selected still needs its handles rebuilt, since they depend on presentation mode:
  // leaving it deletes them, entering it creates them.
  for (int i = getNumSelected() - 1; i >= 0; --i) updateComponent(getSelectedItem(i));
}

long fillObjectAtoms(const std::vector<t_object *> &objects, long *count, t_atom **atoms, long leading,
                     long trailing) {
  if (!count || !atoms) return -1;
  long n = (long)objects.size(), needed = leading + n + trailing;
  // A *count of 0 asks for allocation, and the incoming *atoms is then ignored. Three objects with
  // 1 leading and 2 trailing need 6 atoms: a caller array of 5 is refused, and in one of 6 the
  // objects land at 1 to 3.
  if (*count && *count < needed) return -1;
  if (!*count) {
    *atoms = needed ? (t_atom *)sysmem_newptr((t_qor_size)(needed * (long)sizeof(t_atom))) : nullptr;
    if (needed && !*atoms) return -1;
  }
  *count = needed;  // the number filled, also into a larger caller array
  for (long i = 0; i < needed; i++) {
    (*atoms)[i].a_type = A_NOTHING;
    (*atoms)[i].a_w.w_long = 0;
  }
  for (long i = 0; i < n; i++) atom_setobj(&(*atoms)[leading + i], objects[(size_t)i]);
  return 0;
}

long SelectedComponentSet::getSelectedObjects(long *count, t_atom **atoms, long leading, long trailing) {
  std::vector<t_object *> objects;
  for (int i = 0; i < getNumSelected(); i++) objects.push_back(getSelectedItem(i)->getObject());
  return fillObjectAtoms(objects, count, atoms, leading, trailing);
}

long SelectedComponentSet::setSelectedObjects(long count, t_atom *atoms) {
  deselectAll();
  if (!owner) return 0;
  for (long i = 0; i < count && atoms; i++) {
    t_object *o = jpatcher_boxfromatom(owner->getPatcher(), &atoms[i]);
    if (!o) continue;
    if (BoxComponent *b = owner->boxComponentFromBox(o)) {
      if (owner->getPresentation() && !jbox_get_presentation(o)) continue;
      addToSelection(b);
    } else if (PatchlineComponent *l = owner->PatchlineComponentFromPatchline(o)) {
      addToSelection(l);
    }
  }
  return 0;
}

namespace {
// With toggle on, a hit flips the state from drag start and a miss keeps it: inside and selected
// gives false, outside and selected gives true.
bool toggled(bool inside, bool toggle, bool wasSelected) { return toggle ? inside != wasSelected : inside; }
}  // namespace

void PatcherComponent::selectWithin(bool boxes, bool cords, const juce::Rectangle<int> *rect, bool toggle) {
  if (getLocked()) return;
  bool presentation = getPresentation();
  if (boxes) {
    boxSelection.deselectAll();
    for (BoxComponent *b : boxComponents) {
      t_object *box = b->getObject();
      bool bg = jbox_get_background(box) != 0;
      bool eligible = bg ? getBackgroundVisible() && !jpatcher_get_bglocked(patcher) : getForegroundVisible();
      if (!eligible || (presentation && !jbox_get_presentation(box))) continue;
      if (!rect) {
        boxSelection.addToSelection(b);
        continue;
      }
      // The component is larger than the box by a margin that scales with zoom, so at zoom 2 twice
      // the margin comes off each side. Partial overlap with the rectangle is enough to count as
      // inside.
      const juce::Rectangle<double> body = b->getBounds().toDouble().reduced(BoxComponent::getMargin() * getZoomFactor());
      const juce::Rectangle<int> cut((int)body.getX(), (int)body.getY(), (int)body.getWidth(), (int)body.getHeight());
      bool inside = cut.intersects(*rect);
      // The current property is no use here, as deselectAll above has just cleared it.
      if (toggled(inside, toggle, b->selectedAtDragStart())) boxSelection.addToSelection(b);
    }
  }
  // Presentation mode leaves the cord selection as it is; a hidden cord layer, tested below, ends
  // with no cords selected.
  if (!cords || presentation) return;
  lineSelection.deselectAll();
  if (!cordLayer->isVisible()) return;
  for (PatchlineComponent *l : lineComponents) {
    bool inside = !rect || l->intersects(*rect);
    if (toggled(inside, toggle && rect, l->selectedAtDragStart())) lineSelection.addToSelection(l);
  }
}

void PatcherComponent::notifySelectionChanged(t_symbol *type) {
  lastDuplicateSpan = t_rect{0, 0, 0, 0};
  if (buttonDown) selectionChangedDuringPress = true;
  deleteScalingTool();
  if (type == gensym("patchline")) {
    // One change refreshes the badge of every cord in the set, not just the changed one.
    for (int i = 0; i < lineSelection.getNumSelected(); i++)
      static_cast<PatchlineComponent *>(lineSelection.getSelectedItem(i))->updateBadge();
    updatePatchlineHandleComponents();
  }
}

}  // namespace qor_view
