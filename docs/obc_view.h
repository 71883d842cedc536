// The toolkit side of the "obc" box: the component a patcher view shows and
// the list model that answers its list box from the box's categories.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "ui/hierarchicallistbox.h"
#include "ui/hierarchicallistboxmodel.h"

// Connects a hierarchical list box to the category records of an "obc" box. The component owns
// both the model and the list box; the list box asks the model for sections and rows, and the
// model answers from the box's current records without copying them. Clicks travel the other way,
// through the model, to the box's selectedname attribute and its notifications. After the records
// are rebuilt, the list box has to be updated before it is used again.
struct _obc;

class ObjectsByCategory : public HierarchicalListBoxModel {
 public:
  explicit ObjectsByCategory(struct _obc *x);
  ~ObjectsByCategory() override;

  int getNumSections() override;
  // Returns an address inside the box's records, or null for an index out of range. The other
  // section arguments are these same pointers, and most methods use them without a null test.
  void *getSectionAtIndex(int i) override;
  bool isSectionOpen(void *section) override;
  void sectionSetOpen(void *section, bool open) override;
  bool sectionShowsAll(void *section) override;
  void sectionSetShowsAll(void *section, bool all) override;
  bool isSectionHeaderVisible(void *section) override;
  int getNumRowsForSection(void *section) override;
  juce::String getSectionHeaderName(void *section) override;
  int getSectionDefaultShowingItemCount(void *section) override;
  void getSectionItem(void *section, int row, juce::Image &icon, juce::String &text,
                      juce::String &description) override;
  void sectionItemClicked(void *section, int row, const juce::MouseEvent &e) override;
  void sectionItemDoubleClicked(void *section, int row, const juce::MouseEvent &e) override;
  void selectedRowsChangedInSection(void *section, int row) override;
  bool paintSectionRowItem(void *section, int row, juce::Graphics &g, int width, int height, bool selected) override;
  bool paintSectionHeader(void *section, juce::Graphics &g, int width, int height, bool selected) override;
  int getRowHeight() override;
  bool getSelectionIsCircular() override;
  // Replaces lastDrag as it builds the text, which is why it cannot be const.
  juce::String getSectionDragSourceDescription(void *section, const juce::SparseSet<int> &rows) override;

  // "Math (57)", or "Math (10 of 57)" while the section shows its default count.
  juce::String getSectionTitle(void *section);
  // The drag the last description names (it lives until the next one).
  t_object *getLastDrag() const { return lastDrag; }

 private:
  // Borrowed: the box must outlive the model.
  struct _obc *x;
  t_object *lastDrag = nullptr;
};

class ObjectsByCategoryComponent : public juce::Component {
 public:
  explicit ObjectsByCategoryComponent(struct _obc *x);
  ~ObjectsByCategoryComponent() override;

  void resized() override;

  void discloseAllCategories();
  void discloseCategory(t_symbol *category);
  // Saving and restoring go through one table shared by all views, so the last view to save a name
  // decides its state.
  void saveCategoryOpennessStates();
  void restoreCategoryOpennessStates();

  HierarchicalListBox &getListBox() { return *list; }
  ObjectsByCategory &getModel() { return *model; }
  bool isFresh() const { return fresh; }
  void setFresh(bool f) { fresh = f; }

 private:
  struct _obc *x;
  std::unique_ptr<ObjectsByCategory> model;
  std::unique_ptr<HierarchicalListBox> list;
  // True until the first filter pass has filled this component; while it is true, a pass does not
  // save the open states.
  bool fresh = true;
};
