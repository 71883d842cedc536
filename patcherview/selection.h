// Selectable box and cord components and the two selection sets of a surface.
#pragma once

#include <vector>

#include "core/objects/qor_types.h"
#include "patcherview/zoom.h"

namespace qor_view {

class PatcherComponent;

class SelectableComponent : public ZoomableComponent {
 public:
  static const juce::Identifier PROP_SELECTED, PROP_SELECTED_AT_DRAG_START;
  explicit SelectableComponent(PatcherComponent &surface);
  virtual t_object *getObject() = 0;
  virtual t_symbol *getType() = 0;
  virtual bool canSelect() { return true; }
  virtual void selectionStatusChanged(bool) {}
  bool isSelected() const;
  bool selectedAtDragStart() const;
};

// Object atoms between `leading` and `trailing` cleared atoms: into the
// caller's array of *count atoms, or, with *count 0, into a new array
// (sysmem_freeptr) whose size goes to *count. -1 for a null pointer or a
// caller array too small (then nothing is touched).
long fillObjectAtoms(const std::vector<t_object *> &objects, long *count, t_atom **atoms, long leading,
                     long trailing);

class SelectedComponentSet : public juce::SelectedItemSet<SelectableComponent *> {
 public:
  PatcherComponent *owner = nullptr;
  void itemSelected(SelectableComponent *item) override;
  void itemDeselected(SelectableComponent *item) override;
  void notifySelectionChanged(SelectableComponent *item);
  void updateComponent(SelectableComponent *item);
  void updateSelectionForView();
  // The selection's objects, as fillObjectAtoms writes them.
  long getSelectedObjects(long *count, t_atom **atoms, long leading, long trailing);
  long setSelectedObjects(long count, t_atom *atoms);
};

}  // namespace qor_view
