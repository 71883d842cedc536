// The toolkit side of the "refbar" box: the component a patcher view shows
// and the list model (named after the box) that answers its list box.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "ui/hierarchicallistbox.h"
#include "ui/hierarchicallistboxmodel.h"

// Declares the two halves that put a reference list on screen: a model that answers the list box
// from a refbar object, and a component that owns both the model and the list box. The model keeps
// a plain pointer to the object, so the object must stay alive as long as the list can ask for
// rows.
struct _refbar;

class refbar : public HierarchicalListBoxModel {
 public:
  explicit refbar(struct _refbar *x);
  ~refbar() override;

  int getNumSections() override;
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
  bool getTopIsSelectable() override;
  juce::String getSectionDragSourceDescription(void *section, const juce::SparseSet<int> &rows) override;

  // "Messages (4)": the label and the number of marked entries.
  juce::String getSectionTitle(void *section);
  // The model keeps ownership and frees the object in its destructor, so callers must not free it.
  t_object *getLastDrag() const { return lastDrag; }

 private:
  // Not owned; the destructor leaves it alone.
  struct _refbar *x;
  t_object *lastDrag = nullptr;
};

class refbarComponent : public juce::Component {
 public:
  explicit refbarComponent(struct _refbar *x);
  ~refbarComponent() override;

  void resized() override;

  // Dereferenced without a test, since list is set in the constructor and reset only in the
  // destructor.
  HierarchicalListBox &getListBox() { return *list; }
  refbar &getModel() { return *model; }

 private:
  // Declared before list because members are destroyed in reverse order, which again removes the
  // list box before the model it uses.
  std::unique_ptr<refbar> model;
  std::unique_ptr<HierarchicalListBox> list;
};
