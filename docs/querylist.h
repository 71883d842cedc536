// The query result list ("querylist" box): thirteen fixed categories of the
// file database's documents and objects, shared by every box, filtered by
// name; and its toolkit side.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "docs/objectinfo.h"
#include "ui/hierarchicallistbox.h"
#include "ui/hierarchicallistboxmodel.h"

struct linklist;
struct _querylist;

void querylist_initclass(void);

// One shared category.
typedef struct _querylist_category {
  t_symbol *name;
  long shown;               // items that passed the last filter
  struct linklist *items;   // t_objectinfo objects, owned
  char open;
  char showsall;
} t_querylist_category;

// The categories (13 once made from the file database, else 0) and one by index.
long querylist_categorycount(void);
t_querylist_category *querylist_category(long index);
// The (n+1)-th marked item of a category, or null.
t_objectinfo *querylist_getnthmarked(t_querylist_category *c, long n);

class QueryList : public HierarchicalListBoxModel {
 public:
  explicit QueryList(struct _querylist *x);
  ~QueryList() override;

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

  // "patchers (12)": the name and the number of marked items.
  juce::String getSectionTitle(void *section);

 private:
  struct _querylist *x;
  t_object *lastDrag = nullptr;
  t_object *lastFakeDrag = nullptr;
};

class QueryListComponent : public juce::Component {
 public:
  explicit QueryListComponent(struct _querylist *x);
  ~QueryListComponent() override;

  void resized() override;

  HierarchicalListBox &getListBox() { return *list; }
  QueryList &getModel() { return *model; }

 private:
  std::unique_ptr<QueryList> model;
  std::unique_ptr<HierarchicalListBox> list;
};
